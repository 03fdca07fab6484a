#ifndef VESK_VOICECLIENT_UI_INSTALLED_H
#define VESK_VOICECLIENT_UI_INSTALLED_H

#include <memory>
#include <mutex>

namespace VESK {
namespace VoiceClient {

/// A process-wide object that a host may replace (a responder, a provider): the default, a
/// plain T, until something else is installed. Thread-safe.
template <typename T>
class Installed {
public:
    /// The installed object; never null.
    std::shared_ptr<T> get() {
        std::lock_guard<std::mutex> guard(mLock);
        if (!mObject) {
            mObject = std::make_shared<T>();
        }
        return mObject;
    }
    /// Installs `object`; null goes back to the default.
    void set(std::shared_ptr<T> object) {
        std::lock_guard<std::mutex> guard(mLock);
        mObject = std::move(object);
    }

private:
    std::mutex mLock;
    std::shared_ptr<T> mObject;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
