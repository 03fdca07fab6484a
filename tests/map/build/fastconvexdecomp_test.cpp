#include "map/support/polygonsets.h"
#include "map/support/voxelscenes.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/common/geom/utility.h>
#include <vesk/map/build/fastconvexdecomp.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshconnector.h>
#include <vesk/map/build/polygonedgereducer.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::Build::FastConvexDecomp;
using VESK::Map::Build::IndexedSurfacePolygon;
using VESK::Map::Build::IndexedSurfacePolygonSet;
using VESK::Map::Build::NavMeshBuildConfig;
using VESK::Map::Build::NavMeshConnector;
using VESK::Map::Build::OutlinePolygon;
using VESK::Map::Build::PolygonEdgeReducer;
using VeskTest::addPolygon;
using VeskTest::corners;
using VeskTest::newPolygonSet;
using VeskTest::square;

namespace {

Vec3<float> const UP_Z(0, 0, 1);

// Per polygon of `set` from `first` on, its vertex ids, each followed by "-" for an edge
// without neighbour or ">" and the neighbour; polygons joined by " | ".
std::string pieces(IndexedSurfacePolygonSet const& set, std::size_t first = 0) {
    std::string text;
    for (std::size_t i = first; i < set.mPolygons.size(); ++i) {
        text += i == first ? "" : " | ";
        auto const& entries = set.mPolygons[i].mPolygon;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            text += (k == 0 ? "" : " ") + std::to_string(entries[k].mVertexID);
            text += entries[k].mNeighbourID == GlobalNodeID::INVALID_NODEID
                        ? std::string("-")
                        : ">" + std::to_string(entries[k].mNeighbourID);
        }
    }
    return text;
}

// The L of cube 1: (0,0), (2,0), (2,1), (1,1), (1,2), (0,2), counter-clockwise from +z.
std::vector<Vec3<float>> lShape() { return corners({{0, 0}, {2, 0}, {2, 1}, {1, 1}, {1, 2}, {0, 2}}); }

// Twice the signed area of `ids` in the plane that the decompositions work in.
double doubleArea(IndexedSurfacePolygonSet const& set, std::vector<uint32_t> const& ids, Vec3<float> const& up) {
    Vec3<float> u;
    Vec3<float> v;
    VESK::Common::Geom::Utility::GetPlaneCoordSystem(u, v, up);
    double area = 0.0;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        Vec3<float> const& a = set.mVertices[ids[k]];
        Vec3<float> const& b = set.mVertices[ids[(k + 1) % ids.size()]];
        area += static_cast<double>(a.dot(u)) * b.dot(v) - static_cast<double>(b.dot(u)) * a.dot(v);
    }
    return area;
}

// A piece's corners, read from the set its vertex ids belong to.
std::string cornersOf(IndexedSurfacePolygonSet const& vertices, IndexedSurfacePolygon const& piece) {
    std::string text;
    for (auto const& entry : piece.mPolygon) {
        Vec3<float> const& p = vertices.mVertices.at(entry.mVertexID);
        text += "(" + std::to_string(p.mX) + "," + std::to_string(p.mY) + "," + std::to_string(p.mZ) + ")";
    }
    return text;
}

std::vector<uint32_t> idsOf(IndexedSurfacePolygon const& polygon) {
    std::vector<uint32_t> ids;
    for (auto const& entry : polygon.mPolygon) {
        ids.push_back(entry.mVertexID);
    }
    return ids;
}

}  // namespace

TEST(FastConvexDecomp, CutsAnLIntoTwoPiecesThatNameEachOtherAcrossTheCut) {
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, lShape(), 3, 7);
    IndexedSurfacePolygonSet out = newPolygonSet();
    FastConvexDecomp fast(1.0f);
    ASSERT_TRUE(fast.decompose(out, in, 0, UP_Z));
    // Input entries in reverse order; the cut runs between entries 3 and 0.
    EXPECT_EQ("0- 5- 4- 3>1 | 3- 2- 1- 0>0", pieces(out));
    for (IndexedSurfacePolygon const& piece : out.mPolygons) {
        EXPECT_EQ(3u, piece.mHeightClass);
        EXPECT_EQ(7u, piece.mSurfaceTypeID);
    }
    EXPECT_EQ(0u, out.mVertices.size());  // no vertex is made

    // Pieces name each other by their index in the output set.
    ASSERT_TRUE(fast.decompose(out, in, 0, UP_Z));
    EXPECT_EQ("0- 5- 4- 3>3 | 3- 2- 1- 0>2", pieces(out, 2));
}

TEST(FastConvexDecomp, ConvexPolygonsComeBackWholeInReverseOrder) {
    struct Case {
        char const* name;
        std::vector<Vec3<float>> polygon;
        Vec3<float> up;
        char const* pieces;
    };
    std::vector<Case> const cases = {
        {"triangle", corners({{0, 0}, {1, 0}, {0, 1}}), UP_Z, "2- 1- 0-"},
        {"square", square(0, 0, 1, 1), UP_Z, "3- 2- 1- 0-"},
        {"convex hexagon with a straight vertex", corners({{0, 0}, {1, 0}, {2, 0}, {3, 1}, {2, 2}, {0, 2}}), UP_Z,
         "5- 4- 3- 2- 1- 0-"},
        {"square under up +y",
         {Vec3<float>(0, 0, 0), Vec3<float>(1, 0, 0), Vec3<float>(1, 0, -1), Vec3<float>(0, 0, -1)},
         Vec3<float>(0, 1, 0), "3- 2- 1- 0-"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedSurfacePolygonSet in = newPolygonSet();
        addPolygon(in, c.polygon);
        IndexedSurfacePolygonSet out = newPolygonSet();
        FastConvexDecomp fast(1.0f);
        ASSERT_TRUE(fast.decompose(out, in, 0, c.up));
        EXPECT_EQ(c.pieces, pieces(out));
    }
}

TEST(FastConvexDecomp, AnswersFalseAndLeavesTheOutputAloneWhenItCannotCut) {
    float const big = 268435456.0f;  // 2^28: times the scale 4 it reaches 2^30
    struct Case {
        char const* name;
        std::vector<Vec3<float>> polygon;
        uint32_t polygonIndex;
        uint32_t badVertex;  // an entry whose vertex id is set beyond the set, or none
        char const* assertion;
    };
    uint32_t const NONE = 0xFFFFFFFF;
    std::vector<Case> const cases = {
        {"no ear: all vertices on one line", corners({{0, 0}, {1, 0}, {2, 0}, {3, 0}}), 0, NONE, ""},
        {"a coordinate too large for the integer grid", corners({{0, 0}, {big, 0}, {big, 1}, {0, 1}}), 0, NONE, ""},
        {"a coordinate that is not a number",
         corners({{0, 0}, {1, 0}, {std::numeric_limits<float>::quiet_NaN(), 1}, {0, 1}}), 0, NONE, ""},
        {"fewer than three entries", corners({{0, 0}, {1, 0}}), 0, NONE,
         "mNumVertices >= 3\nError Message: mPolygon cannot have less than 3 nodes"},
        {"no such polygon", square(0, 0, 1, 1), 1, NONE,
         "polygonIndex < in.mPolygons.size()\nError Message: no such polygon"},
        {"a vertex id beyond the set", square(0, 0, 1, 1), 0, 2,
         "vertexID < in.mVertices.size()\nError Message: vertex id 99 outside the vertices"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedSurfacePolygonSet in = newPolygonSet();
        addPolygon(in, c.polygon);
        if (c.badVertex != NONE) {
            in.mPolygons[0].mPolygon[c.badVertex].mVertexID = 99;
        }
        IndexedSurfacePolygonSet out = newPolygonSet();
        addPolygon(out, square(5, 5, 6, 6));
        std::string const before = pieces(out);
        FastConvexDecomp fast(1.0f);
        EXPECT_FALSE(fast.decompose(out, in, c.polygonIndex, UP_Z));
        std::vector<std::string> const raised = VeskTest::takeAssertions();
        EXPECT_EQ(c.assertion[0] == 0 ? std::vector<std::string>() : std::vector<std::string>{c.assertion}, raised);
        EXPECT_EQ(before, pieces(out));
    }

    // Just below the limit the same square is cut.
    IndexedSurfacePolygonSet in = newPolygonSet();
    float const near = big - 64.0f;
    addPolygon(in, corners({{0, 0}, {near, 0}, {near, 1}, {0, 1}}));
    IndexedSurfacePolygonSet out = newPolygonSet();
    FastConvexDecomp fast(1.0f);
    EXPECT_TRUE(fast.decompose(out, in, 0, UP_Z));
    EXPECT_EQ("3- 2- 1- 0-", pieces(out));
}

TEST(FastConvexDecomp, CutsVoxelOutlinesIntoConvexPiecesThatCoverThemAndNameEachOther) {
    // Random cell patterns traced by the octree (outer borders with bridged holes), on three
    // main axes, every other one thinned by a connector pass and the reducer as the sector
    // task does. Each polygon is cut on its own into a fresh set.
    uint32_t cut = 0;
    uint32_t refused = 0;
    for (unsigned seed = 1; seed <= 150; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        int const size = 3 + static_cast<int>(seed % 6);
        int const density = 40 + static_cast<int>(random() % 55);
        VeskTest::Scene scene;
        for (int x = 0; x < size; ++x) {
            for (int y = 0; y < size; ++y) {
                if (static_cast<int>(random() % 100) < density) {
                    uint16_t const surface = static_cast<uint16_t>(seed % 4 == 0 ? 1 + random() % 2 : 1);
                    scene.cell(x, y, 0.5f, VeskTest::Verdict{true, surface});
                }
            }
        }
        VeskTest::SceneOptions options;
        options.mainAxis = seed % 3 == 0 ? 1 : (seed % 3 == 1 ? 4 : 0);
        VESK::Common::Container::List<OutlinePolygon> outlines(VESK::Map::Interface::getGlobalAllocator());
        VeskTest::traceOutlines(scene, options, outlines);
        IndexedSurfacePolygonSet in = newPolygonSet();
        VeskTest::addOutlines(in, outlines);
        Vec3<float> const up = NavMeshBuildConfig::MAIN_AXES[options.mainAxis];
        if (seed % 2 == 0) {
            NavMeshConnector connector(1.0f);
            connector.connect(in, 2.0f, 2.0f, up.mX + up.mY + up.mZ,
                              NavMeshBuildConfig::VERTICAL_COMPONENTS[options.mainAxis]);
            PolygonEdgeReducer reducer(up, 1.0f);
            reducer.reduce(in);
        }

        for (uint32_t i = 0; i < in.mPolygons.size(); ++i) {
            IndexedSurfacePolygon const& polygon = in.mPolygons[i];
            IndexedSurfacePolygonSet out = newPolygonSet();
            addPolygon(out, square(0, 0, 1, 1));  // already there: pieces are numbered after it
            FastConvexDecomp fast(1.0f);
            if (!fast.decompose(out, in, i, up)) {
                ++refused;
                EXPECT_EQ(1u, out.mPolygons.size());
                continue;
            }
            ++cut;
            uint32_t const count = static_cast<uint32_t>(out.mPolygons.size());
            ASSERT_GT(count, 1u);
            double area = 0.0;
            std::vector<std::pair<uint32_t, uint32_t>> outlineEdges;
            for (uint32_t p = 1; p < count; ++p) {
                IndexedSurfacePolygon const& piece = out.mPolygons[p];
                EXPECT_EQ(polygon.mHeightClass, piece.mHeightClass);
                EXPECT_EQ(polygon.mSurfaceTypeID, piece.mSurfaceTypeID);
                std::vector<uint32_t> const ids = idsOf(piece);
                ASSERT_GE(ids.size(), 3u);
                // Convex: counter-clockwise in the mirrored plane, straight turns allowed.
                for (std::size_t k = 0; k < ids.size(); ++k) {
                    std::vector<uint32_t> const turn = {ids[k], ids[(k + 1) % ids.size()], ids[(k + 2) % ids.size()]};
                    EXPECT_GE(doubleArea(in, turn, up), 0.0) << cornersOf(in, piece);
                }
                double const pieceArea = doubleArea(in, ids, up);
                EXPECT_GT(pieceArea, 0.0) << cornersOf(in, piece);
                area += pieceArea;
                for (std::size_t k = 0; k < ids.size(); ++k) {
                    uint32_t const a = ids[k];
                    uint32_t const b = ids[(k + 1) % ids.size()];
                    uint32_t const neighbour = piece.mPolygon[k].mNeighbourID;
                    if (neighbour == GlobalNodeID::INVALID_NODEID) {
                        outlineEdges.push_back(std::make_pair(b, a));
                        continue;
                    }
                    // A cut: the piece across holds the same edge the other way, naming this one.
                    ASSERT_TRUE(neighbour >= 1 && neighbour < count && neighbour != p) << neighbour;
                    std::vector<uint32_t> const across = idsOf(out.mPolygons[neighbour]);
                    bool mutual = false;
                    for (std::size_t j = 0; j < across.size(); ++j) {
                        mutual = mutual || (across[j] == b && across[(j + 1) % across.size()] == a &&
                                            out.mPolygons[neighbour].mPolygon[j].mNeighbourID == p);
                    }
                    EXPECT_TRUE(mutual) << cornersOf(in, piece) << " / " << cornersOf(in, out.mPolygons[neighbour]);
                }
            }
            EXPECT_NEAR(-doubleArea(in, idsOf(polygon), up), area, 1e-6);
            // Every outline edge lies in exactly one piece.
            std::vector<std::pair<uint32_t, uint32_t>> inputEdges;
            std::vector<uint32_t> const ids = idsOf(polygon);
            for (std::size_t k = 0; k < ids.size(); ++k) {
                inputEdges.push_back(std::make_pair(ids[k], ids[(k + 1) % ids.size()]));
            }
            std::sort(inputEdges.begin(), inputEdges.end());
            std::sort(outlineEdges.begin(), outlineEdges.end());
            EXPECT_EQ(inputEdges, outlineEdges);
        }
    }
    EXPECT_GT(cut, 10 * refused) << cut << " cut, " << refused << " refused";
}

TEST(FastConvexDecomp, TakesItsArraysFromItsOwnAllocatorAndFreesThemBeforeReturning) {
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const allocator(counting);
    VESK::Map::Build::ConvexDecomp* fast = new (allocator) FastConvexDecomp(1.0f);
    IndexedSurfacePolygonSet in = newPolygonSet();
    addPolygon(in, lShape());
    IndexedSurfacePolygonSet out = newPolygonSet();
    EXPECT_TRUE(fast->decompose(out, in, 0, UP_Z));
    EXPECT_EQ(2u, out.mPolygons.size());
    EXPECT_GT(counting->mAllocSizes.size(), 1u);
    EXPECT_EQ(1u, counting->liveBlocks());  // the decomposition itself
    delete fast;  // through the interface
    EXPECT_EQ(0u, counting->liveBlocks());
}
