#include "debugger/tcpconnectionlayer.h"
#include "debugger/tcppacketreceivehandler.h"
#include "exceptions/caughtexception.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/debugger/connectionowner.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/sockets/socketerror.h>
#include <vesk/common/network/sockets/tcpsocket.h>

#include <algorithm>
#include <string>

namespace VESK {
namespace Common {
namespace Debugger {

namespace {

enum ReceiveState { RECEIVE_FAILED = 0, RECEIVE_NEW = 1, RECEIVE_LENGTH = 2, RECEIVE_BODY = 3 };

// The largest block of a frame's message stream. A frame takes blocks of its own length up to
// this: a small one a single block that fits it, a large one few enough blocks that the heap
// can give them back to the system cheaply once the frame is done (Memory::Allocator::
// releaseUnusedMemory walks every free block), while the part of its last block not yet
// filled, which the byte limits do not count, stays small.
uint32_t const MAX_MESSAGE_BLOCK_SIZE = 256u * 1024u;

}  // namespace

TCPPacketReceiveHandler::TCPPacketReceiveHandler(Network::Sockets::TCPSocket* socket, TCPConnectionLayer* layer,
                                                 uint32_t connectionID)
    : InputHandler(socket),
      mBytesCurr(0),
      mByteMax(LENGTH_SIZE),
      mLayer(layer),
      mConnectionID(connectionID),
      mRemoved(false),
      mLengthField() {}

bool TCPPacketReceiveHandler::handleEvent() {
    if (mRemoved) {
        return true;  // the connection goes at the next purge; its data is no longer wanted
    }
    bool handled = false;
    // Memory may run out while a frame grows: that client goes, the server stays.
    Exceptions::runCatching([&] { handled = handleStep(); }, [&](Exceptions::CaughtException const& caught) {
        std::string const reason = caught.outOfMemory ? std::string("out of memory while reading a frame")
                                                      : "failure while reading a frame: " + caught.text;
        handled = dropConnection(reason.c_str());
    });
    return handled;
}

bool TCPPacketReceiveHandler::handleStep() {
    switch (mState) {
    case RECEIVE_NEW:
        if (!init()) {
            mState = RECEIVE_FAILED;
            return false;
        }
        prepareMessage();
        mState = RECEIVE_LENGTH;
        return true;
    case RECEIVE_LENGTH: return receiveLength();
    case RECEIVE_BODY: return receiveBody();
    case RECEIVE_FAILED: return false;
    default:
        VESK_ASSERT_ALWAYS("TCPPacketReceiveHandler is in unknown InputHandlerState: " << mState);
        mState = RECEIVE_FAILED;
        return false;
    }
}

bool TCPPacketReceiveHandler::receiveLength() {
    int const received =
        static_cast<Network::Sockets::TCPSocket*>(mSocket)->receive(mLengthField, LENGTH_SIZE, mBytesCurr);
    if (received <= 0) {
        return received < 0 && isRetryLater() ? true : dropConnection();
    }
    mBytesCurr += static_cast<uint32_t>(received);
    if (mBytesCurr < LENGTH_SIZE) {
        return true;  // the rest of the length comes with a later segment
    }
    uint32_t const length = static_cast<uint32_t>(mLengthField[0]) << 24 | static_cast<uint32_t>(mLengthField[1]) << 16 |
                            static_cast<uint32_t>(mLengthField[2]) << 8 | mLengthField[3];
    uint32_t const maxLength = mLayer->getLimits().maxFrameBytes;
    if (length == 0 || length > maxLength) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Dropped connection " << mConnectionID << " (" << mLayer->getPeerText(mConnectionID).getCString()
                                       << "): frame length " << length << " is outside 1.." << maxLength);
        return dropConnection();
    }
    mBytesCurr = 0;
    mByteMax = length;
    mState = RECEIVE_BODY;
    return true;
}

bool TCPPacketReceiveHandler::receiveBody() {
    unsigned char* const piece = mLayer->getReceivePiece();
    uint32_t const wanted = std::min(mByteMax - mBytesCurr, MAX_PIECE);
    int const received = static_cast<Network::Sockets::TCPSocket*>(mSocket)->receive(piece, wanted, 0);
    if (received <= 0) {
        return received < 0 && isRetryLater() ? true : dropConnection();
    }
    TCPConnectionLayer::InputHold const hold =
        mLayer->holdUnreadInput(mConnectionID, uint64_t(mBytesCurr) + static_cast<uint32_t>(received));
    if (hold != TCPConnectionLayer::HOLD_TAKEN) {
        std::string const reason =
            hold == TCPConnectionLayer::HOLD_OVER_TOTAL_LIMIT
                ? "all connections together would hold more than " +
                      std::to_string(mLayer->getLimits().maxTotalBufferedBytes) + " bytes"
                : "more than " + std::to_string(mLayer->getLimits().maxBufferedBytes) +
                      " bytes of unread input and queued output";
        return dropConnection(reason.c_str());
    }
    if (mMessageStream == nullptr) {
        mMessageStream = Memory::checkedNew(new (getAllocatorOrTemp()) Memory::MemoryStream(
            "stream", std::min(mByteMax, MAX_MESSAGE_BLOCK_SIZE)));
    }
    mMessageStream->write(piece, static_cast<uint32_t>(received));
    mBytesCurr += static_cast<uint32_t>(received);
    VESK_ASSERT(mBytesCurr <= mByteMax,
                "TCPPacketReceiveHandler read from stream more than the size of the message it should read");
    if (mBytesCurr >= mByteMax) {
        ConnectionOwner* const owner = mLayer->getOwner();
        if (owner != nullptr) {
            owner->dispatchMessage(mMessageStream, mConnectionID);
        }
        mLayer->frameDispatched(mConnectionID);
        prepareMessage();
        mState = RECEIVE_LENGTH;
    }
    return true;
}

bool TCPPacketReceiveHandler::isRetryLater() const {
    int const error = Network::Sockets::getLastSocketError();
    return error == Network::Sockets::SOCKERR_WOULD_BLOCK || error == Network::Sockets::SOCKERR_INTERRUPTED;
}

void TCPPacketReceiveHandler::prepareMessage() {
    delete mMessageStream;  // a client between frames holds no buffer
    mMessageStream = nullptr;
    mBytesCurr = 0;
    mByteMax = LENGTH_SIZE;
}

bool TCPPacketReceiveHandler::dropConnection(char const* reason) {
    VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
             "Dropped connection " << mConnectionID << " (" << mLayer->getPeerText(mConnectionID).getCString()
                                   << "): " << reason);
    return dropConnection();
}

bool TCPPacketReceiveHandler::dropConnection() {
    mState = RECEIVE_FAILED;
    if (!mRemoved) {
        mLayer->removeConnection(mConnectionID);
    }
    return false;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
