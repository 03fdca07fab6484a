#ifndef VESK_VOICECLIENT_UI_UIFORM_H
#define VESK_VOICECLIENT_UI_UIFORM_H

#include "api.h"
#include "platform/eventslot.h"
#include "ui/uicontrol.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// The states of a window, as they are stored in settings.
enum UiWindowState {
    UI_WS_NORMAL = 0,
    UI_WS_MINIMIZED = 1,
    UI_WS_MAXIMIZED = 2,
};

/// Results of a modal form (UiForm::showModal()) and of the buttons that end one.
enum UiModalResult {
    UI_MR_NONE = 0,
    UI_MR_OK = 1,
    UI_MR_CANCEL = 2,
};

/// A window's place and size in pixels.
struct UiBounds {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

/// A window of the headless window runtime: a name, a caption, bounds, a window state and the
/// controls it owns, found by name. Nothing is drawn; a host reads the state of every control
/// (findControl()) and a DialogResponder answers the window when it is shown modally.
///
///     UiForm about("c_form_about", "About");
///     UiControl& ok = about.addControl(UI_BUTTON, "c_button_ok");
///     ok.setText("OK");
///     ok.setModalResult(UI_MR_OK);
///     int result = about.showModal();      // the responder clicks, or it ends as UI_MR_CANCEL
///
/// A window works without a UiLoop when one thread drives it (tests); with a loop, the window's
/// code runs there. Ownership: the form owns the controls added to it; a form meant to be
/// derived from adds its controls in its constructor. Threads: every operation may be called
/// from any thread; handlers run on the calling thread.
class TOLVARVOICE_API UiForm {
public:
    using Handler = std::function<void(UiForm& sender)>;

    /// A hidden window named `name` with the caption `caption`, no controls, bounds 0, no
    /// minimum size, state UI_WS_NORMAL.
    explicit UiForm(std::string name, std::string caption = std::string());
    virtual ~UiForm();

    UiForm(UiForm const&) = delete;
    UiForm& operator=(UiForm const&) = delete;

    std::string const& getName() const { return mName; }
    std::string getCaption();
    void setCaption(std::string const& caption);

    /// Adds a control of `kind` named `name`, owned by the form. Returns it.
    UiControl& addControl(UiControlKind kind, std::string const& name);
    /// Adds `control` (not null), owned by the form from now on. Returns it.
    template <typename Control>
    Control& addControl(std::unique_ptr<Control> control) {
        Control& added = *control;
        adopt(std::unique_ptr<UiControl>(std::move(control)));
        return added;
    }
    /// The control named exactly `name`; null when the form has none.
    UiControl* findControl(std::string const& name);
    /// Every control, in the order they were added.
    std::vector<UiControl*> getControls();

    UiBounds getBounds();
    /// Sets the bounds; the width and height are raised to the minimum size.
    void setBounds(int left, int top, int width, int height);
    /// The smallest width and height the window can take (0: none).
    std::pair<int, int> getMinSize();
    /// Sets the minimum size and grows the window to it when smaller.
    void setMinSize(int width, int height);
    UiWindowState getWindowState();
    void setWindowState(UiWindowState state);

    bool getVisible();
    /// Makes the window visible; `onShow` when it was hidden.
    void show();
    /// Hides the window without an event.
    void hide();
    /// Closes the window: `onClose`, then hidden; a modal window ends as UI_MR_CANCEL unless a
    /// result was set.
    void close();
    void setOnShow(Handler handler) { mOnShow.set(std::move(handler)); }
    void setOnClose(Handler handler) { mOnClose.set(std::move(handler)); }

    /// Shows the window modally: the modal result is cleared, the window shown, and the current
    /// DialogResponder answers it (it may change and click controls; a button with a modal
    /// result ends the dialog with it). The window is hidden again afterwards. Returns the modal
    /// result, UI_MR_CANCEL when the responder set none.
    int showModal();
    bool isModal();
    int getModalResult();
    void setModalResult(int result);

private:
    void adopt(std::unique_ptr<UiControl> control);

    std::string const mName;
    std::mutex mLock;  ///< guards the state below
    std::string mCaption;
    std::vector<std::unique_ptr<UiControl>> mControls;
    UiBounds mBounds;
    int mMinWidth = 0;
    int mMinHeight = 0;
    UiWindowState mWindowState = UI_WS_NORMAL;
    bool mVisible = false;
    bool mModal = false;
    int mModalResult = UI_MR_NONE;
    EventSlot<Handler> mOnShow;
    EventSlot<Handler> mOnClose;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
