/*
 * Reads a stream's name, ID and length, has the server register the stream and sends the outcome
 * back on the same connection. The request's fields are kept in members, because the function that
 * writes the reply echoes them along with the code and text. The name is shortened before its
 * first use after the reads, so registration, error text and reply agree on it.
 */
#include "debugger/messageids.h"
#include "debugger/networkstreamregistermsghandler.h"
#include "debugger/peertext.h"
#include "debugger/servermessage.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/network/message/messagereader.h>

namespace VESK {
namespace Common {
namespace Debugger {

NetworkStreamRegisterMsgHandler::NetworkStreamRegisterMsgHandler(Server* server)
    : MessageHandler(MessageIDs::registerNetworkStreamMessage),
      mServer(server),
      mNetworkStreamID(0xFFFFFFFFu),
      mNetworkStreamLength(0),
      mReplyErrorCode(0) {}

// Name and length are not reset here. They keep the last message's values until the reads in
// handleMessage replace them, and a failed read returns before any of them is used.
void NetworkStreamRegisterMsgHandler::resetError() {
    MessageHandler::resetError();
    mNetworkStreamID = 0xFFFFFFFFu;
}

bool NetworkStreamRegisterMsgHandler::handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) {
    resetError();
    // Cleared for each message, since a text left from an earlier refusal would otherwise go out
    // with a successful registration.
    mReplyErrorCode = 0;
    mReplyErrorText = "";
    if (!reader->read(mNetworkStreamName)) {
        VESK_ASSERT_ALWAYS("Couldn't read the networkStreamName out of the "
                           << MessageLayouts::registerNetworkStreamMessage);
        return false;
    }
    if (!reader->read(mNetworkStreamID)) {
        VESK_ASSERT_ALWAYS("Couldn't read the networkStreamID out of the " << MessageLayouts::registerNetworkStreamMessage);
        return false;
    }
    if (!reader->read(mNetworkStreamLength)) {
        VESK_ASSERT_ALWAYS("Couldn't read the networkStreamLength out of the "
                           << MessageLayouts::registerNetworkStreamMessage);
        return false;
    }
    // The stream keeps, and the answer quotes, the name's first bytes only: a client may
    // register many streams, each with a name of megabytes.
    mNetworkStreamName = boundedPeerText(mNetworkStreamName);
    // A refusal is still answered. For ID 4, name "log" and length 100 the text is "Couldn't
    // register NetworkStream ( id: 4, name: log, length: 100 )".
    if (!mServer->registerNetworkStream(mNetworkStreamName, mNetworkStreamID, mNetworkStreamLength, connectionID)) {
        mReplyErrorCode = 1;
        mReplyErrorText = BasicString<char>("Couldn't register NetworkStream ( id: ") + BasicString<char>(mNetworkStreamID) +
                          ", name: " + mNetworkStreamName + ", length: " + BasicString<char>(mNetworkStreamLength) +
                          " )";
    }
    return sendServerMessage(*mServer, connectionID, "Couldn't send returning message back to client",
                             [this](Network::Message::MessageBuilder& builder) {
                                 builder.write(static_cast<unsigned int>(MessageIDs::registerNetworkStreamReply));
                                 // This is the shortened name, so it can differ from the one the
                                 // client sent, while ID and length go back unchanged.
                                 builder.write(mNetworkStreamName);
                                 builder.write(static_cast<unsigned int>(mNetworkStreamID));
                                 builder.write(static_cast<unsigned int>(mNetworkStreamLength));
                                 builder.write(static_cast<unsigned char>(mReplyErrorCode));
                                 builder.write(mReplyErrorText);
                             });
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
