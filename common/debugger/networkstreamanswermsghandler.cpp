/*
 * Unpacks a stream ID and a block of bytes from a message and hands both to the server. The
 * block's header, a type tag and a 32-bit count, is checked here before the bytes are copied into
 * mCurStream. That stream is reused from message to message, so handleMessage has to call
 * resetError first, or old bytes would remain in front of new ones.
 */
#include "debugger/messageids.h"
#include "debugger/networkstreamanswermsghandler.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagereader.h>

namespace VESK {
namespace Common {
namespace Debugger {

NetworkStreamAnswerMsgHandler::NetworkStreamAnswerMsgHandler(Server* server)
    : MessageHandler(MessageIDs::updateDataNetworkStreamMessage),
      mServer(server),
      mNetworkStreamID(0xFFFFFFFFu),
      mCurStream(Memory::checkedNew(new (getAllocatorOrTemp()) Memory::MemoryStream(
          "NetworkStreamAnswerMsgHandler internal Stream", Server::MESSAGE_BLOCK_SIZE))) {}

NetworkStreamAnswerMsgHandler::~NetworkStreamAnswerMsgHandler() { delete mCurStream; }

void NetworkStreamAnswerMsgHandler::resetError() {
    MessageHandler::resetError();
    mNetworkStreamID = 0xFFFFFFFFu;
    mCurStream->open();  // empty again
}

bool NetworkStreamAnswerMsgHandler::handleMessage(Network::Message::MessageReader* reader, uint32_t connectionID) {
    resetError();
    if (!reader->read(mNetworkStreamID)) {
        VESK_ASSERT_ALWAYS("Couldn't read the networkStreamID out of the "
                           << MessageLayouts::updateDataNetworkStreamMessage);
        return false;
    }
    unsigned char tag = 0;
    unsigned int count = 0;
    // The order of the three tests matters: the count follows the tag in the message and is read
    // only once the tag has proved to be that of a byte array.
    if (!reader->readForceUseType(&tag, Network::Message::STREAM_TYPE_UINT08, false) ||
        tag != Network::Message::STREAM_TYPE_ARRAY_UINT08 ||
        !reader->readForceUseType(&count, Network::Message::STREAM_TYPE_UINT32, false)) {
        VESK_ASSERT_ALWAYS("Couldn't read the mCurStream out of the " << MessageLayouts::updateDataNetworkStreamMessage);
        return false;
    }
    if (!reader->readToStream(mCurStream, count)) {
        return false;  // the block is longer than the message: reported by the reader
    }
    // The stream is only lent: the next message empties it. A receiver that keeps the bytes has to
    // copy them, as NetworkStream::updateData does.
    return mServer->updateNetworkStream(mNetworkStreamID, connectionID, *mCurStream);
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
