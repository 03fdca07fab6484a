#ifndef VESK_COMMON_PARSER_FORMULA_VALUERULES_H
#define VESK_COMMON_PARSER_FORMULA_VALUERULES_H

// How the typed formula nodes copy, compare and combine machine values.
//
// Booleans are handled as bytes: a variable may hold a byte other than 0 and 1 (memory
// restored from a file, a host's own node), and loading such a byte as a bool is undefined.
// So a Boolean is copied byte for byte, compared by its byte and counts as true when its
// byte is not 0.
//
// Integer arithmetic runs in the unsigned type of the same width, where it wraps; the
// result is converted back (two's complement). Float arithmetic is IEEE single precision
// (no contraction, no fast math: see the build's flags).

#include <vesk/common/debug/assert.h>

#include <cstring>
#include <type_traits>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {
namespace ValueRules {

inline unsigned char byteOf(bool const& value) {
    unsigned char byte;
    std::memcpy(&byte, &value, 1);
    return byte;
}

template <class T>
void copyValue(T& to, T const& from) {
    to = from;
}
inline void copyValue(bool& to, bool const& from) {
    std::memcpy(&to, &from, 1);
}

template <class T>
bool equalValues(T const& left, T const& right) {
    return left == right;
}
inline bool equalValues(bool const& left, bool const& right) {
    return byteOf(left) == byteOf(right);
}

template <class T>
using WrapType = typename std::conditional<std::is_integral<T>::value, std::make_unsigned<T>, std::common_type<T>>::type::type;

template <class T>
T add(T left, T right) {
    return static_cast<T>(static_cast<WrapType<T>>(left) + static_cast<WrapType<T>>(right));
}

template <class T>
T subtract(T left, T right) {
    return static_cast<T>(static_cast<WrapType<T>>(left) - static_cast<WrapType<T>>(right));
}

template <class T>
T multiply(T left, T right) {
    return static_cast<T>(static_cast<WrapType<T>>(left) * static_cast<WrapType<T>>(right));
}

/// Integers: a zero divisor gives 0 with an assertion (the hardware would trap), and the
/// smallest signed value divided by -1 gives itself (the wrapped quotient).
template <class T>
T divide(T left, T right) {
    if constexpr (std::is_integral<T>::value) {
        VESK_ASSERT(right != 0, "integer division by zero");
        if (right == 0) {
            return 0;
        }
        if constexpr (std::is_signed<T>::value) {
            if (right == -1) {
                return subtract<T>(0, left);
            }
        }
    }
    return left / right;
}

}  // namespace ValueRules
}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
