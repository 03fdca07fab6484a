/*
 * Checks vector arithmetic in two and three dimensions against small values worked out by hand:
 * sums, differences, cross and dot products, in-place normalizing and integer wrap-around.
 */
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>

using namespace VESK::Common::Math;

TEST(Vec3, FloatTakesSixteenBytesAndTheFourthComponentStaysZero) {
    EXPECT_EQ(16u, sizeof(Vec3<float>));
    Vec3<float> a(1.0f, 2.0f, 3.0f);
    Vec3<float> b(-4.0f, 0.5f, 2.0f);
    Vec3<float> const results[] = {Vec3<float>(), a + b, a - b, -a, a * 3.0f, a.cross(b)};
    for (Vec3<float> const& r : results) {
        uint32_t bits;
        // The raw bits are compared because -0.0f equals 0.0f, so a plain comparison would accept
        // the -0 that negating a zero component gives.
        std::memcpy(&bits, &r.mW, sizeof(bits));
        EXPECT_EQ(0u, bits) << "the fourth component is not +0";
    }
    EXPECT_EQ(Vec3<float>(2.5f, -14.0f, 8.5f), a.cross(b));
    EXPECT_EQ(3.0f, a.dot(b));
}

TEST(Vec, NormalizeScalesToUnitLengthAndLeavesZeroAlone) {
    Vec3<float> v(3.0f, 0.0f, 4.0f);
    // normalize() changes the vector in place and returns the length it had before: sqrt(9 + 16) =
    // 5, which turns 3 and 4 into 0.6 and 0.8.
    EXPECT_EQ(5.0f, v.normalize());
    EXPECT_FLOAT_EQ(0.6f, v.mX);
    EXPECT_FLOAT_EQ(0.8f, v.mZ);
    EXPECT_EQ(0.0f, v.mW);

    Vec3<float> zero;
    EXPECT_EQ(0.0f, zero.normalize());
    EXPECT_EQ(Vec3<float>(), zero);

    Vec2<float> w(0.0f, -2.0f);
    EXPECT_EQ(2.0f, w.normalize());
    EXPECT_EQ(Vec2<float>(0.0f, -1.0f), w);
    Vec2<float> zero2;
    EXPECT_EQ(0.0f, zero2.normalize());
    EXPECT_EQ(Vec2<float>(), zero2);
}

TEST(Vec, IntComponentsWrapAtThirtyTwoBitsInSumsAndDifferences) {
    int const max = std::numeric_limits<int>::max();
    int const min = std::numeric_limits<int>::min();
    EXPECT_EQ(Vec2<int>(min, -2), Vec2<int>(max, max) + Vec2<int>(1, max));
    EXPECT_EQ(Vec2<int>(max, 0), Vec2<int>(min, -1) - Vec2<int>(1, -1));
    Vec3<int> sum = Vec3<int>(max, 1, min) + Vec3<int>(max, -1, min);
    EXPECT_EQ(Vec3<int>(-2, 0, 0), sum);
    EXPECT_EQ(0, sum.mW);
    // Component by component: min - 1 wraps to max, 0 - (-1) = 1, and max - min = 2^32 - 1, which
    // reads as -1.
    EXPECT_EQ(Vec3<int>(max, 1, -1), Vec3<int>(min, 0, max) - Vec3<int>(1, -1, min));
    EXPECT_EQ(Vec2<unsigned int>(0u, 0xFFFFFFFFu), Vec2<unsigned int>(0xFFFFFFFFu, 0u) + Vec2<unsigned int>(1u, 0u) -
                                                        Vec2<unsigned int>(0u, 1u));
}
