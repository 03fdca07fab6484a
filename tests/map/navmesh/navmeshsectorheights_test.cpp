#include "map/support/handbuiltmesh.h"
#include "support/logcapture.h"
#include "support/testsupport.h"

#include <vesk/common/geom/ray3d.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmeshserializer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmesh/nodeheightdetail.h>
#include <vesk/map/interface.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/midpointpathsearch.h>
#include <vesk/map/path/pathresult.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/searchrequest.h>
#include <vesk/map/path/navmeshraytrace.h>
#include <vesk/map/path/searchconfig.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>
#include <memory>
#include <vector>

using namespace VESK::Common;
using Math::Vec2;
using Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshNode;
using VESK::Map::NavMeshSector;
using VESK::Map::NodeHeightDetail;
using VeskTest::HandMeshBuilder;
using VeskTest::MeshNode;
using VeskTest::rectangle;

namespace {

// One sector, +z up, seen from above (x to the right, y up); clearance 2, cube 0.25:
//
//     y=8  +--------+--------+
//          |  BOWL  | TWIST  |          BOWL: flat at z 0, a height detail sinks its middle to -1
//     y=4  +--------+--------+--------+ TWIST: corners (4,4,0) (8,4,2) (8,8,0) (4,8,0), not coplanar
//          |  LOW   |  RAMP  |  TOP   | RAMP: z = (x - 4) / 2, from 0 to 2
//     y=0  +--------+--------+--------+ LOW flat at 0, TOP flat at 2.4
//          x=0      4        8        12
struct SlopedNodes : ::testing::Test {
    static constexpr MeshNode LOW{0, 0};
    static constexpr MeshNode RAMP{0, 1};
    static constexpr MeshNode TOP{0, 2};
    static constexpr MeshNode BOWL{0, 3};
    static constexpr MeshNode TWIST{0, 4};

    static std::vector<Vec3<float>> sloped(std::vector<Vec3<float>> corners, float (*height)(float x, float y)) {
        for (Vec3<float>& corner : corners) {
            corner.mZ = height(corner.mX, corner.mY);
        }
        return corners;
    }

    void SetUp() override {
        HandMeshBuilder builder(Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(12, 8)), 20.0f);
        builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
        builder.addNode(0, rectangle(0, 0, 4, 4, 0), 0, 0);
        builder.addNode(0, sloped(rectangle(4, 0, 8, 4, 0), [](float x, float) { return (x - 4) / 2; }), 0, 0);
        builder.addNode(0, rectangle(8, 0, 12, 4, 2.4f), 0, 0);
        builder.addNode(0, rectangle(0, 4, 4, 8, 0), 0, 0);
        builder.addNode(0, sloped(rectangle(4, 4, 8, 8, 0), [](float x, float y) { return y == 4 ? (x - 4) / 2 : 0; }),
                        0, 0);
        builder.link(LOW, 2, RAMP, 0);
        builder.link(RAMP, 2, TOP, 0);
        builder.link(LOW, 1, BOWL, 3);
        builder.link(RAMP, 1, TWIST, 3);
        mesh.reset(builder.build());
        sector = mesh->getSector(0);
        sector->setNodeHeightDetail(BOWL.node, bowl());
        sector->initNodeSearch(true);
        // Marked once the tables and the node search exist, as the build may mark them.
        sector->setNodeCornerHeights(RAMP.node, true);
        sector->setNodeCornerHeights(TWIST.node, true);
    }

    // The bowl's corners and its middle, a fan of four triangles around the middle.
    static NodeHeightDetail bowl() {
        static Vec3<float> const points[] = {Vec3<float>(0, 4, 0), Vec3<float>(4, 4, 0), Vec3<float>(4, 8, 0),
                                             Vec3<float>(0, 8, 0), Vec3<float>(2, 6, -1)};
        static uint8_t const triangles[] = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
        return NodeHeightDetail(points, 5, triangles, 4);
    }

    std::unique_ptr<NavMeshContainer> mesh;
    NavMeshSector* sector = nullptr;
};

TEST_F(SlopedNodes, GroundHeightFollowsTheCornersTheDetailOrTheFirstCorner) {
    struct Case {
        MeshNode node;
        Vec3<float> point;
        float height;
    };
    for (Case const& c : {
             Case{LOW, Vec3<float>(2, 2, 7), 0.0f},         // flat: the first corner
             Case{TOP, Vec3<float>(10, 1, -3), 2.4f},       //
             Case{RAMP, Vec3<float>(5, 1, 0), 0.5f},        // the ramp's plane
             Case{RAMP, Vec3<float>(7, 3.5f, 0), 1.5f},     //
             Case{RAMP, Vec3<float>(8, 2, 0), 2.0f},        // its high border
             Case{RAMP, Vec3<float>(9, 2, 0), 2.0f},        // beyond it: clamped to the corners
             Case{TWIST, Vec3<float>(4, 8, 0), 0.0f},       // a corner
             Case{TWIST, Vec3<float>(8, 4, 0), 2.0f},       //
             Case{TWIST, Vec3<float>(6, 4, 0), 1.0f},       // the edge it shares with the ramp
             Case{RAMP, Vec3<float>(6, 4, 0), 1.0f},        // meets it there
             Case{TWIST, Vec3<float>(7, 4, 0), 1.5f},       //
             Case{RAMP, Vec3<float>(7, 4, 0), 1.5f},        //
             Case{BOWL, Vec3<float>(2, 6, 0), -1.0f},       // the detail's middle
             Case{BOWL, Vec3<float>(1, 6, 0), -0.5f},       // half way up its side
             Case{BOWL, Vec3<float>(0, 6, 0), 0.0f},        // its border keeps the corners' line
         }) {
        SCOPED_TRACE(testing::Message() << "node " << c.node.node << " at " << c.point.mX << ", " << c.point.mY);
        EXPECT_NEAR(c.height, sector->getGroundHeight(c.point, c.node.node), 1e-6f);
        float height = 0.0f;
        ASSERT_TRUE(mesh->getGroundHeight(c.point, c.node.id(), height));
        EXPECT_EQ(sector->getGroundHeight(c.point, c.node.node), height);
    }
    EXPECT_TRUE(sector->isNodeFlat(LOW.node));
    EXPECT_FALSE(sector->isNodeFlat(RAMP.node));
    EXPECT_FALSE(sector->isNodeFlat(BOWL.node));
    // Paths run through the middles: on the ground, not at the corners' mean height.
    EXPECT_EQ(Vec3<float>(2, 6, -1), sector->getNodeMiddlePoint(BOWL.node));
    Vec3<float> const twist = sector->getNodeMiddlePoint(TWIST.node);
    EXPECT_EQ(sector->getGroundHeight(twist, TWIST.node), twist.mZ);
    EXPECT_EQ(Vec3<float>(2, 2, 0), sector->getNodeMiddlePoint(LOW.node));
}

TEST_F(SlopedNodes, NodeSearchAndGroundingMeasureTheBandFromTheGroundUnderThePoint) {
    struct Case {
        Vec3<float> point;
        GlobalNodeID node;  // INVALID_NODEID: none
        float grounded;     // z after setToGroundHeight, when a node holds the point
    };
    GlobalNodeID const none;
    for (Case const& c : {
             Case{Vec3<float>(7.5f, 2, 1.75f + 1.9f), RAMP.id(), 1.75f},  // high over the high end
             Case{Vec3<float>(7.5f, 2, 1.75f - 0.4f), RAMP.id(), 1.75f},  // just under it
             Case{Vec3<float>(7.5f, 2, 1.75f - 0.6f), none, 0.0f},        // too far under it
             Case{Vec3<float>(4.5f, 2, 0.25f + 2.1f), none, 0.0f},        // over the low end's clearance
             Case{Vec3<float>(2, 6, -0.9f), BOWL.id(), -1.0f},            // down in the bowl
             Case{Vec3<float>(2, 2, 0.3f), LOW.id(), 0.0f},               // flat as ever
             // A hair past the twist's open right border, where its ground is 1: within the
             // point tolerance, so the node is found when the point is in its band.
             Case{Vec3<float>(8.000001f, 6, 1.0f + 0.3f), TWIST.id(), 1.0f},
             Case{Vec3<float>(8.000001f, 6, 1.0f - 0.9f), none, 0.0f},
         }) {
        SCOPED_TRACE(testing::Message() << c.point.mX << ", " << c.point.mY << ", " << c.point.mZ);
        EXPECT_EQ(c.node, mesh->searchNode(c.point));
        Vec3<float> point = c.point;
        EXPECT_EQ(c.node.isValid(), mesh->setToGroundHeight(point));
        EXPECT_FLOAT_EQ(c.node.isValid() ? c.grounded : c.point.mZ, point.mZ);
    }
}

// A node's span on the up axis covers its corners and its detail's samples, read from the
// sector's table or, while the tables are gone (a detail was just set), worked out anew.
TEST_F(SlopedNodes, HeightRangesSpanTheCornersAndTheDetailsSamples) {
    struct Case {
        MeshNode node;
        float low;
        float high;
    };
    Case const cases[] = {{LOW, 0, 0}, {RAMP, 0, 2}, {TOP, 2.4f, 2.4f}, {BOWL, -1, 0}, {TWIST, 0, 2}};
    auto check = [&](char const* when, float bowlLow) {
        for (Case const& c : cases) {
            SCOPED_TRACE(testing::Message() << when << ", node " << c.node.node);
            float low = 0;
            float high = 0;
            sector->getNodeHeightRange(c.node.node, low, high);
            EXPECT_EQ(c.node.node == BOWL.node ? bowlLow : c.low, low);
            EXPECT_EQ(c.high, high);
        }
    };
    check("with the tables", -1.0f);
    static Vec3<float> const points[] = {Vec3<float>(0, 4, 0), Vec3<float>(4, 4, 0), Vec3<float>(4, 8, 0),
                                         Vec3<float>(0, 8, 0), Vec3<float>(2, 6, -2)};
    static uint8_t const triangles[] = {0, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
    sector->setNodeHeightDetail(BOWL.node, NodeHeightDetail(points, 5, triangles, 4));
    check("a deeper bowl, no tables", -2.0f);
    sector->initNodeSearch(true);
    check("a deeper bowl, tables again", -2.0f);
}

TEST_F(SlopedNodes, RayTraceComparesBothGroundsWhereItCrossesAndEndsOnTheGround) {
    struct Case {
        Vec3<float> end;
        float maxStepUp;
        float reached;    // from x = 2
        float endHeight;  // getRayEndPosHeight
    };
    // The ramp rises 2 from LOW to TOP, yet every crossing but the last is level; the last
    // steps up 0.4.
    for (Case const& c : {
             Case{Vec3<float>(6, 2, 0), 0.3f, 4.0f, 1.0f},    // ends half way up the ramp
             Case{Vec3<float>(11, 2, 0), 0.3f, 6.0f, 2.0f},   // stopped at TOP's step
             Case{Vec3<float>(11, 2, 0), 0.5f, 9.0f, 2.4f},   // which it may take
         }) {
        SCOPED_TRACE(testing::Message() << c.end.mX << " step " << c.maxStepUp);
        VESK::Map::Path::NavMeshRayTrace trace(mesh.get());
        Vec3<float> const start(2, 2, 0);
        EXPECT_FLOAT_EQ(c.reached, trace.traceRay(start, c.end - start, -1.0f, 1.0f, c.maxStepUp, 1.0f));
        EXPECT_FLOAT_EQ(c.endHeight, trace.getRayEndPosHeight());
    }
}

TEST_F(SlopedNodes, RaysHitTheSlopedGroundAndTheBowl) {
    struct Case {
        Vec2<float> at;  // a vertical ray from z 5 down to z -5
        GlobalNodeID node;
        float fraction;
    };
    for (Case const& c : {Case{Vec2<float>(6, 2), RAMP.id(), 0.4f},     // the ramp at z 1
                          Case{Vec2<float>(2, 6), BOWL.id(), 0.6f},     // the bowl's bottom at z -1
                          Case{Vec2<float>(2, 2), LOW.id(), 0.5f}}) {  // flat at 0
        SCOPED_TRACE(testing::Message() << c.at.mX << ", " << c.at.mY);
        Geom::Ray3D<GlobalNodeID, float> ray(Vec3<float>(c.at.mX, c.at.mY, 5), Vec3<float>(c.at.mX, c.at.mY, -5),
                                             GlobalNodeID());
        EXPECT_TRUE(mesh->intersect(ray));
        EXPECT_EQ(c.node, ray.mID);
        EXPECT_NEAR(c.fraction, ray.mFraction, 1e-6f);
    }
}

TEST_F(SlopedNodes, PathStepsBetweenSlopedNodesAreMeasuredWhereTheirHeightsMeet) {
    VESK::Map::Path::SearchConfig walker;
    walker.addCharacter("walker");
    VESK::Map::Path::CompiledSearchConfigPtr config = walker.compile(mesh.get());
    // The walker jumps 0.5: LOW -> RAMP -> TOP climbs 2.4 in all, 0.4 at TOP's border.
    EXPECT_EQ(3.0f, config->computeEdgeCosts(LOW.id(), RAMP.id(), 3.0f));
    EXPECT_EQ(3.0f, config->computeEdgeCosts(RAMP.id(), TOP.id(), 3.0f));
    EXPECT_EQ(3.0f, config->computeEdgeCosts(RAMP.id(), TWIST.id(), 3.0f));
    // Flat nodes still compare their first corners: LOW to TOP would be a step of 2.4.
    EXPECT_EQ(FLT_MAX, config->computeEdgeCosts(LOW.id(), TOP.id(), 3.0f));
}

// Two nodes whose ground follows the terrain, built per level, overlap by a sliver in the
// plane (x in [3, 4]), a step of 1 apart: LOWER [0,4]x[0,4] at z 0, UPPER [3,8]x[0,4] at z 1.
// In the sliver a point lies in both bands (clearance 2, down to half a metre under the
// ground); it belongs to the ground nearest it, whichever node comes first and with or
// without the node search.
TEST(OverlappingSlopedNodes, APointInBothGoesToTheGroundNearestIt) {
    struct Case {
        Vec3<float> point;
        bool upper;  // else LOWER
    };
    for (bool const lowerFirst : {true, false}) {
        HandMeshBuilder builder(Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(8, 4)), 20.0f);
        builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
        std::vector<Vec3<float>> const lowerCorners = rectangle(0, 0, 4, 4, 0);
        std::vector<Vec3<float>> const upperCorners = rectangle(3, 0, 8, 4, 1);
        MeshNode const first = builder.addNode(0, lowerFirst ? lowerCorners : upperCorners, 0, 0);
        MeshNode const second = builder.addNode(0, lowerFirst ? upperCorners : lowerCorners, 0, 0);
        std::unique_ptr<NavMeshContainer> mesh(builder.build());
        NavMeshSector* sector = mesh->getSector(0);
        sector->setNodeCornerHeights(first.node, true);
        sector->setNodeCornerHeights(second.node, true);
        GlobalNodeID const lower = lowerFirst ? first.id() : second.id();
        GlobalNodeID const upper = lowerFirst ? second.id() : first.id();
        for (bool const indexed : {true, false}) {
            sector->initNodeSearch(indexed);
            for (Case const& c : {
                     Case{Vec3<float>(3.5f, 2, 1.0f), true},    // on UPPER's ground
                     Case{Vec3<float>(3.5f, 2, 0.6f), true},    // nearer UPPER's ground
                     Case{Vec3<float>(3.5f, 2, 0.4f), false},   // nearer LOWER's
                     Case{Vec3<float>(3.5f, 2, 0.0f), false},   // on LOWER's, out of UPPER's band
                     Case{Vec3<float>(3.5f, 2, 2.5f), true},    // over LOWER's clearance
                     Case{Vec3<float>(2, 2, 1.0f), false},      // LOWER alone
                     Case{Vec3<float>(4, 2, 1.0f), true},       // on LOWER's border, on UPPER's ground
                 }) {
                SCOPED_TRACE(testing::Message() << (lowerFirst ? "LOWER first" : "UPPER first")
                                                << (indexed ? ", node search " : ", index order ") << c.point.mX
                                                << ", " << c.point.mY << ", " << c.point.mZ);
                EXPECT_EQ(c.upper ? upper : lower, mesh->searchNode(c.point));
                Vec3<float> point = c.point;
                ASSERT_TRUE(mesh->setToGroundHeight(point));
                EXPECT_EQ(c.upper ? 1.0f : 0.0f, point.mZ);
            }
        }
    }
}

// A height detail whose samples along a straight border (A, M, B on y = 0, M a hair inside)
// form a sliver besides the triangles that hold the node's inside: the border rises from A
// and B, at 0, to M, at 2. A point on that border takes the ground of the triangle beside
// the sliver (A M X or M B X), not what the sliver's rounding weighs anywhere along A to B
// (0 at every point, as its weights put nothing on M), for the ground height, the ray
// trace's step where it ends there and the node search's grounding alike.
//
//     y=4  D--------C
//          |\      /|
//          | \    / |     X = (2, 2, 1)
//          |   X    |
//          | /  \   |
//     y=0  A---M----B     M = (2, 1e-5, 2)
TEST(SliverInAHeightDetail, APointOnItsLineTakesTheGroundOfTheTriangleBeside) {
    HandMeshBuilder builder(Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(4, 4)), 20.0f);
    builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
    MeshNode const node = builder.addNode(0, rectangle(0, 0, 4, 4, 0), 0, 0);
    std::unique_ptr<NavMeshContainer> mesh(builder.build());
    NavMeshSector* sector = mesh->getSector(0);
    static Vec3<float> const points[] = {Vec3<float>(0, 0, 0), Vec3<float>(4, 0, 0),    Vec3<float>(4, 4, 0),
                                         Vec3<float>(0, 4, 0), Vec3<float>(2, 1e-5f, 2), Vec3<float>(2, 2, 1)};
    // The sliver first, as a triangulation of the border's samples may list it.
    static uint8_t const triangles[] = {0, 1, 4, 0, 4, 5, 4, 1, 5, 1, 2, 5, 2, 3, 5, 3, 0, 5};
    sector->setNodeHeightDetail(node.node, NodeHeightDetail(points, 6, triangles, 6));
    sector->initNodeSearch(true);
    struct Case {
        Vec2<float> at;
        float height;
    };
    for (Case const& c : {Case{Vec2<float>(1, 0), 1.0f}, Case{Vec2<float>(2, 0), 2.0f},
                          Case{Vec2<float>(3, 0), 1.0f}, Case{Vec2<float>(0.5f, 0), 0.5f}}) {
        SCOPED_TRACE(testing::Message() << c.at.mX << ", " << c.at.mY);
        EXPECT_NEAR(c.height, sector->getGroundHeight(Vec3<float>(c.at.mX, c.at.mY, 0), node.node), 1e-3f);
        VESK::Map::Path::NavMeshRayTrace trace(mesh.get());
        Vec3<float> start(c.at.mX, 1, 0);
        start.mZ = sector->getGroundHeight(start, node.node);
        EXPECT_TRUE(trace.traceRay(start, Vec3<float>(c.at.mX, c.at.mY, c.height), 2.0f, 0.5f, 1.0f));
        EXPECT_NEAR(c.height, trace.getRayEndPosHeight(), 1e-3f);
        Vec3<float> point(c.at.mX, c.at.mY, c.height + 0.2f);
        ASSERT_TRUE(mesh->setToGroundHeight(point));
        EXPECT_NEAR(c.height, point.mZ, 1e-3f);
    }
}

// The stored sector, as a mesh file holds it.
std::vector<uint8_t> stored(NavMeshSector const& sector) {
    Memory::MemoryStream stream("sector", 256);
    sector.writeToStream(&stream, Platform::Endian::ENDIAN_LITTLE);
    std::vector<uint8_t> bytes(static_cast<size_t>(stream.getLength()));
    stream.seek(0, IO::Stream::SORIGIN_BEGIN);
    stream.read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
}

bool load(NavMeshSector& sector, std::vector<uint8_t> const& bytes) {
    Memory::MemoryStream stream("sector", 256);
    stream.write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    stream.seek(0, IO::Stream::SORIGIN_BEGIN);
    return sector.initFromStream(&stream);
}

size_t find(std::vector<uint8_t> const& bytes, std::vector<uint8_t> const& pattern) {
    auto at = std::search(bytes.begin(), bytes.end(), pattern.begin(), pattern.end());
    return at == bytes.end() ? SIZE_MAX : static_cast<size_t>(at - bytes.begin());
}

std::vector<uint8_t> le32(uint32_t value) {
    return {uint8_t(value), uint8_t(value >> 8), uint8_t(value >> 16), uint8_t(value >> 24)};
}

TEST_F(SlopedNodes, HeightsGoThroughTheFileOfTheNewVersionAndFlatSectorsKeepTheirs) {
    // The detail is content: it enters the unique id.
    VESK::Common::Crypto::MD5Sum const withoutDetail = [&] {
        sector->setNodeHeightDetail(BOWL.node, NodeHeightDetail());
        sector->computeUniqueID();
        return sector->getUniqueID();
    }();
    sector->setNodeHeightDetail(BOWL.node, bowl());
    sector->initNodeSearch(true);
    sector->computeUniqueID();
    EXPECT_NE(withoutDetail, sector->getUniqueID());

    std::vector<uint8_t> const file = stored(*sector);
    NavMeshSector loaded(mesh.get());
    ASSERT_TRUE(load(loaded, file));
    loaded.initNodeSearch(true);
    EXPECT_EQ(file, stored(loaded));
    loaded.computeUniqueID();
    EXPECT_EQ(sector->getUniqueID(), loaded.getUniqueID());
    EXPECT_FALSE(loaded.isNodeFlat(RAMP.node));
    NodeHeightDetail const detail = loaded.getNodeHeightDetail(BOWL.node);
    ASSERT_EQ(5u, detail.mNumPoints);
    ASSERT_EQ(4u, detail.mNumTriangles);
    EXPECT_EQ(0, std::memcmp(bowl().mTriangles, detail.mTriangles, 12));
    for (Vec3<float> const& point : {Vec3<float>(2, 6, 0), Vec3<float>(6.5f, 1, 0), Vec3<float>(5, 7, 0)}) {
        for (uint32_t node = 0; node < 5; ++node) {
            EXPECT_EQ(sector->getGroundHeight(point, node), loaded.getGroundHeight(point, node)) << node;
        }
    }

    // The version: 27 with heights, 26 once every node is flat again (as the terraced mesh's).
    std::vector<uint8_t> const v27 = le32(27);
    EXPECT_NE(SIZE_MAX, find(file, v27));
    sector->setNodeCornerHeights(RAMP.node, false);
    sector->setNodeCornerHeights(TWIST.node, false);
    sector->setNodeHeightDetail(BOWL.node, NodeHeightDetail());
    std::vector<uint8_t> const flat = stored(*sector);
    EXPECT_EQ(SIZE_MAX, find(flat, v27));
    EXPECT_NE(SIZE_MAX, find(flat, le32(26)));
    EXPECT_EQ(file.size() - 1 - 4 - (4 + 4 + 5 * 12 + 4 + 12), flat.size());
    NavMeshSector old(mesh.get());
    ASSERT_TRUE(load(old, flat));
    EXPECT_TRUE(old.isNodeFlat(RAMP.node));
    EXPECT_FALSE(old.hasHeightDetails());
}

// The node flags are the host's: a file of the flat version whose nodes the host gave every
// bit, the highest included, loads with flat nodes and those flags, and is written again as
// it came.
TEST_F(SlopedNodes, AFlatVersionFileLoadsFlatWhateverTheHostsFlagsHold) {
    sector->setNodeCornerHeights(RAMP.node, false);
    sector->setNodeCornerHeights(TWIST.node, false);
    sector->setNodeHeightDetail(BOWL.node, NodeHeightDetail());
    uint16_t const flags[] = {0x8000, 0xFFFF, 0x8001, 0x0000, 0xC000};
    for (uint32_t n = 0; n < 5; ++n) {
        sector->getNode(n).mFlags = flags[n];
    }
    sector->computeUniqueID();
    std::vector<uint8_t> const file = stored(*sector);
    ASSERT_NE(SIZE_MAX, find(file, le32(26)));
    ASSERT_EQ(SIZE_MAX, find(file, le32(27)));

    NavMeshSector loaded(mesh.get());
    ASSERT_TRUE(load(loaded, file));
    loaded.initNodeSearch(true);
    for (uint32_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(flags[n], loaded.getNode(n).mFlags);
        EXPECT_TRUE(loaded.isNodeFlat(n));
        EXPECT_FALSE(loaded.hasNodeCornerHeights(n));
    }
    EXPECT_FALSE(loaded.hasCornerHeights());
    // RAMP's first corner lies at z 0: flat, its ground is there all over, and its band
    // starts from there.
    EXPECT_EQ(0.0f, loaded.getGroundHeight(Vec3<float>(7.5f, 2, 0), RAMP.node));
    EXPECT_EQ(RAMP.node, loaded.searchNode(Vec3<float>(7.5f, 2, 0.3f)));
    EXPECT_EQ(file, stored(loaded));
    loaded.computeUniqueID();
    EXPECT_EQ(sector->getUniqueID(), loaded.getUniqueID());
}

TEST_F(SlopedNodes, TheHostsFlagsAndTheCornerHeightsGoApartThroughTheFileAndTheId) {
    // LOW is flat with the highest flag bit; RAMP has corner heights and no flags.
    sector->getNode(LOW.node).mFlags = 0x8000;
    sector->getNode(TWIST.node).mFlags = 0x7FFF;
    sector->computeUniqueID();
    std::vector<uint8_t> const file = stored(*sector);
    ASSERT_NE(SIZE_MAX, find(file, le32(27)));
    NavMeshSector loaded(mesh.get());
    ASSERT_TRUE(load(loaded, file));
    loaded.initNodeSearch(true);
    for (uint32_t n = 0; n < 5; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(sector->getNode(n).mFlags, loaded.getNode(n).mFlags);
        EXPECT_EQ(sector->hasNodeCornerHeights(n), loaded.hasNodeCornerHeights(n));
        EXPECT_EQ(sector->getGroundHeight(Vec3<float>(6, 2, 0), n), loaded.getGroundHeight(Vec3<float>(6, 2, 0), n));
    }
    EXPECT_TRUE(loaded.isNodeFlat(LOW.node));
    EXPECT_FALSE(loaded.isNodeFlat(RAMP.node));
    EXPECT_EQ(file, stored(loaded));
    EXPECT_EQ(sector->getMemoryUsage(), loaded.getMemoryUsage());
    loaded.computeUniqueID();
    EXPECT_EQ(sector->getUniqueID(), loaded.getUniqueID());

    // The marks are content apart from the flags: moving RAMP's mark into its flags, or
    // LOW's flag into a mark, gives another id.
    VESK::Common::Crypto::MD5Sum const marked = sector->getUniqueID();
    sector->setNodeCornerHeights(RAMP.node, false);
    sector->getNode(RAMP.node).mFlags = 0x8000;
    sector->computeUniqueID();
    EXPECT_NE(marked, sector->getUniqueID());
    sector->setNodeCornerHeights(RAMP.node, true);
    sector->getNode(RAMP.node).mFlags = 0;
    sector->getNode(LOW.node).mFlags = 0;
    sector->setNodeCornerHeights(LOW.node, true);
    sector->computeUniqueID();
    EXPECT_NE(marked, sector->getUniqueID());
}

// Dropping nodes moves the marks and details with their nodes and leaves none behind.
TEST_F(SlopedNodes, CompactingNodesMovesTheirCornerHeightsAndDetails) {
    uint32_t const INVALID = NavMeshSector::INVALID_NODE_INDEX;
    uint32_t const newIndex[] = {INVALID, 0, INVALID, 1, 2};  // LOW and TOP go
    sector->setNodeCornerHeights(TOP.node, true);
    sector->compactNodes(newIndex);
    ASSERT_EQ(3u, sector->getNumNodes());
    EXPECT_TRUE(sector->hasNodeCornerHeights(0));   // RAMP
    EXPECT_FALSE(sector->hasNodeCornerHeights(1));  // BOWL
    EXPECT_EQ(4u, sector->getNodeHeightDetail(1).mNumTriangles);
    EXPECT_TRUE(sector->hasNodeCornerHeights(2));   // TWIST
    EXPECT_EQ(0u, sector->getNodeHeightDetail(2).mNumTriangles);
    EXPECT_EQ(-1.0f, sector->getGroundHeight(Vec3<float>(2, 6, 0), 1));
    EXPECT_EQ(1.0f, sector->getGroundHeight(Vec3<float>(6, 2, 0), 0));
    // Nothing marks a slot behind the kept nodes: the last byte's spare bits are clear, as
    // the file's reader checks. (The links, which compacting leaves alone, are cut first.)
    for (uint32_t n = 0; n < 3; ++n) {
        for (uint32_t e = 0; e < sector->getNode(n).mNumEdges; ++e) {
            sector->getNode(n).mEdges[e].mNeighbour = GlobalNodeID();
        }
    }
    std::vector<uint8_t> const file = stored(*sector);
    NavMeshSector loaded(mesh.get());
    EXPECT_TRUE(load(loaded, file));
    sector->setNodeCornerHeights(0, false);
    sector->setNodeCornerHeights(2, false);
    EXPECT_FALSE(sector->hasCornerHeights());
}

TEST_F(SlopedNodes, DamagedHeightDetailsAreRefusedWithTheirReason) {
    std::vector<uint8_t> const file = stored(*sector);
    // The detail block: its count, the node, the point count, the points, the triangle count
    // and the triangles' bytes.
    std::vector<uint8_t> pattern = le32(BOWL.node);
    for (uint8_t byte : le32(5)) {
        pattern.push_back(byte);
    }
    size_t const node = find(file, pattern);
    ASSERT_NE(SIZE_MAX, node);
    size_t const count = node - 4;
    size_t const marks = count - 1;  // a byte for the five nodes
    ASSERT_EQ(1u << RAMP.node | 1u << TWIST.node, file[marks]);
    size_t const points = node + 8;
    size_t const triangles = points + 5 * 12 + 4;
    struct Case {
        size_t offset;
        std::vector<uint8_t> bytes;
        char const* record;
    };
    float const nan = std::nanf("");
    std::vector<uint8_t> nanBytes(4);
    std::memcpy(nanBytes.data(), &nan, 4);
    for (Case const& c : {
             // RAMP's mark and one for a sixth node; the highest bit alone
             Case{marks, {uint8_t(0x20 | 1u << RAMP.node)}, "Damaged sector: Corner heights marked beyond the last"},
             Case{marks, {0x80}, "Damaged sector: Corner heights marked beyond the last node"},
             Case{count, le32(6), "Damaged sector: More height details than nodes"},
             Case{count, le32(2), "Damaged sector: The stream is corrupted. It ends inside an item"},
             Case{node, le32(5), "Damaged sector: Height detail of a node that does not exist or comes twice"},
             Case{node + 4, le32(2), "Damaged sector: Height detail point count out of range"},
             Case{node + 4, le32(256), "Damaged sector: Height detail point count out of range"},
             Case{points + 4, nanBytes, "Damaged sector: Height detail point not finite"},
             Case{triangles - 4, le32(0), "Damaged sector: Height detail triangle count out of range"},
             Case{triangles - 4, le32(256), "Damaged sector: Height detail triangle count out of range"},
             Case{triangles - 4, le32(200), "Damaged sector: Stored height detail triangle count 200 exceeds the "},
             Case{triangles + 2, {5}, "Damaged sector: Height detail triangle names a point that does not exist"},
         }) {
        SCOPED_TRACE(c.record);
        std::vector<uint8_t> damaged = file;
        std::copy(c.bytes.begin(), c.bytes.end(), damaged.begin() + static_cast<long>(c.offset));
        VeskTest::LogCapture log;
        NavMeshSector loaded(mesh.get());
        EXPECT_FALSE(load(loaded, damaged));
        ASSERT_EQ(1u, log.messages().size());
        EXPECT_EQ(0u, log.messages()[0].find(c.record)) << log.messages()[0];
        EXPECT_EQ(0u, loaded.getNumNodes());
        EXPECT_FALSE(loaded.hasHeightDetails());
    }
    // Cut anywhere in the block: refused, never read beyond the end.
    VeskTest::LogCapture quiet;
    for (size_t length = marks; length < file.size(); ++length) {
        NavMeshSector loaded(mesh.get());
        EXPECT_FALSE(load(loaded, std::vector<uint8_t>(file.begin(), file.begin() + static_cast<long>(length))))
            << length;
    }
}

TEST_F(SlopedNodes, DetailsOutOfTheirLimitsAreRefusedAndLeaveTheNodeAlone) {
    Vec3<float> const points[] = {Vec3<float>(0, 4, 0), Vec3<float>(4, 4, 0), Vec3<float>(2, 6, 5)};
    uint8_t const wrongIndex[] = {0, 1, 3};
    sector->setNodeHeightDetail(LOW.node, NodeHeightDetail(points, 3, wrongIndex, 1));
    EXPECT_NE(std::string::npos, VeskTest::takeSingleAssertion().find("Height detail out of its limits"));
    EXPECT_TRUE(sector->isNodeFlat(LOW.node));
    EXPECT_EQ(-1.0f, sector->getGroundHeight(Vec3<float>(2, 6, 0), BOWL.node));
}

// A file of the version before heights, kept from then: it loads as it did, every node flat
// on its first corner, and its sectors are written in that version again.
TEST(NavMeshSectorHeights, AFileOfTheFlatVersionLoadsFlatAndIsWrittenInItsVersion) {
    std::unique_ptr<NavMeshContainer> mesh(VESK::Map::NavMeshSerializer::readNavMesh(
        VeskTest::dataPath("map/gridscene-rules1.navmesh").c_str(), "default", true, 0));
    ASSERT_TRUE(mesh);
    uint32_t nodes = 0;
    for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
        NavMeshSector const* sector = mesh->getSector(s);
        if (sector == nullptr) {
            continue;
        }
        EXPECT_EQ(SIZE_MAX, find(stored(*sector), le32(27))) << s;
        for (uint32_t n = 0; n < sector->getNumNodes(); ++n, ++nodes) {
            ASSERT_TRUE(sector->isNodeFlat(n));
            Vec3<float> const middle = sector->getNodeMiddlePoint(n);
            Vec3<float> const& corner = sector->getVertex(sector->getNode(n).mEdges[0].mVertexID);
            ASSERT_EQ(mesh->getUpDirection().dot(corner), sector->getGroundHeight(middle, n));
        }
    }
    EXPECT_LT(0u, nodes);
}

}  // namespace

namespace {

// A midpoint path between LOW and BOWL whose detail takes the middle of their shared edge
// (y = 4) down to -0.5, both ways: every point lies on the ground of its node.
/// Searches from `from` to `to` (with `config` when given, a straight path say) and expects
/// every point of the path on the ground of its node; `bends`, when given, the number of
/// points between the start and the goal; the path's points through `points` when not null.
void expectPathOnTheGround(NavMeshContainer const& mesh, Vec3<float> const& from, Vec3<float> const& to,
                           VESK::Map::Path::SearchConfig const* config = nullptr, int bends = -1,
                           std::vector<Vec3<float>>* points = nullptr) {
    VESK::Map::Path::SearchRequest request(from, to, config);
    VESK::Map::Path::MidpointPathSearch search(&mesh);
    std::unique_ptr<VESK::Map::Path::PathSearchInstance> instance(
        search.createInstance(VESK::Map::Interface::getGlobalAllocator()));
    ASSERT_TRUE(instance && instance->init(&request));
    while (instance->run(1000)) {
    }
    ASSERT_EQ(VESK::Map::Path::SearchRequest::SEARCH_PATH_FOUND, request.getSearchState());
    if (bends >= 0) {
        EXPECT_EQ(static_cast<size_t>(bends) + 2, request.getPathResult()->getPoints().size());
    }
    for (VESK::Map::Path::PathPoint const& point : request.getPathResult()->getPoints()) {
        float ground = 0.0f;
        ASSERT_TRUE(mesh.getGroundHeight(point.mPosition, point.mNode, ground));
        EXPECT_NEAR(ground, point.mPosition.mZ, 1e-5f)
            << point.mPosition.mX << ", " << point.mPosition.mY << " in node " << point.mNode.getNodeIndex();
        if (points != nullptr) {
            points->push_back(point.mPosition);
        }
    }
}

}  // namespace

TEST_F(SlopedNodes, MidpointPathsCrossADetailedEdgeOnTheDetailsGround) {
    static Vec3<float> const points[] = {Vec3<float>(0, 4, 0), Vec3<float>(4, 4, 0),    Vec3<float>(4, 8, 0),
                                         Vec3<float>(0, 8, 0), Vec3<float>(2, 6, -1),   Vec3<float>(2, 4, -0.5f)};
    static uint8_t const triangles[] = {0, 5, 4, 5, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
    sector->setNodeHeightDetail(BOWL.node, NodeHeightDetail(points, 6, triangles, 5));
    sector->initNodeSearch(true);
    uint32_t shared = 0;
    while (shared < 4 && !(sector->getEdgeMidpoint(BOWL.node, shared).mY == 4.0f)) {
        ++shared;
    }
    ASSERT_LT(shared, 4u);
    EXPECT_EQ(Vec3<float>(2, 4, -0.5f), sector->getEdgeMidpoint(BOWL.node, shared));
    Vec3<float> const inLow(2, 2, 0);
    Vec3<float> const inBowl(2, 6, -1);
    expectPathOnTheGround(*mesh, inLow, inBowl);
    expectPathOnTheGround(*mesh, inBowl, inLow);
    // Straight paths with a body's clearance bend 1 m in from the mesh's end at x = 0, at a
    // point of the shared edge where the detail's ground (-0.25) lies below the straight line
    // between the edge's corners (0): on a stair the detail follows, a bend on that line
    // floated out of the node's band and no line test reached it.
    VESK::Map::Path::SearchConfig straight;
    straight.addCharacter("walker");
    straight.setStraightPaths(true);
    straight.setStraightPathClearance(1.0f);
    for (Vec3<float> const& inBowlByTheEnd : {Vec3<float>(0.2f, 7, -0.1f), Vec3<float>(0.5f, 7, -0.25f)}) {
        SCOPED_TRACE(inBowlByTheEnd.mX);
        Vec3<float> const inLowByTheEnd(inBowlByTheEnd.mX, 1, 0);
        expectPathOnTheGround(*mesh, inBowlByTheEnd, inLowByTheEnd, &straight, 1);
        expectPathOnTheGround(*mesh, inLowByTheEnd, inBowlByTheEnd, &straight, 1);
    }
}

TEST_F(SlopedNodes, StraightPathsBendOnTheDetailsGroundWhereTheClearanceMovesThemOffACorner) {
    // The bowl's detail dips to -0.5 in the middle of its side to the low node. From the bowl
    // to the ramp the line bends round the bowl's corner (4, 4), where the mesh ends (the
    // bowl is not linked to the twist), moved a clearance of 1 along that side: on the
    // detail's ground there, a quarter below the straight line between the side's corners.
    static Vec3<float> const points[] = {Vec3<float>(0, 4, 0), Vec3<float>(4, 4, 0),    Vec3<float>(4, 8, 0),
                                         Vec3<float>(0, 8, 0), Vec3<float>(2, 6, -1),   Vec3<float>(2, 4, -0.5f)};
    static uint8_t const triangles[] = {0, 5, 4, 5, 1, 4, 1, 2, 4, 2, 3, 4, 3, 0, 4};
    sector->setNodeHeightDetail(BOWL.node, NodeHeightDetail(points, 6, triangles, 5));
    sector->initNodeSearch(true);
    VESK::Map::Path::SearchConfig config;
    config.setStraightPaths(true);
    config.setStraightPathClearance(1.0f);
    Vec3<float> start(3.8f, 7.8f, 0);
    ASSERT_TRUE(mesh->getGroundHeight(start, GlobalNodeID(0, BOWL.node), start.mZ));
    std::vector<Vec3<float>> path;
    expectPathOnTheGround(*mesh, start, Vec3<float>(7, 3.5f, 1.5f), &config, -1, &path);
    bool bent = false;
    for (Vec3<float> const& point : path) {
        if (point.mY == 4.0f && point.mX > 2.5f && point.mX < 3.5f) {
            bent = true;
            EXPECT_NEAR(-0.5f * (4.0f - point.mX) / 2.0f, point.mZ, 1e-5f) << point.mX;
        }
    }
    EXPECT_TRUE(bent) << "no bend moved off the corner along the bowl's side";
}
