#ifndef VESK_COMMON_MATH_COMPONENTARITHMETIC_H
#define VESK_COMMON_MATH_COMPONENTARITHMETIC_H

#include <climits>
#include <cmath>

namespace VESK {
namespace Common {
namespace Math {

// Sums and differences of vector components. Integer components wrap at 32 bits (values of
// formulas and FSM files reach them unchecked, and signed overflow would be undefined);
// floating-point components are added as they are.

template <class T>
inline T addComponents(T a, T b) {
    return a + b;
}
template <class T>
inline T subtractComponents(T a, T b) {
    return a - b;
}

template <>
inline int addComponents<int>(int a, int b) {
    return static_cast<int>(static_cast<unsigned int>(a) + static_cast<unsigned int>(b));
}
template <>
inline int subtractComponents<int>(int a, int b) {
    return static_cast<int>(static_cast<unsigned int>(a) - static_cast<unsigned int>(b));
}

// The Euclidean length of (x, y, z) as the vectors' getLength and getDistance define it (a
// Vec2 passes z = 0). float: squares and sum in double, the sum rounded to float, its root
// rounded to float. double: in double. int and unsigned int: squares and sum wrap at 32 bits,
// the sum is read as signed or unsigned, and its root is truncated toward zero.

inline float euclideanLength(float x, float y, float z) {
    double sum = static_cast<double>(x) * x + static_cast<double>(y) * y + static_cast<double>(z) * z;
    return std::sqrt(static_cast<float>(sum));  // beyond FLT_MAX the sum rounds to infinity
}
inline double euclideanLength(double x, double y, double z) {
    return std::sqrt(x * x + y * y + z * z);
}
/// The sum of squares of 32-bit components, wrapping at 32 bits.
inline unsigned int wrappedSquareSum(unsigned int x, unsigned int y, unsigned int z) {
    return x * x + y * y + z * z;
}
inline unsigned int euclideanLength(unsigned int x, unsigned int y, unsigned int z) {
    return static_cast<unsigned int>(std::sqrt(static_cast<double>(wrappedSquareSum(x, y, z))));
}
/// A wrapped sum that reads negative has no root: INT_MIN, what converting the root's NaN to
/// int gives on the platform the kit comes from (here the conversion would be undefined).
inline int euclideanLength(int x, int y, int z) {
    int sum = static_cast<int>(
        wrappedSquareSum(static_cast<unsigned int>(x), static_cast<unsigned int>(y), static_cast<unsigned int>(z)));
    return sum < 0 ? INT_MIN : static_cast<int>(std::sqrt(static_cast<double>(sum)));
}

}  // namespace Math
}  // namespace Common
}  // namespace VESK

#endif
