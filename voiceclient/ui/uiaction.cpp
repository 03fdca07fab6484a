/*
 * Runs a command's handler if the command is enabled; the caption is copied under mLock, while the
 * enabled flag is atomic and read without it.
 */
#include "ui/uiaction.h"

namespace VESK {
namespace VoiceClient {

UiAction::UiAction(std::string name, std::string caption, bool enabled)
    : mName(std::move(name)), mCaption(std::move(caption)), mEnabled(enabled) {}

std::string UiAction::getCaption() {
    std::lock_guard<std::mutex> guard(mLock);
    return mCaption;
}

void UiAction::setCaption(std::string const& caption) {
    std::lock_guard<std::mutex> guard(mLock);
    mCaption = caption;
}

bool UiAction::execute() {
    if (!mEnabled.load()) {
        return false;
    }
    // The held pointer keeps the handler alive if it is replaced while running.
    if (std::shared_ptr<Handler const> const handler = mOnExecute.get()) {
        (*handler)(*this);
    }
    return true;
}

}  // namespace VoiceClient
}  // namespace VESK
