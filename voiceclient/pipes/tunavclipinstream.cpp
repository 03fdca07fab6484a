/*
 * Runs the listening side of the transport: socket events create, feed and remove one packet stack
 * per client, and the master thread dispatches what those stacks have queued. The client map and
 * the bye list are shared by the socket's thread, the master and senders, and are guarded by
 * mClientsGate. Methods copy the shared pointers under that gate and release it before they send,
 * dispatch or raise an event, so a slow client or handler does not block the list. Destruction is
 * announced first, then the connections are closed and the master is stopped.
 */
#include "network/socketerror.h"
#include "network/unavclippacketsstack.h"
#include "pipes/tunavclipinstream.h"
#include "pipes/unavclippacketsstackmaster.h"
#include "platform/errorlog.h"

#include <algorithm>

namespace VESK {
namespace VoiceClient {

TunavclIPInStream::TunavclIPInStream() : mMaster(new unavclIpPacketsStackMaster(*this)) {
    setIsFormatProvider(true);
}

TunavclIPInStream::~TunavclIPInStream() {
    // These steps belong in this body: once it ends, virtual calls no longer reach this class's
    // overrides, and the members that the master works on are destroyed.
    beginDestruction();
    closeAndUnlink();
    mMaster->stop();
    releaseSocket();
}

bool TunavclIPInStream::setConfMode(unavclIpServerConfMode value) {
    if (value != uipscm_oneToMany) {
        return false;
    }
    mConfMode = value;
    return true;
}

// ---- clients

std::vector<unsigned> TunavclIPInStream::getClientIds() {
    GateEntry const entry(mClientsGate, WAIT_FOREVER);
    std::vector<unsigned> ids;
    for (auto const& client : mClients) {
        ids.push_back(client.first);
    }
    return ids;
}

std::shared_ptr<unavclIpPacketsStack> TunavclIPInStream::getClientStack(unsigned connId) {
    GateEntry const entry(mClientsGate, WAIT_FOREVER);
    auto const found = mClients.find(connId);
    return found == mClients.end() ? nullptr : found->second;
}

// The copies keep each stack alive for the caller even if its client disconnects and leaves the
// map meanwhile.
std::vector<std::shared_ptr<unavclIpPacketsStack>> TunavclIPInStream::clientStacks() {
    GateEntry const entry(mClientsGate, WAIT_FOREVER);
    std::vector<std::shared_ptr<unavclIpPacketsStack>> stacks;
    for (auto const& client : mClients) {
        stacks.push_back(client.second);
    }
    return stacks;
}

// Stacks ask this during send(), while they hold the send gate.
bool TunavclIPInStream::isOnByeList(unsigned connId) {
    GateEntry const entry(mClientsGate, WAIT_FOREVER);
    return std::find(mByeList.begin(), mByeList.end(), connId) != mByeList.end();
}

void TunavclIPInStream::acceptOrRefuse(unsigned connId) {
    int const limit = mMaxClients.load();
    bool accept;
    {
        GateEntry const entry(mClientsGate, WAIT_FOREVER);
        // With a limit of 1 and one client present, 1 < 1 is false and the newcomer is refused
        // without asking the handler. A limit of 0 refuses everyone.
        accept = limit < 0 || mClients.size() < static_cast<std::size_t>(limit);
    }
    if (accept) {
        if (std::shared_ptr<unavclPipeAcceptClientEvent const> const handler = mOnAcceptClient.get()) {
            (*handler)(this, connId, accept);
        }
    }
    if (!accept) {
        refuse(connId);
        return;
    }
    auto stack = std::make_shared<unavclIpPacketsStack>(*this, connId);
    // Set before the stack enters the map; without a master or a running thread of its own, a
    // stack ignores the TCP bytes it is given.
    stack->setMaster(mMaster.get());
    {
        GateEntry const entry(mClientsGate, WAIT_FOREVER);
        mClients[connId] = std::move(stack);
    }
    // Raised once the client is in the map, so the handler can already look it up or send to it.
    if (std::shared_ptr<unavclPipeConnectionEvent const> const handler = mOnServerNewClient.get()) {
        (*handler)(this, connId, true);
    }
}

// A refused client has no stack, so its one message is built by hand as a single last fragment. A
// peer in raw mode expects no headers and just sees the connection close, which happens whether or
// not the send succeeded.
void TunavclIPInStream::refuse(unsigned connId) {
    if (getStreamingMode() == unasm_VC) {
        PacketHeader full;
        full.command = cmd_serverFull;
        full.checkWord = PacketHeader::checkWordOf(nullptr, 0);
        full.sequence = 1;
        full.fragment = PacketHeader::LAST_FRAGMENT;
        uint8_t bytes[PacketHeader::BYTES];
        full.write(bytes);
        socketSend(connId, bytes, sizeof(bytes), SERVER_FULL_TIMEOUT_MS);
    }
    unaVcIdeSocks::instance().closeConnection(getSocketId(), connId);
}

// ---- the socket

unsigned TunavclIPInStream::makeSocket(unaSocketEventHandler handler) {
    int const limit = mMaxClients.load();
    // A limit of 3 gives 3, a limit of 0 gives 1, and -1 or 20 gives MAX_BACKLOG.
    int const backlog = limit < 0 || limit > MAX_BACKLOG - 1 ? MAX_BACKLOG : std::max(limit, 1);
    return unaVcIdeSocks::instance().createServer(getPort(), getProto(), getBindTo(), mUdpTimeoutMs.load(), backlog,
                                                  std::move(handler));
}

bool TunavclIPInStream::connectionsOpened() {
    return mMaster->start();
}

void TunavclIPInStream::closeConnections() {
    if (getSocketId() != 0) {
        // Must come before the swap below, because sendPacket() finds its receivers in mClients.
        sendPacket(cmd_bye, nullptr, 0, BYE_TIMEOUT_MS, 0);
    }
    mMaster->stop();  // only asks when called on the master's own thread
    // Declared outside the block so that the stacks this releases are destroyed after the gate is
    // left; their destructors stop threads.
    std::map<unsigned, std::shared_ptr<unavclIpPacketsStack>> clients;
    {
        GateEntry const entry(mClientsGate, WAIT_FOREVER);
        clients.swap(mClients);
        mByeList.clear();
    }
}

void TunavclIPInStream::handleSocketEvent(unsigned connId, unaSocketEvent event, void const* data, unsigned len) {
    switch (event) {
    case unaseServerConnect:
        acceptOrRefuse(connId);
        break;
    case unaseServerData:
        // A connection that was refused has no stack and its data is ignored. The local pointer
        // keeps the stack alive while receive() runs.
        if (std::shared_ptr<unavclIpPacketsStack> const stack = getClientStack(connId)) {
            // False means that the TCP stream can no longer be followed, so the connection is
            // ended; the client leaves the map with the disconnect event.
            if (!stack->receive(data, len)) {
                unaVcIdeSocks::instance().closeConnection(getSocketId(), connId);
            }
        }
        break;
    case unaseServerDisconnect: {
        std::shared_ptr<unavclIpPacketsStack> gone;
        {
            GateEntry const entry(mClientsGate, WAIT_FOREVER);
            auto const found = mClients.find(connId);
            if (found != mClients.end()) {
                gone = found->second;
                mClients.erase(found);
            }
        }
        // Empty for a refused connection, so the handler hears only of clients that were accepted.
        // The client is already out of the map when it runs.
        if (gone) {
            if (std::shared_ptr<unavclPipeConnectionEvent const> const handler = mOnServerClientDisconnect.get()) {
                (*handler)(this, connId, false);
            }
        }
        break;
    }
    default:
        break;
    }
}

void TunavclIPInStream::handleProtocolCommand(unavclIpPacketsStack& stack, uint8_t cmd) {
    switch (cmd) {
    case cmd_hello:
        stack.send(cmd_hello, nullptr, 0, FORMAT_SEND_TIMEOUT_MS);
        sendProviderFormatThrough(stack);
        break;
    case cmd_bye:
        {
            GateEntry const entry(mClientsGate, WAIT_FOREVER);
            // Listed before the connection is closed, so that a concurrent send to this client is
            // skipped quietly instead of failing on a closed socket.
            mByeList.push_back(stack.getConnId());
        }
        unaVcIdeSocks::instance().closeConnection(getSocketId(), stack.getConnId());
        break;
    default:
        break;
    }
}

void TunavclIPInStream::sendProviderFormat() {
    for (std::shared_ptr<unavclIpPacketsStack> const& stack : clientStacks()) {
        sendProviderFormatThrough(*stack);
    }
}

// ---- sending

int TunavclIPInStream::sendPacket(unsigned char cmd, void const* data, unsigned len, unsigned timeoutMs,
                                  unsigned connId) {
    if (connId != 0) {
        std::shared_ptr<unavclIpPacketsStack> const stack = getClientStack(connId);
        return stack ? stack->send(cmd, data, len, timeoutMs) : int(SOCKERR_NOT_CONNECTED);
    }
    std::vector<std::shared_ptr<unavclIpPacketsStack>> stacks;
    {
        // Adding to a time-out near WAIT_FOREVER would wrap round to a very short one, so such
        // values become WAIT_FOREVER. An audio send of 82 ms waits up to 82 + 66 = 148 ms.
        unsigned const listTimeout = timeoutMs >= WAIT_FOREVER - CLIENT_LIST_EXTRA_MS ? WAIT_FOREVER
                                                                                      : timeoutMs + CLIENT_LIST_EXTRA_MS;
        GateEntry const entry(mClientsGate, listTimeout);
        if (!entry) {
            return SOCKERR_TIMED_OUT;
        }
        for (auto const& client : mClients) {
            stacks.push_back(client.second);
        }
    }
    int result = SOCKERR_NONE;
    // A failure does not stop the round: the remaining clients still get the message. The first
    // error is kept, and SEND_HELD_BACK counts as one, so results of 0, -1 and a time-out give -1.
    for (std::shared_ptr<unavclIpPacketsStack> const& stack : stacks) {
        int const error = stack->send(cmd, data, len, timeoutMs);
        if (result == SOCKERR_NONE) {
            result = error;
        }
    }
    return result;
}

unsigned TunavclIPInStream::writeChunk(void const* data, unsigned len, unavclInOutPipe*) {
    if (data == nullptr || len == 0 || getSocketId() == 0) {
        return 0;
    }
    return sendAudioChunk(data, len, AUDIO_SEND_TIMEOUT_MS);
}

// ---- the master thread

bool TunavclIPInStream::dispatchRound() {
    // Each client gives up at most one message per round, so one with a long queue cannot starve
    // the others. A dispatch that throws counts as found, and the master goes round again without
    // idling.
    bool found = false;
    for (std::shared_ptr<unavclIpPacketsStack> const& stack : clientStacks()) {
        // One client's failing message must not keep the others' from being dispatched.
        bool dispatched = true;
        ErrorLog::runGuarded("dispatching a client's message",
                             [&stack, &dispatched] { dispatched = stack->dispatchNext(); });
        found = dispatched || found;
    }
    return found;
}

void TunavclIPInStream::trimByeList() {
    GateEntry const entry(mClientsGate, WAIT_FOREVER);
    // Entries go by number, not by age: with 12 listed, two calls bring the list to 10, and those
    // stay until more byes arrive or the stream closes.
    if (mByeList.size() > BYE_LIST_KEEP) {
        mByeList.pop_front();
    }
}

}  // namespace VoiceClient
}  // namespace VESK
