/*
 * Defines the game clock shared across the library and a subtraction of times that never goes
 * below zero.
 */
#include "gametime.h"

#include <vesk/common/debug/assert.h>

namespace VESK {
namespace Control {

VESKCONTROL_API std::atomic<Common::Platform::MilliSeconds> gGameTime(0);

Common::Platform::MilliSeconds timeDifference(Common::Platform::MilliSeconds later,
                                              Common::Platform::MilliSeconds earlier) {
    VESK_ASSERT_COND(later >= earlier, "mVal >= val.mVal",
                     "Cannot substract a bigger time value from a smaller one, since negative time values are not "
                     "represented");
    // Tested again because execution can continue past the assertion: 800 and 500 give 300, 500
    // and 800 give 0.
    return later >= earlier ? later - earlier : 0;
}

}  // namespace Control
}  // namespace VESK
