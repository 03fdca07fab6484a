#ifndef VESK_COMMON_DEBUGGER_MAKESTEPMSGHANDLER_H
#define VESK_COMMON_DEBUGGER_MAKESTEPMSGHANDLER_H

#include <vesk/common/network/message/messagehandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class Server;

/// Handles a client's step (MessageIDs::makeStepMessage: bool objectInstanceFilter, uint32
/// breakpointTypeFilterID, all ones for any type; no answer) through Server::makeStep. A field
/// that cannot be read raises "Couldn't read the objectInstanceFilter out of the <layout>" or
/// "Couldn't read the breakpointTypeFilterID out of the <layout>" and the message is dropped.
/// Runs on the server thread under the server lock.
class MakeStepMsgHandler : public Network::Message::MessageHandler {
public:
    /// `server` ([in]) outlives the handler.
    explicit MakeStepMsgHandler(Server* server);

    /// Server::makeStep's answer; false for a message that cannot be read.
    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;

private:
    Server* mServer;
    bool mObjectInstanceFilter;
    uint32_t mBreakpointTypeFilterID;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
