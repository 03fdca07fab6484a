/*
 * Keeps the state of path mode, which startInnerPath turns on and endInnerPath turns off; it
 * begins off, with no blocked time.
 */
#include <vesk/veskmove2/movebehaviour/repathenabled.h>

namespace VESK {
namespace VeskMove2 {

RepathEnabled::RepathEnabled() : mRepath(false), mBlockedTime(0.0f), mRepathTime(0.5f) {}

RepathEnabled::~RepathEnabled() = default;

void RepathEnabled::copyRepathFields(RepathEnabled const& other) {
    mRepath = other.mRepath;
    mBlockedTime = other.mBlockedTime;
    mRepathTime = other.mRepathTime;
}

}  // namespace VeskMove2
}  // namespace VESK
