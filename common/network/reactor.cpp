/*
 * Waits in select for the registered sockets and passes the ready ones to their read and write
 * handlers, one cycle for each handleEvents call. Registering a handler makes its socket a
 * connection, which the reactor then owns along with its handlers. Removal takes two steps:
 * removeConnectionRequest marks the socket, and purgeDirtyConnections later deletes it with its
 * handlers, so a purge must not run inside one of those handlers. Sockets with data to send are
 * kept in a separate list under the queue lock, since other threads fill the queues.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/network/reactor.h>
#include <vesk/common/network/sockets/socketerror.h>
#include <vesk/common/threading/spinlock.h>

#include <algorithm>
#include <climits>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Network {

namespace {

// The default covers error handlers and unknown types alike.
char const* kindName(int32_t type) {
    switch (type) {
    case EVENTHANDLER_READ: return "Read";
    case EVENTHANDLER_WRITE: return "Write";
    default: return "Error";
    }
}

char const* kindWord(int32_t type) {
    switch (type) {
    case EVENTHANDLER_READ: return "reading";
    case EVENTHANDLER_WRITE: return "writing";
    default: return "error";
    }
}

bool contains(Reactor::SocketList const& list, Sockets::Socket* socket) {
    return std::find(list.begin(), list.end(), socket) != list.end();
}

}  // namespace

// A reactor without a lock makes the guard do nothing. Guards nest on one thread, for example when
// purgeDirtyConnections calls removeConnection, so the lock has to let its holder take it again.
Reactor::QueueGuard::QueueGuard(Reactor const& reactor) : mLock(reactor.mQueueLock) {
    if (mLock != nullptr) {
        mLock->lock();
    }
}

Reactor::QueueGuard::~QueueGuard() {
    if (mLock != nullptr) {
        mLock->unlock();
    }
}

Reactor::Reactor(int32_t selectTimeoutMicroseconds, Threading::SpinLock* queueLock)
    : mSelectTimeout(selectTimeoutMicroseconds),
      mQueueLock(queueLock),
      mHandlerNoSocket(getAllocatorOrTemp()),
      mConnections(getAllocatorOrTemp()),
      mDirtyConnections(SocketSet::key_compare(), SocketSet::allocator_type(getAllocatorOrTemp())),
      mSocketsWaitingToWrite(getAllocatorOrTemp()),
      mHandlerRead(HandlerMap::key_compare(), HandlerMap::allocator_type(getAllocatorOrTemp())),
      mHandlerWrite(HandlerMap::key_compare(), HandlerMap::allocator_type(getAllocatorOrTemp())),
      mHandlerError(HandlerMap::key_compare(), HandlerMap::allocator_type(getAllocatorOrTemp())),
      mReadPauses(PauseMap::key_compare(), PauseMap::allocator_type(getAllocatorOrTemp())) {}

Reactor::~Reactor() {
    purgeDirtyConnections();
    VESK_ASSERT_COND(mDirtyConnections.empty(), "",
                     mDirtyConnections.size() << " dirty connection are still existing");
    // Each successful removal shortens the list, so the loop takes the front until none is left.
    // The break stops it from retrying the same socket forever after a failure.
    while (!mConnections.empty()) {
        if (!removeConnection(mConnections.front())) {
            break;
        }
    }
    {
        QueueGuard guard(*this);
        mSocketsWaitingToWrite.clear();
    }
    VESK_ASSERT_COND(mConnections.empty(), "", mConnections.size() << " mConnections are still existing");
    VESK_ASSERT_COND(mHandlerRead.empty(), "", mHandlerRead.size() << " mHandlerRead are still existing");
    VESK_ASSERT_COND(mHandlerWrite.empty(), "", mHandlerWrite.size() << " mHandlerWrite are still existing");
    VESK_ASSERT_COND(mHandlerError.empty(), "", mHandlerError.size() << " mHandlerError are still existing");
    // Handlers without a socket are not deleted here, so their owners have to unregister them
    // before the reactor goes.
    VESK_ASSERT_COND(mHandlerNoSocket.empty(), "",
                     mHandlerNoSocket.size() << " mHandlerNoSocket are still existing");
}

Reactor::HandlerMap* Reactor::mapOf(int32_t type) {
    switch (type) {
    case EVENTHANDLER_READ: return &mHandlerRead;
    case EVENTHANDLER_WRITE: return &mHandlerWrite;
    case EVENTHANDLER_ERROR: return &mHandlerError;
    default: return nullptr;
    }
}

bool Reactor::registerEventHandler(EventHandler* handler) {
    Sockets::Socket* const socket = handler->getSocket();
    // Handlers without a socket skip the type check and the maps, and handleEvents does not call
    // them.
    if (socket == nullptr) {
        mHandlerNoSocket.push_back(handler);
        return true;
    }
    HandlerMap* const handlers = mapOf(handler->getType());
    if (handlers == nullptr) {
        VESK_ASSERT_ALWAYS("Unknown EventHandlerType tried to register in Reactor, type: "
                           << handler->getType());
        return false;
    }
    // emplace keeps an existing entry, so the first handler stays in place and the rejected one is
    // not stored.
    if (!handlers->emplace(socket, handler).second) {
        VESK_ASSERT_ALWAYS("Tried to register a second EventHandler for " << kindWord(handler->getType())
                                                                          << " on an occupied socket");
        return false;
    }
    // A socket with both a reader and a writer is listed once; removeConnection relies on this.
    if (!contains(mConnections, socket)) {
        mConnections.push_back(socket);
    }
    return true;
}

// Removes only the registration: the handler is not deleted, and its socket remains a connection.
// The map entry is found by type and socket, so both must still be readable from the handler.
bool Reactor::unregisterEventHandler(EventHandler* handler) {
    Sockets::Socket* const socket = handler->getSocket();
    if (socket == nullptr) {
        HandlerList::iterator found = std::find(mHandlerNoSocket.begin(), mHandlerNoSocket.end(), handler);
        if (found == mHandlerNoSocket.end()) {
            VESK_ASSERT_ALWAYS("trying to unregister unknown EventHandlerNoSocket");
            return false;
        }
        mHandlerNoSocket.erase(found);
        return true;
    }
    HandlerMap* const handlers = mapOf(handler->getType());
    if (handlers == nullptr) {
        VESK_ASSERT_ALWAYS("Trief to unregister unkown EventHandlerType: " << handler->getType());
        return false;
    }
    if (handlers->erase(socket) == 0) {
        VESK_ASSERT_ALWAYS("trying to unregister unknown EventHandler" << kindName(handler->getType()));
        return false;
    }
    return true;
}

// Nothing is deleted yet, so the socket and its handlers stay usable until the next purge.
// Repeated requests for one socket collapse in the set.
bool Reactor::removeConnectionRequest(Sockets::Socket* socket) {
    if (!contains(mConnections, socket)) {
        VESK_ASSERT_ALWAYS("Tried to remove unknown connection");
        return false;
    }
    QueueGuard guard(*this);
    mDirtyConnections.insert(socket);
    return true;
}

bool Reactor::purgeDirtyConnections() {
    // Under the queue lock: the purge deletes output handlers whose queues other threads fill.
    QueueGuard guard(*this);
    for (Sockets::Socket* socket : mDirtyConnections) {
        if (!removeConnection(socket)) {
            VESK_ASSERT_ALWAYS("Couldn't removed dirty connection");
            return false;
        }
    }
    // Cleared only after the loop, because removeConnection leaves this set alone and erasing
    // during the walk would disturb the iteration.
    mDirtyConnections.clear();
    return true;
}

bool Reactor::handleEvents() {
    // With no connections this returns at once without waiting, so the select timeout does not
    // slow a loop around it.
    if (mConnections.empty()) {
        return true;
    }
    // Expired pauses end before the read list is built, so those sockets are watched again in this
    // same cycle.
    int32_t const wait = endPausesAndGetWait();
    // select gets copies because it narrows the lists to the ready sockets, while mConnections
    // must stay complete.
    SocketList readList(mConnections);
    for (auto const& pause : mReadPauses) {
        readList.remove(pause.first);
    }
    SocketList writeList(mConnections.get_allocator().getAllocator());
    {
        // The lock is held only for the copy, so other threads can queue messages while select
        // waits.
        QueueGuard guard(*this);
        writeList = mSocketsWaitingToWrite;
    }
    SocketList errorList(mConnections);
    Sockets::Socket::SelectError const result = Sockets::Socket::select(wait, readList, writeList, errorList);
    switch (result) {
    case Sockets::Socket::SELECT_TIMEOUT: return true;
    // Readers run first, and if one fails the writers are skipped for this cycle.
    case Sockets::Socket::SELECT_EVENTS: return runHandlers(readList, mHandlerRead) && runWriteHandlers(writeList);
    case Sockets::Socket::SELECT_FAILED:
        VESK_ASSERT_ALWAYS("Reactor received socket error during select call on registered connections: "
                           << Sockets::getErrorText(Sockets::getLastSocketError()).getCString());
        return false;
    default:
        VESK_ASSERT_ALWAYS("Reactor received unknown Socket::SelectError: " << static_cast<int>(result));
        return false;
    }
}

bool Reactor::runHandlers(SocketList const& ready, HandlerMap const& handlers) {
    for (Sockets::Socket* socket : ready) {
        HandlerMap::const_iterator found = handlers.find(socket);
        // A ready socket may have no reader, since every connection that is not paused is watched
        // for reading. The lookup happens per socket, so it sees handlers that an earlier one
        // unregistered.
        if (found != handlers.end() && !found->second->handleEvent()) {
            return false;
        }
    }
    return true;
}

bool Reactor::runWriteHandlers(SocketList const& ready) {
    for (Sockets::Socket* socket : ready) {
        HandlerMap::const_iterator found = mHandlerWrite.find(socket);
        if (found == mHandlerWrite.end() || mDirtyConnections.count(socket) != 0) {
            continue;  // no writer, or the connection goes at the next purge
        }
        uint32_t steps = 0;
        // Each writer gets at least one step, and the limit keeps a long queue from holding up the
        // other sockets. With a limit of 4, handleEvent runs at most four times. The handler must
        // not unregister itself during a step, because found is used again afterwards.
        do {
            if (!found->second->handleEvent()) {
                return false;
            }
        } while (++steps < MAX_WRITE_STEPS_PER_CYCLE && found->second->wantsAnotherStep());
    }
    return true;
}

// A new pause replaces the old one even if it ends sooner. The steady clock keeps it unaffected by
// changes to the system time.
void Reactor::pauseReading(Sockets::Socket* socket, int64_t microseconds) {
    mReadPauses[socket] = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
}

// Drops expired pauses and returns how long select may wait: the configured timeout, or less if a
// pause ends earlier. With a timeout of 10000 and a pause with 2500.3 microseconds left, the
// result is 2501.
int32_t Reactor::endPausesAndGetWait() {
    if (mReadPauses.empty()) {
        return mSelectTimeout;
    }
    std::chrono::steady_clock::time_point const now = std::chrono::steady_clock::now();
    // A negative timeout would win every min below and hide the pauses, so it is replaced by the
    // largest value.
    int64_t wait = mSelectTimeout < 0 ? INT32_MAX : mSelectTimeout;
    for (PauseMap::iterator it = mReadPauses.begin(); it != mReadPauses.end();) {
        if (it->second <= now) {
            it = mReadPauses.erase(it);
            continue;
        }
        // Rounded up, so that the wait does not end just before the pause and spin.
        int64_t const left = std::chrono::ceil<std::chrono::microseconds>(it->second - now).count();
        wait = std::min(wait, left);
        ++it;
    }
    // Once no pause is left the configured timeout is returned as it is, negative included. The
    // cast fits because wait starts no higher than INT32_MAX and only shrinks.
    return mReadPauses.empty() ? mSelectTimeout : static_cast<int32_t>(wait);
}

void Reactor::registerWriteRequest(Sockets::Socket* socket) {
    QueueGuard guard(*this);
    VESK_ASSERT_COND(!contains(mSocketsWaitingToWrite, socket), "",
                     "Tried to register the same OutHandler twice for sending over socket - forgotten to unregister ?");
    mSocketsWaitingToWrite.push_back(socket);
}

// A socket that is not waiting is reported here, unlike in removeConnection, where that is normal.
void Reactor::unregisterWriteRequest(Sockets::Socket* socket) {
    QueueGuard guard(*this);
    SocketList::iterator found = std::find(mSocketsWaitingToWrite.begin(), mSocketsWaitingToWrite.end(), socket);
    if (found == mSocketsWaitingToWrite.end()) {
        VESK_ASSERT_ALWAYS("Tried to unregister OutHandler from list of Handler waiting to write data BUT the socket "
                           "wasn't registered before");
        return;
    }
    mSocketsWaitingToWrite.erase(found);
}

bool Reactor::removeConnection(Sockets::Socket* socket) {
    // The list's remove is judged by the change in size: 0 means an unknown socket, and more than
    // 1 breaks the rule that each is listed once.
    std::size_t const before = mConnections.size();
    mConnections.remove(socket);
    std::size_t const removed = before - mConnections.size();
    VESK_ASSERT_COND(removed <= 1, "", "During removing a Socket found the same socket second time");
    if (removed == 0) {
        VESK_ASSERT_ALWAYS("Couldn't remove Connection within Reactor");
        return false;
    }
    for (HandlerMap* handlers : {&mHandlerRead, &mHandlerWrite, &mHandlerError}) {
        HandlerMap::iterator found = handlers->find(socket);
        if (found == handlers->end()) {
            continue;
        }
        // Saved first, because unregistering erases the map entry and invalidates found.
        // Unregistering also reads the handler's type and socket, so it has to come before the
        // delete.
        EventHandler* const handler = found->second;
        bool const unregistered = unregisterEventHandler(handler);
        VESK_ASSERT_COND(unregistered, "unregisterEventHandler(handler)",
                         "Couldn't unregister Handler" << kindName(handler->getType())
                                                       << " for Socket that was removed right now");
        delete handler;
    }
    {
        QueueGuard guard(*this);
        SocketList::iterator waiting =
            std::find(mSocketsWaitingToWrite.begin(), mSocketsWaitingToWrite.end(), socket);
        // A connection with nothing queued is not in the list, so a missing entry is no error.
        if (waiting != mSocketsWaitingToWrite.end()) {
            mSocketsWaitingToWrite.erase(waiting);
        }
    }
    // A pause left behind would also apply to a later socket that happened to get the same
    // address.
    mReadPauses.erase(socket);
    // The socket goes last, after the handlers and list entries that refer to it.
    delete socket;
    return true;
}

}  // namespace Network
}  // namespace Common
}  // namespace VESK
