#ifndef VESK_CONTROL_GAMETIME_H
#define VESK_CONTROL_GAMETIME_H

#include <vesk/common/platform/time.h>
#include <vesk/control/api.h>

#include <atomic>

namespace VESK {
namespace Control {

/// The library-wide game time: written by FSMManager::update and setGametime on the thread
/// that drives the instances, read by the instances. Atomic so that a reader on another
/// thread sees a whole value.
extern VESKCONTROL_API std::atomic<Common::Platform::MilliSeconds> gGameTime;

/// `later` - `earlier` in milliseconds. Negative times do not exist: when `earlier` is the
/// larger it raises "mVal >= val.mVal" with "Cannot substract a bigger time value from a
/// smaller one, since negative time values are not represented" and answers 0.
VESKCONTROL_API Common::Platform::MilliSeconds timeDifference(Common::Platform::MilliSeconds later,
                                              Common::Platform::MilliSeconds earlier);

}  // namespace Control
}  // namespace VESK

#endif
