/*
 * Sends queued messages over a TCP socket, each as a 32-bit length followed by its bytes.
 * handleEvent runs one step per call: an idle handler notices a waiting message, then the length
 * goes out, then the body piece by piece, and the handler is idle again. A message stays at the
 * head of the queue until its last byte is sent, and the counters carry progress from one call to
 * the next. The queue is touched only under Reactor::QueueGuard, which is released before any
 * socket send.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/network/reactor.h>
#include <vesk/common/network/sockets/socketerror.h>
#include <vesk/common/network/sockets/tcpsocket.h>
#include <vesk/common/network/tcppacketsendhandler.h>

#include <algorithm>

namespace VESK {
namespace Common {
namespace Network {

namespace {

enum SendState { SEND_FAILED = 0, SEND_NEW = 1, SEND_IDLE = 2, SEND_LENGTH = 3, SEND_BODY = 4 };

// An interrupted call moved no data, so it can be repeated just like one that found the buffer
// full.
bool isRetryLater(int error) {
    return error == Sockets::SOCKERR_WOULD_BLOCK || error == Sockets::SOCKERR_INTERRUPTED;
}

}  // namespace

TCPPacketSendHandler::TCPPacketSendHandler(Sockets::TCPSocket* socket, Reactor* reactor)
    : OutputHandler(socket, reactor), mBytesCurr(0), mByteMax(0), mLengthSent(0), mLengthField(), mSocketFull(false) {}

bool TCPPacketSendHandler::handleEvent() {
    // A new event may mean there is room again, so the mark from the last step is dropped before
    // trying.
    mSocketFull = false;
    switch (mState) {
    case SEND_NEW:
        mState = init() ? SEND_IDLE : SEND_FAILED;
        return mState == SEND_IDLE;
    case SEND_IDLE: {
        Reactor::QueueGuard guard(*mReactor);
        if (!mMessageStreams.empty()) {
            mState = SEND_LENGTH;
            mLengthSent = 0;
        }
        return true;
    }
    case SEND_LENGTH: return sendLength();
    case SEND_BODY: return sendBody();
    case SEND_FAILED: return false;
    default:
        VESK_ASSERT_ALWAYS("TCPPacketSendHandler is in unknown OutputHandlerState: " << mState);
        mState = SEND_FAILED;
        return false;
    }
}

// Lets the caller run further steps without waiting for another event. It stops once the socket
// took less than offered, since trying again at once would only spin.
bool TCPPacketSendHandler::wantsAnotherStep() const {
    if (mSocketFull || mState == SEND_FAILED) {
        return false;
    }
    Reactor::QueueGuard guard(*mReactor);
    return !mMessageStreams.empty();
}

bool TCPPacketSendHandler::sendLength() {
    IO::Stream* message;
    {
        Reactor::QueueGuard guard(*mReactor);
        VESK_ASSERT(!mMessageStreams.empty(),
                    "Error: list of messages is empty but handler is in state to send the length of the data");
        if (mMessageStreams.empty()) {
            mState = SEND_FAILED;
            return false;
        }
        // The pointer is used after the guard is gone, so nothing else may remove the head message
        // while it is being sent.
        message = mMessageStreams.front();
    }
    // The length is encoded only while none of it has gone out; after a partial send the remaining
    // bytes must come from the same field. The high byte goes first: 300 becomes 0, 0, 1, 44.
    if (mLengthSent == 0) {
        uint32_t const length = static_cast<uint32_t>(message->getLength());
        mLengthField[0] = static_cast<unsigned char>(length >> 24);
        mLengthField[1] = static_cast<unsigned char>(length >> 16);
        mLengthField[2] = static_cast<unsigned char>(length >> 8);
        mLengthField[3] = static_cast<unsigned char>(length);
        mByteMax = length;
    }
    int const sent = static_cast<Sockets::TCPSocket*>(mSocket)->send(mLengthField, LENGTH_SIZE, mLengthSent);
    if (sent < 0) {
        return fail(Sockets::getLastSocketError());
    }
    mLengthSent += static_cast<uint32_t>(sent);
    mSocketFull = mLengthSent < LENGTH_SIZE;
    if (mLengthSent == LENGTH_SIZE) {
        mBytesCurr = 0;
        // Reading starts at the beginning, wherever the stream was left when it was queued.
        message->seek(0, IO::Stream::SORIGIN_BEGIN);
        mState = SEND_BODY;
    }
    return true;
}

bool TCPPacketSendHandler::sendBody() {
    IO::Stream* message;
    {
        Reactor::QueueGuard guard(*mReactor);
        VESK_ASSERT(!mMessageStreams.empty(), "Error: list of messages is empty but handler is in state to send data");
        if (mMessageStreams.empty()) {
            mState = SEND_FAILED;
            return false;
        }
        message = mMessageStreams.front();
    }
    unsigned char piece[MAX_PIECE];
    // An empty message gives 0 here; nothing is sent, and the end test below drops it in the same
    // step.
    uint32_t const wanted = std::min(mByteMax - mBytesCurr, MAX_PIECE);
    uint32_t const available = static_cast<uint32_t>(message->read(piece, wanted));
    if (available < wanted) {
        // The stream shrank after it was queued; what the length promised cannot be sent.
        VESK_ASSERT_ALWAYS("TCPPacketSendHandler wrote to stream more than the message had");
        mState = SEND_FAILED;
        return false;
    }
    int sent = 0;
    if (wanted > 0) {
        sent = static_cast<Sockets::TCPSocket*>(mSocket)->send(piece, wanted, 0);
        if (sent < 0) {
            // The error is fetched before the seek, which may change errno.
            int const error = Sockets::getLastSocketError();
            message->seek(mBytesCurr, IO::Stream::SORIGIN_BEGIN);
            return fail(error);
        }
    }
    mBytesCurr += static_cast<uint32_t>(sent);
    VESK_ASSERT(mBytesCurr <= mByteMax, "TCPPacketSendHandler wrote to stream more than the message had");
    if (static_cast<uint32_t>(sent) < wanted) {
        mSocketFull = true;
        // The read has moved the stream past bytes the socket did not take. If 1000 were read at
        // the start and 400 sent, the next step must read from 400.
        message->seek(mBytesCurr, IO::Stream::SORIGIN_BEGIN);
    }
    if (mBytesCurr >= mByteMax) {
        // One guard spans the drop, the emptiness test and the deregistering, so the queue cannot
        // change between them.
        Reactor::QueueGuard guard(*mReactor);
        dropOldestMessage();
        if (mMessageStreams.empty()) {
            deregister();
        }
        mState = SEND_IDLE;
    }
    return true;
}

// Returns true for a passing condition, leaving state and counters untouched, and false once the
// handler has failed for good.
bool TCPPacketSendHandler::fail(int error) {
    if (isRetryLater(error)) {
        mSocketFull = true;
        return true;  // the socket's buffer is full: the same step runs again when it drains
    }
    VESK_ASSERT_ALWAYS("Error during send: " << Sockets::getErrorText(error).getCString());
    mState = SEND_FAILED;
    return false;
}

}  // namespace Network
}  // namespace Common
}  // namespace VESK
