#ifndef VESK_COMMON_NETWORK_INPUTHANDLER_H
#define VESK_COMMON_NETWORK_INPUTHANDLER_H

#include <vesk/common/api.h>
#include <vesk/common/network/eventhandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {
class Stream;
}
namespace Network {

/// Base of the read handlers: a state (1 at first; the subclass gives the values their
/// meaning, 0 is the failed state) and the message stream being filled, which the handler
/// owns and deletes.
class VESKCOMMON_API InputHandler : public EventHandler {
public:
    typedef int32_t InputHandlerState;

    ~InputHandler() override;

    InputHandlerState getState() const { return mState; }

protected:
    explicit InputHandler(Sockets::Socket* socket);

    InputHandlerState mState;
    IO::Stream* mMessageStream;
};

}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
