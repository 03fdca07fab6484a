#ifndef VESK_VOICECLIENT_PLATFORM_EVENTSLOT_H
#define VESK_VOICECLIENT_PLATFORM_EVENTSLOT_H

#include <memory>
#include <mutex>
#include <utility>

namespace VESK {
namespace VoiceClient {

/// The handler of one event of a component: a std::function that may be empty, set from one
/// thread while the event is raised on others. Raising takes a reference to the handler under a
/// short lock and calls it outside, so a handler may set the event again, and a handler that was
/// replaced may still be running once more on another thread.
///
///     if (auto handler = mOnData.get()) { (*handler)(this, data, len); }
///
/// Threads: every operation may be called from any thread.
template <typename Handler>
class EventSlot {
public:
    EventSlot() = default;
    EventSlot(EventSlot const&) = delete;
    EventSlot& operator=(EventSlot const&) = delete;

    /// Replaces the handler; an empty `handler` clears it.
    void set(Handler handler) {
        std::shared_ptr<Handler const> next;
        if (handler) {
            next = std::make_shared<Handler const>(std::move(handler));
        }
        std::lock_guard<std::mutex> guard(mLock);
        mHandler.swap(next);
    }
    /// The handler to call; null when none is set.
    std::shared_ptr<Handler const> get() const {
        std::lock_guard<std::mutex> guard(mLock);
        return mHandler;
    }
    /// A copy of the handler; empty when none is set.
    Handler value() const {
        std::shared_ptr<Handler const> const handler = get();
        return handler ? *handler : Handler();
    }

private:
    mutable std::mutex mLock;
    std::shared_ptr<Handler const> mHandler;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
