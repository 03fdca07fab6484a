/*
 * Checks a client's protocol version and answers with an error code and text. The fields are read
 * in wire order into members, the names are shortened, and the version then decides whether the
 * server is asked to store them. A mismatch and a stored identity share the same reply, which is
 * built from the handler's error state.
 */
#include "debugger/identityreplymsghandler.h"
#include "debugger/messageids.h"
#include "debugger/peertext.h"
#include "debugger/servermessage.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/network/message/messagereader.h>

namespace VESK {
namespace Common {
namespace Debugger {

IdentityReplyMsgHandler::IdentityReplyMsgHandler(Server* server)
    : MessageHandler(MessageIDs::clientInfo), mServer(server), mProtocolVersion(0) {}

bool IdentityReplyMsgHandler::handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) {
    // Code and text stay in the handler between messages; without the reset, a mismatch from one
    // client could show up in the reply to the next.
    resetError();
    if (!reader->read(mComputerName)) {
        VESK_ASSERT_ALWAYS("Couldn't read the ComputerName out of the " << MessageLayouts::clientInfo);
        return false;
    }
    if (!reader->read(mUserName)) {
        VESK_ASSERT_ALWAYS("Couldn't read the UserName out of the " << MessageLayouts::clientInfo);
        return false;
    }
    if (!reader->read(mProtocolVersion)) {
        VESK_ASSERT_ALWAYS("Couldn't read the protocolVersion out of the " << MessageLayouts::clientInfo);
        return false;
    }
    // The names were read whole; only their first bytes are kept, quoted or stored.
    mComputerName = boundedPeerText(mComputerName);
    mUserName = boundedPeerText(mUserName);
    // A mismatch only sets the error and falls through to the reply, skipping setClientInfo. If
    // the versions match but setClientInfo fails, the method returns without a reply.
    if (mProtocolVersion != Server::PROTOCOL_VERSION) {
        setError(1, BasicString<char>("Client ( PCName: ") + mComputerName + ", user: " + mUserName +
                        ", protocolVersion: " + BasicString<char>(mProtocolVersion) +
                        " ) used wrong protocolNumber. Server used (" + BasicString<char>(Server::PROTOCOL_VERSION) +
                        ")");
    } else if (!mServer->setClientInfo(mComputerName, connectionID, mUserName, Server::PROTOCOL_VERSION)) {
        VESK_ASSERT_ALWAYS("Error setting ClientInfo although ProtocolVersion checked before");
        return false;
    }
    // The result comes from the send, not from the version check.
    return sendServerMessage(*mServer, connectionID, "Couldn't send returning message back to client",
                             [this](Network::Message::MessageBuilder& builder) {
                                 builder.write(static_cast<unsigned int>(MessageIDs::clientInfoReply));
                                 builder.write(getErrorCode());
                                 builder.write(getErrorText());
                             });
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
