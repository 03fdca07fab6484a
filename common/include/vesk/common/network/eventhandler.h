#ifndef VESK_COMMON_NETWORK_EVENTHANDLER_H
#define VESK_COMMON_NETWORK_EVENTHANDLER_H

#include <vesk/common/api.h>
#include <vesk/common/memory/memorymanaged.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Network {

namespace Sockets {
class Socket;
}

/// The kinds of event a handler serves.
enum EventHandlerType { EVENTHANDLER_READ = 0, EVENTHANDLER_WRITE = 1, EVENTHANDLER_ERROR = 2 };

/// Something the Reactor calls when its socket is ready, or on every cycle when it has no
/// socket. The handler does not own its socket; once the socket's connection is removed from
/// the reactor, the reactor deletes the socket and its handlers. Runs on the reactor's thread.
class VESKCOMMON_API EventHandler : public Memory::MemoryManaged {
public:
    ~EventHandler() override;

    EventHandler(EventHandler const&) = delete;
    EventHandler& operator=(EventHandler const&) = delete;

    /// Prepares the handler before its first event; true by default.
    virtual bool init();
    /// Serves one event; false reports a failure to the reactor, which ends its cycle.
    virtual bool handleEvent() = 0;
    /// Asked by the reactor after a write event was served: whether handleEvent may run again
    /// in the same cycle (more is queued and the socket took everything so far). False by
    /// default: one call per cycle.
    virtual bool wantsAnotherStep() const;

    /// An EventHandlerType; kept as a plain number so that a wrong kind can be reported.
    int32_t getType() const { return mType; }
    /// The socket served; null for a handler called on every cycle.
    Sockets::Socket* getSocket() const { return mSocket; }

protected:
    EventHandler(int32_t type, Sockets::Socket* socket);

    int32_t mType;
    Sockets::Socket* mSocket;
};

}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
