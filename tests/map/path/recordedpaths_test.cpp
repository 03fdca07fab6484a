#include "map/path/pathsearchrunner.h"
#include "map/support/handbuiltmesh.h"
#include "support/testsupport.h"

#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/path/characterconfig.h>
#include <vesk/map/path/searchconfig.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using VESK::Common::Math::Vec3;
using VESK::Map::NavMeshContainer;
using namespace VESK::Map::Path;
using namespace VeskTest;

namespace {

constexpr uint32_t CELLS = 14;             // per side
constexpr float SECTOR_SIZE = 5.0f;        // 3 x 3 sectors, the last row and column narrower
constexpr float SUBDIVISION_LENGTH = 0.3f;  // 4 points per unit side, 5 per diagonal
constexpr int PAIRS_PER_MESH = 100;

/// A grid of unit cells over 3 x 3 sectors: each cell a square node, two triangles split
/// along the diagonal from (x, y) to (x + 1, y + 1), or a hole; a few cells raised by 0.5
/// (the child may drop from them but not climb onto them), three in ten mud. Seen from
/// above, a split cell is
///
///     (x,y+1) +------+ (x+1,y+1)
///             | A  / |
///             |  /  B|
///     (x,y)   +------+ (x+1,y)
class MixedMesh {
public:
    explicit MixedMesh(uint32_t seed) {
        std::mt19937 random(seed);
        std::uniform_real_distribution<float> chance(0.0f, 1.0f);
        HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(VESK::Common::Math::Vec2<float>(0, 0),
                                                                   VESK::Common::Math::Vec2<float>(13.5f, 13.5f)),
                                SECTOR_SIZE);
        builder.addCharacter("child", 1.0f, 0.3f, 1.0f);
        builder.addSurfaceType("ground", SmallMesh::GROUND);
        builder.addSurfaceType("mud", SmallMesh::MUD);
        std::vector<Sides> cells(CELLS * CELLS);
        for (uint32_t y = 0; y < CELLS; ++y) {
            for (uint32_t x = 0; x < CELLS; ++x) {
                if (chance(random) < 0.1f) {
                    continue;  // a hole
                }
                float z = chance(random) < 0.12f ? 0.5f : 0.0f;
                uint16_t surface = chance(random) < 0.3f ? SmallMesh::MUD : SmallMesh::GROUND;
                uint32_t sector = static_cast<uint32_t>(y / SECTOR_SIZE) * 3 + static_cast<uint32_t>(x / SECTOR_SIZE);
                float x0 = float(x);
                float y0 = float(y);
                Sides& sides = cells[y * CELLS + x];
                if (chance(random) < 0.4f) {
                    // Corners in the rectangle's turning order: A's edges are left, top,
                    // diagonal; B's diagonal, right, bottom.
                    MeshNode a = builder.addNode(
                        sector, {Vec3<float>(x0, y0, z), Vec3<float>(x0, y0 + 1, z), Vec3<float>(x0 + 1, y0 + 1, z)},
                        0, surface);
                    MeshNode b = builder.addNode(
                        sector, {Vec3<float>(x0, y0, z), Vec3<float>(x0 + 1, y0 + 1, z), Vec3<float>(x0 + 1, y0, z)},
                        0, surface);
                    builder.link(a, 2, b, 0);
                    sides = Sides{{a, 0}, {a, 1}, {b, 1}, {b, 2}};
                } else {
                    MeshNode square = builder.addNode(sector, rectangle(x0, y0, x0 + 1, y0 + 1, z), 0, surface);
                    sides = Sides{{square, 0}, {square, 1}, {square, 2}, {square, 3}};
                }
                sides.present = true;
                mCenters.push_back(Vec3<float>(x0 + 0.5f, y0 + 0.5f, z));
                if (x > 0 && cells[y * CELLS + x - 1].present) {
                    Side right = cells[y * CELLS + x - 1].right;
                    builder.link(right.node, right.edge, sides.left.node, sides.left.edge);
                }
                if (y > 0 && cells[(y - 1) * CELLS + x].present) {
                    Side top = cells[(y - 1) * CELLS + x].top;
                    builder.link(top.node, top.edge, sides.bottom.node, sides.bottom.edge);
                }
            }
        }
        mContainer.reset(builder.build());
        mContainer->getHighLevelGraph()->init();
    }

    NavMeshContainer* get() const { return mContainer.get(); }
    /// A point inside a random cell that has nodes, off its diagonal.
    Vec3<float> randomPoint(std::mt19937& random) const {
        Vec3<float> center = mCenters[std::uniform_int_distribution<size_t>(0, mCenters.size() - 1)(random)];
        return center + (std::uniform_int_distribution<int>(0, 1)(random) == 0 ? Vec3<float>(-0.25f, 0.2f, 0)
                                                                                : Vec3<float>(0.25f, -0.2f, 0));
    }

private:
    struct Side {
        MeshNode node;
        uint32_t edge;
    };
    struct Sides {
        Side left{{0, 0}, 0};
        Side top{{0, 0}, 0};
        Side right{{0, 0}, 0};
        Side bottom{{0, 0}, 0};
        bool present = false;
    };

    std::unique_ptr<NavMeshContainer> mContainer;
    std::vector<Vec3<float>> mCenters;
};

uint32_t bitsOf(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

/// FNV-1a over 32-bit values, low byte first.
struct Digest {
    uint64_t value = 14695981039346656037ull;
    void add(uint32_t word) {
        for (int i = 0; i < 4; ++i) {
            value = (value ^ ((word >> (8 * i)) & 0xFFu)) * 1099511628211ull;
        }
    }
};

/// One line per search: how it ended, its expansions (run calls of one step), and the path:
/// its point count, total cost and a digest of every point's position, node, edge and cost,
/// all exact.
std::string describe(Outcome const& outcome) {
    Digest digest;
    for (PathPoint const& point : outcome.points) {
        digest.add(bitsOf(point.mPosition.mX));
        digest.add(bitsOf(point.mPosition.mY));
        digest.add(bitsOf(point.mPosition.mZ));
        digest.add(uint32_t(point.mNode));
        digest.add(static_cast<uint32_t>(point.mEdge));
        digest.add(bitsOf(point.mCost));
    }
    char line[160];
    std::snprintf(line, sizeof(line), "state %d reason %d steps %u points %zu cost %08x path %016llx",
                  static_cast<int>(outcome.state), static_cast<int>(outcome.reason), outcome.runCalls,
                  outcome.points.size(), outcome.points.empty() ? 0u : bitsOf(outcome.points.back().mCost),
                  static_cast<unsigned long long>(digest.value));
    return line;
}

/// The lines of the current code: the three strategies over random pairs on two meshes, for
/// the child (mud three times as dear, step limits) and for anyone, alternately.
std::vector<std::string> searchAll() {
    SearchConfig child;
    CharacterConfig childState("child");
    childState.setSurfaceCostFactor("mud", 3.0f);
    child.addCharacter(childState);
    SearchConfig anyone;
    std::vector<std::string> lines;
    for (uint32_t seed : {21u, 22u}) {
        MixedMesh mesh(seed);
        std::unique_ptr<PathSearch> searches[] = {
            std::unique_ptr<PathSearch>(makePathSearch(MIDPOINT, mesh.get())),
            std::unique_ptr<PathSearch>(makePathSearch(POLY_EDGE, mesh.get())),
            std::unique_ptr<PathSearch>(makePathSearch(SUBDIVISION, mesh.get(), SUBDIVISION_LENGTH))};
        std::unique_ptr<PathSearchInstance> instances[3];
        for (int s = 0; s < 3; ++s) {
            instances[s].reset(searches[s]->createInstance(MapAllocator()));
        }
        std::mt19937 random(seed);
        for (int pair = 0; pair < PAIRS_PER_MESH; ++pair) {
            Vec3<float> start = mesh.randomPoint(random);
            Vec3<float> goal = mesh.randomPoint(random);
            SearchRequest request(start, goal, pair % 2 == 0 ? &child : &anyone);
            for (int s = 0; s < 3; ++s) {
                std::ostringstream line;
                line << "mesh " << seed << " pair " << pair << " " << strategyName(Strategy(s)) << ": "
                     << describe(runSearch(*instances[s], request, 1));
                lines.push_back(line.str());
            }
        }
    }
    return lines;
}

}  // namespace

// Paths, node lists, costs and expansion counts recorded from the plain search code; a faster
// search must reproduce them exactly. VESK_RECORD_PATHS=<file> writes the current lines there.
TEST(RecordedPaths, TheThreeStrategiesFindTheRecordedPathsInTheRecordedSteps) {
    std::vector<std::string> lines = searchAll();
    if (char const* record = std::getenv("VESK_RECORD_PATHS")) {
        std::ofstream out(record);
        for (std::string const& line : lines) {
            out << line << "\n";
        }
        GTEST_SKIP() << "recorded " << lines.size() << " searches in " << record;
    }
    std::ifstream in(dataPath("map/recordedpaths.txt"));
    ASSERT_TRUE(in.good()) << dataPath("map/recordedpaths.txt");
    std::vector<std::string> expected;
    for (std::string line; std::getline(in, line);) {
        expected.push_back(line);
    }
    ASSERT_EQ(expected.size(), lines.size());
    int found = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(expected[i], lines[i]);
        found += lines[i].find("points 0 ") == std::string::npos;
    }
    // Most pairs connect, so that the lines say something about paths.
    EXPECT_GT(found, static_cast<int>(lines.size()) / 2);
}
