#ifndef VESK_COMMON_MATH_ANGLE_H
#define VESK_COMMON_MATH_ANGLE_H

#include <cmath>

namespace VESK {
namespace Common {
namespace Math {

/// A full turn in radians, 2π rounded to float (6.2831855).
constexpr float TWO_PI = 6.2831855f;

/// `angle` (radians) brought into [0, TWO_PI]: the float remainder of the division by
/// TWO_PI, plus TWO_PI when negative. The remainder is exact, so an angle already in range
/// comes back unchanged; a tiny negative one rounds up to TWO_PI itself, which callers that
/// want a half-open range map to 0.
inline float wrapAngle(float angle) {
    angle = std::fmod(angle, TWO_PI);
    if (angle < 0.0f) {
        angle += TWO_PI;
    }
    return angle;
}

}  // namespace Math
}  // namespace Common
}  // namespace VESK

#endif
