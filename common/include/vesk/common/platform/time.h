#ifndef VESK_COMMON_PLATFORM_TIME_H
#define VESK_COMMON_PLATFORM_TIME_H

#include <vesk/common/api.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Platform {

/// A count of milliseconds (32 bits: it wraps after about 49.7 days).
typedef uint32_t MilliSeconds;
/// A count of microseconds.
typedef int64_t MicroSeconds;

/// The clocks the kit reads. All of them are monotonic (never affected by changes of the
/// calendar time) and may be called from any thread.
class VESKCOMMON_API Time {
public:
    /// Elapsed wall time, in milliseconds, since veskcommon was loaded: real time, not the
    /// processor time the process used (it goes on while threads sleep). Computed in 64
    /// bits and then cut to 32, so it grows steadily until it wraps.
    static MilliSeconds getWallTime();
    /// Not provided by the kit: always 0.
    static MilliSeconds getLocalTime();
    /// Not provided by the kit: always 0.
    static MilliSeconds getGMTTime();
    /// A high-resolution counter in microseconds from an arbitrary fixed start; only the
    /// differences of two readings carry meaning.
    static MicroSeconds getPerformanceCount();
};

}  // namespace Platform
}  // namespace Common
}  // namespace VESK

#endif
