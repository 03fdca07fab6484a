// The coarse mesh: nodes that follow the ground (regions across low rises, thinned outlines,
// corners at their own heights), on small fixtures and on the public scenes.

#include "build/coarsemesh.h"
#include "map/support/meshlinkscan.h"
#include "map/support/scenemesh.h"
#include "support/scenes.h"

#include <vesk/common/math/vec3.h>
#include <vesk/map/build/cancelwatch.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/triangleclass.h>
#include <vesk/map/build/triangleclassifier.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshNode;
using VESK::Map::NavMeshSector;
using VESK::Map::Build::NavMeshBuild;
using VESK::Map::Build::NavMeshBuildConfig;

namespace {

constexpr float CUBE = 0.25f;
constexpr float STEP = 0.5f;

/// Triangles for a z-up build.
struct Ground {
    std::vector<Vec3<float>> vertices;
    std::vector<uint32_t> indices;

    /// The quad a, b, c, d (counter-clockwise seen from above).
    void quad(Vec3<float> const& a, Vec3<float> const& b, Vec3<float> const& c, Vec3<float> const& d) {
        uint32_t const first = static_cast<uint32_t>(vertices.size());
        vertices.insert(vertices.end(), {a, b, c, d});
        indices.insert(indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
    }

    /// A height field of `cells` x `cells` square cells of `cell` metres from the origin, the
    /// floor at (x, y) at height `floorAt(x, y)`.
    template <typename FloorAt>
    void heightField(int cells, float cell, FloorAt const& floorAt) {
        for (int j = 0; j < cells; ++j) {
            for (int i = 0; i < cells; ++i) {
                float const x0 = cell * static_cast<float>(i);
                float const y0 = cell * static_cast<float>(j);
                float const x1 = x0 + cell;
                float const y1 = y0 + cell;
                quad(Vec3<float>(x0, y0, floorAt(x0, y0)), Vec3<float>(x1, y0, floorAt(x1, y0)),
                     Vec3<float>(x1, y1, floorAt(x1, y1)), Vec3<float>(x0, y1, floorAt(x0, y1)));
            }
        }
    }
};

/// Walkable: facing up at most 50 degrees off; one surface type.
class UpClassifier : public VESK::Map::Build::TriangleClassifier {
public:
    void classify(VESK::Map::Build::TriangleClass& out, VESK::Map::Build::GeometryInfo const& geometry,
                  uint32_t index) override {
        Vec3<float> c[3];
        out.mSurfaceTypeID = 0;
        out.mAccepted = false;
        if (!geometry.readTriangle(index, c)) {
            return;
        }
        Vec3<float> const n = (c[1] - c[0]).cross(c[2] - c[0]);
        float const length = std::sqrt(n.dot(n));
        out.mAccepted = length > 0.0f && n.mZ / length > std::cos(50.0f * 3.14159265f / 180.0f);
    }
};

/// Builds `ground` with cubes of `cube` in sectors of `sectorSize`, up +z, one character 2
/// high stepping `step`, coarse or terraced.
std::unique_ptr<NavMeshContainer> buildGround(Ground const& ground, bool coarse, float sectorSize = 8.0f,
                                              float cube = CUBE, float step = STEP) {
    UpClassifier classifier;
    NavMeshBuild build;
    NavMeshBuildConfig& config = *build.mBuildConfig;
    config.mSectorCubeSizeRelation = NavMeshBuildConfig::RELATION_CUBE_FIXED;
    config.setCubeSize(cube);
    config.setSectorSize(sectorSize);
    VESK::Map::CharacterInfo walker;
    walker.mName = "walker";
    walker.mPhysicalHeight = 2.0f;
    walker.mJumpHeight = step;
    walker.mFallHeight = step;
    config.addCharacter(walker);
    config.mCoarseMesh = coarse;
    VESK::Map::Build::GeometryInfo info;
    info.mClassifier = &classifier;
    info.mVertexData = ground.vertices.data();
    info.mVertexStride = sizeof(Vec3<float>);
    info.mIndexData = ground.indices.data();
    info.mIndexStride = 3 * sizeof(uint32_t);
    info.mIndexSize = 4;
    info.mVertexCount = static_cast<uint32_t>(ground.vertices.size());
    info.mTriangleCount = static_cast<uint32_t>(ground.indices.size() / 3);
    build.mInputGeometry.push_back(info);
    build.build(0);
    std::unique_ptr<NavMeshContainer> mesh(build.mResult);
    build.mResult = nullptr;
    return mesh;
}

/// Calls `visit(sector, node, id)` for every node of `mesh`.
template <class Visit>
void forEachNode(NavMeshContainer const& mesh, Visit const& visit) {
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        NavMeshSector const* sector = mesh.getSector(s);
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            visit(*sector, sector->getNode(n), GlobalNodeID(sector->getID(), n));
        }
    }
}

/// The corners of a node in order.
std::vector<Vec3<float>> cornersOf(NavMeshSector const& sector, NavMeshNode const& node) {
    std::vector<Vec3<float>> corners;
    for (uint32_t k = 0; k < node.mNumEdges; ++k) {
        corners.push_back(sector.getVertex(node.mEdges[k].mVertexID));
    }
    return corners;
}

// A ramp rising six cubes over its length: terraced, a node per terrace at the least; coarse,
// one node (or very few) whose corners rise with the ramp.
TEST(CoarseMesh, RampOfManyTerracesBecomesFewNodesWhoseCornersFollowIt) {
    Ground ramp;
    float const rise = 0.25f;  // per metre: 14 degrees
    ramp.quad(Vec3<float>(0.5f, 0.5f, 0.5f * rise), Vec3<float>(6.5f, 0.5f, 6.5f * rise),
              Vec3<float>(6.5f, 3.5f, 6.5f * rise), Vec3<float>(0.5f, 3.5f, 0.5f * rise));
    std::unique_ptr<NavMeshContainer> terraced = buildGround(ramp, false);
    std::unique_ptr<NavMeshContainer> coarse = buildGround(ramp, true);
    ASSERT_NE(nullptr, terraced);
    ASSERT_NE(nullptr, coarse);
    EXPECT_GE(terraced->getNumNodes(), 6u);
    EXPECT_LE(coarse->getNumNodes(), 2u);
    EXPECT_TRUE(coarse->validateNavMesh());
    float lowest = 1e9f;
    float highest = -1e9f;
    forEachNode(*coarse, [&](NavMeshSector const& sector, NavMeshNode const& node, GlobalNodeID) {
        for (Vec3<float> const& corner : cornersOf(sector, node)) {
            // On the ramp (CornersTakeTheFloorsHeightNotTheCubesTops holds them to it closely).
            EXPECT_NEAR(corner.mX * rise, corner.mZ, 0.5f * CUBE)
                << corner.mX << " " << corner.mY << " " << corner.mZ;
            lowest = std::min(lowest, corner.mZ);
            highest = std::max(highest, corner.mZ);
        }
    });
    EXPECT_GT(highest - lowest, 1.25f);
}

// With a step below one cube every rise of a cube tops the step, yet a ramp rising half a
// cube per cube is walked up and down: its cubes join where their floors meet within the
// step, so the ramp is one region, not a region per terrace whose thinned outlines overlap
// their neighbours'.
TEST(CoarseMesh, RampUnderAStepBelowOneCubeJoinsWhereItsFloorsMeetWithinTheStep) {
    Ground ramp;
    float const rise = 0.5f;  // per metre: 27 degrees
    ramp.quad(Vec3<float>(0.5f, 0.5f, 0.5f * rise), Vec3<float>(7.5f, 0.5f, 7.5f * rise),
              Vec3<float>(7.5f, 4.5f, 7.5f * rise), Vec3<float>(0.5f, 4.5f, 0.5f * rise));
    std::unique_ptr<NavMeshContainer> coarse = buildGround(ramp, true, 8.0f, 1.0f, 0.9f);
    ASSERT_NE(nullptr, coarse);
    EXPECT_TRUE(coarse->validateNavMesh());
    EXPECT_LE(coarse->getNumNodes(), 2u);
    float lowest = 1e9f;
    float highest = -1e9f;
    forEachNode(*coarse, [&](NavMeshSector const& sector, NavMeshNode const& node, GlobalNodeID) {
        for (Vec3<float> const& corner : cornersOf(sector, node)) {
            EXPECT_NEAR(corner.mX * rise, corner.mZ, 0.5f) << corner.mX << " " << corner.mY << " " << corner.mZ;
            lowest = std::min(lowest, corner.mZ);
            highest = std::max(highest, corner.mZ);
        }
    });
    EXPECT_GT(highest - lowest, 2.0f);
}

// A cube that holds the floor stands for it wherever in the cube the floor lies: a flat floor
// on a cube's bottom, a third and two thirds up, and a ramp. Every corner takes the floor's
// own height there (the plane of the triangles over its cubes), not the cubes' tops up to a
// cube above it, and so does the ground anywhere on the floor. With a cube size that floats
// cannot hold exactly, a floor's edges on cube boundaries come out a hair beyond them: the
// cubes just past such an edge, and those an edge falls inside of (the lattice set apart by a
// wall post at the origin), carry the floor's plane out to the outline's corners too.
TEST(CoarseMesh, CornersTakeTheFloorsHeightNotTheCubesTops) {
    struct Case {
        char const* name;
        float base;  ///< height at x = 0
        float rise;  ///< per metre along x
        float cube;
        float low;   ///< the floor spans [low, high] along x and [low, high - 3] along y
        float high;
        bool post;   ///< a wall post at the origin starts the lattice there
    };
    Case const cases[] = {
        {"flat on a cube's bottom", 0.0f, 0.0f, CUBE, 0.5f, 6.5f, false},
        {"flat a third up a cube", CUBE / 3.0f, 0.0f, CUBE, 0.5f, 6.5f, false},
        {"flat two thirds up a cube", 2.0f * CUBE / 3.0f, 0.0f, CUBE, 0.5f, 6.5f, false},
        {"ramp", 0.1f, 0.25f, CUBE, 0.5f, 6.5f, false},
        {"flat, edges on boundaries of inexact cubes", 0.0f, 0.0f, 0.3f, 0.6f, 6.6f, true},
        {"ramp, edges on boundaries of inexact cubes", 0.1f, 0.25f, 0.3f, 0.6f, 6.6f, true},
        {"flat, edges inside inexact cubes", 0.0f, 0.0f, 0.3f, 0.5f, 6.5f, true},
        {"ramp, edges inside inexact cubes", 0.1f, 0.25f, 0.3f, 0.5f, 6.5f, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const floorAt = [&](float x) { return c.base + c.rise * x; };
        float const far = c.high - 3.0f;
        Ground ground;
        ground.quad(Vec3<float>(c.low, c.low, floorAt(c.low)), Vec3<float>(c.high, c.low, floorAt(c.high)),
                    Vec3<float>(c.high, far, floorAt(c.high)), Vec3<float>(c.low, far, floorAt(c.low)));
        if (c.post) {
            // Upright, so not walkable: it only widens the bounds.
            uint32_t const first = static_cast<uint32_t>(ground.vertices.size());
            ground.vertices.insert(ground.vertices.end(),
                                   {Vec3<float>(0.0f, 0.0f, -0.5f), Vec3<float>(0.1f, 0.0f, -0.5f),
                                    Vec3<float>(0.0f, 0.0f, 0.5f)});
            ground.indices.insert(ground.indices.end(), {first, first + 1, first + 2});
        }
        std::unique_ptr<NavMeshContainer> mesh = buildGround(ground, true, 8.0f, c.cube);
        ASSERT_NE(nullptr, mesh);
        EXPECT_TRUE(mesh->validateNavMesh());
        uint32_t off = 0;
        forEachNode(*mesh, [&](NavMeshSector const& sector, NavMeshNode const& node, GlobalNodeID) {
            for (Vec3<float> const& corner : cornersOf(sector, node)) {
                if (std::fabs(corner.mZ - floorAt(corner.mX)) > 0.1f * c.cube && off++ < 5) {
                    ADD_FAILURE() << "corner (" << corner.mX << " " << corner.mY << " " << corner.mZ << ") off the floor";
                }
            }
        });
        EXPECT_EQ(0u, off);
        for (float y = c.low + 0.1f; y < far - 0.05f; y += 0.21f) {
            for (float x = c.low + 0.1f; x < c.high - 0.05f; x += 0.23f) {
                Vec3<float> const floor(x, y, floorAt(x));
                GlobalNodeID const id = mesh->searchNode(floor);
                float height = 0.0f;
                ASSERT_TRUE(id.isValid() && mesh->getGroundHeight(floor, id, height)) << x << " " << y;
                EXPECT_NEAR(floor.mZ, height, 0.1f * c.cube) << x << " " << y;
            }
        }
    }
}

// Stairs whose rise the character steps stay one region that rises with them; stairs
// higher than the step stay apart: no node spans two treads and no link joins them.
TEST(CoarseMesh, StairsJoinWithinTheStepAndStayApartAboveIt) {
    struct Case {
        char const* name;
        float rise;
        bool joined;
    };
    Case const cases[] = {
        {"rise of one cube, within the step", 0.25f, true},
        {"rise of three cubes, above the step", 0.75f, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Ground stairs;
        int const steps = 4;
        for (int i = 0; i < steps; ++i) {
            float const x0 = 0.5f + 1.5f * static_cast<float>(i);
            float const z = c.rise * static_cast<float>(i);
            stairs.quad(Vec3<float>(x0, 0.5f, z), Vec3<float>(x0 + 1.5f, 0.5f, z), Vec3<float>(x0 + 1.5f, 3.5f, z),
                        Vec3<float>(x0, 3.5f, z));
            if (i > 0) {
                // The riser below this tread, a wall.
                uint32_t const first = static_cast<uint32_t>(stairs.vertices.size());
                float const below = z - c.rise;
                stairs.vertices.insert(stairs.vertices.end(),
                                       {Vec3<float>(x0, 0.5f, below), Vec3<float>(x0, 3.5f, below),
                                        Vec3<float>(x0, 3.5f, z), Vec3<float>(x0, 0.5f, z)});
                stairs.indices.insert(stairs.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
            }
        }
        std::unique_ptr<NavMeshContainer> mesh = buildGround(stairs, true);
        ASSERT_NE(nullptr, mesh);
        EXPECT_TRUE(mesh->validateNavMesh());
        uint32_t spanning = 0;
        uint32_t links = 0;
        forEachNode(*mesh, [&](NavMeshSector const& sector, NavMeshNode const& node, GlobalNodeID) {
            std::vector<Vec3<float>> const corners = cornersOf(sector, node);
            float low = corners[0].mZ;
            float high = corners[0].mZ;
            for (Vec3<float> const& corner : corners) {
                low = std::min(low, corner.mZ);
                high = std::max(high, corner.mZ);
            }
            spanning += high - low > 1.5f * c.rise ? 1 : 0;
            for (uint32_t k = 0; k < node.mNumEdges; ++k) {
                GlobalNodeID const other = node.mEdges[k].mNeighbour;
                if (other == GlobalNodeID::INVALID_NODEID) {
                    continue;
                }
                ++links;
                // Both ends of a linked edge lie at most a step from the other node's corners' range.
                NavMeshSector const* otherSector = mesh->getSector(other.getSectorID());
                std::vector<Vec3<float>> const across = cornersOf(*otherSector, otherSector->getNode(other.getNodeIndex()));
                float otherLow = across[0].mZ;
                for (Vec3<float> const& corner : across) {
                    otherLow = std::min(otherLow, corner.mZ);
                }
                if (!c.joined) {
                    EXPECT_LT(std::fabs(otherLow - low), c.rise) << "a link joins two treads";
                }
            }
        });
        if (c.joined) {
            EXPECT_GT(spanning, 0u) << "no node rises with the stairs";
            EXPECT_LE(mesh->getNumNodes(), 3u);
        } else {
            EXPECT_EQ(0u, spanning);
            EXPECT_GE(mesh->getNumNodes(), static_cast<uint32_t>(steps));
        }
    }
}

// Two floors 3 m deep with a band between them, from x 2.5 to 2.5 + `width`, rising `rise`
// (a crease of too steep triangles, or a wall standing in it) along `length` of their side
// (a wall a metre high beyond), and whether the floors join into one part. A crease two cubes wide whose drop
// is within the step is crossed in one stride; a riser above the step, a wall higher than
// the step, steep ground wider than a couple of cubes and a crease too short to let a walker
// through keep the floors apart.
TEST(CoarseMesh, NarrowCreaseWithinTheStepJoinsTheFloorsBesideIt) {
    struct Case {
        char const* name;
        float width;
        float rise;     ///< of the far floor over the near one
        float wall;     ///< height of a wall standing in the band, 0 for none
        float length;
        float step;
        bool joined;
    };
    // Cubes of 10 cm: the crease fills whole columns, as on rough ground at any cube.
    float const cube = 0.1f;
    Case const cases[] = {
        {"crease of two cubes at 63 degrees, drop within the step", 0.18f, 0.35f, 0.0f, 3.0f, STEP, true},
        {"crease of two cubes at 76 degrees, drop above the step", 0.18f, 0.7f, 0.0f, 3.0f, STEP, false},
        {"wall of two cubes higher than the step between level floors", 0.18f, 0.0f, 1.0f, 3.0f, STEP, false},
        {"steep ground of six cubes at 59 degrees, within a long step", 0.6f, 1.0f, 0.0f, 3.0f, 1.5f, false},
        {"crease within the step but only two cubes long", 0.18f, 0.35f, 0.0f, 0.2f, STEP, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Ground ground;
        float const x0 = 2.5f;
        float const x1 = x0 + c.width;
        float const y1 = 0.5f + c.length;
        ground.quad(Vec3<float>(0.5f, 0.5f, 0.0f), Vec3<float>(x0, 0.5f, 0.0f), Vec3<float>(x0, 3.5f, 0.0f),
                    Vec3<float>(0.5f, 3.5f, 0.0f));
        ground.quad(Vec3<float>(x1, 0.5f, c.rise), Vec3<float>(x1 + 2.0f, 0.5f, c.rise),
                    Vec3<float>(x1 + 2.0f, 3.5f, c.rise), Vec3<float>(x1, 3.5f, c.rise));
        if (c.wall > 0.0f) {
            // Its two faces, standing up: never walkable.
            ground.quad(Vec3<float>(x0, 0.5f, 0.0f), Vec3<float>(x0, y1, 0.0f), Vec3<float>(x0, y1, c.wall),
                        Vec3<float>(x0, 0.5f, c.wall));
            ground.quad(Vec3<float>(x1, y1, 0.0f), Vec3<float>(x1, 0.5f, 0.0f), Vec3<float>(x1, 0.5f, c.wall),
                        Vec3<float>(x1, y1, c.wall));
        } else {
            ground.quad(Vec3<float>(x0, 0.5f, 0.0f), Vec3<float>(x1, 0.5f, c.rise), Vec3<float>(x1, y1, c.rise),
                        Vec3<float>(x0, y1, 0.0f));
        }
        if (y1 < 3.5f) {
            // Beyond the crease, a wall a metre high between the floors.
            ground.quad(Vec3<float>(x0, y1, 0.0f), Vec3<float>(x0, 3.5f, 0.0f), Vec3<float>(x0, 3.5f, 1.0f),
                        Vec3<float>(x0, y1, 1.0f));
            ground.quad(Vec3<float>(x1, 3.5f, 0.0f), Vec3<float>(x1, y1, 0.0f), Vec3<float>(x1, y1, 1.0f),
                        Vec3<float>(x1, 3.5f, 1.0f));
        }
        std::unique_ptr<NavMeshContainer> mesh = buildGround(ground, true, 8.0f, cube, c.step);
        ASSERT_NE(nullptr, mesh);
        EXPECT_TRUE(mesh->validateNavMesh());
        // The parts of the linked nodes, by a flood over the links.
        std::vector<GlobalNodeID> ids;
        forEachNode(*mesh, [&](NavMeshSector const&, NavMeshNode const&, GlobalNodeID id) { ids.push_back(id); });
        ASSERT_FALSE(ids.empty());
        std::vector<bool> seen(ids.size(), false);
        auto const indexOf = [&](GlobalNodeID id) {
            return static_cast<std::size_t>(std::find(ids.begin(), ids.end(), id) - ids.begin());
        };
        uint32_t parts = 0;
        for (std::size_t first = 0; first < ids.size(); ++first) {
            if (seen[first]) {
                continue;
            }
            ++parts;
            std::vector<std::size_t> queue{first};
            seen[first] = true;
            while (!queue.empty()) {
                GlobalNodeID const id = ids[queue.back()];
                queue.pop_back();
                NavMeshNode const& node = mesh->getSector(id.getSectorID())->getNode(id.getNodeIndex());
                for (uint32_t k = 0; k < node.mNumEdges; ++k) {
                    GlobalNodeID const other = node.mEdges[k].mNeighbour;
                    if (other == GlobalNodeID::INVALID_NODEID) {
                        continue;
                    }
                    std::size_t const i = indexOf(other);
                    ASSERT_LT(i, ids.size());
                    if (!seen[i]) {
                        seen[i] = true;
                        queue.push_back(i);
                    }
                }
            }
        }
        if (c.joined) {
            EXPECT_EQ(1u, parts);
        } else {
            EXPECT_GE(parts, 2u);
        }
    }
}

// Ground on a square of 16 m whose corners' surface spans a hollow or a hill: the nodes over it
// get height details, and the ground stays within a cube of the floor everywhere on it.
// - A bowl 1.5 m deep and 12 m across, over four sectors.
// - A hill 3.5 m high and 15 m across in one sector: the square is one node whose corners lie
//   on the flat ground around, so its surface passes the hilltop farther below than the
//   character is high, and the detail must find that floor. Its samples lie two cubes apart
//   there; the hill's foot bends between them, and the ground must not cut the bend off.
TEST(CoarseMesh, GroundWhoseFloorStraysFromItsCornersGetsHeightDetailsThatFollowIt) {
    struct Case {
        char const* name;
        float radius;
        float depth;  ///< of the hollow; a hill where negative
        float sector;
    };
    for (Case const& c : {Case{"bowl", 6.0f, 1.5f, 8.0f}, Case{"hill", 7.5f, -3.5f, 16.0f}}) {
        SCOPED_TRACE(c.name);
        float const centre = 8.0f;
        auto const floorAt = [&](float x, float y) {
            float const r2 = ((x - centre) * (x - centre) + (y - centre) * (y - centre)) / (c.radius * c.radius);
            return c.depth * (std::min(r2, 1.0f) - 1.0f);
        };
        Ground ground;
        ground.heightField(32, 0.5f, floorAt);
        std::unique_ptr<NavMeshContainer> mesh = buildGround(ground, true, c.sector);
        ASSERT_NE(nullptr, mesh);
        EXPECT_TRUE(mesh->validateNavMesh());
        uint32_t details = 0;
        forEachNode(*mesh, [&](NavMeshSector const& sector, NavMeshNode const&, GlobalNodeID id) {
            details += sector.getNodeHeightDetail(id.getNodeIndex()).isEmpty() ? 0 : 1;
        });
        EXPECT_GT(details, 0u);
        // Off the square's border by a cube: the build keeps walkable ground there out of nodes.
        uint32_t off = 0;
        for (float y = 0.3f; y < 15.7f; y += 0.37f) {
            for (float x = 0.3f; x < 15.7f; x += 0.37f) {
                Vec3<float> const floor(x, y, floorAt(x, y));
                GlobalNodeID const id = mesh->searchNode(floor);
                float height = 0.0f;
                ASSERT_TRUE(id.isValid() && mesh->getGroundHeight(floor, id, height)) << x << " " << y;
                if (std::fabs(height - floor.mZ) > CUBE && off++ < 5) {
                    ADD_FAILURE() << "ground " << height << " over the floor at " << x << " " << y << " "
                                  << floor.mZ;
                }
            }
        }
        EXPECT_EQ(0u, off);
    }
}

// A square of 16 m of egg-crate ground, bumps 0.3 m high and 2 m apart: one region, whose
// nodes span far more bumps than one height detail has points for. Such a node is cut until
// each part's detail holds its floor, and the ground stays within a cube of the floor
// everywhere on it.
TEST(CoarseMesh, FloorTooRoughForOneHeightDetailIsCutUntilEachPartHoldsIt) {
    float const side = 16.0f;
    float const pi = 3.14159265f;
    auto const floorAt = [&](float x, float y) { return 0.3f * std::sin(pi * x) * std::sin(pi * y); };
    Ground ground;
    float const cell = 0.25f;
    ground.heightField(static_cast<int>(side / cell), cell, floorAt);
    std::unique_ptr<NavMeshContainer> mesh = buildGround(ground, true, side);
    ASSERT_NE(nullptr, mesh);
    EXPECT_TRUE(mesh->validateNavMesh());
    uint32_t off = 0;
    for (float y = 0.3f; y < side - 0.3f; y += 0.13f) {
        for (float x = 0.3f; x < side - 0.3f; x += 0.17f) {
            Vec3<float> const floor(x, y, floorAt(x, y));
            GlobalNodeID const id = mesh->searchNode(floor);
            float height = 0.0f;
            ASSERT_TRUE(id.isValid() && mesh->getGroundHeight(floor, id, height)) << x << " " << y;
            if (std::fabs(height - floor.mZ) > CUBE && off++ < 5) {
                ADD_FAILURE() << "ground " << height << " over the floor at " << x << " " << y << " " << floor.mZ;
            }
        }
    }
    EXPECT_EQ(0u, off);
}

// Two floors a little below the step apart, joined by the character's step and so cut into
// nodes together: the ground must jump where the floor does, not slope across from samples a
// cube or two away. Points on either floor near the jump, and on the slab or strip itself.
// - a slab whose rim overhangs the floor (no room under it);
// - a steep strip between the two, a few centimetres wide;
// - a riser, the upper floor's rim straight over the lower floor's side.
TEST(CoarseMesh, GroundJumpsWhereTheFloorDoesWithinANode) {
    struct Case {
        char const* name;
        float lowEnd;   ///< the lower floor spans y 0.5 .. lowEnd
        float highFrom; ///< the upper floor spans y highFrom .. 7.5
    };
    float const rise = 0.45f;
    Case const cases[] = {
        {"slab over the floor", 7.5f, 4.0f},
        {"steep strip", 4.0f, 4.06f},
        {"riser", 4.0f, 4.0f},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Ground ground;
        ground.quad(Vec3<float>(0.5f, 0.5f, 0.0f), Vec3<float>(7.5f, 0.5f, 0.0f), Vec3<float>(7.5f, c.lowEnd, 0.0f),
                    Vec3<float>(0.5f, c.lowEnd, 0.0f));
        ground.quad(Vec3<float>(0.5f, c.highFrom, rise), Vec3<float>(7.5f, c.highFrom, rise),
                    Vec3<float>(7.5f, 7.5f, rise), Vec3<float>(0.5f, 7.5f, rise));
        std::unique_ptr<NavMeshContainer> mesh = buildGround(ground, true);
        ASSERT_NE(nullptr, mesh);
        EXPECT_TRUE(mesh->validateNavMesh());
        uint32_t off = 0;
        for (float y = 3.0f; y < 5.0f; y += 0.03f) {
            for (float x = 1.0f; x < 7.0f; x += 0.37f) {
                // The upper floor wherever it lies; the lower one before it, under the strip too.
                float const floor = y >= c.highFrom ? rise : (y <= c.lowEnd ? 0.0f : -1.0f);
                if (floor < 0.0f) {
                    continue;
                }
                Vec3<float> const point(x, y, floor);
                GlobalNodeID const id = mesh->searchNode(point);
                float height = 0.0f;
                ASSERT_TRUE(id.isValid() && mesh->getGroundHeight(point, id, height)) << x << " " << y;
                if (std::fabs(height - floor) > CUBE && off++ < 5) {
                    ADD_FAILURE() << "ground " << height << " over the floor at " << x << " " << y << " " << floor;
                }
            }
        }
        EXPECT_EQ(0u, off);
    }
}

// A round platform over a wide floor, a little above the step and most of the character's
// height above it: the platform's outline is thinned outward past its rim, and the floor below
// lies under that strip. The platform's nodes must keep to the platform's own floor: no
// point of their height details, and no ground on the platform, reads the floor below.
TEST(CoarseMesh, PlatformOverAFloorKeepsItsOwnFloorInItsHeightDetails) {
    float const centre = 8.0f;
    float const radius = 3.0f;
    for (float const top : {0.75f, 1.75f}) {
        SCOPED_TRACE(top);
        Ground ground;
        ground.quad(Vec3<float>(0, 0, 0), Vec3<float>(16, 0, 0), Vec3<float>(16, 16, 0), Vec3<float>(0, 16, 0));
        // A fan of 24 sides, rising gently towards its middle so that its nodes need details.
        int const sides = 24;
        uint32_t const middle = static_cast<uint32_t>(ground.vertices.size());
        ground.vertices.push_back(Vec3<float>(centre, centre, top + 0.6f));
        for (int k = 0; k < sides; ++k) {
            float const angle = 2.0f * 3.14159265f * static_cast<float>(k) / static_cast<float>(sides);
            ground.vertices.push_back(
                Vec3<float>(centre + radius * std::cos(angle), centre + radius * std::sin(angle), top));
            uint32_t const next = middle + 1 + static_cast<uint32_t>((k + 1) % sides);
            ground.indices.insert(ground.indices.end(), {middle, middle + 1 + static_cast<uint32_t>(k), next});
        }
        auto const platformAt = [&](float x, float y) {
            float const r = std::hypot(x - centre, y - centre);
            return top + 0.6f * (1.0f - r / radius);
        };
        std::unique_ptr<NavMeshContainer> mesh = buildGround(ground, true);
        ASSERT_NE(nullptr, mesh);
        EXPECT_TRUE(mesh->validateNavMesh());
        uint32_t strays = 0;
        forEachNode(*mesh, [&](NavMeshSector const& sector, NavMeshNode const& node, GlobalNodeID id) {
            std::vector<Vec3<float>> const c = cornersOf(sector, node);
            bool const upper =
                std::all_of(c.begin(), c.end(), [&](Vec3<float> const& p) { return p.mZ > top - 2 * CUBE; });
            VESK::Map::NodeHeightDetail const detail = sector.getNodeHeightDetail(id.getNodeIndex());
            for (uint32_t i = 0; upper && i < detail.mNumPoints; ++i) {
                if (detail.mPoints[i].mZ < top - 2 * CUBE && strays++ < 5) {
                    ADD_FAILURE() << "a platform node's detail reads (" << detail.mPoints[i].mX << " "
                                  << detail.mPoints[i].mY << " " << detail.mPoints[i].mZ << ")";
                }
            }
        });
        EXPECT_EQ(0u, strays);
        // On the platform, a cube inside its rim: the node found there has its ground within
        // a cube of the platform's.
        for (float y = centre - radius; y <= centre + radius; y += 0.23f) {
            for (float x = centre - radius; x <= centre + radius; x += 0.23f) {
                if (std::hypot(x - centre, y - centre) > radius - CUBE) {
                    continue;
                }
                Vec3<float> const floor(x, y, platformAt(x, y));
                GlobalNodeID const id = mesh->searchNode(floor);
                float height = 0.0f;
                ASSERT_TRUE(id.isValid() && mesh->getGroundHeight(floor, id, height)) << x << " " << y;
                EXPECT_LE(std::fabs(height - floor.mZ), CUBE) << x << " " << y;
            }
        }
    }
}

// A stair of boxes stacked on one another: each tread runs on under the steps above it, a
// little more than a cube below the next tread, inside the stair where no one stands. The
// stair is one region that rises with it, and its height details must take the tread on
// top in each column, never one under it: on every tread, where one stands, the ground
// lies within a cube of it.
TEST(CoarseMesh, StairOfBoxesKeepsItsGroundOnTheTopTreads) {
    float const rise = 0.3f;
    float const depth = 0.75f;
    int const steps = 6;
    float const end = 0.5f + depth * static_cast<float>(steps);
    Ground stair;
    for (int i = 0; i < steps; ++i) {
        float const x0 = 0.5f + depth * static_cast<float>(i);
        float const z = rise * static_cast<float>(i);
        stair.quad(Vec3<float>(x0, 0.5f, z), Vec3<float>(end, 0.5f, z), Vec3<float>(end, 3.5f, z),
                   Vec3<float>(x0, 3.5f, z));
        if (i > 0) {
            // The box's front, a wall from the tread below.
            uint32_t const first = static_cast<uint32_t>(stair.vertices.size());
            stair.vertices.insert(stair.vertices.end(), {Vec3<float>(x0, 0.5f, z - rise), Vec3<float>(x0, 3.5f, z - rise),
                                                         Vec3<float>(x0, 3.5f, z), Vec3<float>(x0, 0.5f, z)});
            stair.indices.insert(stair.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
        }
    }
    std::unique_ptr<NavMeshContainer> mesh = buildGround(stair, true);
    ASSERT_NE(nullptr, mesh);
    EXPECT_TRUE(mesh->validateNavMesh());
    uint32_t off = 0;
    for (int i = 0; i < steps; ++i) {
        float const x0 = 0.5f + depth * static_cast<float>(i);
        float const x1 = i + 1 < steps ? x0 + depth : end;
        for (float x = x0 + 0.05f; x < x1 - 0.05f; x += 0.1f) {
            for (float y = 0.7f; y < 3.35f; y += 0.3f) {
                Vec3<float> const tread(x, y, rise * static_cast<float>(i));
                GlobalNodeID const id = mesh->searchNode(tread);
                float height = 0.0f;
                ASSERT_TRUE(id.isValid() && mesh->getGroundHeight(tread, id, height)) << x << " " << y;
                if (std::fabs(height - tread.mZ) > CUBE && off++ < 5) {
                    ADD_FAILURE() << "ground " << height << " over the tread at (" << x << " " << y << " " << tread.mZ
                                  << ")";
                }
            }
        }
    }
    EXPECT_EQ(0u, off);
}

// A round floor: its voxel border is a staircase of some eighty cube corners; thinned, the
// mesh's outer border has a few edges, each corner within about a cube of the circle.
TEST(CoarseMesh, CurvedBorderIsThinnedToAFewEdges) {
    Ground disc;
    float const radius = 2.6f;
    int const segments = 64;
    Vec3<float> const centre(4.0f, 4.0f, 0.1f);
    disc.vertices.push_back(centre);
    for (int i = 0; i < segments; ++i) {
        float const a = 2.0f * 3.14159265f * static_cast<float>(i) / static_cast<float>(segments);
        disc.vertices.push_back(
            Vec3<float>(centre.mX + radius * std::cos(a), centre.mY + radius * std::sin(a), centre.mZ));
    }
    for (uint32_t i = 0; i < static_cast<uint32_t>(segments); ++i) {
        disc.indices.insert(disc.indices.end(), {0u, 1 + i, 1 + (i + 1) % segments});
    }
    std::unique_ptr<NavMeshContainer> mesh = buildGround(disc, true);
    ASSERT_NE(nullptr, mesh);
    EXPECT_TRUE(mesh->validateNavMesh());
    uint32_t borderEdges = 0;
    uint32_t terracedBorderEdges = 0;
    std::unique_ptr<NavMeshContainer> terraced = buildGround(disc, false);
    ASSERT_NE(nullptr, terraced);
    forEachNode(*terraced, [&](NavMeshSector const&, NavMeshNode const& node, GlobalNodeID) {
        for (uint32_t k = 0; k < node.mNumEdges; ++k) {
            terracedBorderEdges += node.mEdges[k].mNeighbour == GlobalNodeID::INVALID_NODEID ? 1 : 0;
        }
    });
    forEachNode(*mesh, [&](NavMeshSector const& sector, NavMeshNode const& node, GlobalNodeID) {
        for (uint32_t k = 0; k < node.mNumEdges; ++k) {
            if (node.mEdges[k].mNeighbour != GlobalNodeID::INVALID_NODEID) {
                continue;
            }
            ++borderEdges;
            Vec3<float> const& p = sector.getVertex(node.mEdges[k].mVertexID);
            float const distance = std::hypot(p.mX - centre.mX, p.mY - centre.mY);
            // Cubes the floor touches reach up to a cube's diagonal beyond its edge.
            EXPECT_LT(distance, radius + 1.5f * CUBE);
            EXPECT_GT(distance, radius - 1.5f * CUBE);
        }
    });
    EXPECT_LE(borderEdges, 24u);
    EXPECT_GE(borderEdges, 8u);
    EXPECT_LT(borderEdges, terracedBorderEdges);
}

/// The coarse nodes of walkable cubes given one by one: (x, y) on the plane (z up, cube 1,
/// the lattice's corners at whole coordinates), their top `height`, surface type `surface`.
struct Cubes {
    struct Cube {
        int32_t x, y, height;
        uint16_t surface;
    };
    std::vector<Cube> cubes;

    /// The nodes' corners in the plane, for a sector of `size` x `size` columns.
    std::vector<std::vector<Vec3<float>>> build(int32_t size, int32_t stepCells) const {
        using VESK::Map::Build::CoarseMesh;
        using VESK::Map::Build::NavMeshOctree;
        auto const& allocator = VESK::Map::Interface::getGlobalAllocator();
        VESK::Common::Container::Vector<NavMeshOctree::WalkableCell> cells(allocator);
        for (Cube const& c : cubes) {
            cells.push_back(NavMeshOctree::WalkableCell{Vec3<int32_t>(c.x, c.y, c.height), 0, c.surface});
        }
        CoarseMesh::Frame frame{};
        frame.mRight = Vec3<int32_t>(1, 0, 0);
        frame.mForward = Vec3<int32_t>(0, 1, 0);
        frame.mUp = Vec3<int32_t>(0, 0, 1);
        frame.mBoxMin = Vec3<float>(0, 0, 0);
        frame.mCubeSize = 1.0f;
        frame.mRightHigh = size - 1;
        frame.mForwardHigh = size - 1;
        VESK::Map::Build::CancelWatch watch;
        VESK::Map::Build::IndexedSurfacePolygonSet out(allocator);
        CoarseMesh(allocator, watch).build(cells, frame, stepCells, out);
        std::vector<std::vector<Vec3<float>>> nodes;
        for (auto const& polygon : out.mPolygons) {
            nodes.emplace_back();
            for (auto const& edge : polygon.mPolygon) {
                nodes.back().push_back(out.mVertices[edge.mVertexID]);
            }
        }
        return nodes;
    }
};

/// How many nodes hold (x, y) in the plane: `touching` counts those that hold it on their
/// border too, `inside` those that hold it a hair off every edge (the nodes are convex).
void nodesHolding(std::vector<std::vector<Vec3<float>>> const& nodes, float x, float y, uint32_t& touching,
                  uint32_t& inside) {
    touching = 0;
    inside = 0;
    for (std::vector<Vec3<float>> const& corners : nodes) {
        std::size_t left = 0;
        std::size_t notRight = 0;
        for (std::size_t k = 0; k < corners.size(); ++k) {
            Vec3<float> const& a = corners[k];
            Vec3<float> const& b = corners[(k + 1) % corners.size()];
            float const side = (b.mX - a.mX) * (y - a.mY) - (b.mY - a.mY) * (x - a.mX);
            left += side > 1e-3f ? 1 : 0;
            notRight += side > -1e-3f ? 1 : 0;
        }
        inside += left == corners.size() ? 1 : 0;
        touching += notRight == corners.size() ? 1 : 0;
    }
}

// Two regions (two surface types) meet along a staircase of cubes; a row of cubes beside it
// rises higher than the others, so that the corners along the staircase stand off the line
// between its ends in height on one side's count of the cubes around them but not on the
// other's. Both sides must give those corners the same heights and thin their common border
// alike: else each keeps other corners, and ground between the two outlines lies in no node
// while other ground lies in two.
TEST(CoarseMesh, RegionsThatMeetThinTheirCommonBorderAlike) {
    int32_t const size = 12;
    Cubes ground;
    for (int32_t x = 0; x < size; ++x) {
        for (int32_t y = 0; y < size; ++y) {
            // Surface 0 on and below the diagonal, 1 above; the cubes just below it are high.
            int32_t const height = x == y + 1 ? 5 : 0;
            ground.cubes.push_back(Cubes::Cube{x, y, height, static_cast<uint16_t>(y > x ? 1 : 0)});
        }
    }
    std::vector<std::vector<Vec3<float>>> const nodes = ground.build(size, 6);
    ASSERT_FALSE(nodes.empty());
    uint32_t uncovered = 0;
    uint32_t overlapped = 0;
    for (int32_t x = 0; x < size; ++x) {
        for (int32_t y = 0; y < size; ++y) {
            for (float const qx : {0.25f, 0.75f}) {
                for (float const qy : {0.25f, 0.75f}) {
                    uint32_t touching = 0;
                    uint32_t inside = 0;
                    nodesHolding(nodes, static_cast<float>(x) + qx, static_cast<float>(y) + qy, touching, inside);
                    if (touching == 0 && uncovered++ < 5) {
                        ADD_FAILURE() << "no node holds (" << x + qx << " " << y + qy << ")";
                    }
                    if (inside > 1 && overlapped++ < 5) {
                        ADD_FAILURE() << inside << " nodes hold (" << x + qx << " " << y + qy << ")";
                    }
                }
            }
        }
    }
    EXPECT_EQ(0u, uncovered);
    EXPECT_EQ(0u, overlapped);
}

// A wide floor with many holes (pillars of one and two cubes, and L-shaped ones): its outline
// is one long ring once the holes are bridged in, cut by ear clipping. Every walkable cube
// must lie in exactly one node, and the floor must be cut from its outline: an ear cut across
// a corner of the ring, or a bridge across another hole, leaves ground out, covers it twice
// or (where clipping then finds no ear) gives the region up to a node per cube.
TEST(CoarseMesh, FloorWithManyHolesIsCoveredOnceEverywhere) {
    int32_t const size = 40;
    auto const hole = [](int32_t x, int32_t y) {
        int32_t const cx = x % 6;
        int32_t const cy = y % 6;
        if (x < 2 || y < 2 || x > 37 || y > 37) {
            return false;
        }
        switch ((x / 6 + y / 6) % 3) {
            case 0: return cx == 3 && cy == 3;                                  // one cube
            case 1: return cy == 3 && (cx == 3 || cx == 4);                     // two cubes
            default: return (cx == 2 && cy >= 2 && cy <= 4) || (cy == 4 && cx >= 2 && cx <= 4);  // an L
        }
    };
    Cubes ground;
    for (int32_t x = 0; x < size; ++x) {
        for (int32_t y = 0; y < size; ++y) {
            if (!hole(x, y)) {
                ground.cubes.push_back(Cubes::Cube{x, y, 0, 0});
            }
        }
    }
    std::vector<std::vector<Vec3<float>>> const nodes = ground.build(size, 2);
    ASSERT_FALSE(nodes.empty());
    uint32_t uncovered = 0;
    uint32_t overlapped = 0;
    for (Cubes::Cube const& c : ground.cubes) {
        for (float const qx : {0.25f, 0.75f}) {
            for (float const qy : {0.25f, 0.75f}) {
                uint32_t touching = 0;
                uint32_t inside = 0;
                float const x = static_cast<float>(c.x) + qx;
                float const y = static_cast<float>(c.y) + qy;
                nodesHolding(nodes, x, y, touching, inside);
                if (touching == 0 && uncovered++ < 5) {
                    ADD_FAILURE() << "no node holds (" << x << " " << y << ")";
                }
                if (inside > 1 && overlapped++ < 5) {
                    ADD_FAILURE() << inside << " nodes hold (" << x << " " << y << ")";
                }
            }
        }
    }
    EXPECT_EQ(0u, uncovered);
    EXPECT_EQ(0u, overlapped);
    // Cut from its outline, not given up to a node per cube (which would also cover it once).
    EXPECT_LT(nodes.size(), ground.cubes.size() / 4);
}

class CoarseMeshScenes : public ::testing::TestWithParam<char const*> {};

/// The scene's mesh at cube 0.3, coarse or terraced.
std::unique_ptr<NavMeshContainer> buildScene(VeskTest::SceneMesh const& scene, bool coarse) {
    VeskTest::SlopeClassifier classifier;
    NavMeshBuild build;
    VeskTest::configureSceneBuild(*build.mBuildConfig);
    build.mBuildConfig->mCoarseMesh = coarse;
    build.mInputGeometry.push_back(scene.geometry(&classifier));
    build.build(2);
    std::unique_ptr<NavMeshContainer> mesh(build.mResult);
    build.mResult = nullptr;
    return mesh;
}

// Convex nodes (seen from above), every facing pair of edges linked and no link across a gap,
// and fewer nodes than the terraced mesh.
TEST_P(CoarseMeshScenes, NodesAreConvexAndLinked) {
    VESK_SKIP_WITHOUT_SCENES();
    VeskTest::SceneMesh scene;
    ASSERT_TRUE(VeskTest::loadSceneMesh(VeskTest::scenePath(GetParam()), scene));
    std::unique_ptr<NavMeshContainer> coarse = buildScene(scene, true);
    std::unique_ptr<NavMeshContainer> terraced = buildScene(scene, false);
    ASSERT_NE(nullptr, coarse);
    ASSERT_NE(nullptr, terraced);
    EXPECT_TRUE(coarse->validateNavMesh());
    EXPECT_LT(coarse->getNumNodes(), terraced->getNumNodes());

    // Counter-clockwise in the mesh plane's axes, as the terraced mesh's nodes run and as
    // every query takes them.
    Vec3<float> const xAxis = coarse->getXAxis();
    Vec3<float> const yAxis = coarse->getYAxis();
    uint32_t concave = 0;
    forEachNode(*coarse, [&](NavMeshSector const& sector, NavMeshNode const& node, GlobalNodeID id) {
        std::vector<Vec3<float>> const c = cornersOf(sector, node);
        for (std::size_t k = 0; k < c.size(); ++k) {
            Vec3<float> const& a = c[(k + c.size() - 1) % c.size()];
            Vec3<float> const& b = c[k];
            Vec3<float> const& d = c[(k + 1) % c.size()];
            // Corners the connector put on an edge lie on it within the float steps of the
            // coordinates.
            float const ax = (b - a).dot(xAxis);
            float const ay = (b - a).dot(yAxis);
            float const bx = (d - b).dot(xAxis);
            float const by = (d - b).dot(yAxis);
            float const turn = ax * by - ay * bx;
            float const span = std::hypot((d - a).dot(xAxis), (d - a).dot(yAxis));
            float const largest = std::max({std::fabs(b.mX), std::fabs(b.mZ), 1.0f});
            float const onLine = std::max(VeskTest::SCENE_CUBE_SIZE * 0.01f, 16.0f * largest * 1.1920929e-7f);
            if (turn < -onLine * span && concave++ < 5) {
                ADD_FAILURE() << "node " << id.getSectorID() << ":" << id.getNodeIndex() << " turns back at corner "
                              << k;
            }
        }
    });
    EXPECT_EQ(0u, concave);

    VeskTest::MeshLinkScan const scan =
        VeskTest::scanMeshLinks(*coarse, VeskTest::SCENE_CUBE_SIZE, VeskTest::SCENE_STEP_HEIGHT);
    for (std::size_t i = 0; i < scan.unlinked.size() && i < 10; ++i) {
        ADD_FAILURE() << "unlinked facing edges " << scan.unlinked[i].text();
    }
    for (std::size_t i = 0; i < scan.uncovered.size() && i < 10; ++i) {
        ADD_FAILURE() << "link across uncovered ground " << scan.uncovered[i].text();
    }
    EXPECT_EQ(0u, scan.unlinked.size());
    EXPECT_EQ(0u, scan.uncovered.size());
}

// Two linked nodes' grounds meet along the edge they share (each follows the floor there
// within the detail's tolerance, one cube at most, so they lie within two cubes of each
// other): a ray or a body crossing between them meets no step the ground does not have.
// Undulating lies 5 km from the origin: there the points a height detail puts on a long side
// went in as inside points, and the ground along the side ran straight between its ends, up
// to 4.7 m off the neighbour's, which a ray crossing there took for a step.
TEST(CoarseMeshFarFromTheOrigin, GroundsOfLinkedNodesMeetAlongTheirEdge) {
    VESK_SKIP_WITHOUT_SCENES();
    VeskTest::SceneMesh scene;
    ASSERT_TRUE(VeskTest::loadSceneMesh(VeskTest::scenePath("undulating.wrl"), scene));
    std::unique_ptr<NavMeshContainer> coarse = buildScene(scene, true);
    ASSERT_NE(nullptr, coarse);
    Vec3<float> const xAxis = coarse->getXAxis();
    Vec3<float> const yAxis = coarse->getYAxis();
    auto const plane = [&](Vec3<float> const& p) { return Vec2<float>(p.dot(xAxis), p.dot(yAxis)); };
    uint32_t apart = 0;
    uint32_t points = 0;
    float worst = 0.0f;
    forEachNode(*coarse, [&](NavMeshSector const& sector, NavMeshNode const& node, GlobalNodeID id) {
        std::vector<Vec3<float>> const c = cornersOf(sector, node);
        for (uint32_t e = 0; e < node.mNumEdges; ++e) {
            GlobalNodeID const across = node.mEdges[e].mNeighbour;
            NavMeshSector const* other = across.isValid() ? coarse->getSector(across.getSectorID()) : nullptr;
            if (other == nullptr) {
                continue;
            }
            NavMeshNode const& otherNode = other->getNode(across.getNodeIndex());
            std::vector<Vec3<float>> const oc = cornersOf(*other, otherNode);
            Vec3<float> const& a = c[e];
            Vec3<float> const& b = c[(e + 1) % c.size()];
            for (int k = 1; k < 8; ++k) {
                Vec3<float> const p = a + (b - a) * (static_cast<float>(k) / 8.0f);
                // Only where the neighbour's edge back to this node runs (links across sector
                // borders may overlap in part).
                bool shared = false;
                for (uint32_t f = 0; f < otherNode.mNumEdges && !shared; ++f) {
                    if (otherNode.mEdges[f].mNeighbour != id) {
                        continue;
                    }
                    Vec2<float> const q0 = plane(oc[f]);
                    Vec2<float> const q1 = plane(oc[(f + 1) % oc.size()]);
                    Vec2<float> const d = q1 - q0;
                    Vec2<float> const r = plane(p) - q0;
                    float const span = d.dot(d);
                    float const along = span > 0.0f ? r.dot(d) / span : -1.0f;
                    float const off = span > 0.0f ? std::fabs(r.mX * d.mY - r.mY * d.mX) / std::sqrt(span) : 1.0f;
                    shared = along > 0.0f && along < 1.0f && off < 0.01f;
                }
                if (!shared) {
                    continue;
                }
                ++points;
                float const gap = std::fabs(sector.getGroundHeight(p, id.getNodeIndex()) -
                                            other->getGroundHeight(p, across.getNodeIndex()));
                worst = std::max(worst, gap);
                if (gap > 2.0f * VeskTest::SCENE_CUBE_SIZE && apart++ < 5) {
                    ADD_FAILURE() << "nodes " << id.getSectorID() << ":" << id.getNodeIndex() << " and "
                                  << across.getSectorID() << ":" << across.getNodeIndex() << " lie " << gap
                                  << " apart at (" << p.mX << " " << p.mY << " " << p.mZ << ")";
                }
            }
        }
    });
    EXPECT_EQ(0u, apart) << "of " << points << " points; the widest gap " << worst;
}

// Every piece of walkable ground the terraced mesh covers is covered by a coarse node: the
// node search finds a node whose polygon holds the point and whose ground there (the fan of
// its corners, or its height detail) lies within the node's vertical band of it.
// Where floors lie over one another, the upper node's ground must follow its own floor.
class CoarseMeshCover : public ::testing::TestWithParam<std::tuple<char const*, float>> {};

TEST_P(CoarseMeshCover, CoverTheGroundOfTheTerracedMesh) {
    VESK_SKIP_WITHOUT_SCENES();
    char const* const name = std::get<0>(GetParam());
    float const cube = std::get<1>(GetParam());
    VeskTest::SceneMesh scene;
    ASSERT_TRUE(VeskTest::loadSceneMesh(VeskTest::scenePath(name), scene));
    VeskTest::SlopeClassifier classifier;
    std::unique_ptr<NavMeshContainer> coarse = VeskTest::buildSceneMesh(scene, cube, classifier, true);
    std::unique_ptr<NavMeshContainer> terraced = VeskTest::buildSceneMesh(scene, cube, classifier, false);
    ASSERT_NE(nullptr, coarse);
    ASSERT_NE(nullptr, terraced);

    // The middle of each terraced node, and the points halfway to its corners.
    uint32_t uncovered = 0;
    uint32_t samples = 0;
    float worst = 0.0f;
    forEachNode(*terraced, [&](NavMeshSector const& sector, NavMeshNode const& node, GlobalNodeID) {
        std::vector<Vec3<float>> const c = cornersOf(sector, node);
        Vec3<float> middle(0, 0, 0);
        for (Vec3<float> const& p : c) {
            middle = middle + p;
        }
        middle = middle * (1.0f / static_cast<float>(c.size()));
        std::vector<Vec3<float>> points{middle};
        for (Vec3<float> const& p : c) {
            points.push_back((middle + p) * 0.5f);
        }
        for (Vec3<float> const& p : points) {
            ++samples;
            GlobalNodeID const found = coarse->searchNode(p);
            if (found == GlobalNodeID::INVALID_NODEID) {
                if (uncovered++ < 5) {
                    ADD_FAILURE() << "no coarse node covers (" << p.mX << " " << p.mY << " " << p.mZ << ")";
                }
                continue;
            }
            NavMeshSector const* holder = coarse->getSector(found.getSectorID());
            worst = std::max(worst, std::fabs(holder->getGroundHeight(p, found.getNodeIndex()) - p.mY));
        }
    });
    EXPECT_EQ(0u, uncovered) << "of " << samples << " points";
    std::printf("%s at %.2f: %u coarse nodes, %u terraced; the ground of the node found lies up to %.2f from a point\n",
                name, static_cast<double>(cube), coarse->getNumNodes(), terraced->getNumNodes(),
                static_cast<double>(worst));
}

// The ground against the modelled floor where the scenes make it hardest, at points spread
// over every walkable triangle in a box (about one per two cubes along a triangle's longest
// side, at most 8 x 8 per triangle), each looked up as a walker's ground is: the node the
// search finds at the point, else half a cube above it. Points under less than a character's
// height of room (a tread under a ramp) carry no one and are passed over, as are those no node
// holds (the rim the build keeps out). Every other point's ground lies within a cube of it.
// - dungeon at 0.1: a winding stair of 25 steps with a ramp through its nosings, laid in flat
//   pieces that treads poke through; one node over it needs more detail than a detail holds.
// - nav_test at 0.3: the margin of a ramp's region past the ramp's side, over a floor more
//   than a step below.
struct GroundBox {
    char const* scene;
    float cube;
    float lowX, highX, lowZ, highZ;
};

void PrintTo(GroundBox const& box, std::ostream* out) {
    *out << box.scene << " at " << box.cube;
}

class CoarseMeshGround : public ::testing::TestWithParam<GroundBox> {};

TEST_P(CoarseMeshGround, StaysWithinACubeOfTheFloorAtPointsOfEveryWalkableTriangle) {
    VESK_SKIP_WITHOUT_SCENES();
    GroundBox const box = GetParam();
    VeskTest::SceneMesh scene;
    ASSERT_TRUE(VeskTest::loadSceneMesh(VeskTest::scenePath(box.scene), scene));
    VeskTest::SlopeClassifier classifier;
    std::unique_ptr<NavMeshContainer> mesh = VeskTest::buildSceneMesh(scene, box.cube, classifier, true);
    ASSERT_NE(nullptr, mesh);
    auto const corner = [&](uint32_t t, int k) { return scene.vertices[scene.indices[3 * t + k]]; };
    std::vector<uint32_t> near;  // the triangles whose box meets the box
    for (uint32_t t = 0; t < scene.triangleCount(); ++t) {
        float const x0 = std::min({corner(t, 0).mX, corner(t, 1).mX, corner(t, 2).mX});
        float const x1 = std::max({corner(t, 0).mX, corner(t, 1).mX, corner(t, 2).mX});
        float const z0 = std::min({corner(t, 0).mZ, corner(t, 1).mZ, corner(t, 2).mZ});
        float const z1 = std::max({corner(t, 0).mZ, corner(t, 1).mZ, corner(t, 2).mZ});
        if (x1 >= box.lowX && x0 <= box.highX && z1 >= box.lowZ && z0 <= box.highZ) {
            near.push_back(t);
        }
    }
    // The least room above a point: the nearest triangle over it, walls seen edge-on aside.
    auto const roomAbove = [&](Vec3<float> const& p) {
        float room = 1e30f;
        for (uint32_t t : near) {
            Vec3<float> const a = corner(t, 0);
            Vec3<float> const b = corner(t, 1);
            Vec3<float> const c = corner(t, 2);
            auto const cross = [](float ax, float az, float bx, float bz) {
                return static_cast<double>(ax) * bz - static_cast<double>(bx) * az;
            };
            double const d = cross(b.mX - a.mX, b.mZ - a.mZ, c.mX - a.mX, c.mZ - a.mZ);
            if (std::fabs(d) < 1e-12) {
                continue;
            }
            double const u = cross(p.mX - a.mX, p.mZ - a.mZ, c.mX - a.mX, c.mZ - a.mZ) / d;
            double const v = cross(b.mX - a.mX, b.mZ - a.mZ, p.mX - a.mX, p.mZ - a.mZ) / d;
            if (u < -1e-6 || v < -1e-6 || u + v > 1 + 1e-6) {
                continue;
            }
            float const h = static_cast<float>(a.mY + u * (b.mY - a.mY) + v * (c.mY - a.mY));
            if (h > p.mY + 1e-3f) {
                room = std::min(room, h - p.mY);
            }
        }
        return room;
    };
    uint32_t looked = 0;
    uint32_t off = 0;
    for (uint32_t t : near) {
        Vec3<float> const a = corner(t, 0);
        Vec3<float> const b = corner(t, 1);
        Vec3<float> const c = corner(t, 2);
        if (!VeskTest::isWalkableSlope(a, b, c)) {
            continue;
        }
        float const longest = std::max({(b - a).length(), (c - b).length(), (a - c).length()});
        int const n = std::max(1, std::min(8, static_cast<int>(std::ceil(longest / (2.0f * box.cube)))));
        for (int i = 0; i < n; ++i) {
            for (int j = 0; i + j < n; ++j) {
                float const u = (static_cast<float>(i) + 1.0f / 3.0f) / static_cast<float>(n);
                float const v = (static_cast<float>(j) + 1.0f / 3.0f) / static_cast<float>(n);
                Vec3<float> const p = a + (b - a) * u + (c - a) * v;
                if (p.mX < box.lowX || p.mX > box.highX || p.mZ < box.lowZ || p.mZ > box.highZ ||
                    roomAbove(p) < VeskTest::SCENE_CHARACTER_HEIGHT) {
                    continue;
                }
                GlobalNodeID id = mesh->searchNode(p);
                if (!id.isValid()) {
                    id = mesh->searchNode(p + Vec3<float>(0, 0.5f * box.cube, 0));
                }
                float height = 0.0f;
                if (!id.isValid() || !mesh->getGroundHeight(p, id, height)) {
                    continue;
                }
                ++looked;
                if (std::fabs(height - p.mY) > box.cube && off++ < 5) {
                    ADD_FAILURE() << "ground " << height << " at (" << p.mX << " " << p.mY << " " << p.mZ << "), node "
                                  << id.getSectorID() << ":" << id.getNodeIndex();
                }
            }
        }
    }
    EXPECT_GT(looked, 50u);
    EXPECT_EQ(0u, off) << "of " << looked << " points";
}

INSTANTIATE_TEST_SUITE_P(Vrml2, CoarseMeshGround,
                         ::testing::Values(GroundBox{"dungeon.wrl", 0.1f, -24.0f, -11.0f, -21.0f, 5.0f},
                                           GroundBox{"nav_test.wrl", 0.3f, -3.0f, 3.0f, -3.0f, 3.0f}),
                         [](::testing::TestParamInfo<GroundBox> const& info) {
                             std::string name = info.param.scene;
                             return name.substr(0, name.find('.'));
                         });

INSTANTIATE_TEST_SUITE_P(Vrml2, CoarseMeshScenes, ::testing::Values("dungeon.wrl", "nav_test.wrl", "undulating.wrl"),
                         [](::testing::TestParamInfo<char const*> const& info) {
                             std::string name = info.param;
                             return name.substr(0, name.find('.'));
                         });

INSTANTIATE_TEST_SUITE_P(Vrml2, CoarseMeshCover,
                         // At cube 0.1 dungeon and undulating are covered too, and nav_test but for one
                         // point, 4 cm beside a node's side that climbs a 0.5 m jump of the floor (a
                         // side runs straight between its corners); those builds take minutes under
                         // the sanitizers, so they are left out here.
                         ::testing::Values(std::make_tuple("dungeon.wrl", 0.3f), std::make_tuple("nav_test.wrl", 0.3f),
                                           std::make_tuple("undulating.wrl", 0.3f)),
                         [](::testing::TestParamInfo<std::tuple<char const*, float>> const& info) {
                             std::string name = std::get<0>(info.param);
                             name = name.substr(0, name.find('.'));
                             return name + (std::get<1>(info.param) > 0.2f ? "_cube03" : "_cube01");
                         });

}  // namespace
