/*
 * Keeps a window's state under one mutex and runs its show, close and modal sequences on the
 * calling thread. Handlers and the dialog responder are called with that mutex released, so they
 * can call back into the form. showModal() clears the result, shows the window, lets the responder
 * act, then returns whatever result was stored meanwhile.
 */
#include "ui/dialogresponder.h"
#include "ui/uiform.h"

#include <algorithm>

namespace VESK {
namespace VoiceClient {

UiForm::UiForm(std::string name, std::string caption) : mName(std::move(name)), mCaption(std::move(caption)) {}

UiForm::~UiForm() = default;

std::string UiForm::getCaption() {
    std::lock_guard<std::mutex> guard(mLock);
    return mCaption;
}

void UiForm::setCaption(std::string const& caption) {
    std::lock_guard<std::mutex> guard(mLock);
    mCaption = caption;
}

UiControl& UiForm::addControl(UiControlKind kind, std::string const& name) {
    return addControl(std::make_unique<UiControl>(kind, name));
}

void UiForm::adopt(std::unique_ptr<UiControl> control) {
    // Set before the control enters the list, so a thread that finds it there already sees its
    // form.
    control->mForm = this;
    std::lock_guard<std::mutex> guard(mLock);
    mControls.push_back(std::move(control));
}

UiControl* UiForm::findControl(std::string const& name) {
    std::lock_guard<std::mutex> guard(mLock);
    for (std::unique_ptr<UiControl> const& control : mControls) {
        // Names are not checked for duplicates when added; the control added first wins.
        if (control->getName() == name) {
            return control.get();
        }
    }
    return nullptr;
}

std::vector<UiControl*> UiForm::getControls() {
    std::lock_guard<std::mutex> guard(mLock);
    std::vector<UiControl*> controls;
    for (std::unique_ptr<UiControl> const& control : mControls) {
        controls.push_back(control.get());
    }
    return controls;
}

UiBounds UiForm::getBounds() {
    std::lock_guard<std::mutex> guard(mLock);
    return mBounds;
}

void UiForm::setBounds(int left, int top, int width, int height) {
    std::lock_guard<std::mutex> guard(mLock);
    // With a minimum of 200 x 100, a request for 150 x 300 gives 200 x 300.
    mBounds = UiBounds{left, top, std::max(width, mMinWidth), std::max(height, mMinHeight)};
}

std::pair<int, int> UiForm::getMinSize() {
    std::lock_guard<std::mutex> guard(mLock);
    return {mMinWidth, mMinHeight};
}

void UiForm::setMinSize(int width, int height) {
    std::lock_guard<std::mutex> guard(mLock);
    mMinWidth = std::max(0, width);
    mMinHeight = std::max(0, height);
    // Keeps the bounds from ever being below the minimum, as setBounds() does.
    mBounds.width = std::max(mBounds.width, mMinWidth);
    mBounds.height = std::max(mBounds.height, mMinHeight);
}

UiWindowState UiForm::getWindowState() {
    std::lock_guard<std::mutex> guard(mLock);
    return mWindowState;
}

void UiForm::setWindowState(UiWindowState state) {
    // A number outside the enum, cast from a stored setting for example, leaves the state as it
    // was.
    if (state != UI_WS_NORMAL && state != UI_WS_MINIMIZED && state != UI_WS_MAXIMIZED) {
        return;
    }
    std::lock_guard<std::mutex> guard(mLock);
    mWindowState = state;
}

bool UiForm::getVisible() {
    std::lock_guard<std::mutex> guard(mLock);
    return mVisible;
}

void UiForm::show() {
    {
        std::lock_guard<std::mutex> guard(mLock);
        if (mVisible) {
            return;
        }
        mVisible = true;
    }
    // The local shared pointer keeps the handler alive while it runs, even if it replaces itself.
    if (std::shared_ptr<Handler const> const handler = mOnShow.get()) {
        (*handler)(*this);
    }
}

void UiForm::hide() {
    std::lock_guard<std::mutex> guard(mLock);
    mVisible = false;
}

void UiForm::close() {
    // Runs while the window still counts as visible, and even if it was already hidden. A modal
    // result the handler sets is kept below.
    if (std::shared_ptr<Handler const> const handler = mOnClose.get()) {
        (*handler)(*this);
    }
    std::lock_guard<std::mutex> guard(mLock);
    mVisible = false;
    if (mModal && mModalResult == UI_MR_NONE) {
        mModalResult = UI_MR_CANCEL;
    }
}

int UiForm::showModal() {
    {
        // This lock must end before show(), which takes the same non-recursive mutex.
        std::lock_guard<std::mutex> guard(mLock);
        mModal = true;
        mModalResult = UI_MR_NONE;
    }
    show();
    getDialogResponder()->answerModalForm(*this);
    std::lock_guard<std::mutex> guard(mLock);
    mModal = false;
    mVisible = false;
    if (mModalResult == UI_MR_NONE) {
        mModalResult = UI_MR_CANCEL;
    }
    return mModalResult;
}

bool UiForm::isModal() {
    std::lock_guard<std::mutex> guard(mLock);
    return mModal;
}

int UiForm::getModalResult() {
    std::lock_guard<std::mutex> guard(mLock);
    return mModalResult;
}

void UiForm::setModalResult(int result) {
    std::lock_guard<std::mutex> guard(mLock);
    mModalResult = result;
}

}  // namespace VoiceClient
}  // namespace VESK
