#ifndef VESK_COMMON_DEBUGGER_BREAKPOINTCONTROLMSGHANDLERS_H
#define VESK_COMMON_DEBUGGER_BREAKPOINTCONTROLMSGHANDLERS_H

#include <vesk/common/network/message/messagehandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Memory {
class MemoryStream;
}
namespace Debugger {

class Server;

// The client's control of its modules' breakpoints. Each handler runs on the server thread
// under the server lock. A request whose fields cannot be read raises "Couldn't read the
// <field> out of the <layout>" and gets no answer (false). The three answered requests are
// answered with their IDs as read, an error code and a text: 0 done; 1 unknown module; 2 the
// module is another client's; 3 the module has no such object instance or breakpoint; 4 the
// flag or breakpoint already has the value, or the condition is not a Boolean formula (also
// for bytes that are not well-formed XML). A connection without client raises "Internal
// Error: ClientInfo missing" and gets no answer.

/// setBreakpointClientMessage: sets the client's break flag, so that the next hit of any
/// breakpoint of its modules holds; never answered, and a second one changes nothing.
class SetBreakpointClientMsgHandler : public Network::Message::MessageHandler {
public:
    explicit SetBreakpointClientMsgHandler(Server* server);
    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;

private:
    Server* mServer;
};

/// setBreakpointObjectInstanceMessage: switches the client breakpoint flag of an object
/// instance (every breakpoint hit of the instance holds while it is set).
class SetBreakpointObjectInstanceMsgHandler : public Network::Message::MessageHandler {
public:
    explicit SetBreakpointObjectInstanceMsgHandler(Server* server);
    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;

private:
    Server* mServer;
};

/// setBreakpointMessage: switches a breakpoint instance active or inactive.
class SetBreakpointMsgHandler : public Network::Message::MessageHandler {
public:
    explicit SetBreakpointMsgHandler(Server* server);
    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;

private:
    Server* mServer;
};

/// setBreakpointConditionMessage: sets the condition of a breakpoint instance from its XML
/// text, or removes it for no bytes. The condition bytes land in the handler's own stream
/// "BreakpointConditionStream", which resetError replaces by an empty one.
class SetBreakpointConditionMsgHandler : public Network::Message::MessageHandler {
public:
    explicit SetBreakpointConditionMsgHandler(Server* server);
    ~SetBreakpointConditionMsgHandler() override;
    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;
    void resetError() override;

private:
    Server* mServer;
    Memory::MemoryStream* mConditionStream;  ///< owned
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
