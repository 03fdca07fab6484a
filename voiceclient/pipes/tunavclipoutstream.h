#ifndef VESK_VOICECLIENT_PIPES_TUNAVCLIPOUTSTREAM_H
#define VESK_VOICECLIENT_PIPES_TUNAVCLIPOUTSTREAM_H

#include "api.h"
#include "pipes/unavclinoutippipe.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

namespace VESK {
namespace VoiceClient {

/// The client stream of the voice transport: the network pipe of the audio chain that connects
/// to a conference server, sends the audio and format of its provider (the sending codec) and
/// hands the audio and format it receives to its consumers (the receiving codec).
///
///     TunavclIPOutStream stream;
///     stream.setHost("127.0.0.1");  stream.setPort("17900");  stream.setProto(unapt_TCP);
///     codecIn.addConsumer(&stream);           // the stream sends what the codec produces
///     stream.addConsumer(&codecOut);          // and hands on what it receives
///     stream.setActive(true);                 // connects; onClientConnect when it has
///
/// The connection:
/// 1. Opening makes a client connection at the socket hub to `host`:`port` from
///    `bindTo`:`bindToPort` with `proto`, and starts it.
/// 2. When it connects: the stack starts (on TCP its thread, within STACK_START_TIMEOUT_MS);
///    under the send gate the stream counts as connected and cmd_hello goes out
///    (HELLO_TIMEOUT_MS), so that nothing another thread sends can precede the hello; then
///    `onClientConnect` (connected true) is raised.
/// 3. Received bytes go to the stack; a TCP header announcing more than a conforming peer sends
///    closes the stream.
/// 4. The server's cmd_hello is answered with the provider's last format record as cmd_format
///    (FORMAT_SEND_TIMEOUT_MS), if one came; cmd_bye and cmd_serverFull close the stream
///    (SELF_CLOSE_TIMEOUT_MS).
/// 5. When the connection ends: `onClientDisconnect` (false), the stack's thread is asked to
///    end, and a stream that was still connected closes (SELF_CLOSE_TIMEOUT_MS).
/// 6. When the connection cannot be made (unaseThreadStartupError): the stream closes
///    (STARTUP_ERROR_CLOSE_TIMEOUT_MS).
/// 7. A format record from the provider is kept and, while connected, sent at once; one that
///    comes while the hello is going out waits for it and follows it; one that came before the
///    connection goes out after the server's hello.
/// 8. Audio from the provider, while connected, passes the output byte-order step and goes out
///    as cmd_audio (AUDIO_SEND_TIMEOUT_MS); it counts as taken only when sent (or kept by the
///    byte-order step). In unasm_VC mode audio is held back until the format went out.
/// 9. Closing sends cmd_bye (BYE_TIMEOUT_MS) when connected, stops the stack and closes the
///    socket. Inside one of the stream's events it waits until the event returns.
///
/// Ownership: the stream owns its socket and its stack. Threads: as unavclInOutIpPipe; TCP
/// messages are dispatched on the stack's thread, UDP messages on the socket's thread.
class TOLVARVOICE_API TunavclIPOutStream : public unavclInOutIpPipe {
public:
    /// Real milliseconds of the sends of the client's own messages.
    static constexpr unsigned HELLO_TIMEOUT_MS = 80;
    static constexpr unsigned AUDIO_SEND_TIMEOUT_MS = 80;
    static constexpr unsigned BYE_TIMEOUT_MS = 900;
    /// Real milliseconds with which the stream closes when its connection cannot be made.
    static constexpr unsigned STARTUP_ERROR_CLOSE_TIMEOUT_MS = 3000;
    /// Real milliseconds within which the stack's thread must start.
    static constexpr unsigned STACK_START_TIMEOUT_MS = 10000;

    /// A closed stream: UDP, no host or port, bound to any local address and port.
    TunavclIPOutStream();
    /// Closes (without a bye: a stream being destroyed sends nothing) and unlinks.
    ~TunavclIPOutStream() override;

    std::string getHost();
    /// The server's name or dotted address. Used at open.
    void setHost(std::string const& value);
    std::string getBindToPort();
    /// The local port to bind to ("0", any, by default). Used at open.
    void setBindToPort(std::string const& value);

    unavclPipeConnectionEvent getOnClientConnect() const { return mOnClientConnect.value(); }
    /// Raised on the socket's thread when the connection is made (connected true).
    void setOnClientConnect(unavclPipeConnectionEvent handler) { mOnClientConnect.set(std::move(handler)); }
    unavclPipeConnectionEvent getOnClientDisconnect() const { return mOnClientDisconnect.value(); }
    /// Raised on the socket's thread when the peer or the network ended the connection
    /// (connected false); not when this stream closes it.
    void setOnClientDisconnect(unavclPipeConnectionEvent handler) { mOnClientDisconnect.set(std::move(handler)); }

    /// Whether the connection is made.
    bool isConnected() const { return mConnected.load(); }
    /// The connection's ID at the socket hub; 0 while not connected.
    unsigned getConnectionId() const { return mConnId.load(); }
    /// The stream's packet stack (one for the stream's life, started anew on each connection).
    unavclIpPacketsStack& getStack() { return *mStack; }

    /// Sends through the stack; `connId` is not used. SOCKERR_NOT_CONNECTED while not connected.
    int sendPacket(unsigned char cmd, void const* data, unsigned len, unsigned timeoutMs,
                   unsigned connId = 0) override;
    /// Step 8 of the class. Returns `len` when taken, 0 otherwise.
    unsigned writeChunk(void const* data, unsigned len, unavclInOutPipe* provider) override;

protected:
    unsigned makeSocket(unaSocketEventHandler handler) override;
    void closeConnections() override;
    void handleSocketEvent(unsigned connId, unaSocketEvent event, void const* data, unsigned len) override;
    void handleProtocolCommand(unavclIpPacketsStack& stack, uint8_t cmd) override;
    void sendProviderFormat() override;

private:
    std::mutex mSettingsLock;
    std::string mHost;                          ///< guarded by mSettingsLock
    std::string mBindToPort;                    ///< guarded by mSettingsLock
    EventSlot<unavclPipeConnectionEvent> mOnClientConnect;
    EventSlot<unavclPipeConnectionEvent> mOnClientDisconnect;
    std::unique_ptr<unavclIpPacketsStack> mStack;
    std::atomic<bool> mConnected{false};
    std::atomic<unsigned> mConnId{0};
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
