#include <vesk/veskmove2/movebehaviour/repathenabled.h>

namespace VESK {
namespace VeskMove2 {

RepathEnabled::RepathEnabled() : mRepath(false), mBlockedTime(0.0f), mRepathTime(0.5f) {}

RepathEnabled::~RepathEnabled() = default;

}  // namespace VeskMove2
}  // namespace VESK
