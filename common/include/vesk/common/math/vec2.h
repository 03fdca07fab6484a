#ifndef VESK_COMMON_MATH_VEC2_H
#define VESK_COMMON_MATH_VEC2_H

#include <vesk/common/math/componentarithmetic.h>

#include <cmath>

namespace VESK {
namespace Common {
namespace Math {

/// A 2D vector value (T = float, double, int or unsigned int). Components are public;
/// the default vector is (0, 0). Stored or hashed data takes the components one by one.
template <class T>
struct Vec2 {
    T mX;
    T mY;

    Vec2() : mX(0), mY(0) {}
    Vec2(T x, T y) : mX(x), mY(y) {}

    /// Component-wise; int components wrap at 32 bits.
    Vec2 operator+(Vec2 const& o) const { return Vec2(addComponents(mX, o.mX), addComponents(mY, o.mY)); }
    Vec2 operator-(Vec2 const& o) const {
        return Vec2(subtractComponents(mX, o.mX), subtractComponents(mY, o.mY));
    }
    Vec2 operator-() const { return Vec2(-mX, -mY); }
    Vec2 operator*(T s) const { return Vec2(mX * s, mY * s); }
    Vec2& operator+=(Vec2 const& o) {
        mX += o.mX;
        mY += o.mY;
        return *this;
    }
    Vec2& operator-=(Vec2 const& o) {
        mX -= o.mX;
        mY -= o.mY;
        return *this;
    }
    Vec2& operator*=(T s) {
        mX *= s;
        mY *= s;
        return *this;
    }
    bool operator==(Vec2 const& o) const { return mX == o.mX && mY == o.mY; }
    bool operator!=(Vec2 const& o) const { return !(*this == o); }

    T dot(Vec2 const& o) const { return mX * o.mX + mY * o.mY; }
    /// The z component of the 3D cross product: x * o.y - y * o.x.
    T cross(Vec2 const& o) const { return mX * o.mY - mY * o.mX; }
    T lengthSquared() const { return mX * mX + mY * mY; }
    /// Floating-point T only.
    T length() const { return std::sqrt(lengthSquared()); }
    /// Floating-point T only: scales the vector to length 1 (multiplying by 1 / length)
    /// and answers the former length; a zero vector stays zero and 0 is answered.
    T normalize() {
        T len = length();
        if (len == T(0)) {
            return T(0);
        }
        T inverse = T(1) / len;
        mX *= inverse;
        mY *= inverse;
        return len;
    }

    // The members the reflection layer binds to the vector datatypes ("GetComponent",
    // "SetComponent", "GetLength", "GetDistance"); the bound calls check the index first.

    /// Component `index` (0 x, 1 y); the index must be below 2 (a larger one answers y).
    T& getComponent(unsigned int index) { return index == 0 ? mX : mY; }
    /// Stores `value` into component `index` (below 2; a larger index stores nothing).
    void setComponent(unsigned int index, T const& value) {
        if (index < 2) {
            getComponent(index) = value;
        }
    }
    /// The Euclidean length in T's own arithmetic (euclideanLength): float sums its
    /// squares in double, int and unsigned int wrap at 32 bits and truncate the root.
    T getLength() const { return euclideanLength(mX, mY, T(0)); }
    /// getLength of this minus `other`, the differences formed as operator- forms them.
    T getDistance(Vec2 const& other) const { return (*this - other).getLength(); }
};

}  // namespace Math
}  // namespace Common
}  // namespace VESK

#endif
