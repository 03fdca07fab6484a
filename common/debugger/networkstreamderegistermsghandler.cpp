/*
 * Reads a stream ID, asks the server to drop that stream and sends the outcome back on the same
 * connection. The outcome is kept in members which the function that writes the reply reads
 * through its captured this pointer.
 */
#include "debugger/messageids.h"
#include "debugger/networkstreamderegistermsghandler.h"
#include "debugger/servermessage.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/network/message/messagereader.h>

namespace VESK {
namespace Common {
namespace Debugger {

NetworkStreamDeregisterMsgHandler::NetworkStreamDeregisterMsgHandler(Server* server)
    : MessageHandler(MessageIDs::deregisterNetworkStreamMessage),
      mServer(server),
      mNetworkStreamID(0xFFFFFFFFu),
      mReplyErrorCode(0) {}

bool NetworkStreamDeregisterMsgHandler::handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) {
    resetError();
    // The handler object is reused, so code and text are cleared for each message. Otherwise a
    // success after a failure would be answered with code 1 and the old text.
    mReplyErrorCode = 0;
    mReplyErrorText = "";
    if (!reader->read(mNetworkStreamID)) {
        VESK_ASSERT_ALWAYS("Couldn't read the networkStreamID out of the "
                           << MessageLayouts::deregisterNetworkStreamMessage);
        return false;
    }
    // A refusal does not end the call; it only changes the answer. For a refused ID 7 the client
    // gets 7, code 1 and "Couldn't deregister NetworkStream ( id: 7 )".
    if (!mServer->deregisterNetworkStream(mNetworkStreamID, connectionID)) {
        mReplyErrorCode = 1;
        mReplyErrorText =
            BasicString<char>("Couldn't deregister NetworkStream ( id: ") + BasicString<char>(mNetworkStreamID) + " )";
    }
    return sendServerMessage(*mServer, connectionID, "Couldn't send returning message back to client",
                             [this](Network::Message::MessageBuilder& builder) {
                                 // The order of the writes and the types chosen by the casts are
                                 // what the client has to read back.
                                 builder.write(static_cast<unsigned int>(MessageIDs::deregisterNetworkStreamReply));
                                 builder.write(static_cast<unsigned int>(mNetworkStreamID));
                                 builder.write(static_cast<unsigned char>(mReplyErrorCode));
                                 builder.write(mReplyErrorText);
                             });
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
