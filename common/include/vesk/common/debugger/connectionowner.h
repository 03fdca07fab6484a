#ifndef VESK_COMMON_DEBUGGER_CONNECTIONOWNER_H
#define VESK_COMMON_DEBUGGER_CONNECTIONOWNER_H

#include <vesk/common/api.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {
class Stream;
}
namespace Debugger {

/// What a connection layer tells its owner (the debugger server). All calls come on the
/// thread that runs the layer's process, never under the layer's own lock, so the owner may
/// take its own lock and send through the layer from inside them.
class VESKCOMMON_API ConnectionOwner {
public:
    virtual ~ConnectionOwner();

    /// A client was accepted under `connectionID`. False makes the layer report the
    /// connection's start as failed (the connection stays).
    virtual bool notifyNewConnection(uint32_t connectionID) = 0;
    /// The client of `connectionID` is gone (closed, broken, dropped or removed); the ID is
    /// freed right after. False is reported as an internal error.
    virtual bool disconnectClient(uint32_t connectionID) = 0;
    /// One complete message `message` ([in], the layer's; valid during the call only) from
    /// `connectionID`. The owner takes its lock around Dispatcher::dispatch; the result is
    /// not used.
    virtual void dispatchMessage(IO::Stream* message, uint32_t connectionID) = 0;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
