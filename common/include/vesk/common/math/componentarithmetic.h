#ifndef VESK_COMMON_MATH_COMPONENTARITHMETIC_H
#define VESK_COMMON_MATH_COMPONENTARITHMETIC_H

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

}  // namespace Math
}  // namespace Common
}  // namespace VESK

#endif
