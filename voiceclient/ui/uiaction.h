#ifndef VESK_VOICECLIENT_UI_UIACTION_H
#define VESK_VOICECLIENT_UI_UIACTION_H

#include "api.h"
#include "platform/eventslot.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

namespace VESK {
namespace VoiceClient {

/// A command of a window (connect, send, ...) that buttons and menus share: they show its
/// caption and enabled state, and clicking them executes it.
///
///     auto connect = std::make_shared<UiAction>("a_cln_connect", "&Connect");
///     connect->setOnExecute([&](UiAction&) { window.connect(); });
///     form.addControl(UI_BUTTON, "c_button_connect").setAction(connect);
///
/// Threads: every operation may be called from any thread; the handler runs on the thread that
/// executes the action.
class TOLVARVOICE_API UiAction {
public:
    using Handler = std::function<void(UiAction& sender)>;

    /// `name`: in, the action's name; `caption`: its text ("&" marks the access key);
    /// `enabled`: whether it can be executed.
    explicit UiAction(std::string name, std::string caption = std::string(), bool enabled = true);

    UiAction(UiAction const&) = delete;
    UiAction& operator=(UiAction const&) = delete;

    std::string const& getName() const { return mName; }
    std::string getCaption();
    void setCaption(std::string const& caption);
    bool getEnabled() const { return mEnabled.load(); }
    void setEnabled(bool value) { mEnabled = value; }
    void setOnExecute(Handler handler) { mOnExecute.set(std::move(handler)); }

    /// Runs the handler when the action is enabled. Returns whether it ran.
    bool execute();

private:
    std::string const mName;
    std::mutex mLock;
    std::string mCaption;  ///< guarded by mLock
    std::atomic<bool> mEnabled;
    EventSlot<Handler> mOnExecute;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
