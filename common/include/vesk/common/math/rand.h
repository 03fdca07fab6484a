#ifndef VESK_COMMON_MATH_RAND_H
#define VESK_COMMON_MATH_RAND_H

#include <vesk/common/api.h>

namespace VESK {
namespace Common {
namespace Math {

/// Random helpers for the host and the kit. All but getRandSecureUIntMax draw from the
/// calling thread's 15-bit generator (Platform::RuntimeRandom, seed 1 per thread), one
/// value r in 0..32767 per draw, so seeded sequences repeat exactly. Any thread; seeding
/// affects only the calling thread.
class VESKCOMMON_API Rand {
public:
    /// Restarts the calling thread's sequence from `seed`.
    static void setSeed(unsigned int seed);

    /// low + r mod (high - low + 1), a value in [low, high] (small offsets are slightly
    /// favoured when the range does not divide 32768; ranges above 32768 values reach only
    /// the first 32768 of them). Computed in 64 bits, so the full int range is fine.
    /// low > high raises an assertion and answers `low` without drawing.
    static int getRandInt32(int low, int high);
    /// r / 32768: in [0, 1) in steps of 1/32768; never 1.
    static float getRandFloat();
    /// low + (high - low) * (r / 32768).
    static float getRandFloat(float low, float high);
    /// True when r is odd.
    static bool getRandBool();
    /// r1 / 32768 - r2 / 32768 with r1 drawn first, each quotient a float: in (-1, 1).
    static float getRandClamped();

    /// A value over the whole 32-bit range from the operating system's cryptographically
    /// secure source (independent of the seed). A failing source is tried again a few
    /// times; if it keeps failing, an Error record goes to the "Common" log reporter and
    /// IO::IOException is thrown (as a pointer): a predictable value is never handed out.
    static unsigned int getRandSecureUIntMax();
};

}  // namespace Math
}  // namespace Common
}  // namespace VESK

#endif
