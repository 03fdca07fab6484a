#ifndef VESK_COMMON_PLATFORM_RUNTIMERANDOM_H
#define VESK_COMMON_PLATFORM_RUNTIMERANDOM_H

#include <vesk/common/api.h>

namespace VESK {
namespace Common {
namespace Platform {

/// The small pseudo-random generator behind Math::Rand and the default math callback:
/// a linear congruential generator with the classic 15-bit run-time contract,
///     x = x * 214013 + 2531011 (mod 2^32),  result = (x >> 16) & 0x7FFF,
/// so stored random sequences and seeded behaviour match what hosts of the kit expect.
///
/// The state is kept per thread and starts at 1 in every thread: a thread that never
/// seeds gets the same sequence as any other unseeded thread, and threads never disturb
/// each other's sequences. Not suitable for anything secret (see Math::Rand's secure draw).
class VESKCOMMON_API RuntimeRandom {
public:
    /// The largest value next() answers (results lie in 0..MAX_VALUE).
    static constexpr unsigned int MAX_VALUE = 0x7FFF;

    /// Restarts the calling thread's sequence from `seed`.
    static void setSeed(unsigned int seed);
    /// The calling thread's next value, 0..32767.
    static unsigned int next();
};

}  // namespace Platform
}  // namespace Common
}  // namespace VESK

#endif
