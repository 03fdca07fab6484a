#ifndef VESK_COMMON_NETWORK_REACTOR_H
#define VESK_COMMON_NETWORK_REACTOR_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/stlallocator.h>
#include <vesk/common/network/eventhandler.h>
#include <vesk/common/network/sockets/socket.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <set>

namespace VESK {
namespace Common {
namespace Threading {
class SpinLock;
}
namespace Network {

/// Waits on the sockets of its connections and runs the handlers of those that are ready:
/// at most one read, one write and one error handler per socket, plus handlers without a
/// socket that its owner runs on every cycle.
///
///     Reactor* reactor = new (allocator) Reactor(100000, &queueLock);   // 0.1 s per wait
///     reactor->registerEventHandler(readHandler);       // the socket becomes a connection
///     reactor->purgeDirtyConnections();                 // at the start of each cycle
///     reactor->handleEvents();                          // one wait and its handlers
///     reactor->removeConnectionRequest(socket);         // deleted at the next purge
///     delete reactor;                                   // deletes what is left
///
/// One cycle: first the read handlers of the readable sockets run, then the write handlers
/// of the writable sockets that asked to write (registerWriteRequest), each for up to
/// MAX_WRITE_STEPS_PER_CYCLE events while it wants another step. Writing every cycle keeps
/// one client that streams without pause from starving the replies of all the others. A
/// connection whose removal was requested writes no more.
/// Sockets are visited in their connection (or request) order, and the first handler that
/// answers false ends the cycle. Error handlers are kept but never called. A socket whose
/// reading is paused (pauseReading) is not waited on for reading until its pause ends.
///
/// Ownership: until its connection is removed, a socket and its handlers belong to whoever
/// made them; removing the connection (purge or destructor) deletes the socket (closing it)
/// and its read, write and error handlers. Handlers without a socket are never deleted here
/// and must be unregistered before the reactor is deleted.
///
/// Threads: every operation runs on the thread that drives the cycles, except
/// registerWriteRequest and unregisterWriteRequest, which OutputHandler::queueMessage may
/// reach from other threads. They, the copy of the write list in handleEvents and the purge
/// hold `queueLock` (given by the owner, may be null for a single thread); so do output
/// handlers around their queues (QueueGuard).
///
/// Every refusal is an assertion (message only, source `common/network/reactor`) and a false
/// result; the texts are quoted per operation.
class VESKCOMMON_API Reactor : public Memory::MemoryManaged {
public:
    typedef Sockets::Socket::SocketList SocketList;
    typedef Container::List<EventHandler*> HandlerList;

    /// The most events one write handler serves in one cycle. A TCP packet send handler
    /// moves at most 256 bytes per event, so one connection writes at most about 16 KiB per
    /// cycle and its neighbours' replies wait for no more than that.
    static constexpr uint32_t MAX_WRITE_STEPS_PER_CYCLE = 64;

    /// Holds the reactor's queue lock (if it has one) while it lives.
    class QueueGuard {
    public:
        explicit QueueGuard(Reactor const& reactor);
        ~QueueGuard();
        QueueGuard(QueueGuard const&) = delete;
        QueueGuard& operator=(QueueGuard const&) = delete;

    private:
        Threading::SpinLock* mLock;
    };

    /// `selectTimeoutMicroseconds`: the longest wait of one cycle (negative: no limit).
    /// `queueLock` ([in], may be null, must outlive the reactor): the owner's innermost lock.
    explicit Reactor(int32_t selectTimeoutMicroseconds, Threading::SpinLock* queueLock = nullptr);
    /// Purges, removes every remaining connection (deleting sockets and handlers) and raises
    /// "<n> dirty connection are still existing", "<n> mConnections are still existing",
    /// "<n> mHandlerRead are still existing", ... "<n> mHandlerNoSocket are still existing"
    /// for what could not be cleared.
    ~Reactor() override;

    Reactor(Reactor const&) = delete;
    Reactor& operator=(Reactor const&) = delete;

    /// Adds `handler` ([in], not owned until its connection is removed). Without a socket it
    /// joins the every-cycle list; otherwise it becomes the socket's handler of its kind and
    /// the socket a connection. False after "Tried to register a second EventHandler for
    /// reading|writing|error on an occupied socket" (the first stays) or "Unknown
    /// EventHandlerType tried to register in Reactor, type: <n>".
    bool registerEventHandler(EventHandler* handler);
    /// Takes `handler` out without deleting it; its socket stays a connection. False after
    /// "trying to unregister unknown EventHandlerNoSocket|EventHandlerRead|EventHandlerWrite|
    /// EventHandlerError" or "Trief to unregister unkown EventHandlerType: <n>".
    bool unregisterEventHandler(EventHandler* handler);

    /// Marks the connection of `socket` for removal at the next purge; may be called from a
    /// handler of that socket. False after "Tried to remove unknown connection".
    bool removeConnectionRequest(Sockets::Socket* socket);
    /// Removes every marked connection. False after "Couldn't removed dirty connection"
    /// (the marks stay).
    bool purgeDirtyConnections();
    /// One cycle as described above. True at once without connections, on a timeout and when
    /// every handler run answered true; false after the first handler that failed, or after
    /// "Reactor received socket error during select call on registered connections: <text>".
    bool handleEvents();

    /// Leaves `socket` (a connection) out of the read wait for `microseconds` (> 0) from now;
    /// a cycle meanwhile waits at most until the pause ends, whatever its select timeout.
    /// For a listener that cannot accept (no descriptors left) and would be readable, and so
    /// wake every wait, until descriptors are freed. Pausing again replaces the pause.
    void pauseReading(Sockets::Socket* socket, int64_t microseconds);

    /// Lists `socket` as waiting to write. Listing it twice raises "Tried to register the
    /// same OutHandler twice for sending over socket - forgotten to unregister ?" and lists
    /// it again.
    void registerWriteRequest(Sockets::Socket* socket);
    /// Takes the first listing of `socket` off; "Tried to unregister OutHandler from list of
    /// Handler waiting to write data BUT the socket wasn't registered before" when there is
    /// none.
    void unregisterWriteRequest(Sockets::Socket* socket);

    /// Removes the connection of `socket` now: its handlers are unregistered and deleted, the
    /// socket is deleted. False after "Couldn't remove Connection within Reactor" when it is no
    /// connection.
    bool removeConnection(Sockets::Socket* socket);

    /// The handlers without a socket, in registration order, for the owner's cycle.
    HandlerList const& getHandlersNoSocket() const { return mHandlerNoSocket; }

private:
    typedef std::map<Sockets::Socket*, EventHandler*, std::less<Sockets::Socket*>,
                     Memory::STLAllocator<std::pair<Sockets::Socket* const, EventHandler*>>>
        HandlerMap;
    typedef std::set<Sockets::Socket*, std::less<Sockets::Socket*>, Memory::STLAllocator<Sockets::Socket*>>
        SocketSet;

    typedef std::map<Sockets::Socket*, std::chrono::steady_clock::time_point, std::less<Sockets::Socket*>,
                     Memory::STLAllocator<std::pair<Sockets::Socket* const, std::chrono::steady_clock::time_point>>>
        PauseMap;

    HandlerMap* mapOf(int32_t type);
    bool runHandlers(SocketList const& ready, HandlerMap const& handlers);
    bool runWriteHandlers(SocketList const& ready);
    /// Ends the pauses that are over; the wait of this cycle in microseconds (the select
    /// timeout, shortened to the end of the nearest pause).
    int32_t endPausesAndGetWait();

    int32_t mSelectTimeout;
    Threading::SpinLock* mQueueLock;
    HandlerList mHandlerNoSocket;
    SocketList mConnections;
    SocketSet mDirtyConnections;
    SocketList mSocketsWaitingToWrite;
    HandlerMap mHandlerRead;
    HandlerMap mHandlerWrite;
    HandlerMap mHandlerError;
    PauseMap mReadPauses;
};

}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
