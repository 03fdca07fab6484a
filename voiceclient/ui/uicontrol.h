#ifndef VESK_VOICECLIENT_UI_UICONTROL_H
#define VESK_VOICECLIENT_UI_UICONTROL_H

#include "api.h"
#include "platform/eventslot.h"
#include "ui/uifont.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

class UiAction;
class UiForm;

/// The kinds of controls of the headless window runtime.
enum UiControlKind {
    UI_EDIT,           ///< a line of text
    UI_CHECK_BOX,      ///< a caption and a check state (tri-state when grayed is allowed)
    UI_COMBO_BOX,      ///< a list of items of which one may be selected
    UI_LIST_BOX,       ///< the same, shown open
    UI_PROGRESS_BAR,   ///< a position between 0 and a maximum
    UI_LABEL,          ///< a caption
    UI_BUTTON,         ///< a caption that is clicked, possibly through an action
    UI_STATUS_BAR,     ///< panels of text
    UI_RICH_EDIT,      ///< UTF-16 text of a limited length
    UI_MEMO,           ///< lines of text
    UI_FFT_DISPLAY,    ///< band levels of audio (UiFftDisplay)
};

/// The states of a check box.
enum UiCheckState {
    UI_UNCHECKED = 0,
    UI_CHECKED = 1,
    UI_GRAYED = 2,
};

/// A control of a window in the headless window runtime: no pixels, only the state a window's
/// code and its host read and change. Every kind has the same state API, so a host can read any
/// control it finds by name (UiForm::findControl()); each kind documents what its values mean,
/// and values a kind does not show are kept and mean nothing:
///
/// - text: the caption of labels, buttons and check boxes, the text of edits and memos, the
///   selected item of combo and list boxes ("" when none; setting it selects the first equal
///   item), the simple text of a status bar; a rich edit keeps UTF-16 (getWideText()), cut to
///   `maxLength` units when it is not 0, and shows it as UTF-8.
/// - checked and state: check boxes (`checked` is state UI_CHECKED).
/// - items and itemIndex (-1: none): combo and list boxes.
/// - position and max: progress bars (0 <= position <= max; max 100 at first).
/// - panels: status bars.
/// - font: rich edits (the host's default font, UiFont(), at first).
/// - action: buttons show the action's caption and enabled state and execute it on click.
/// - modalResult: a button's click sets its form's modal result to it when not 0.
///
/// Programmatic changes raise no event. click() and choose() act as the user: click() on an
/// enabled control raises `onClick` (a check box first moves to its next state: unchecked,
/// grayed when allowed, checked, unchecked; a button executes its action instead when it has
/// one), choose() selects an item of an enabled combo or list box and raises `onChange`.
///
/// Ownership: a control made by UiForm::addControl() belongs to its form. Threads: every
/// operation may be called from any thread; events are raised on the calling thread, outside
/// the control's lock.
class TOLVARVOICE_API UiControl {
public:
    using Handler = std::function<void(UiControl& sender)>;

    /// A visible, enabled control of `kind` named `name`, with no text and no form.
    UiControl(UiControlKind kind, std::string name);
    virtual ~UiControl();

    UiControl(UiControl const&) = delete;
    UiControl& operator=(UiControl const&) = delete;

    UiControlKind getKind() const { return mKind; }
    std::string const& getName() const { return mName; }
    /// The form the control was added to; null when none.
    UiForm* getForm() const { return mForm; }

    std::string getText();
    void setText(std::string const& text);
    /// A rich edit's text; for other kinds the text in UTF-16.
    std::u16string getWideText();
    void setWideText(std::u16string const& text);
    unsigned getMaxLength();
    /// The most UTF-16 units a rich edit keeps (0: no limit); a longer text is cut when set.
    void setMaxLength(unsigned units);
    bool getReadOnly();
    /// Whether the user may change an edit's text (kept for the host; click() ignores it).
    void setReadOnly(bool value);
    bool getEnabled();
    void setEnabled(bool value);
    bool getVisible();
    void setVisible(bool value);

    bool getChecked();
    void setChecked(bool value);
    UiCheckState getState();
    void setState(UiCheckState state);
    bool getAllowGrayed();
    /// Whether a click moves a check box through the grayed state.
    void setAllowGrayed(bool value);

    std::vector<std::string> getItems();
    /// Replaces the items; nothing is selected afterwards.
    void setItems(std::vector<std::string> const& items);
    void addItem(std::string const& item);
    int getItemIndex();
    /// Selects item `index` (-1: none). False, nothing changed, for another index.
    bool setItemIndex(int index);

    int getPosition();
    /// Kept within 0 .. max.
    void setPosition(int position);
    int getMax();
    /// Negative values count as 0; the position is kept within the new maximum.
    void setMax(int max);

    unsigned getPanelCount();
    void setPanelCount(unsigned count);
    /// Panel `index`'s text; "" for a panel that does not exist.
    std::string getPanelText(unsigned index);
    /// Sets panel `index`'s text; nothing for a panel that does not exist.
    void setPanelText(unsigned index, std::string const& text);

    UiFont getFont();
    void setFont(UiFont const& font);

    std::shared_ptr<UiAction> getAction();
    /// Links a button to `action` (null: none).
    void setAction(std::shared_ptr<UiAction> action);
    int getModalResult();
    void setModalResult(int result);

    void setOnClick(Handler handler) { mOnClick.set(std::move(handler)); }
    void setOnChange(Handler handler) { mOnChange.set(std::move(handler)); }

    /// The user clicks the control (see the class). Returns false, nothing done, when it is
    /// disabled.
    bool click();
    /// The user selects item `index` (-1: none) of a combo or list box (see the class). Returns
    /// false, nothing done, when disabled, of another kind, or for an index out of range.
    bool choose(int index);

private:
    friend class UiForm;

    void raiseChange();
    /// Under mLock: the text a rich edit keeps of `text`.
    std::u16string limitedLocked(std::u16string text) const;

    UiControlKind const mKind;
    std::string const mName;
    UiForm* mForm = nullptr;  ///< set once by the form that adds the control

    std::mutex mLock;  ///< guards the state below
    std::string mText;
    std::u16string mWideText;  ///< a rich edit's text
    unsigned mMaxLength = 0;
    bool mReadOnly = false;
    bool mEnabled = true;
    bool mVisible = true;
    UiCheckState mState = UI_UNCHECKED;
    bool mAllowGrayed = false;
    std::vector<std::string> mItems;
    int mItemIndex = -1;
    int mPosition = 0;
    int mMax = 100;
    std::vector<std::string> mPanels;
    UiFont mFont;
    std::shared_ptr<UiAction> mAction;
    int mModalResult = 0;

    EventSlot<Handler> mOnClick;
    EventSlot<Handler> mOnChange;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
