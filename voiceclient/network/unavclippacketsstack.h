#ifndef VESK_VOICECLIENT_NETWORK_UNAVCLIPPACKETSSTACK_H
#define VESK_VOICECLIENT_NETWORK_UNAVCLIPPACKETSSTACK_H

#include "api.h"
#include "network/packetreassembler.h"
#include "platform/thread.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

namespace VESK {
namespace VoiceClient {

class unavclInOutIpPipe;

/// One connection's side of the voice transport, owned by an IP stream (unavclInOutIpPipe): it
/// numbers, cuts and sends the stream's messages on the connection, and checks, reassembles and
/// queues what the connection receives, for its own thread (a client's stack) or the server's
/// master thread to hand to the stream's dispatch.
///
/// Sending a message (send()), under the stream's send gate:
/// 1. Audio (cmd_audio, cmd_audioAlt) goes out, once the format went out, only while
///    FLAG_SEND_AUDIO is set; before that only in unasm_RAW mode. Other commands go out only in
///    unasm_VC mode. What is held back answers SEND_HELD_BACK.
/// 2. The message takes the next sequence number (the first is 1; after 65535 comes 0).
/// 3. unasm_RAW: the bare data goes to the socket (RAW_SEND_TIMEOUT_MS). unasm_VC: it is cut
///    into datagrams (PacketFragmenter), each sent with the caller's time-out; sending stops at
///    the first error or when the stream is no longer open.
/// 4. On success the stream counts one packet of `len` bytes and raises `onDataSent`; the first
///    format sent (in unasm_RAW mode: any message) marks the format as sent.
///
/// Receiving (receive(), on the socket's thread): in unasm_RAW mode the bytes are audio for the
/// stream. On UDP each datagram of at least 8 bytes is one message, dispatched at once (its data
/// the smaller of what came and `length`; nothing else is examined, and audio is not held back
/// for a format). On TCP, while the stack's thread runs or a master drives it, the bytes are
/// reassembled (PacketReassembler; its counts go to the stream's counters) and complete messages
/// queued (at most MAX_QUEUED_MESSAGES and MAX_QUEUED_BYTES: the oldest are dropped to make
/// room, and counted in the stream's getDroppedMessages()). Dispatching from the queue drops
/// audio while FLAG_RECEIVE_AUDIO is clear, and holds it back (counted in the stream's
/// getHeldBackChunks()) until a format was taken; a format that the stream refuses is
/// reported to the ErrorLog once per connection.
///
/// Ownership: the stream owns its stacks and outlives them. Threads: send() from any thread;
/// receive() from the connection's socket thread; the rest from any thread.
class TOLVARVOICE_API unavclIpPacketsStack : public Thread {
public:
    /// Real milliseconds that a send waits for the stream's send gate.
    static constexpr unsigned SEND_GATE_TIMEOUT_MS = 150;
    /// Real milliseconds that a unasm_RAW send waits for the socket.
    static constexpr unsigned RAW_SEND_TIMEOUT_MS = 50;
    /// Real milliseconds that the stack's thread waits for a message before it looks again.
    static constexpr unsigned DISPATCH_WAIT_MS = 100;
    /// Bounds of the queue of received messages (about ten seconds of audio).
    static constexpr std::size_t MAX_QUEUED_MESSAGES = 256;
    static constexpr std::size_t MAX_QUEUED_BYTES = 4 * 1024 * 1024;
    /// send()'s answer for a message that the streaming mode or the flags hold back.
    static constexpr int SEND_HELD_BACK = -1;

    /// Bits of the flags word (both set at first).
    enum Flags {
        FLAG_RECEIVE_AUDIO = 1,  ///< received audio is dispatched
        FLAG_SEND_AUDIO = 2,     ///< audio is sent once the format went out
    };

    /// `owner`: in, the stream whose connection `connId` this stack serves.
    unavclIpPacketsStack(unavclInOutIpPipe& owner, unsigned connId);
    ~unavclIpPacketsStack() override;

    unsigned getConnId() const { return mConnId.load(); }
    /// Makes the stack serve a new connection `connId`: the sequence, the format flags, the
    /// flags word and everything received start anew. Call it while its thread does not run.
    void restart(unsigned connId);

    /// Sends the message `cmd` with `len` bytes of `data` (null only with `len` 0), each datagram
    /// within `timeoutMs` real milliseconds (see the class). Returns 0 when sent, and also when
    /// nothing was sent because the stream is being destroyed or the connection said bye;
    /// SEND_HELD_BACK; SOCKERR_TIMED_OUT when the send gate stayed taken;
    /// SOCKERR_MESSAGE_SIZE for more than PacketHeader::MAX_FRAGMENTS fragments (nothing
    /// sent); SOCKERR_NOT_CONNECTED when the stream closed or has no connection; another
    /// SocketError of the socket.
    int send(uint8_t cmd, void const* data, unsigned len, unsigned timeoutMs);
    /// Takes `len` received bytes (see the class). False when a TCP header announced more than
    /// a conforming peer sends (counted as a check error): the connection must end.
    bool receive(void const* bytes, unsigned len);
    /// Hands the oldest queued message to the stream's dispatch. False when none waited.
    bool dispatchNext();
    /// Starts the stack's thread, which dispatches the queued messages (waking at least every
    /// DISPATCH_WAIT_MS). Returns false when it did not start within `timeoutMs` real
    /// milliseconds.
    bool startDispatching(unsigned timeoutMs = DEFAULT_START_TIMEOUT_MS);
    /// Asks the stack's thread to end without waiting for it (for threads that it may be
    /// waiting for); received TCP bytes are ignored from now on. The thread is joined by the
    /// next start or the destructor.
    void retire();
    /// Makes `master` (null: none) the thread that dispatches this stack's messages: TCP bytes
    /// are then reassembled without the stack's own thread, and `master` is woken for each.
    void setMaster(Thread* master);
    /// Messages waiting for dispatch.
    std::size_t getQueuedCount();
    /// Drops the queued messages and the bytes and fragments being reassembled.
    void clearReceived();

    unsigned getFlags() const { return mFlags.load(); }
    /// Sets the flags word (Flags).
    void setFlags(unsigned value) { mFlags = value; }
    bool getFormatSent() const { return mFormatSent.load(); }
    bool getFormatReceived() const { return mFormatReceived.load(); }
    /// The sequence number of the last message sent (0 before the first).
    uint16_t getSequence() const { return mSequence.load(); }

protected:
    /// Dispatches queued messages until stopped.
    void execute() override;

private:
    struct Message {
        uint8_t command = 0;
        std::vector<uint8_t> data;
    };

    /// Queues the messages that reassembly completes.
    class Queue : public PacketReassembler::Sink {
    public:
        explicit Queue(unavclIpPacketsStack& stack) : mStack(stack) {}
        void onMessage(PacketHeader const& header, uint8_t const* data, std::size_t len) override;

    private:
        unavclIpPacketsStack& mStack;
    };

    /// The dispatch of one message: the audio rules, then the stream.
    void dispatch(uint8_t cmd, uint8_t const* data, unsigned len, bool heldForFormat);
    bool isReassembling();
    void wakeDispatcher();

    unavclInOutIpPipe& mOwner;
    std::atomic<unsigned> mConnId;
    std::atomic<uint16_t> mSequence{0};
    std::atomic<unsigned> mFlags{FLAG_RECEIVE_AUDIO | FLAG_SEND_AUDIO};
    std::atomic<bool> mFormatSent{false};
    std::atomic<bool> mFormatReceived{false};
    std::atomic<bool> mFormatRefusalReported{false};
    std::atomic<Thread*> mMaster{nullptr};
    std::atomic<bool> mRetired{false};

    std::mutex mReceiveLock;          ///< guards mReassembler
    PacketReassembler mReassembler;
    Queue mSink{*this};

    std::mutex mQueueLock;            ///< guards the queue and the spare buffers
    std::deque<Message> mQueue;
    std::size_t mQueuedBytes = 0;
    std::vector<std::vector<uint8_t>> mSpare;
    std::mutex mDispatchLock;         ///< one dispatch at a time, in order
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
