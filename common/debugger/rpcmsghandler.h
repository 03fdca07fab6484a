#ifndef VESK_COMMON_DEBUGGER_RPCMSGHANDLER_H
#define VESK_COMMON_DEBUGGER_RPCMSGHANDLER_H

#include <vesk/common/network/message/messagehandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class Server;

/// Handles a client's call of a remote procedure (MessageIDs::rpcMessage: the function's name,
/// then one tagged value per argument): looks the name up in the server's registrar, then in
/// each module's in module-ID order, and queues the call with a copy of the argument bytes on
/// the RPCHelper, which runs it and answers with the name of the function found. Nothing is
/// answered here:
/// - an unreadable name raises "Couldn't read the name of the remote procedure" (condition
///   "msgReader->read(nameRPC)") and the empty name is looked up;
/// - an unknown name raises "the RPC (<name>) isn't known within the server or any connected
///   module ( <module count> connected ) (trying to call function of removed module?)", with
///   the name's first ClientInfo::MAX_TEXT_BYTES bytes.
/// Runs on the server thread under the server lock; always true.
class RPCMsgHandler : public Network::Message::MessageHandler {
public:
    /// `server` ([in]) outlives the handler.
    explicit RPCMsgHandler(Server* server);

    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;

private:
    Server* mServer;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
