#ifndef VESK_COMMON_MATH_VEC3_H
#define VESK_COMMON_MATH_VEC3_H

#include <vesk/common/math/componentarithmetic.h>

#include <cmath>

namespace VESK {
namespace Common {
namespace Math {

/// A 3D vector value (T = float, double, int or unsigned int) with a fourth component
/// after z that is always 0, so that a Vec3<float> takes 16 bytes in arrays. Every
/// operation leaves the fourth component 0; code that writes the components directly must
/// keep it so. Stored or hashed data takes the components one by one, never the memory.
/// The default vector is (0, 0, 0).
template <class T>
struct Vec3 {
    T mX;
    T mY;
    T mZ;
    T mW;  ///< padding, always 0

    Vec3() : mX(0), mY(0), mZ(0), mW(0) {}
    Vec3(T x, T y, T z) : mX(x), mY(y), mZ(z), mW(0) {}

    /// Component-wise; int components wrap at 32 bits.
    Vec3 operator+(Vec3 const& o) const {
        return Vec3(addComponents(mX, o.mX), addComponents(mY, o.mY), addComponents(mZ, o.mZ));
    }
    Vec3 operator-(Vec3 const& o) const {
        return Vec3(subtractComponents(mX, o.mX), subtractComponents(mY, o.mY), subtractComponents(mZ, o.mZ));
    }
    Vec3 operator-() const { return Vec3(-mX, -mY, -mZ); }
    Vec3 operator*(T s) const { return Vec3(mX * s, mY * s, mZ * s); }
    Vec3& operator+=(Vec3 const& o) {
        mX += o.mX;
        mY += o.mY;
        mZ += o.mZ;
        return *this;
    }
    Vec3& operator-=(Vec3 const& o) {
        mX -= o.mX;
        mY -= o.mY;
        mZ -= o.mZ;
        return *this;
    }
    Vec3& operator*=(T s) {
        mX *= s;
        mY *= s;
        mZ *= s;
        return *this;
    }
    /// Compares x, y and z.
    bool operator==(Vec3 const& o) const { return mX == o.mX && mY == o.mY && mZ == o.mZ; }
    bool operator!=(Vec3 const& o) const { return !(*this == o); }

    T dot(Vec3 const& o) const { return mX * o.mX + mY * o.mY + mZ * o.mZ; }
    Vec3 cross(Vec3 const& o) const {
        return Vec3(mY * o.mZ - mZ * o.mY, mZ * o.mX - mX * o.mZ, mX * o.mY - mY * o.mX);
    }
    T lengthSquared() const { return mX * mX + mY * mY + mZ * mZ; }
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
        mZ *= inverse;
        return len;
    }

    // The members the reflection layer binds to the vector datatypes ("GetComponent",
    // "SetComponent", "GetLength", "GetDistance"); the bound calls check the index first.

    /// Component `index` (0 x, 1 y, 2 z); the index must be below 3 (a larger one answers
    /// z, never the fourth component).
    T& getComponent(unsigned int index) { return index == 0 ? mX : (index == 1 ? mY : mZ); }
    /// Stores `value` into component `index` (below 3; a larger index stores nothing).
    void setComponent(unsigned int index, T const& value) {
        if (index < 3) {
            getComponent(index) = value;
        }
    }
    /// The Euclidean length of (x, y, z) in T's own arithmetic (euclideanLength): float
    /// sums its squares in double, int and unsigned int wrap at 32 bits and truncate the
    /// root. The fourth component takes no part.
    T getLength() const { return euclideanLength(mX, mY, mZ); }
    /// getLength of this minus `other`, the differences formed as operator- forms them.
    T getDistance(Vec3 const& other) const { return (*this - other).getLength(); }
};

static_assert(sizeof(Vec3<float>) == 16, "a Vec3<float> takes 16 bytes in arrays");

}  // namespace Math
}  // namespace Common
}  // namespace VESK

#endif
