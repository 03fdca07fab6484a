/*
 * Keeps a table of sockets by ID and passes each call on to the runner that owns the socket's
 * thread. A socket is first registered inactive, then activated, used and closed through its ID.
 * The table's lock covers only lookups and changes of the table, never a runner's send, activation
 * or close, so a slow socket does not hold up calls for the others.
 */
#include "network/socketerror.h"
#include "network/socketrunner.h"
#include "network/unavcidesocks.h"

#include <vector>

namespace VESK {
namespace VoiceClient {

unaVcIdeSocks& unaVcIdeSocks::instance() {
    static unaVcIdeSocks hub;
    return hub;
}

unaVcIdeSocks::unaVcIdeSocks() = default;

unaVcIdeSocks::~unaVcIdeSocks() {
    // The runners are moved out first because their threads are joined on destruction: a handler
    // still running may call the hub, and would wait forever for mLock if it were held here.
    std::map<unsigned, std::shared_ptr<SocketRunner>> left;
    {
        std::lock_guard<std::mutex> guard(mLock);
        left.swap(mSockets);
    }
    left.clear();  // each runner closes and joins its thread
}

unsigned unaVcIdeSocks::add(SocketRunner::Settings const& settings, unaSocketEventHandler handler) {
    if (settings.proto != unapt_TCP && settings.proto != unapt_UDP) {
        return 0;
    }
    std::lock_guard<std::mutex> guard(mLock);
    unsigned id = mNextId;
    // IDs may wrap: after 4294967295, mNextId becomes 0, which is skipped because 0 means failure,
    // and the search goes on from 1 past IDs still in the table.
    while (id == 0 || mSockets.count(id) != 0) {
        ++id;
    }
    mNextId = id + 1;
    mSockets[id] = std::make_shared<SocketRunner>(id, settings, std::move(handler));
    return id;
}

std::shared_ptr<SocketRunner> unaVcIdeSocks::find(unsigned socketId) {
    std::lock_guard<std::mutex> guard(mLock);
    auto const found = mSockets.find(socketId);
    // The shared pointer keeps the runner alive for the caller even if another thread erases its
    // entry meanwhile.
    return found == mSockets.end() ? nullptr : found->second;
}

unsigned unaVcIdeSocks::createConnection(std::string const& host, std::string const& port, int proto,
                                         std::string const& bindTo, std::string const& bindToPort,
                                         unaSocketEventHandler handler) {
    SocketRunner::Settings settings;
    settings.proto = proto;
    settings.host = host;
    settings.port = port;
    settings.bindTo = bindTo;
    settings.bindToPort = bindToPort;
    return add(settings, std::move(handler));
}

unsigned unaVcIdeSocks::createServer(std::string const& port, int proto, std::string const& bindTo,
                                     unsigned udpTimeoutMs, int backlog, unaSocketEventHandler handler) {
    SocketRunner::Settings settings;
    settings.server = true;
    settings.proto = proto;
    settings.port = port;
    settings.bindTo = bindTo;
    settings.udpTimeoutMs = udpTimeoutMs;
    settings.backlog = backlog;
    return add(settings, std::move(handler));
}

int unaVcIdeSocks::activate(unsigned socketId) {
    std::shared_ptr<SocketRunner> const socket = find(socketId);
    return socket ? socket->activate() : SOCKERR_BAD_SOCKET;
}

int unaVcIdeSocks::send(unsigned socketId, unsigned connId, void const* data, unsigned len, unsigned timeoutMs) {
    std::shared_ptr<SocketRunner> const socket = find(socketId);
    return socket ? socket->send(connId, data, len, timeoutMs) : SOCKERR_NOT_CONNECTED;
}

int unaVcIdeSocks::closeConnection(unsigned socketId, unsigned connId) {
    std::shared_ptr<SocketRunner> const socket = find(socketId);
    return socket ? socket->closeConnection(connId) : SOCKERR_NOT_CONNECTED;
}

bool unaVcIdeSocks::close(unsigned socketId) {
    std::shared_ptr<SocketRunner> const socket = find(socketId);
    if (!socket) {
        return true;
    }
    // On the socket's own thread the entry stays in the table, so that a later close() can still
    // find the runner and join its thread.
    if (!socket->close()) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mLock);
    auto const found = mSockets.find(socketId);
    // With mLock released during the wait, another close() may have erased the entry and the ID
    // may have been given out again; comparing pointers spares a newer socket.
    if (found != mSockets.end() && found->second == socket) {
        mSockets.erase(found);
    }
    return true;
}

unsigned unaVcIdeSocks::getLocalPort(unsigned socketId) {
    std::shared_ptr<SocketRunner> const socket = find(socketId);
    return socket ? socket->getLocalPort() : 0;
}

}  // namespace VoiceClient
}  // namespace VESK
