#include "map/support/handbuiltmesh.h"

#include <vesk/map/build/nodeheightdetailbuilder.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VESK::Common;
using Math::Vec2;
using Math::Vec3;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VESK::Map::NodeHeightDetail;
using VESK::Map::Build::NodeHeightDetailBuilder;

namespace {

// One square node [0, 4] x [0, 4], +z up, its corners at the floor's height there; the
// floor is a grid of 32 x 32 cells of two triangles over the square.
struct FloorUnderANode : ::testing::Test {
    using Floor = std::function<float(float x, float y)>;

    // `sideCorners`: more corners, evenly along the side y = 0 (the last side, which ends at
    // corner 0), in a row with corner 0.
    void make(Floor const& height, bool cornerHeights, int sideCorners = 0) {
        floorHeight = height;
        std::vector<Vec3<float>> corners = VeskTest::rectangle(0, 0, 4, 4, 0);
        for (int k = sideCorners; k > 0; --k) {
            corners.push_back(Vec3<float>(4.0f * static_cast<float>(k) / static_cast<float>(sideCorners + 1), 0, 0));
        }
        for (Vec3<float>& corner : corners) {
            corner.mZ = height(corner.mX, corner.mY);
        }
        VeskTest::HandMeshBuilder builder(Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(4, 4)), 10.0f);
        builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
        builder.addNode(0, corners, 0, 0);
        mesh.reset(builder.build());
        sector = mesh->getSector(0);
        if (cornerHeights) {
            sector->setNodeCornerHeights(0, true);
        }
        floor.clear();
        float const cell = 4.0f / 32;
        auto at = [&](uint32_t i, uint32_t j) {
            float const x = static_cast<float>(i) * cell;
            float const y = static_cast<float>(j) * cell;
            return Vec3<float>(x, y, height(x, y));
        };
        for (uint32_t j = 0; j < 32; ++j) {
            for (uint32_t i = 0; i < 32; ++i) {
                for (Vec3<float> const& p : {at(i, j), at(i + 1, j), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1),
                                             at(i, j + 1)}) {
                    floor.push_back(p);
                }
            }
        }
    }

    bool build(float tolerance) {
        NodeHeightDetail detail;
        bool const made =
            builder.build(*sector, 0, floor.data(), static_cast<uint32_t>(floor.size() / 3), tolerance, detail);
        sector->setNodeHeightDetail(0, detail);
        return made;
    }

    // The largest gap between the ground and the floor over a grid finer than the builder's
    // samples, off its sample points; only points at least `inset` inside the square.
    float worstGap(float inset) const {
        float worst = 0.0f;
        for (float y = inset; y <= 4.0f - inset; y += 0.0625f) {
            for (float x = inset; x <= 4.0f - inset; x += 0.0625f) {
                worst = std::max(worst, std::fabs(sector->getGroundHeight(Vec3<float>(x, y, 0), 0) - floorHeight(x, y)));
            }
        }
        return worst;
    }

    NodeHeightDetailBuilder builder{VESK::Map::Interface::getGlobalAllocator()};
    std::unique_ptr<NavMeshContainer> mesh;
    NavMeshSector* sector = nullptr;
    std::vector<Vec3<float>> floor;
    Floor floorHeight;
};

TEST_F(FloorUnderANode, ABowlGetsADetailThatKeepsTheGroundNearTheFloor) {
    // A crater 1 deep and 1.5 wide in the middle of flat ground.
    make([](float x, float y) {
        float const r2 = (x - 2) * (x - 2) + (y - 2) * (y - 2);
        return r2 < 2.25f ? -(1.0f - r2 / 2.25f) : 0.0f;
    }, false);
    EXPECT_NEAR(1.0f, worstGap(0.0f), 1e-3f);  // the flat node misses the crater by its depth
    ASSERT_TRUE(build(0.1f));
    NodeHeightDetail const detail = sector->getNodeHeightDetail(0);
    EXPECT_LE(detail.mNumPoints, NodeHeightDetail::MAX_POINTS);
    EXPECT_LE(detail.mNumTriangles, NodeHeightDetail::MAX_TRIANGLES);
    // Between the samples the ground may cut the floor's curve a little more.
    EXPECT_LT(worstGap(0.0f), 0.2f) << detail.mNumPoints << " points, " << detail.mNumTriangles << " triangles";
    EXPECT_NEAR(-1.0f, sector->getGroundHeight(Vec3<float>(2, 2, 0), 0), 0.1f);
    // Its border keeps the corners' line (up to the rounding of the weights): the neighbours
    // meet it there.
    for (float along : {0.5f, 1.3f, 2.0f, 3.7f}) {
        EXPECT_NEAR(0.0f, sector->getGroundHeight(Vec3<float>(along, 0, 0), 0), 1e-6f) << along;
        EXPECT_NEAR(0.0f, sector->getGroundHeight(Vec3<float>(4, along, 0), 0), 1e-6f) << along;
    }
    // The node search finds points down in the bowl, under its corners' band.
    sector->initNodeSearch(true);
    EXPECT_TRUE(mesh->searchNode(Vec3<float>(2, 2, -0.9f)).isValid());
}

// Whether one detail can hold the floor: a crater can; an egg crate of 8 x 8 bumps a
// quarter of a metre high cannot (its bumps' tops and the lines between them are more
// points than a detail has), and the builder says so, so that the build cuts the node.
TEST_F(FloorUnderANode, SaysWhenItsFloorIsTooRoughForOneDetail) {
    struct Case {
        char const* name;
        Floor floor;
        bool overflows;
    };
    float const pi = 3.14159265f;
    Case const cases[] = {
        {"crater",
         [](float x, float y) {
             float const r2 = (x - 2) * (x - 2) + (y - 2) * (y - 2);
             return r2 < 2.25f ? -(1.0f - r2 / 2.25f) : 0.0f;
         },
         false},
        {"egg crate", [pi](float x, float y) { return 0.25f * std::sin(4 * pi * x) * std::sin(4 * pi * y); }, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        make(c.floor, true);
        ASSERT_TRUE(build(0.1f));
        EXPECT_EQ(c.overflows, builder.overflowed());
    }
}

// A builder keeps its working arrays from node to node: the detail it makes is the same
// whatever it served before, be it a detail that filled up (more points than its edge
// table holds, so the table is given up midway), a node answered without samples, or the
// same node again.
TEST_F(FloorUnderANode, ADetailDoesNotDependOnTheNodesBuiltBefore) {
    float const pi = 3.14159265f;
    Floor const crater = [](float x, float y) {
        float const r2 = (x - 2) * (x - 2) + (y - 2) * (y - 2);
        return r2 < 2.25f ? -(1.0f - r2 / 2.25f) : 0.0f;
    };
    struct Before {
        char const* name;
        Floor floor;
    };
    Before const befores[] = {
        {"a full detail", [pi](float x, float y) { return 0.25f * std::sin(4 * pi * x) * std::sin(4 * pi * y); }},
        {"no detail", [](float, float) { return 0.5f; }},
        {"the same node", crater},
    };
    make(crater, true);
    NodeHeightDetailBuilder fresh(VESK::Map::Interface::getGlobalAllocator());
    NodeHeightDetail expected;
    ASSERT_TRUE(fresh.build(*sector, 0, floor.data(), static_cast<uint32_t>(floor.size() / 3), 0.1f, expected));
    for (Before const& before : befores) {
        SCOPED_TRACE(before.name);
        make(before.floor, true);
        NodeHeightDetail detail;
        builder.build(*sector, 0, floor.data(), static_cast<uint32_t>(floor.size() / 3), 0.1f, detail);
        make(crater, true);
        ASSERT_TRUE(builder.build(*sector, 0, floor.data(), static_cast<uint32_t>(floor.size() / 3), 0.1f, detail));
        ASSERT_EQ(expected.mNumPoints, detail.mNumPoints);
        ASSERT_EQ(expected.mNumTriangles, detail.mNumTriangles);
        for (uint32_t i = 0; i < detail.mNumPoints; ++i) {
            EXPECT_EQ(expected.mPoints[i], detail.mPoints[i]) << i;
        }
        EXPECT_TRUE(std::equal(detail.mTriangles, detail.mTriangles + 3 * detail.mNumTriangles, expected.mTriangles));
    }
}

// Corners along a side, in a row with the first corner, at heights off the line between the
// side's ends: the fan from the first corner has triangles without area there, and the
// triangle beside them spans the whole side past those corners. The ground along that side
// must still run through each of them, as the neighbour across it does, whether the floor
// strays beyond the tolerance (a detail is made anyway) or not (a detail that keeps the
// corners' own surface).
TEST_F(FloorUnderANode, CornersInARowWithTheFirstKeepTheirHeightsAlongTheirSide) {
    struct Case {
        char const* what;
        int sideCorners;
        float peak;  ///< of the floor's ridges along the side
    };
    for (Case const& c : {Case{"one corner, floor within the tolerance", 1, 0.08f},
                          Case{"one corner, floor beyond it", 1, 0.6f},
                          Case{"three corners over a zigzag beyond it", 3, 0.6f}}) {
        SCOPED_TRACE(c.what);
        // Ridges along the side whose tops lie at its corners, dying away across the node.
        float const spacing = 4.0f / static_cast<float>(c.sideCorners + 1);
        auto const along = [&](float t) {
            float const phase = std::fmod(t, 2.0f * spacing) / spacing;
            return c.peak * (phase <= 1.0f ? phase : 2.0f - phase);
        };
        make([&](float x, float y) { return along(x) * (1.0f - y / 4); }, true, c.sideCorners);
        ASSERT_TRUE(build(0.1f));
        for (float x = 0.125f; x < 4.0f; x += 0.125f) {
            EXPECT_NEAR(along(x), sector->getGroundHeight(Vec3<float>(x, 0, 0), 0), 1e-4f) << x;
        }
        EXPECT_LT(worstGap(0.0f), 0.2f);
    }
}

TEST_F(FloorUnderANode, GroundTheCornersFollowWithinTheToleranceNeedsNoDetail) {
    struct Case {
        char const* what;
        Floor floor;
        bool cornerHeights;
    };
    for (Case const& c : {
             Case{"flat", [](float, float) { return 0.5f; }, false},
             Case{"a ramp on a node with corner heights", [](float x, float y) { return 0.3f * x + 0.1f * y; }, true},
             Case{"a ripple smaller than the tolerance", [](float x, float) { return 0.05f * std::sin(4 * x); }, false},
         }) {
        SCOPED_TRACE(c.what);
        make(c.floor, c.cornerHeights);
        EXPECT_FALSE(build(0.1f));
        EXPECT_FALSE(sector->hasHeightDetails());
    }
}

TEST_F(FloorUnderANode, SamplesBesideTheNodesCubesReadTheFloorOfTheNearestCube) {
    // The node's cubes (0.25 m) cover its columns up to x = 3.75 only, as where a thinned
    // outline reaches past its region; the floor dips 0.4 deep round (3.9, 2), mostly in the
    // strip beyond. Samples there take the band of the nearest cube, so the detail follows
    // the dip down to its bottom.
    auto const dip = [](float x, float y) {
        float const r2 = (x - 3.9f) * (x - 3.9f) + (y - 2.0f) * (y - 2.0f);
        return r2 < 0.09f ? -0.4f * (1.0f - r2 / 0.09f) : 0.0f;
    };
    make(dip, false);
    float const cube = 0.25f;
    std::vector<Vec3<float>> cubes;
    for (uint32_t j = 0; j < 16; ++j) {
        for (uint32_t i = 0; i < 15; ++i) {
            float const x = (static_cast<float>(i) + 0.5f) * cube;
            float const y = (static_cast<float>(j) + 0.5f) * cube;
            cubes.push_back(Vec3<float>(x, y, dip(x, y) + 0.5f * cube));
        }
    }
    NodeHeightDetail detail;
    ASSERT_TRUE(builder.build(*sector, 0, floor.data(), static_cast<uint32_t>(floor.size() / 3), 0.1f, detail,
                              cubes.data(), static_cast<uint32_t>(cubes.size()), cube, 0.6f));
    sector->setNodeHeightDetail(0, detail);
    for (float x : {3.8f, 3.9f, 3.95f}) {
        EXPECT_NEAR(dip(x, 2.0f), sector->getGroundHeight(Vec3<float>(x, 2.0f, 0), 0), 0.1f) << x;
    }
}

// A node whose floor keeps to its corners' surface is answered without samples; one whose
// floor strays anywhere over it, even by triangles whose corners all lie far outside it, is
// sampled. Either way the answer (and the detail) is the same with the floor and the cubes
// prepared once for many nodes as without.
TEST_F(FloorUnderANode, NodesAnsweredWithoutSamplesAgreeWithTheSamples) {
    // z = 0.5 - 0.25 |x - 2|: a ridge along x = 2, its corners (x = 0 and 4) at 0.
    auto const ridge = [](float x, float) { return 0.5f - 0.25f * std::fabs(x - 2.0f); };
    auto const flat = [](float, float) { return 0.0f; };
    auto const quad = [](std::vector<Vec3<float>>& out, Vec3<float> const& a, Vec3<float> const& b,
                         Vec3<float> const& c, Vec3<float> const& d) {
        for (Vec3<float> const& p : {a, b, c, a, c, d}) {
            out.push_back(p);
        }
    };
    struct Case {
        char const* name;
        std::function<float(float, float)> corners;  // the corners' heights
        std::function<void(std::vector<Vec3<float>>&)> floor;
        bool detail;
    };
    Case const cases[] = {
        // Four triangles, two each side of the ridge, every corner 20 m off the node: the
        // floor strays 0.5 over the node's middle.
        {"a ridge of large triangles", ridge,
         [&](std::vector<Vec3<float>>& out) {
             quad(out, Vec3<float>(-20, -20, -5), Vec3<float>(2, -20, 0.5f), Vec3<float>(2, 20, 0.5f),
                  Vec3<float>(-20, 20, -5));
             quad(out, Vec3<float>(2, -20, 0.5f), Vec3<float>(24, -20, -5), Vec3<float>(24, 20, -5),
                  Vec3<float>(2, 20, 0.5f));
         },
         true},
        // Flat ground, and 3 m over it a storey 0.5 m rough that no cube of the node reaches.
        {"flat ground under a rough storey", flat,
         [&](std::vector<Vec3<float>>& out) {
             quad(out, Vec3<float>(-1, -1, 0), Vec3<float>(5, -1, 0), Vec3<float>(5, 5, 0), Vec3<float>(-1, 5, 0));
             quad(out, Vec3<float>(-1, -1, 3), Vec3<float>(2, -1, 3.5f), Vec3<float>(2, 5, 3.5f),
                  Vec3<float>(-1, 5, 3));
             quad(out, Vec3<float>(2, -1, 3.5f), Vec3<float>(5, -1, 3), Vec3<float>(5, 5, 3), Vec3<float>(2, 5, 3.5f));
         },
         false},
        // A dent 0.3 deep at the node's middle: four triangles from there to a square 3 m out.
        {"a dent under the node", flat,
         [&](std::vector<Vec3<float>>& out) {
             Vec3<float> const ring[4] = {Vec3<float>(-1, -1, 0), Vec3<float>(5, -1, 0), Vec3<float>(5, 5, 0),
                                          Vec3<float>(-1, 5, 0)};
             for (int k = 0; k < 4; ++k) {
                 for (Vec3<float> const& p : {ring[k], ring[(k + 1) % 4], Vec3<float>(2, 2, -0.3f)}) {
                     out.push_back(p);
                 }
             }
         },
         true},
    };
    float const cube = 0.25f;
    for (Case const& c : cases) {
        make(c.corners, false);
        floor.clear();
        c.floor(floor);
        // One cube per column, on the corners' surface (the node's own floor), row by row as a
        // region lists them, with rows of the region far beyond the node that no look-up may
        // take; then the same cubes listed the other way round.
        std::vector<Vec3<float>> cubes;
        for (uint32_t j = 0; j < 24; ++j) {
            for (uint32_t i = 0; i < 16; ++i) {
                float const x = (static_cast<float>(i) + 0.5f) * cube;
                float const y = (static_cast<float>(j < 16 ? j : j + 24) + 0.5f) * cube;
                cubes.push_back(Vec3<float>(x, y, c.corners(x, y) + 0.5f * cube));
            }
        }
        for (char const* order : {"rows rising", "rows falling"}) {
            if (order[5] == 'f') {
                std::reverse(cubes.begin(), cubes.end());
            }
            // Prepared, the node's region comes after another of as many cubes, two metres
            // aside (half of it under the node), whose node is built first by the same
            // builder: what the builder keeps of one region must not answer for the next.
            std::vector<Vec3<float>> regions;
            for (Vec3<float> const& at : cubes) {
                regions.push_back(at + Vec3<float>(2.0f, 0, 0));
            }
            regions.insert(regions.end(), cubes.begin(), cubes.end());
            uint32_t const numCubes = static_cast<uint32_t>(cubes.size());
            std::vector<Vec3<float>> points[2];
            for (int prepared = 0; prepared < 2; ++prepared) {
                NodeHeightDetailBuilder details{VESK::Map::Interface::getGlobalAllocator()};
                NodeHeightDetail detail;
                Vec3<float> const* own = cubes.data();
                if (prepared != 0) {
                    details.prepareFloor(floor.data(), static_cast<uint32_t>(floor.size() / 3));
                    details.prepareCubes(regions.data(), static_cast<uint32_t>(regions.size()));
                    details.build(*sector, 0, floor.data(), static_cast<uint32_t>(floor.size() / 3), 0.1f, detail,
                                  regions.data(), numCubes, cube, 0.6f);
                    own = regions.data() + numCubes;
                }
                EXPECT_EQ(c.detail, details.build(*sector, 0, floor.data(), static_cast<uint32_t>(floor.size() / 3),
                                                  0.1f, detail, own, numCubes, cube, 0.6f))
                    << c.name << ", " << order << (prepared != 0 ? ", prepared" : "");
                points[prepared].assign(detail.mPoints, detail.mPoints + detail.mNumPoints);
            }
            ASSERT_EQ(points[0].size(), points[1].size()) << c.name << ", " << order;
            for (size_t k = 0; k < points[0].size(); ++k) {
                EXPECT_TRUE(points[0][k] == points[1][k]) << c.name << ", " << order << ", point " << k;
            }
        }
    }
}

// Cubes of 1/16 m, one per column, lie in turn on a floor at z = 0 (even columns) and one
// 0.1 over it (odd columns): each column's own band holds its own floor alone, so every point
// of a detail lies on the floor of the cube nearest to it, the first in the list among
// equals. The node's samples (its grid two cubes apart, its edges' points) all lie on the
// columns' sides, most on their corners, where two or four cubes are equally near: the
// look-up of the nearest cube must find the first of them whichever cell of the grid holds
// the point, prepared (cells centred on the columns) or not (cells cut along the columns'
// middles), the list in either order.
TEST_F(FloorUnderANode, EachPointOfADetailLiesOnTheFloorOfTheFirstOfTheNearestCubes) {
    auto const flat = [](float, float) { return 0.0f; };
    make(flat, false);
    floor.clear();
    float const upper = 0.1f;
    for (float z : {0.0f, upper}) {
        for (Vec3<float> const& p : {Vec3<float>(-1, -1, z), Vec3<float>(5, -1, z), Vec3<float>(5, 5, z),
                                     Vec3<float>(-1, -1, z), Vec3<float>(5, 5, z), Vec3<float>(-1, 5, z)}) {
            floor.push_back(p);
        }
    }
    float const cube = 1.0f / 16;
    std::vector<Vec3<float>> cubes;
    for (uint32_t j = 0; j < 64; ++j) {
        for (uint32_t i = 0; i < 64; ++i) {
            cubes.push_back(Vec3<float>((static_cast<float>(i) + 0.5f) * cube, (static_cast<float>(j) + 0.5f) * cube,
                                        (i % 2 == 0 ? 0.0f : upper) + 0.5f * cube));
        }
    }
    // And a column's cube again, an odd one out last in the list (the same floor, whichever
    // of the two a look-up takes).
    cubes.push_back(cubes[64 * 32 + 33]);
    uint32_t const numTriangles = static_cast<uint32_t>(floor.size() / 3);
    uint32_t const numCubes = static_cast<uint32_t>(cubes.size());
    for (bool const falling : {false, true}) {
        if (falling) {
            std::reverse(cubes.begin(), cubes.end());
        }
        for (bool const prepared : {false, true}) {
            SCOPED_TRACE(std::string(falling ? "rows falling" : "rows rising") + (prepared ? ", prepared" : ""));
            NodeHeightDetailBuilder details{VESK::Map::Interface::getGlobalAllocator()};
            if (prepared) {
                details.prepareFloor(floor.data(), numTriangles);
                details.prepareCubes(cubes.data(), numCubes);
            }
            NodeHeightDetail detail;
            ASSERT_TRUE(details.build(*sector, 0, floor.data(), numTriangles, 0.04f, detail, cubes.data(), numCubes,
                                      cube, 1.5f * cube));
            ASSERT_GT(detail.mNumPoints, 4u);
            for (uint32_t k = 4; k < detail.mNumPoints; ++k) {
                Vec3<float> const& point = detail.mPoints[k];
                // The point is the floor's under its sample, which lies on a multiple of the
                // cube; the floor's point may lie a rounding step off it.
                Vec2<float> const at(std::round(point.mX / cube) * cube, std::round(point.mY / cube) * cube);
                size_t first = 0;
                float nearest = FLT_MAX;
                for (size_t c = 0; c < cubes.size(); ++c) {
                    float const off = std::max(std::fabs(cubes[c].mX - at.mX), std::fabs(cubes[c].mY - at.mY));
                    if (off < nearest) {
                        nearest = off;
                        first = c;
                    }
                }
                EXPECT_NEAR(cubes[first].mZ - 0.5f * cube, point.mZ, 1e-4f) << "point " << k << " at " << at.mX
                                                                               << ", " << at.mY;
            }
        }
    }
}

TEST(NodeOverTwoFloors, SamplesBesideARampsCubesReadTheRampNotTheFloorItRisesFrom) {
    // A ramp (z = y / 2) rises out of a floor (z = 0) of its own region; the floor runs on
    // under the ramp's side. The ramp's cubes (0.25 m) start at x = 0.3, one cube in from the
    // node's side at x = 0.08, and the floor's last column (x -0.2 .. 0.05) lies nearer in the
    // plane to points along that side. The ground there stays on the ramp.
    float const cube = 0.25f;
    auto const ramp = [](float y) { return 0.5f * y; };
    std::vector<Vec3<float>> corners = {Vec3<float>(0.08f, 0, 0), Vec3<float>(0.08f, 4, ramp(4)),
                                        Vec3<float>(4, 4, ramp(4)), Vec3<float>(4, 0, 0)};
    VeskTest::HandMeshBuilder meshBuilder(Geom::AABB2D<float>(Vec2<float>(-1, 0), Vec2<float>(4, 4)), 10.0f);
    meshBuilder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
    meshBuilder.addNode(0, corners, 0, 0);
    std::unique_ptr<NavMeshContainer> mesh(meshBuilder.build());
    NavMeshSector* sector = mesh->getSector(0);
    sector->setNodeCornerHeights(0, true);
    std::vector<Vec3<float>> floor = {corners[0], corners[1], corners[2], corners[0], corners[2], corners[3],
                                      Vec3<float>(-1, 0, 0),   Vec3<float>(0.3f, 0, 0), Vec3<float>(0.3f, 4, 0),
                                      Vec3<float>(-1, 0, 0),   Vec3<float>(0.3f, 4, 0), Vec3<float>(-1, 4, 0)};
    std::vector<Vec3<float>> cubes;
    for (uint32_t j = 0; j < 16; ++j) {
        float const y = (static_cast<float>(j) + 0.5f) * cube;
        cubes.push_back(Vec3<float>(-0.075f, y, 0.5f * cube));
        for (uint32_t i = 0; i < 15; ++i) {
            cubes.push_back(Vec3<float>(0.425f + static_cast<float>(i) * cube, y, ramp(y) + 0.5f * cube));
        }
    }
    NodeHeightDetailBuilder builder{VESK::Map::Interface::getGlobalAllocator()};
    NodeHeightDetail detail;
    if (builder.build(*sector, 0, floor.data(), static_cast<uint32_t>(floor.size() / 3), 0.1f, detail, cubes.data(),
                      static_cast<uint32_t>(cubes.size()), cube, 0.6f)) {
        sector->setNodeHeightDetail(0, detail);
    }
    for (float y : {1.0f, 2.0f, 3.0f, 3.8f}) {
        for (float x : {0.1f, 0.2f, 0.5f}) {
            EXPECT_NEAR(ramp(y), sector->getGroundHeight(Vec3<float>(x, y, 0), 0), 0.1f) << x << ", " << y;
        }
    }
}

}  // namespace

namespace {

TEST(NodePastTheFloorsEnd, ASliverAlongARimFollowsTheFloorsEdgeOverAHill) {
    // A node 40 m long and 1 m wide at most, from (0, 0) to the side x 38 .. 40 at y = 1,
    // along a level's rim: the floor ends at y = 0.5, the node's cubes (1 m) fill the strip
    // y 0 .. 1, so from x = 20 on the node lies past the floor's end. A hill 3 m high rises
    // round x = 30 there; the corners stand on flat floor at 0. Over the margin past the end
    // the ground carries the floor's edge on, up the hill.
    float const cube = 1.0f;
    auto const hill = [](float x) { return std::fabs(x - 30.0f) < 6.0f ? 3.0f * (1.0f - std::fabs(x - 30.0f) / 6.0f) : 0.0f; };
    std::vector<Vec3<float>> corners = {Vec3<float>(0, 0, 0), Vec3<float>(38, 1, 0), Vec3<float>(40, 1, 0)};
    VeskTest::HandMeshBuilder meshBuilder(Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(40, 1)), 10.0f);
    meshBuilder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
    meshBuilder.addNode(0, corners, 0, 0);
    std::unique_ptr<NavMeshContainer> mesh(meshBuilder.build());
    NavMeshSector* sector = mesh->getSector(0);
    sector->setNodeCornerHeights(0, true);
    // Strips 2 m long across y -1 .. 0.5, bending at x = 24, 30 and 36 with the hill.
    std::vector<Vec3<float>> floor;
    for (float x = -2.0f; x < 42.0f; x += 2.0f) {
        Vec3<float> const a(x, -1, hill(x));
        Vec3<float> const b(x + 2, -1, hill(x + 2));
        Vec3<float> const c(x + 2, 0.5f, hill(x + 2));
        Vec3<float> const d(x, 0.5f, hill(x));
        for (Vec3<float> const& p : {a, b, c, a, c, d}) {
            floor.push_back(p);
        }
    }
    std::vector<Vec3<float>> cubes;
    for (uint32_t i = 0; i < 40; ++i) {
        float const x = static_cast<float>(i) + 0.5f;
        cubes.push_back(Vec3<float>(x, 0.5f, hill(x) + 0.5f * cube));
    }
    float const tolerance = 0.75f * cube;
    NodeHeightDetailBuilder builder{VESK::Map::Interface::getGlobalAllocator()};
    NodeHeightDetail detail;
    if (builder.build(*sector, 0, floor.data(), static_cast<uint32_t>(floor.size() / 3), tolerance, detail,
                      cubes.data(), static_cast<uint32_t>(cubes.size()), cube, 1.5f * cube)) {
        sector->setNodeHeightDetail(0, detail);
    }
    // Along the node's middle line, past the floor's end from x = 20 on.
    for (float x : {10.0f, 24.0f, 27.0f, 30.0f, 33.0f, 36.0f}) {
        float const y = 0.5f * x / 39.0f + 0.5f * x / 40.0f;
        EXPECT_NEAR(hill(x), sector->getGroundHeight(Vec3<float>(x, y, 0), 0), tolerance) << x << ", " << y;
    }
}

}  // namespace

namespace {

TEST(NodeOverCrossingFloors, TheGroundBendsWhereARampPassesThroughAFloor) {
    // A node 32 m long and 1 m wide over a level floor (z = 0.5, strips a cube wide along
    // the node) and a ramp rising at 45 degrees through it across x = 16.25 (from a tread's
    // depth under it at x = 14 to its end 2.75 m over it at x = 19); the node's cubes
    // (0.25 m) stand on the top one. The samples of the grid and of the node's sides lie
    // half a metre apart along it (16 and 16.5 nearest the crease): between them the ground
    // would cut the crease off by more than the tolerance.
    float const cube = 0.25f;
    float const level = 0.5f;
    auto const ramp = [&](float x) { return level + (x - 16.25f); };
    auto const top = [&](float x) { return x < 19.0f ? std::max(level, ramp(x)) : level; };
    std::vector<Vec3<float>> corners = VeskTest::rectangle(0, 0, 32, 1, level);
    VeskTest::HandMeshBuilder meshBuilder(Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(32, 1)), 10.0f);
    meshBuilder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
    meshBuilder.addNode(0, corners, 0, 0);
    std::unique_ptr<NavMeshContainer> mesh(meshBuilder.build());
    NavMeshSector* sector = mesh->getSector(0);
    sector->setNodeCornerHeights(0, true);
    std::vector<Vec3<float>> floor;
    auto const quad = [&](float x0, float x1, float y0, float y1, float z0, float z1) {
        Vec3<float> const a(x0, y0, z0);
        Vec3<float> const b(x1, y0, z1);
        Vec3<float> const c(x1, y1, z1);
        Vec3<float> const d(x0, y1, z0);
        for (Vec3<float> const& p : {a, b, c, a, c, d}) {
            floor.push_back(p);
        }
    };
    for (float y = 0.0f; y < 1.0f; y += cube) {
        quad(0, 32, y, y + cube, level, level);
    }
    quad(14, 19, 0, 1, ramp(14), ramp(19));
    std::vector<Vec3<float>> cubes;
    for (uint32_t i = 0; i < 128; ++i) {
        for (uint32_t j = 0; j < 4; ++j) {
            float const x = (static_cast<float>(i) + 0.5f) * cube;
            cubes.push_back(Vec3<float>(x, (static_cast<float>(j) + 0.5f) * cube, top(x) + 0.5f * cube));
        }
    }
    float const tolerance = 0.1f;
    NodeHeightDetailBuilder builder{VESK::Map::Interface::getGlobalAllocator()};
    NodeHeightDetail detail;
    ASSERT_TRUE(builder.build(*sector, 0, floor.data(), static_cast<uint32_t>(floor.size() / 3), tolerance, detail,
                              cubes.data(), static_cast<uint32_t>(cubes.size()), cube, 0.6f));
    sector->setNodeHeightDetail(0, detail);
    for (float x = 15.0f; x <= 18.0f; x += 0.0625f) {
        for (float y : {0.1f, 0.5f, 0.9f}) {
            EXPECT_NEAR(top(x), sector->getGroundHeight(Vec3<float>(x, y, 0), 0), tolerance) << x << ", " << y;
        }
    }
}

}  // namespace
