#include <vesk/common/platform/time.h>

#include <time.h>

namespace VESK {
namespace Common {
namespace Platform {

namespace {

int64_t monotonicNanoseconds() {
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The moment the library was loaded. Kept in a function so that a static initialiser
// elsewhere that reads the wall time before this file's statics exist still gets a start.
int64_t loadTimeNanoseconds() {
    static int64_t const start = monotonicNanoseconds();
    return start;
}

// Takes the start at load time rather than at the first reading.
int64_t const gLoadTime = loadTimeNanoseconds();

}  // namespace

MilliSeconds Time::getWallTime() {
    int64_t elapsed = monotonicNanoseconds() - loadTimeNanoseconds();
    return static_cast<MilliSeconds>(static_cast<uint64_t>(elapsed / 1000000));
}

MilliSeconds Time::getLocalTime() {
    return 0;
}

MilliSeconds Time::getGMTTime() {
    return 0;
}

MicroSeconds Time::getPerformanceCount() {
    return monotonicNanoseconds() / 1000;
}

}  // namespace Platform
}  // namespace Common
}  // namespace VESK
