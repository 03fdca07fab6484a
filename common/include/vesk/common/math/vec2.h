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
};

}  // namespace Math
}  // namespace Common
}  // namespace VESK

#endif
