#ifndef VESK_COMMON_DEBUGGER_IDENTITYREPLYMSGHANDLER_H
#define VESK_COMMON_DEBUGGER_IDENTITYREPLYMSGHANDLER_H

#include <vesk/common/network/message/messagehandler.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class Server;

/// Handles a client's identity (MessageIDs::clientInfo: computer name, user name, protocol
/// version). Version 2 stores the names in the client and is answered with error code 0;
/// another version is answered with code 1 and a text naming both versions, the names are not
/// stored and the connection stays. Of each name the first ClientInfo::MAX_TEXT_BYTES bytes
/// are kept and quoted, the rest dropped once read. An identity whose fields cannot be read
/// raises "Couldn't read the <field> out of the <layout>" and gets no answer. Runs on the
/// server thread under the server lock.
class IdentityReplyMsgHandler : public Network::Message::MessageHandler {
public:
    /// `server` ([in]) outlives the handler.
    explicit IdentityReplyMsgHandler(Server* server);

    bool handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) override;

private:
    Server* mServer;
    BasicString<char> mComputerName;
    BasicString<char> mUserName;
    uint32_t mProtocolVersion;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
