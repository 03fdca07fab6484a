#include "navmesh/groundsurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

using VESK::Common::Math::Vec2;
namespace GroundSurface = VESK::Map::GroundSurface;

namespace {

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

/// Triangles of every shape the boxes must be safe on: fat ones, thin ones on both sides
/// of the share below which they get no size, slivers, tiny and large ones, near the origin
/// and a few kilometres from it, where float steps are coarse.
struct Soup {
    std::vector<Vec2<float>> corners;  ///< three per triangle
    std::vector<float> values;         ///< one per corner
    std::vector<float> boxSizes;

    uint32_t size() const { return static_cast<uint32_t>(boxSizes.size()); }
    void add(Vec2<float> a, Vec2<float> b, Vec2<float> c, std::mt19937& random) {
        std::uniform_real_distribution<float> value(-2.0f, 2.0f);
        for (Vec2<float> const& corner : {a, b, c}) {
            corners.push_back(corner);
            values.push_back(value(random));
        }
        boxSizes.push_back(GroundSurface::boxSize(a, b, c));
    }
    float interpolate(Vec2<float> const& point, bool withBoxes) const {
        return GroundSurface::interpolateInPlane(
            point, size(), [&](uint32_t t, uint32_t i) { return corners[3 * t + i]; },
            [&](uint32_t t, uint32_t i) { return values[3 * t + i]; }, withBoxes ? boxSizes.data() : nullptr);
    }
};

Soup makeSoup(Vec2<float> origin, float scale, std::mt19937& random) {
    Soup soup;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    auto at = [&](float x, float y) { return Vec2<float>(origin.mX + x * scale, origin.mY + y * scale); };
    for (int i = 0; i < 40; ++i) {
        Vec2<float> const a = at(unit(random) * 8, unit(random) * 8);
        Vec2<float> const b = at(unit(random) * 8, unit(random) * 8);
        // Fat, then ever thinner: c off the line a-b by a share of its length.
        float const shares[] = {0.5f, 0.05f, 0.0102f, 0.0098f, 0.003f, 2e-4f, 5e-5f, 0.0f};
        float const share = shares[i % 8];
        float const along = unit(random);
        Vec2<float> const side = b - a;
        Vec2<float> const c(a.mX + side.mX * along - side.mY * share, a.mY + side.mY * along + side.mX * share);
        soup.add(a, b, c, random);
    }
    // A fan that tiles a square, with tiny triangles along one side.
    for (int i = 0; i < 8; ++i) {
        soup.add(at(9, 9), at(9 + i / 8.0f, 9), at(9 + (i + 1) / 8.0f, 9), random);
        soup.add(at(9, 9), at(9 + (i + 1) / 8.0f, 9), at(10, 10), random);
    }
    return soup;
}

/// Points inside, on the sides and corners of the soup's triangles, a float step or a
/// little beyond them, and far away.
std::vector<Vec2<float>> probesOf(Soup const& soup, std::mt19937& random) {
    std::vector<Vec2<float>> probes;
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (uint32_t t = 0; t < soup.size(); ++t) {
        Vec2<float> const* c = &soup.corners[3 * t];
        for (int k = 0; k < 3; ++k) {
            Vec2<float> const a = c[k];
            Vec2<float> const b = c[(k + 1) % 3];
            float const along = unit(random);
            Vec2<float> const onSide = a + (b - a) * along;
            probes.push_back(a);
            probes.push_back(onSide);
            probes.push_back(Vec2<float>(std::nextafter(onSide.mX, 1e30f), std::nextafter(onSide.mY, -1e30f)));
            Vec2<float> const out(-(b - a).mY, (b - a).mX);
            for (float reach : {1e-6f, 1e-4f, 1e-3f, 0.01f, 0.5f, 3.0f, 100.0f, 3000.0f}) {
                probes.push_back(onSide + out * reach);
                probes.push_back(onSide - out * reach);
                probes.push_back(a + (a - b) * reach);
            }
        }
        float const u = unit(random);
        float const v = unit(random) * (1.0f - u);
        probes.push_back(c[0] + (c[1] - c[0]) * u + (c[2] - c[0]) * v);
    }
    return probes;
}

}  // namespace

// The boxes pass over a triangle only where its float weights cannot all be 0 or more, with
// a weight far enough below 0 that it cannot beat a triangle the point lies just outside
// of: so the ground found with them is the ground found without, bit for bit.
TEST(TriangleBoxes, PassOverOnlyTrianglesThatCannotHoldThePoint) {
    std::mt19937 random(20261218);
    uint64_t ruledOut = 0;
    uint64_t probed = 0;
    for (Vec2<float> origin : {Vec2<float>(0, 0), Vec2<float>(-3, 2), Vec2<float>(5000, 5020),
                               Vec2<float>(-4100, 3900)}) {
        for (float scale : {0.01f, 0.3f, 4.0f}) {
            SCOPED_TRACE(testing::Message() << "origin " << origin.mX << ", " << origin.mY << ", scale " << scale);
            Soup const soup = makeSoup(origin, scale, random);
            for (Vec2<float> const& p : probesOf(soup, random)) {
                ++probed;
                for (uint32_t t = 0; t < soup.size(); ++t) {
                    Vec2<float> const* c = &soup.corners[3 * t];
                    if (!GroundSurface::outsideBox(p, c[0], soup.boxSizes[t])) {
                        continue;
                    }
                    ++ruledOut;
                    float w[3];
                    if (GroundSurface::weigh(p, c[0], c[1], c[2], w)) {
                        float const least = std::fmin(w[0], std::fmin(w[1], w[2]));
                        ASSERT_LT(least, -0.25f / GroundSurface::BOX_REACH)
                            << "triangle " << t << " at " << p.mX << ", " << p.mY;
                    }
                }
                ASSERT_EQ(bitsOf(soup.interpolate(p, false)), bitsOf(soup.interpolate(p, true)))
                    << p.mX << ", " << p.mY;
            }
        }
    }
    // The test means something only if the boxes did pass triangles over.
    EXPECT_GT(ruledOut, probed);
}

TEST(TriangleBoxes, ThinTrianglesAndPointsBeyondTheBoundsAreAlwaysWeighed) {
    using GroundSurface::boxSize;
    using GroundSurface::outsideBox;
    Vec2<float> const sliver[] = {Vec2<float>(0, 0), Vec2<float>(10, 0), Vec2<float>(5, 1e-3f)};
    EXPECT_EQ(0.0f, boxSize(sliver[0], sliver[1], sliver[2]));
    EXPECT_FALSE(outsideBox(Vec2<float>(5, 3), sliver[0], 0.0f));
    Vec2<float> const fat[] = {Vec2<float>(0, 0), Vec2<float>(1, 0), Vec2<float>(0, 1)};
    float const size = boxSize(fat[0], fat[1], fat[2]);
    EXPECT_EQ(1.0f, size);
    EXPECT_TRUE(outsideBox(Vec2<float>(3, 0.5f), fat[0], size));
    EXPECT_FALSE(outsideBox(Vec2<float>(1.001f, 0.5f), fat[0], size));  // within the box's side of the corner
    EXPECT_FALSE(outsideBox(Vec2<float>(5000, 0.5f), fat[0], size));    // beyond 1024 boxes
    EXPECT_FALSE(outsideBox(Vec2<float>(INFINITY, 0.5f), fat[0], size));
}
