/*
 * Keeps the state of one control and turns user input into events. What a text is depends on
 * mKind: the selected item, the UTF-16 text, an action's caption or the plain text. click() and
 * choose() change the state under mLock and release it before they call the form, the action or a
 * handler. mLock is not recursive, so code that holds it must not call a method that takes it.
 */
#include "platform/utf16.h"
#include "ui/uiaction.h"
#include "ui/uicontrol.h"
#include "ui/uiform.h"

#include <algorithm>

namespace VESK {
namespace VoiceClient {

namespace {

bool isList(UiControlKind kind) {
    return kind == UI_COMBO_BOX || kind == UI_LIST_BOX;
}

}  // namespace

UiControl::UiControl(UiControlKind kind, std::string name) : mKind(kind), mName(std::move(name)) {}

UiControl::~UiControl() = default;

std::string UiControl::getText() {
    std::shared_ptr<UiAction> action;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mKind == UI_RICH_EDIT) {
            return utf8FromUtf16(mWideText);
        }
        if (isList(mKind)) {
            // The index needs no upper check: setItemIndex() refuses one past the end, setItems()
            // resets it to -1 and addItem() only appends.
            return mItemIndex < 0 ? std::string() : mItems[static_cast<std::size_t>(mItemIndex)];
        }
        if (mKind != UI_BUTTON || !mAction) {
            return mText;
        }
        // Copied so that the action stays alive after the unlocking and its own lock is taken with
        // mLock released.
        action = mAction;
    }
    return action->getCaption();
}

void UiControl::setText(std::string const& text) {
    if (mKind == UI_RICH_EDIT) {
        setWideText(utf16FromUtf8(text));
        return;
    }
    std::lock_guard<std::mutex> guard(mLock);
    if (isList(mKind)) {
        // The first equal item wins: with items a, b, b the text b selects index 1. A text that is
        // not in the list clears the selection.
        auto const found = std::find(mItems.begin(), mItems.end(), text);
        mItemIndex = found == mItems.end() ? -1 : static_cast<int>(found - mItems.begin());
    } else {
        mText = text;
    }
}

std::u16string UiControl::getWideText() {
    if (mKind != UI_RICH_EDIT) {
        return utf16FromUtf8(getText());
    }
    std::lock_guard<std::mutex> guard(mLock);
    return mWideText;
}

// Rich edits store here and other kinds go through setText(), which hands only rich edits back, so
// the two never call each other in a loop.
void UiControl::setWideText(std::u16string const& text) {
    if (mKind != UI_RICH_EDIT) {
        setText(utf8FromUtf16(text));
        return;
    }
    std::lock_guard<std::mutex> guard(mLock);
    mWideText = limitedLocked(text);
}

std::u16string UiControl::limitedLocked(std::u16string text) const {
    if (mMaxLength != 0 && text.size() > mMaxLength) {
        text.resize(mMaxLength);
    }
    return text;
}

unsigned UiControl::getMaxLength() {
    std::lock_guard<std::mutex> guard(mLock);
    return mMaxLength;
}

void UiControl::setMaxLength(unsigned units) {
    std::lock_guard<std::mutex> guard(mLock);
    mMaxLength = units;
    // A lower limit cuts the stored text at once; raising it later does not bring the cut part
    // back.
    mWideText = limitedLocked(std::move(mWideText));
}

bool UiControl::getReadOnly() {
    std::lock_guard<std::mutex> guard(mLock);
    return mReadOnly;
}

void UiControl::setReadOnly(bool value) {
    std::lock_guard<std::mutex> guard(mLock);
    mReadOnly = value;
}

bool UiControl::getEnabled() {
    std::shared_ptr<UiAction> action;
    {
        std::lock_guard<std::mutex> guard(mLock);
        // An action overrides mEnabled, so setEnabled() does not show on a linked button until the
        // action is removed.
        if (mKind != UI_BUTTON || !mAction) {
            return mEnabled;
        }
        action = mAction;
    }
    return action->getEnabled();
}

void UiControl::setEnabled(bool value) {
    std::lock_guard<std::mutex> guard(mLock);
    mEnabled = value;
}

bool UiControl::getVisible() {
    std::lock_guard<std::mutex> guard(mLock);
    return mVisible;
}

void UiControl::setVisible(bool value) {
    std::lock_guard<std::mutex> guard(mLock);
    mVisible = value;
}

bool UiControl::getChecked() {
    return getState() == UI_CHECKED;
}

void UiControl::setChecked(bool value) {
    setState(value ? UI_CHECKED : UI_UNCHECKED);
}

UiCheckState UiControl::getState() {
    std::lock_guard<std::mutex> guard(mLock);
    return mState;
}

void UiControl::setState(UiCheckState state) {
    // Other integers cast to the type are ignored. UI_GRAYED is accepted even when mAllowGrayed is
    // false, which only steers click().
    if (state != UI_UNCHECKED && state != UI_CHECKED && state != UI_GRAYED) {
        return;
    }
    std::lock_guard<std::mutex> guard(mLock);
    mState = state;
}

bool UiControl::getAllowGrayed() {
    std::lock_guard<std::mutex> guard(mLock);
    return mAllowGrayed;
}

void UiControl::setAllowGrayed(bool value) {
    std::lock_guard<std::mutex> guard(mLock);
    mAllowGrayed = value;
}

std::vector<std::string> UiControl::getItems() {
    std::lock_guard<std::mutex> guard(mLock);
    return mItems;
}

void UiControl::setItems(std::vector<std::string> const& items) {
    std::lock_guard<std::mutex> guard(mLock);
    mItems = items;
    mItemIndex = -1;
}

void UiControl::addItem(std::string const& item) {
    std::lock_guard<std::mutex> guard(mLock);
    mItems.push_back(item);
}

int UiControl::getItemIndex() {
    std::lock_guard<std::mutex> guard(mLock);
    return mItemIndex;
}

bool UiControl::setItemIndex(int index) {
    std::lock_guard<std::mutex> guard(mLock);
    // With 3 items, -1 to 2 are accepted and 3 is refused; an empty list accepts just -1.
    if (index < -1 || index >= static_cast<int>(mItems.size())) {
        return false;
    }
    mItemIndex = index;
    return true;
}

int UiControl::getPosition() {
    std::lock_guard<std::mutex> guard(mLock);
    return mPosition;
}

void UiControl::setPosition(int position) {
    std::lock_guard<std::mutex> guard(mLock);
    // mMax is never negative, so with a maximum of 100 a position of 130 becomes 100 and -5
    // becomes 0.
    mPosition = std::max(0, std::min(position, mMax));
}

int UiControl::getMax() {
    std::lock_guard<std::mutex> guard(mLock);
    return mMax;
}

void UiControl::setMax(int max) {
    std::lock_guard<std::mutex> guard(mLock);
    mMax = std::max(0, max);
    // Lowering the maximum from 100 to 40 moves a position of 70 to 40, which keeps the position
    // within range without another setPosition().
    mPosition = std::min(mPosition, mMax);
}

unsigned UiControl::getPanelCount() {
    std::lock_guard<std::mutex> guard(mLock);
    return static_cast<unsigned>(mPanels.size());
}

void UiControl::setPanelCount(unsigned count) {
    std::lock_guard<std::mutex> guard(mLock);
    mPanels.resize(count);
}

std::string UiControl::getPanelText(unsigned index) {
    std::lock_guard<std::mutex> guard(mLock);
    return index < mPanels.size() ? mPanels[index] : std::string();
}

void UiControl::setPanelText(unsigned index, std::string const& text) {
    std::lock_guard<std::mutex> guard(mLock);
    if (index < mPanels.size()) {
        mPanels[index] = text;
    }
}

UiFont UiControl::getFont() {
    std::lock_guard<std::mutex> guard(mLock);
    return mFont;
}

void UiControl::setFont(UiFont const& font) {
    std::lock_guard<std::mutex> guard(mLock);
    mFont = font;
}

std::shared_ptr<UiAction> UiControl::getAction() {
    std::lock_guard<std::mutex> guard(mLock);
    return mAction;
}

void UiControl::setAction(std::shared_ptr<UiAction> action) {
    std::lock_guard<std::mutex> guard(mLock);
    mAction = std::move(action);
}

int UiControl::getModalResult() {
    std::lock_guard<std::mutex> guard(mLock);
    return mModalResult;
}

void UiControl::setModalResult(int result) {
    std::lock_guard<std::mutex> guard(mLock);
    mModalResult = result;
}

bool UiControl::click() {
    if (!getEnabled()) {
        return false;
    }
    std::shared_ptr<UiAction> action;
    int modalResult;
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mKind == UI_CHECK_BOX) {
            // Starting unchecked, the state goes 0, 2, 1, 0 when grayed is allowed and 0, 1, 0
            // otherwise. A grayed box moves on to checked in both cases.
            mState = mState == UI_UNCHECKED ? (mAllowGrayed ? UI_GRAYED : UI_CHECKED)
                     : mState == UI_GRAYED  ? UI_CHECKED
                                            : UI_UNCHECKED;
        }
        action = mKind == UI_BUTTON ? mAction : nullptr;
        modalResult = mKind == UI_BUTTON ? mModalResult : 0;
    }
    // Comes before the action or handler, which therefore runs after the form has received the
    // result. A control without a form skips this.
    if (modalResult != 0 && mForm != nullptr) {
        mForm->setModalResult(modalResult);
    }
    if (action) {
        action->execute();
    } else if (std::shared_ptr<Handler const> const handler = mOnClick.get()) {
        (*handler)(*this);
    }
    return true;
}

bool UiControl::choose(int index) {
    // setItemIndex() stands last because it changes the selection: a disabled control or another
    // kind is turned away before that.
    if (!isList(mKind) || !getEnabled() || !setItemIndex(index)) {
        return false;
    }
    raiseChange();
    return true;
}

// Called without mLock, so the handler may use the control's own methods. The held pointer keeps
// it alive if setOnChange() replaces it meanwhile.
void UiControl::raiseChange() {
    if (std::shared_ptr<Handler const> const handler = mOnChange.get()) {
        (*handler)(*this);
    }
}

}  // namespace VoiceClient
}  // namespace VESK
