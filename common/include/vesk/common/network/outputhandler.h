#ifndef VESK_COMMON_NETWORK_OUTPUTHANDLER_H
#define VESK_COMMON_NETWORK_OUTPUTHANDLER_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/network/eventhandler.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {
class Stream;
}
namespace Network {

class Reactor;

/// Base of the write handlers: a state (1 at first, 0 failed) and the queue of message
/// streams waiting to be sent, oldest first, which the handler owns and deletes. While the
/// queue holds a message the handler's socket is on the reactor's list of sockets waiting to
/// write, so the reactor offers it writable events only then.
///
/// queueMessage may be called from any thread; the queue is guarded by the reactor's queue
/// lock (Reactor::QueueGuard), which subclasses also hold while they look at or change it.
/// Failures are assertions (source `common/network/outputhandler`): "Tried to deregister
/// OutputHandler but there are still (<count>) messages to send".
class VESKCOMMON_API OutputHandler : public EventHandler {
public:
    typedef int32_t OutputHandlerState;

    /// Deletes every stream still queued.
    ~OutputHandler() override;

    /// Appends `stream` ([in], owned from now on) to the queue; when the queue was empty, the
    /// socket is first put on the reactor's list of sockets waiting to write.
    void queueMessage(IO::Stream* stream);
    /// Takes the socket off the reactor's write list; subclasses call it once their queue is
    /// empty.
    void deregister();

    OutputHandlerState getState() const { return mState; }
    /// The total length of the queued streams, in bytes (read under the queue lock).
    uint64_t getQueuedBytes() const { return mQueuedBytes; }

protected:
    OutputHandler(Sockets::Socket* socket, Reactor* reactor);

    /// Removes and deletes the oldest queued stream; the caller holds the queue lock.
    void dropOldestMessage();

    OutputHandlerState mState;
    Container::List<IO::Stream*> mMessageStreams;
    Reactor* mReactor;
    uint64_t mQueuedBytes;
};

}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
