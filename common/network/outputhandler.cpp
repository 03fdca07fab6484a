/*
 * Queues outgoing message streams for one socket and tells the reactor when there is something to
 * write. The handler owns queued streams and deletes them when they are dropped or when it is
 * destroyed itself. Queueing and deregistering take the reactor's queue lock.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/network/outputhandler.h>
#include <vesk/common/network/reactor.h>

namespace VESK {
namespace Common {
namespace Network {

OutputHandler::OutputHandler(Sockets::Socket* socket, Reactor* reactor)
    : EventHandler(EVENTHANDLER_WRITE, socket),
      mState(1),
      mMessageStreams(getAllocatorOrTemp()),
      mReactor(reactor),
      mQueuedBytes(0) {}

OutputHandler::~OutputHandler() {
    for (IO::Stream* stream : mMessageStreams) {
        delete stream;
    }
}

void OutputHandler::queueMessage(IO::Stream* stream) {
    Reactor::QueueGuard guard(*mReactor);
    // Only the step from empty to filled registers the socket, as the reactor reports a second
    // registration.
    if (mMessageStreams.empty()) {
        mReactor->registerWriteRequest(mSocket);
    }
    mMessageStreams.push_back(stream);
    mQueuedBytes += stream->getLength();
}

void OutputHandler::deregister() {
    Reactor::QueueGuard guard(*mReactor);
    VESK_ASSERT_COND(mMessageStreams.empty(), "", "Tried to deregister OutputHandler but there are still ("
                                                         << mMessageStreams.size() << ") messages to send");
    mReactor->unregisterWriteRequest(mSocket);
}

// The queue must not be empty. The stream's length must still be what queueMessage added, or
// mQueuedBytes drifts.
void OutputHandler::dropOldestMessage() {
    IO::Stream* oldest = mMessageStreams.front();
    mMessageStreams.pop_front();
    mQueuedBytes -= oldest->getLength();
    delete oldest;
}

}  // namespace Network
}  // namespace Common
}  // namespace VESK
