#include "build/edgetouchtest.h"

#include <vesk/common/geom/utility.h>
#include <vesk/common/math/vec2.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

using VESK::Common::Geom::Utility::PointOnLine2DTest;
using VESK::Common::Math::Vec2;
using VESK::Map::Build::ConnectorEdge;
using VESK::Map::Build::EdgeTouchTest;

namespace {

struct Segment {
    Vec2<float> a;
    Vec2<float> b;
};

// A record of the segment as the connector's grid makes it.
ConnectorEdge record(Segment const& c) {
    ConnectorEdge edge;
    edge.mStart = c.a;
    edge.mEnd = c.b;
    edge.mDelta = c.b - c.a;
    edge.mLengthSquared = edge.mDelta.lengthSquared();
    edge.mLength = std::sqrt(edge.mLengthSquared);
    return edge;
}

bool sameFloat(float x, float y) {
    if (std::isnan(x) || std::isnan(y)) {
        return std::isnan(x) && std::isnan(y);
    }
    uint32_t bx = 0;
    uint32_t by = 0;
    std::memcpy(&bx, &x, sizeof bx);
    std::memcpy(&by, &y, sizeof by);
    return bx == by;
}

std::string text(Segment const& s) {
    std::ostringstream out;
    out.precision(9);
    out << "(" << s.a.mX << ", " << s.a.mY << ")-(" << s.b.mX << ", " << s.b.mY << ")";
    return out.str();
}

// The tests the connector made one after the other before: the same answer and the same
// parameters, bit for bit. Returns the answer; segments of length 0 are left out (false).
bool expectSameAnswer(Segment const& tested, Segment const& candidate, float epsilon) {
    PointOnLine2DTest const line(tested.a, tested.b);
    PointOnLine2DTest const other(candidate.a, candidate.b);
    Vec2<float> const se = tested.b - tested.a;
    float const lengthSquared = se.lengthSquared();
    if (lengthSquared == 0.0f || record(candidate).mLengthSquared == 0.0f) {
        return false;
    }
    bool const expected = line.contains(candidate.a, epsilon) || line.contains(candidate.b, epsilon) ||
                          other.contains(tested.a, epsilon) || other.contains(tested.b, epsilon);
    float const t1 = (candidate.a - tested.a).dot(se) / lengthSquared;
    float const t2 = (candidate.b - tested.a).dot(se) / lengthSquared;

    float along1 = 0.0f;
    float along2 = 0.0f;
    ConnectorEdge const edge = record(candidate);
    EdgeTouchTest const test(tested.a, tested.b, se, lengthSquared, std::sqrt(lengthSquared), epsilon);
    bool const touches = test.touches(&edge.mStart.mX, along1, along2);
    EXPECT_EQ(expected, touches) << text(tested) << " " << text(candidate) << " epsilon " << epsilon;
    EXPECT_TRUE(sameFloat(t1, along1) && sameFloat(t2, along2))
        << text(tested) << " " << text(candidate) << ": " << t1 << " " << t2 << " / " << along1 << " " << along2;
    return expected;
}

}  // namespace

TEST(EdgeTouchTest, AnswersAsTheFourPointOnSegmentTestsAtTheirThresholds) {
    // Points on a lattice of eighths around segments of lattice ends, epsilon a quarter or
    // three eighths: distances and parameters land exactly on the thresholds (distance ==
    // epsilon, s == -e, s == 1 + e) as often as just beside them.
    std::vector<Segment> const testedEdges = {
        {{0, 0}, {4, 0}}, {{4, 0}, {0, 0}}, {{0, 0}, {0, 3}}, {{0, 0}, {3, 4}}, {{1, 1}, {2, 1.125f}},
    };
    int touching = 0;
    int apart = 0;
    for (float epsilon : {0.25f, 0.375f}) {
        for (Segment const& tested : testedEdges) {
            for (int i = 0; i < 600; ++i) {
                // Candidate ends walk the lattice [-1, 5] x [-1, 5] in steps of 1/8, in pairs.
                int const k = i * 37;
                Segment const candidate{
                    {-1.0f + (k % 48) * 0.125f, -1.0f + ((k / 48) % 48) * 0.125f},
                    {-1.0f + ((k * 7 + 5) % 48) * 0.125f, -1.0f + ((k / 3 + 11) % 48) * 0.125f}};
                (expectSameAnswer(tested, candidate, epsilon) ? touching : apart) += 1;
            }
        }
    }
    EXPECT_GT(touching, 100);
    EXPECT_GT(apart, 100);
}

TEST(EdgeTouchTest, AnswersAsTheFourPointOnSegmentTestsOverRandomAndExtremeSegments) {
    std::mt19937 random(64);
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    float const tiny = std::numeric_limits<float>::denorm_min();
    struct Scale {
        char const* name;
        float origin;   // where the segments lie
        float extent;   // how long they are
        float epsilon;  // the touch distance
    };
    std::vector<Scale> const scales = {
        {"a level's sector", 5000.0f, 2.0f, 0.075f},
        {"near the origin", 0.0f, 1.0f, 0.25f},
        {"denormal", 0.0f, 1e-39f, 1e-40f},
        {"huge", 1e37f, 1e37f, 1e36f},
        {"epsilon zero", 10.0f, 3.0f, 0.0f},
    };
    int touching = 0;
    for (Scale const& scale : scales) {
        SCOPED_TRACE(scale.name);
        std::uniform_real_distribution<float> offset(-scale.extent, scale.extent);
        std::uniform_int_distribution<int> pick(0, 3);
        for (int i = 0; i < 20000; ++i) {
            Vec2<float> const a(scale.origin + offset(random), scale.origin + offset(random));
            Vec2<float> const b(a.mX + offset(random), a.mY + offset(random));
            // The candidate: unrelated, or running near the tested edge (along it, shifted
            // sideways by about epsilon, or sharing an end).
            Segment candidate{{scale.origin + offset(random), scale.origin + offset(random)},
                              {scale.origin + offset(random), scale.origin + offset(random)}};
            Vec2<float> const side(-(b.mY - a.mY), b.mX - a.mX);
            float const shift = scale.epsilon * (0.5f + 0.1f * static_cast<float>(pick(random)));
            float const length = side.length();
            Vec2<float> const normal = length > 0.0f ? side * (shift / length) : Vec2<float>();
            switch (pick(random)) {
            case 0:
                break;
            case 1:
                candidate = {b + normal, a + normal};
                break;
            case 2:
                candidate = {a + (b - a) * 0.5f + normal * 2.0f, b + (b - a) * 0.25f + normal * 2.0f};
                break;
            default:
                candidate.a = b;
                break;
            }
            touching += expectSameAnswer({a, b}, candidate, scale.epsilon) ? 1 : 0;
        }
    }
    EXPECT_GT(touching, 10000);

    // Candidates whose start steps one unit in the last place at a time across the
    // thresholds of the tested edge (0, 0)-(length, 0): beside its start and end (s == -e,
    // s == 1 + e), and beside its line (distance == epsilon). The candidates run off at right
    // angles, so that their other tests stay apart from these.
    std::uniform_real_distribution<float> lengths(1.0f, 100.0f);
    std::uniform_real_distribution<float> epsilons(0.01f, 0.3f);
    for (int i = 0; i < 300; ++i) {
        float const length = lengths(random);
        float const epsilon = epsilons(random);
        Segment const tested{{0, 0}, {length, 0}};
        float x = -epsilon;
        float xEnd = length + epsilon;
        float y = epsilon;
        for (int k = 0; k < 40; ++k) {
            x = std::nextafter(x, -inf);
            xEnd = std::nextafter(xEnd, inf);
            y = std::nextafter(y, inf);
        }
        for (int k = 0; k < 80; ++k) {
            expectSameAnswer(tested, {{x, 0}, {x, -100}}, epsilon);
            expectSameAnswer(tested, {{xEnd, 0}, {xEnd, -100}}, epsilon);
            expectSameAnswer(tested, {{length / 2, y}, {length / 2, y + 100}}, epsilon);
            x = std::nextafter(x, inf);
            xEnd = std::nextafter(xEnd, -inf);
            y = std::nextafter(y, -inf);
        }
    }

    // Ends that overflow or are not numbers, and the smallest steps.
    std::vector<std::pair<Segment, Segment>> const extremes = {
        {{{0, 0}, {3e38f, 3e38f}}, {{1, 1}, {-3e38f, -3e38f}}},
        {{{0, 0}, {inf, 0}}, {{1, 0}, {2, 0}}},
        // squared length infinite: the distance of (0, 10) is inf / inf, not a number, and
        // that end counts as touching
        {{{0, 0}, {3e38f, 0}}, {{0, 10}, {1, 10}}},
        {{{0, 0}, {1, 0}}, {{inf, 0}, {2, 0}}},
        {{{0, 0}, {1, 0}}, {{nan, 0}, {0.5f, 0}}},
        {{{0, nan}, {1, 0}}, {{0, 0}, {0.5f, 0}}},
        // squared lengths that are denormal, not zero
        {{{0, 0}, {1e-20f, 0}}, {{1e-20f, 0}, {0, 1e-20f}}},
        {{{0, 0}, {1e-20f, 1e-20f}}, {{0, 0}, {1, 1}}},
    };
    for (auto const& extreme : extremes) {
        expectSameAnswer(extreme.first, extreme.second, 0.25f);
        expectSameAnswer(extreme.second, extreme.first, 0.25f);
        expectSameAnswer(extreme.first, extreme.second, tiny);
    }
}
