#include "navmesh/groundsurface.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>

using VESK::Map::GroundSurface::quotientAtMost;

namespace {

constexpr float INF = std::numeric_limits<float>::infinity();
constexpr float TINY = std::numeric_limits<float>::denorm_min();

// The interpolation leaves a triangle out on quotientAtMost alone, so it must never say
// "at most" of a weight that the division rounds above the limit; and it should say so of
// every weight that rounds below it, or the divisions stay.
TEST(GroundSurface, QuotientAtMostAgreesWithTheRoundedDivision) {
    struct Case {
        float numerator;
        float area;
        float limit;
        bool atMost;
    };
    Case const cases[] = {
        {-1.0f, 4.0f, -0.25f, true},           // exactly on the limit
        {-1.0f, 4.0f, -0.3f, false},           // above it
        {1.0f, -4.0f, -0.25f, true},           // a clockwise triangle's area flips the comparison
        {1.0f, -4.0f, -0.2f, true},
        {-1.0f, -4.0f, -0.2f, false},
        {-1e-30f, 1e20f, -TINY, false},        // rounds to -0, which is not below the smallest step
        {-TINY, 0.5f, -TINY, true},            // -2 steps
        {-TINY, 2.0f, -TINY, false},           // half a step rounds to -0
        {-3e38f, 1e-3f, -FLT_MAX, true},       // the quotient overflows to -inf: left out either way
        {-1.0f, 1.0f, -INF, false},            // a lead whose least is -inf: every finite weight beats it
        {-INF, 1.0f, -INF, true},              // a weight of -inf is left out either way
        {std::nanf(""), 1.0f, -0.5f, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.numerator << " / " << c.area << " <= " << c.limit);
        EXPECT_EQ(c.atMost, quotientAtMost(c.numerator, c.area, c.limit));
    }

    // Quotients of every magnitude against limits a few float steps around them, where
    // rounding decides.
    std::mt19937 random(20261218u);
    std::uniform_real_distribution<float> mantissa(1.0f, 2.0f);
    std::uniform_int_distribution<int> exponent(-60, 60);
    std::uniform_int_distribution<int> steps(-3, 3);
    uint32_t below = 0;
    for (int i = 0; i < 200000; ++i) {
        float const numerator = std::ldexp(mantissa(random), exponent(random)) * (random() & 1 ? -1.0f : 1.0f);
        float const area = std::ldexp(mantissa(random), exponent(random)) * (random() & 1 ? -1.0f : 1.0f);
        float const quotient = numerator / area;
        float limit = quotient;
        for (int k = steps(random); k != 0; k += k < 0 ? 1 : -1) {
            limit = std::nextafter(limit, k < 0 ? -INF : INF);
        }
        bool const atMost = quotientAtMost(numerator, area, limit);
        if (atMost) {
            ASSERT_LE(quotient, limit) << numerator << " / " << area;
        }
        if (quotient < limit) {
            ASSERT_TRUE(atMost) << numerator << " / " << area << " against " << limit;
            ++below;
        }
    }
    EXPECT_GT(below, 50000u);
}

}  // namespace
