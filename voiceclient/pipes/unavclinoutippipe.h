#ifndef VESK_VOICECLIENT_PIPES_UNAVCLINOUTIPPIPE_H
#define VESK_VOICECLIENT_PIPES_UNAVCLINOUTIPPIPE_H

#include "api.h"
#include "network/byteorderstep.h"
#include "network/packetfragmenter.h"
#include "network/packetheader.h"
#include "network/packetreassembler.h"
#include "network/unasocketevent.h"
#include "network/unavcidesocks.h"
#include "pipes/unavclinoutpipe.h"
#include "platform/eventslot.h"
#include "platform/gate.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

class unavclIpPacketsStack;

/// How an IP stream frames what it sends and receives.
enum unavclStreamingMode {
    unasm_VC = 0,   ///< messages of the voice transport (PacketHeader): hello, formats, audio, ...
    unasm_RAW = 1,  ///< bare audio bytes
};

/// Text received by an IP stream (cmd_text) on connection `connId`.
using unavclPipeTextEvent = std::function<void(unavclInOutPipe* sender, unsigned connId, std::string const& text)>;
/// `len` bytes at `data` of connection `connId`: received application data (cmd_userData) or a
/// message that went out (`onDataSent`).
using unavclPipeConnDataEvent =
    std::function<void(unavclInOutPipe* sender, unsigned connId, void const* data, unsigned len)>;
/// A message `cmd` with `len` bytes at `data` received on connection `connId`.
using unavclPipePacketEvent =
    std::function<void(unavclInOutPipe* sender, unsigned connId, unsigned char cmd, void const* data, unsigned len)>;
/// An event of the stream's socket (see unaVcIdeSocks).
using unavclPipeSocketEvent = std::function<void(unavclInOutPipe* sender, unsigned connId, unaSocketEvent event,
                                                 void const* data, unsigned len)>;
/// Connection `connId` began (`connected` true) or ended.
using unavclPipeConnectionEvent = std::function<void(unavclInOutPipe* sender, unsigned connId, bool connected)>;

/// The common base of the network pipes of the audio chain: TunavclIPOutStream (the client) and
/// TunavclIPInStream (the server). A stream owns a socket at the process's socket hub
/// (unaVcIdeSocks) and one packet stack (unavclIpPacketsStack) per connection, and dispatches
/// the messages its stacks receive.
///
/// Dispatching a message: the received counters grow, `onPacketEvent` is raised, then:
/// - cmd_format, cmd_formatAlt: the record (a FormatExchangeRecord) is taken from the network:
///   its bytes from 20 on are cleared (a peer never chooses this process's codec driver or
///   library), its rate, bits and channels must pass WaveFormat::isSupportedPcm(), and it is
///   passed on to the consumers with the stream as provider (applyFormat() of the base pipe:
///   `onFormatChangeBefore` and each consumer may refuse it). A refused record changes nothing;
///   a taken one is kept (formatToSend() gives it to later consumers), marks the stack's format
///   as received and switches the consumers to the stream's state (CONSUMER_SWITCH_TIMEOUT_MS).
/// - cmd_audio: through the input byte-order step to the consumers; cmd_audioAlt unchanged.
/// - cmd_text: `onTextData`; cmd_userData: `onUserData`.
/// - cmd_hello, cmd_bye, cmd_serverFull: the client's or the server's connection protocol.
/// Other commands (the application's records) reach the application through `onPacketEvent`.
///
/// A format record from the stream's provider (applyFormat()) is kept and sent to the peers
/// (see the subclasses); it is not passed on to the consumers, which get the peers' format.
///
/// Closing. A close asked for inside one of the stream's events (a socket event, or any
/// handler raised while dispatching) takes effect on that thread when the outermost event
/// returns, waiting up to DEFAULT_ACTIVE_TIMEOUT_MS for another thread that is still opening
/// the stream; setActive() answers true meanwhile. Otherwise closeDevice() closes at once.
///
/// Ownership: the stream owns its socket and stacks. Threads: events are raised on the socket's
/// thread (socket events, and on UDP every message) or on the thread that dispatches TCP
/// messages (a client's stack thread, the server's master thread). A stream must not be
/// destroyed by one of its own handlers.
class TOLVARVOICE_API unavclInOutIpPipe : public unavclInOutPipe {
public:
    /// Real milliseconds within which the consumers follow the stream after a received format.
    static constexpr unsigned CONSUMER_SWITCH_TIMEOUT_MS = 100;
    /// Real milliseconds of the sends of formats and hellos.
    static constexpr unsigned FORMAT_SEND_TIMEOUT_MS = 80;
    /// Real milliseconds with which a stream closes itself after a bye, a refusal or a lost
    /// connection.
    static constexpr unsigned SELF_CLOSE_TIMEOUT_MS = 100;

    ~unavclInOutIpPipe() override;

    // ---- properties

    std::string getPort();
    /// The server's port (client) or the listening port (server), decimal text. Used at open.
    void setPort(std::string const& value);
    int getProto() const { return mProto.load(); }
    /// unapt_TCP or unapt_UDP (the default). False, nothing changed, for another value. Used at
    /// open.
    bool setProto(int value);
    std::string getBindTo();
    /// The local dotted address to bind to ("0.0.0.0", any, by default). Used at open.
    void setBindTo(std::string const& value);
    unavclStreamingMode getStreamingMode() const { return mStreamingMode.load(); }
    /// unasm_VC (the default) or unasm_RAW. False, nothing changed, for another value.
    bool setStreamingMode(unavclStreamingMode value);
    unavclStreamByteOrder getStreamByteOrderInput() const { return mByteOrderInput.load(); }
    /// The byte-order step of received cmd_audio (see ByteOrderStep); unasbo_dontCare by
    /// default. A change starts the step anew. False, nothing changed, for another value.
    bool setStreamByteOrderInput(unavclStreamByteOrder value);
    unavclStreamByteOrder getStreamByteOrderOutput() const { return mByteOrderOutput.load(); }
    /// The byte-order step of the audio the stream sends; as setStreamByteOrderInput().
    bool setStreamByteOrderOutput(unavclStreamByteOrder value);

    unavclPipeTextEvent getOnTextData() const { return mOnTextData.value(); }
    void setOnTextData(unavclPipeTextEvent handler) { mOnTextData.set(std::move(handler)); }
    unavclPipeConnDataEvent getOnUserData() const { return mOnUserData.value(); }
    void setOnUserData(unavclPipeConnDataEvent handler) { mOnUserData.set(std::move(handler)); }
    unavclPipePacketEvent getOnPacketEvent() const { return mOnPacketEvent.value(); }
    /// Raised for every received message, before the stream handles it.
    void setOnPacketEvent(unavclPipePacketEvent handler) { mOnPacketEvent.set(std::move(handler)); }
    unavclPipeSocketEvent getOnSocketEvent() const { return mOnSocketEvent.value(); }
    /// Raised for every event of the stream's socket, after the stream handled it.
    void setOnSocketEvent(unavclPipeSocketEvent handler) { mOnSocketEvent.set(std::move(handler)); }
    unavclPipeConnDataEvent getOnDataSent() const { return mOnDataSent.value(); }
    /// Raised after each message sent, with its data.
    void setOnDataSent(unavclPipeConnDataEvent handler) { mOnDataSent.set(std::move(handler)); }

    // ---- counters: since the stream last opened

    uint64_t getPacketsReceived() const { return mPacketsReceived.load(); }
    uint64_t getBytesReceived() const { return mBytesReceived.load(); }
    uint64_t getPacketsSent() const { return mPacketsSent.load(); }
    uint64_t getBytesSent() const { return mBytesSent.load(); }
    /// Received messages dropped for a wrong check word (or a header announcing too much).
    uint32_t getCheckErrors() const { return mCheckErrors.load(); }
    /// Received fragments dropped because their slot was taken.
    uint32_t getDuplicates() const { return mDuplicates.load(); }
    /// Received packets whose sequence was not the expected one.
    uint32_t getSequenceBreaks() const { return mSequenceBreaks.load(); }
    /// Complete TCP messages dropped unread because the dispatch fell behind (the oldest give
    /// way when a connection's queue is full; see unavclIpPacketsStack). The first since the
    /// stream opened is reported to the ErrorLog.
    uint32_t getDroppedMessages() const { return mDroppedMessages.load(); }
    /// Received TCP audio messages not passed on because their connection sent no usable format:
    /// none yet, or only ones this process cannot play. The first since the stream opened is
    /// reported to the ErrorLog; a connection whose format is refused is reported once, and its
    /// audio is then skipped (counted here) until it sends one that is taken.
    uint32_t getHeldBackChunks() const { return mHeldBackChunks.load(); }

    /// The socket's ID at the hub; 0 while closed.
    unsigned getSocketId() const { return mSocketId.load(); }
    /// The socket's local port (the server's listening port); 0 while closed.
    unsigned getLocalPort();
    /// The last format record from the provider; empty when none came.
    std::vector<unsigned char> getProviderFormat();

    /// Sends the message `cmd` with `len` bytes of `data` (null only with `len` 0) within
    /// `timeoutMs` real milliseconds per datagram, on connection `connId` (the client ignores
    /// it; the server sends to every client for 0). Returns 0, or an error: see
    /// unavclIpPacketsStack::send(), and SOCKERR_NOT_CONNECTED without a connection.
    virtual int sendPacket(unsigned char cmd, void const* data, unsigned len, unsigned timeoutMs,
                           unsigned connId = 0) = 0;

    // ---- the operations of the base pipe

    /// Makes the stream's socket and starts it; false when it cannot be made or started.
    bool openDevice() override;
    /// Closes the connections and the socket (deferred inside an event; see the class).
    void closeDevice() override;
    /// True between a successful open and the start of the close.
    bool isDeviceOpen() override;
    /// A record from the provider: `onFormatChangeBefore` may refuse it; it is kept and sent to
    /// the peers when the stream is open; `onFormatChangeAfter` follows. Returns false only for a
    /// refusal or an empty record.
    bool applyFormat(void const* format, unsigned len, unavclInOutPipe* provider, bool restoreActive) override;
    /// The last format record taken from the network (empty before one).
    std::vector<unsigned char> formatToSend() override;

protected:
    unavclInOutIpPipe();

    /// Makes the socket at the hub with `handler` (createConnection() or createServer()).
    /// Returns its ID, 0 when none could be made.
    virtual unsigned makeSocket(unaSocketEventHandler handler) = 0;
    /// After the socket started: what the subclass starts with it. False fails the open.
    virtual bool connectionsOpened() { return true; }
    /// Before the socket closes: says bye, stops the stacks, forgets the connections.
    virtual void closeConnections() = 0;
    /// The subclass's part of a socket event, raised before `onSocketEvent`.
    virtual void handleSocketEvent(unsigned connId, unaSocketEvent event, void const* data, unsigned len) = 0;
    /// The subclass's part of the dispatch: cmd_hello, cmd_bye, cmd_serverFull.
    virtual void handleProtocolCommand(unavclIpPacketsStack& stack, uint8_t cmd) = 0;
    /// The provider's format changed while the stream is open: send it to the peers.
    virtual void sendProviderFormat() = 0;
    /// Whether nothing may be sent to `connId` any more (the server's bye list).
    virtual bool isOnByeList(unsigned connId) {
        (void)connId;
        return false;
    }

    /// The gate under which every message is built and sent (re-entrant). A subclass holds it
    /// where a change of its state must not fall between two sends.
    Gate& getSendGate() { return mSendGate; }
    /// Sends `len` bytes of `data` to connection `connId` of the socket, within `timeoutMs`.
    int socketSend(unsigned connId, void const* data, unsigned len, unsigned timeoutMs);
    /// Sends the provider's format record as cmd_format through `stack`, if there is one.
    int sendProviderFormatThrough(unavclIpPacketsStack& stack);
    /// Sends `len` bytes of audio from the provider to the peers (sendPacket() to connection 0)
    /// as cmd_audio within `timeoutMs`, after the output byte-order step. Returns `len` when
    /// sent or kept by the step, 0 when the step dropped them or the send failed.
    unsigned sendAudioChunk(void const* data, unsigned len, unsigned timeoutMs);
    /// Asks for the stream to close within `timeoutMs` (deferred inside an event).
    void closeSelf(unsigned timeoutMs);
    /// Whether a close has begun (see isDeviceOpen()).
    bool isClosingNow() const { return mClosingNow.load(); }
    /// Whether the destructor has begun: nothing is sent any more.
    bool isDestroying() const { return mDestroying.load(); }
    /// For subclass destructors, before closeAndUnlink(): stops every send and waits until no
    /// other thread is inside one of the stream's events (a close carried out after an event
    /// counts as part of it).
    void beginDestruction();
    /// For subclass destructors, after closeAndUnlink(): ends a socket that was closed on its own
    /// thread.
    void releaseSocket();

private:
    friend class unavclIpPacketsStack;
    class EventScope;

    /// The hub's handler of the stream's socket.
    void onSocketEvent(unsigned socketId, unsigned connId, unaSocketEvent event, void const* data, unsigned len);
    /// The stack's dispatch of a complete message. Returns true when a format record was taken.
    bool dispatchPacket(unavclIpPacketsStack& stack, uint8_t cmd, uint8_t const* data, unsigned len);
    /// Received bytes of unasm_RAW mode: audio for the consumers.
    void receiveRaw(uint8_t const* data, unsigned len);
    /// Counts a message that went out and raises `onDataSent`.
    void countSent(unsigned connId, void const* data, unsigned len);
    void countReceiveErrors(PacketReassembler::Counts const& added);
    /// `count` messages of connection `connId` dropped from its full queue.
    void countDroppedMessages(unsigned connId, unsigned count);
    /// One audio message of connection `connId` held back for want of a usable format.
    void countHeldBackChunk(unsigned connId);
    bool takeNetworkFormat(uint8_t const* data, unsigned len);
    void distributeAudio(uint8_t const* data, unsigned len, bool byteOrderStep);
    /// Closes now: the connections, the socket, then the base pipe.
    void closeNow();
    bool isInEventOnThisThread() const;
    PacketFragmenter& getFragmenter() { return mFragmenter; }

    std::mutex mSettingsLock;
    std::string mPort;    ///< guarded by mSettingsLock
    std::string mBindTo;  ///< guarded by mSettingsLock
    std::atomic<int> mProto{unapt_UDP};
    std::atomic<unavclStreamingMode> mStreamingMode{unasm_VC};
    std::atomic<unavclStreamByteOrder> mByteOrderInput{unasbo_dontCare};
    std::atomic<unavclStreamByteOrder> mByteOrderOutput{unasbo_dontCare};
    ByteOrderStep mInputStep;
    ByteOrderStep mOutputStep;

    EventSlot<unavclPipeTextEvent> mOnTextData;
    EventSlot<unavclPipeConnDataEvent> mOnUserData;
    EventSlot<unavclPipePacketEvent> mOnPacketEvent;
    EventSlot<unavclPipeSocketEvent> mOnSocketEvent;
    EventSlot<unavclPipeConnDataEvent> mOnDataSent;

    std::atomic<uint64_t> mPacketsReceived{0};
    std::atomic<uint64_t> mBytesReceived{0};
    std::atomic<uint64_t> mPacketsSent{0};
    std::atomic<uint64_t> mBytesSent{0};
    std::atomic<uint32_t> mCheckErrors{0};
    std::atomic<uint32_t> mDuplicates{0};
    std::atomic<uint32_t> mSequenceBreaks{0};
    std::atomic<uint32_t> mDroppedMessages{0};
    std::atomic<uint32_t> mHeldBackChunks{0};

    std::mutex mFormatLock;
    std::vector<unsigned char> mProviderFormat;  ///< guarded by mFormatLock
    std::vector<unsigned char> mNetworkFormat;   ///< guarded by mFormatLock

    Gate mSendGate;                  ///< serialises datagram building
    PacketFragmenter mFragmenter;    ///< the send buffer; used under mSendGate

    std::atomic<unsigned> mSocketId{0};
    std::atomic<unsigned> mSocketToRelease{0};  ///< closed on its own thread, not yet ended
    std::atomic<int> mInEvent{0};
    std::atomic<bool> mCloseRequested{false};
    std::atomic<unsigned> mRequestedCloseTimeoutMs{0};
    std::atomic<bool> mOpening{false};
    std::atomic<bool> mClosingNow{false};
    std::atomic<bool> mDestroying{false};
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
