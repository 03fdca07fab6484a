#ifndef VESK_VOICECLIENT_PIPES_TUNAVCLIPINSTREAM_H
#define VESK_VOICECLIENT_PIPES_TUNAVCLIPINSTREAM_H

#include "api.h"
#include "pipes/unavclinoutippipe.h"
#include "platform/gate.h"

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace VESK {
namespace VoiceClient {

class unavclIpPacketsStackMaster;

/// How a server stream shares what its clients send; this client knows one way.
enum unavclIpServerConfMode {
    uipscm_oneToMany = 0,  ///< the server's audio goes to every client
};

/// May refuse client `connId` of a server stream by setting `accept` to false.
using unavclPipeAcceptClientEvent = std::function<void(unavclInOutPipe* sender, unsigned connId, bool& accept)>;

/// The server stream of the voice transport: it listens on `port`, serves several clients
/// with one packet stack each, sends its provider's audio and format to all of them and hands
/// what they send to its consumers. A format provider by default.
///
/// Clients. A new client is accepted when `maxClients` is negative or the number of clients is
/// below it, and `onAcceptClient` agrees; it gets its own stack and `onServerNewClient` is
/// raised. A refused client gets cmd_serverFull (sequence 1, SERVER_FULL_TIMEOUT_MS) and its
/// connection is closed. A client's cmd_hello is answered with cmd_hello and the provider's
/// last format record; its cmd_bye puts it on the bye list (nothing more is sent to it) and
/// closes its connection. When a client's connection ends, `onServerClientDisconnect` is raised
/// and its stack is forgotten. A UDP client that sends nothing for `udpTimeout` is gone.
///
/// The master thread dispatches the TCP clients' messages: one message of each stack in turn,
/// again at once while it found any, otherwise it waits up to MASTER_IDLE_MS for more and
/// drops the oldest entry of a bye list longer than BYE_LIST_KEEP. UDP messages are dispatched
/// on the socket's thread.
///
/// Sending to connection 0 sends to every client (the client list entered within the time-out
/// plus CLIENT_LIST_EXTRA_MS); audio from the provider goes to all (AUDIO_SEND_TIMEOUT_MS).
/// Closing sends cmd_bye to every client (BYE_TIMEOUT_MS), then ends the clients and the socket.
///
/// Ownership: the stream owns its socket, stacks and master thread. Threads: as
/// unavclInOutIpPipe.
class TOLVARVOICE_API TunavclIPInStream : public unavclInOutIpPipe {
public:
    static constexpr int DEFAULT_MAX_CLIENTS = 1;
    static constexpr unsigned DEFAULT_UDP_TIMEOUT_MS = 180000;
    /// The listening socket's queue of connections waiting to be accepted: `maxClients`, and
    /// this for a negative value or one above it.
    static constexpr int MAX_BACKLOG = 8;
    /// Real milliseconds of the server's own sends.
    static constexpr unsigned BYE_TIMEOUT_MS = 1000;
    static constexpr unsigned SERVER_FULL_TIMEOUT_MS = 1000;
    static constexpr unsigned AUDIO_SEND_TIMEOUT_MS = 82;
    /// Real milliseconds added to a send's time-out for entering the client list.
    static constexpr unsigned CLIENT_LIST_EXTRA_MS = 66;
    /// The longest the master thread waits for a message, in real milliseconds.
    static constexpr unsigned MASTER_IDLE_MS = 1000;
    /// Bye-list entries kept; beyond them the oldest goes, one per idle pass of the master.
    static constexpr std::size_t BYE_LIST_KEEP = 10;

    /// A closed server: UDP, no port, any local address, one client, a format provider.
    TunavclIPInStream();
    /// Closes (without byes: a stream being destroyed sends nothing) and unlinks.
    ~TunavclIPInStream() override;

    int getMaxClients() const { return mMaxClients.load(); }
    /// The most clients served at once; negative: no limit. Takes effect for the next client.
    void setMaxClients(int value) { mMaxClients = value; }
    unsigned getUdpTimeout() const { return mUdpTimeoutMs.load(); }
    /// Real milliseconds of silence after which a UDP client is gone (0: never). Used at open.
    void setUdpTimeout(unsigned valueMs) { mUdpTimeoutMs = valueMs; }
    unavclIpServerConfMode getConfMode() const { return mConfMode.load(); }
    /// Kept; uipscm_oneToMany is the only mode. False, nothing changed, for another value.
    bool setConfMode(unavclIpServerConfMode value);

    unavclPipeAcceptClientEvent getOnAcceptClient() const { return mOnAcceptClient.value(); }
    /// Raised on the socket's thread for a client that the limit lets in; may refuse it.
    void setOnAcceptClient(unavclPipeAcceptClientEvent handler) { mOnAcceptClient.set(std::move(handler)); }
    unavclPipeConnectionEvent getOnServerNewClient() const { return mOnServerNewClient.value(); }
    /// Raised on the socket's thread for each accepted client (connected true).
    void setOnServerNewClient(unavclPipeConnectionEvent handler) { mOnServerNewClient.set(std::move(handler)); }
    unavclPipeConnectionEvent getOnServerClientDisconnect() const { return mOnServerClientDisconnect.value(); }
    /// Raised on the socket's thread when an accepted client's connection ended (false).
    void setOnServerClientDisconnect(unavclPipeConnectionEvent handler) {
        mOnServerClientDisconnect.set(std::move(handler));
    }

    /// The accepted clients' connection IDs, in order.
    std::vector<unsigned> getClientIds();
    /// The stack of client `connId`; null when there is no such client.
    std::shared_ptr<unavclIpPacketsStack> getClientStack(unsigned connId);
    /// Whether client `connId` said bye and is still on the bye list.
    bool isOnByeList(unsigned connId) override;

    /// Sends to client `connId`, or to every client for 0 (0 when every send succeeded or there
    /// is no client; otherwise the first error). SOCKERR_NOT_CONNECTED for an unknown client;
    /// SOCKERR_TIMED_OUT when the client list stayed taken.
    int sendPacket(unsigned char cmd, void const* data, unsigned len, unsigned timeoutMs,
                   unsigned connId = 0) override;
    /// Audio from the provider, after the output byte-order step, to every client. Returns `len`
    /// when every send succeeded, 0 otherwise.
    unsigned writeChunk(void const* data, unsigned len, unavclInOutPipe* provider) override;

protected:
    unsigned makeSocket(unaSocketEventHandler handler) override;
    bool connectionsOpened() override;
    void closeConnections() override;
    void handleSocketEvent(unsigned connId, unaSocketEvent event, void const* data, unsigned len) override;
    void handleProtocolCommand(unavclIpPacketsStack& stack, uint8_t cmd) override;
    void sendProviderFormat() override;

private:
    friend class unavclIpPacketsStackMaster;

    /// For the master: dispatches one message of each stack. True when any was found.
    bool dispatchRound();
    /// For the master: drops the oldest bye-list entry beyond BYE_LIST_KEEP.
    void trimByeList();
    void acceptOrRefuse(unsigned connId);
    /// cmd_serverFull, numbered 1, then the connection is closed.
    void refuse(unsigned connId);
    std::vector<std::shared_ptr<unavclIpPacketsStack>> clientStacks();

    std::atomic<int> mMaxClients{DEFAULT_MAX_CLIENTS};
    std::atomic<unsigned> mUdpTimeoutMs{DEFAULT_UDP_TIMEOUT_MS};
    std::atomic<unavclIpServerConfMode> mConfMode{uipscm_oneToMany};
    EventSlot<unavclPipeAcceptClientEvent> mOnAcceptClient;
    EventSlot<unavclPipeConnectionEvent> mOnServerNewClient;
    EventSlot<unavclPipeConnectionEvent> mOnServerClientDisconnect;

    Gate mClientsGate;  ///< guards mClients and mByeList
    std::map<unsigned, std::shared_ptr<unavclIpPacketsStack>> mClients;
    std::deque<unsigned> mByeList;
    std::unique_ptr<unavclIpPacketsStackMaster> mMaster;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
