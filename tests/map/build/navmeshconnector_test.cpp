#include "map/support/polygonsets.h"
#include "support/countingallocator.h"
#include "support/testsupport.h"

#include <vesk/map/build/navmeshconnector.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

using VESK::Common::Container::Vector;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::Build::ConnectorEdge;
using VESK::Map::Build::IndexedSurfacePolygonSet;
using VESK::Map::Build::NavMeshConnector;
using VESK::Map::Build::SurfacePolygonEdge;
using VeskTest::addPolygon;
using VeskTest::corners;
using VeskTest::newPolygonSet;
using VeskTest::shape;
using VeskTest::square;

namespace {

// Cube 1, a +z-up set (vertical component 2, up sign +1).
struct Connect {
    float maxStepUp = 1.0f;
    float maxStepDown = 1.0f;
    float upSign = 1.0f;
    int32_t vertComp = 2;
    float cubeSize = 1.0f;
    bool sloped = false;

    void operator()(IndexedSurfacePolygonSet& set) const {
        NavMeshConnector connector(cubeSize);
        connector.setSlopedEdges(sloped);
        connector.connect(set, maxStepUp, maxStepDown, upSign, vertComp);
    }
};

// "(x,y)" per listed record's polygon and edge, for one grid cell.
std::string cellText(NavMeshConnector::Grid const& grid, int32_t x, int32_t y) {
    Vector<ConnectorEdge const*> edges(VESK::Map::Interface::getGlobalAllocator());
    grid.getCellEdges(x, y, edges);
    std::string text;
    for (ConnectorEdge const* edge : edges) {
        text += "(" + std::to_string(edge->mPolygonID) + "," + std::to_string(edge->mEdgeID) + ")";
    }
    return text;
}

}  // namespace

TEST(NavMeshConnector, LinksEdgesThatRunAlongEachOtherWithinTheLimits) {
    // A lies left of B; polygons are counter-clockwise from above, so A's edge 1 (its side
    // x = 1) faces B's edge 3.
    struct Case {
        char const* name;
        std::vector<Vec3<float>> a;
        std::vector<Vec3<float>> b;
        Connect connect;
        char const* aAfter;
        char const* bAfter;
    };
    Connect const standard;
    Connect upHalfDownTwo;
    upHalfDownTwo.maxStepUp = 0.5f;
    upHalfDownTwo.maxStepDown = 2.0f;
    std::vector<Vec3<float>> const unit = square(0, 0, 1, 1);
    std::vector<Vec3<float>> const tall = square(0, 0, 1, 4);
    std::vector<Case> const cases = {
        {"full side", unit, square(1, 0, 2, 1), standard,  //
         "(0,0,0)- (1,0,0)1 (1,1,0)- (0,1,0)-", "(1,0,0)- (2,0,0)- (2,1,0)- (1,1,0)0"},
        {"ends less than half a cube short still cover", unit, square(1, 0.2f, 2, 0.8f), standard,
         "(0,0,0)- (1,0,0)1 (1,1,0)- (0,1,0)-", "(1,0.2,0)- (2,0.2,0)- (2,0.8,0)- (1,0.8,0)0"},
        {"the upper half: split where the shorter edge ends", tall, square(1, 2, 2, 4), standard,
         "(0,0,0)- (1,0,0)- (1,2,0)1 (1,4,0)- (0,4,0)-", "(1,2,0)- (2,2,0)- (2,4,0)- (1,4,0)0"},
        {"the lower half", tall, square(1, 0, 2, 2), standard,
         "(0,0,0)- (1,0,0)1 (1,2,0)- (1,4,0)- (0,4,0)-", "(1,0,0)- (2,0,0)- (2,2,0)- (1,2,0)0"},
        {"in the middle: split twice, the nearer point first", tall, square(1, 1, 2, 3), standard,
         "(0,0,0)- (1,0,0)- (1,1,0)1 (1,3,0)- (1,4,0)- (0,4,0)-", "(1,1,0)- (2,1,0)- (2,3,0)- (1,3,0)0"},
        {"overlap under half a cube", unit, square(1, 0.6f, 2, 1), standard,  //
         "(0,0,0)- (1,0,0)- (1,1,0)- (0,1,0)-", "(1,0.6,0)- (2,0.6,0)- (2,1,0)- (1,1,0)-"},
        {"sideways gap above a quarter cube", unit, square(1.3f, 0, 2.3f, 1), standard,
         "(0,0,0)- (1,0,0)- (1,1,0)- (0,1,0)-", "(1.3,0,0)- (2.3,0,0)- (2.3,1,0)- (1.3,1,0)-"},
        // Between edges a little apart lies ground that neither polygon covers: a link
        // would lead across it.
        {"sideways gap within a quarter cube", unit, square(1.2f, 0, 2.2f, 1), standard,
         "(0,0,0)- (1,0,0)- (1,1,0)- (0,1,0)-", "(1.2,0,0)- (2.2,0,0)- (2.2,1,0)- (1.2,1,0)-"},
        {"a wedge opening to a tenth of a cube", unit,
         {Vec3<float>(1, 0, 0), Vec3<float>(2, 0, 0), Vec3<float>(2, 1, 0), Vec3<float>(1.1f, 1, 0)}, standard,
         "(0,0,0)- (1,0,0)- (1,1,0)- (0,1,0)-", "(1,0,0)- (2,0,0)- (2,1,0)- (1.1,1,0)-"},
        {"a step up too high is not linked, the step down from there is", unit, square(1, 0, 2, 1, 1),
         upHalfDownTwo, "(0,0,0)- (1,0,0)- (1,1,0)- (0,1,0)-", "(1,0,1)- (2,0,1)- (2,1,1)- (1,1,1)0"},
        {"steps within the limits", unit, square(1, 0, 2, 1, 1), standard,  //
         "(0,0,0)- (1,0,0)1 (1,1,0)- (0,1,0)-", "(1,0,1)- (2,0,1)- (2,1,1)- (1,1,1)0"},
        {"touching at an angle whose cosine is below 0.99", unit,
         {Vec3<float>(1, 0, 0), Vec3<float>(2, 0, 0), Vec3<float>(2, 1, 0), Vec3<float>(1.2f, 1, 0)}, standard,
         "(0,0,0)- (1,0,0)- (1,1,0)- (0,1,0)-", "(1,0,0)- (2,0,0)- (2,1,0)- (1.2,1,0)-"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedSurfacePolygonSet set = newPolygonSet();
        addPolygon(set, c.a);
        addPolygon(set, c.b);
        c.connect(set);
        EXPECT_EQ(c.aAfter, shape(set, 0));
        EXPECT_EQ(c.bAfter, shape(set, 1));
    }
}

TEST(NavMeshConnector, LinksAnEdgeToThePolygonRightAcrossItNotToOneBeyondOrOnItsOwnSide) {
    // A sliver S (0.2 wide) between A on its left and B on its right, all at one height. B's
    // side lies within a quarter cube of A's, and A's within a quarter cube of S's far side:
    // only the polygon right across an edge, whose edge runs against it, is its neighbour.
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, square(0, 0, 4, 4));         // A
    addPolygon(set, square(4, 0, 4.2f, 4));      // S
    addPolygon(set, square(4.2f, 0, 8.2f, 4));   // B
    Connect()(set);
    EXPECT_EQ("(0,0,0)- (4,0,0)1 (4,4,0)- (0,4,0)-", shape(set, 0));
    EXPECT_EQ("(4,0,0)- (4.2,0,0)2 (4.2,4,0)- (4,4,0)0", shape(set, 1));
    EXPECT_EQ("(4.2,0,0)- (8.2,0,0)- (8.2,4,0)- (4.2,4,0)1", shape(set, 2));

    // With nothing beyond the sliver, its far side runs the same way as A's side, a fifth of
    // a cube away: it is a border.
    IndexedSurfacePolygonSet alone = newPolygonSet();
    addPolygon(alone, square(0, 0, 4, 4));
    addPolygon(alone, square(4, 0, 4.2f, 4));
    Connect()(alone);
    EXPECT_EQ("(4,0,0)- (4.2,0,0)- (4.2,4,0)- (4,4,0)0", shape(alone, 1));
}

TEST(NavMeshConnector, LinksEdgesThatLieOnEachOtherWhateverFloatRoundingDoes) {
    // Far from the origin, cube 0.3: A's top side (0.3 long) faces B and C, each along one
    // half of it. The overlaps are half a cube, which the parameters along A's side give a
    // float step short of it.
    {
        float const x0 = 5039.006f;
        float const x1 = 5039.156f;
        float const x2 = 5039.306f;
        float const y0 = 5007.052f;
        float const y1 = 5007.352f;
        float const y2 = 5007.652f;
        IndexedSurfacePolygonSet set = newPolygonSet();
        addPolygon(set, square(x0, y0, x2, y1));  // A
        addPolygon(set, square(x0, y1, x1, y2));  // B
        addPolygon(set, square(x1, y1, x2, y2));  // C
        Connect connect;
        connect.cubeSize = 0.3f;
        connect(set);
        // A's top side is split in the middle and links to C, then B; B and C link to A and
        // to each other.
        std::vector<uint32_t> const expected[3] = {{GlobalNodeID::INVALID_NODEID, GlobalNodeID::INVALID_NODEID, 2, 1,
                                                    GlobalNodeID::INVALID_NODEID},
                                                   {0, 2, GlobalNodeID::INVALID_NODEID, GlobalNodeID::INVALID_NODEID},
                                                   {0, GlobalNodeID::INVALID_NODEID, GlobalNodeID::INVALID_NODEID, 1}};
        for (uint32_t p = 0; p < 3; ++p) {
            SCOPED_TRACE(p);
            std::vector<uint32_t> links;
            for (SurfacePolygonEdge const& entry : set.mPolygons[p].mPolygon) {
                links.push_back(entry.mNeighbourID);
            }
            EXPECT_EQ(expected[p], links);
        }
    }
    // Two squares whose facing sides stand one float step apart, as two sectors place their
    // common border, with a border of the connector's grid between them; a third square far
    // off moves the grid so that it falls there.
    {
        float const low = 5000.0f;
        float const side = 5001.0f;
        float const beyond = std::nextafter(side, 6000.0f);
        IndexedSurfacePolygonSet set = newPolygonSet();
        addPolygon(set, square(low, low, low + 1.0f, side));             // A, its top side at `side`
        addPolygon(set, square(low, beyond, low + 1.0f, beyond + 1.0f));  // B, its bottom side a step above
        addPolygon(set, square(5010.0f, 4997.0003f, 5011.0f, 4998.0003f));
        NavMeshConnector::Grid const grid(2, set);
        ASSERT_TRUE(grid.isValid());
        float const rowOfSide = (side - grid.getOrigin().mY) / grid.getCellSize();
        float const rowOfBeyond = (beyond - grid.getOrigin().mY) / grid.getCellSize();
        ASSERT_NE(static_cast<int32_t>(rowOfSide), static_cast<int32_t>(rowOfBeyond)) << "no cell border between";
        Connect()(set);
        EXPECT_EQ(1u, set.mPolygons[0].mPolygon[2].mNeighbourID) << "A's top side";
        EXPECT_EQ(0u, set.mPolygons[1].mPolygon[0].mNeighbourID) << "B's bottom side";
    }
}

TEST(NavMeshConnector, ARiseThatEqualsTheStepUpToRoundingIsClimbableBothWays) {
    // A stair of a level: treads at 7.2 and 8.1 (8.1f - 7.2f is 0.900000095) for a character
    // that steps 0.9, cubes of 0.3. A's side x = 1 faces B's side; A's link climbs, B's drops.
    struct Case {
        char const* name;
        float lower;
        float upper;
        bool linked;
    };
    Case const cases[] = {
        {"the stair of the level", 7.2f, 8.1f, true},
        {"a rise of exactly the step", 0.0f, 0.9f, true},
        {"less than a thousandth of a cube above the step", 0.0f, 0.9f + 0.0002f, true},
        {"a hundredth of a cube above the step", 0.0f, 0.9f + 0.003f, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        IndexedSurfacePolygonSet set = newPolygonSet();
        addPolygon(set, square(0, 0, 1, 1, c.lower));
        addPolygon(set, square(1, 0, 2, 1, c.upper));
        Connect connect;
        connect.maxStepUp = 0.9f;
        connect.maxStepDown = 0.9f;
        connect.cubeSize = 0.3f;
        connect(set);
        EXPECT_EQ(c.linked ? 1u : GlobalNodeID::INVALID_NODEID, set.mPolygons[0].mPolygon[1].mNeighbourID);
        EXPECT_EQ(c.linked ? 0u : GlobalNodeID::INVALID_NODEID, set.mPolygons[1].mPolygon[3].mNeighbourID);
    }
}

TEST(NavMeshConnector, ACancelledBuildStopsTheConnectionOfAHugeSetEarly) {
    // A row of 20000 unit squares, each linked to the next one through its side x + 1.
    constexpr uint32_t SQUARES = 20000;
    for (bool raised : {false, true}) {
        SCOPED_TRACE(raised ? "raised" : "clear");
        IndexedSurfacePolygonSet set = newPolygonSet();
        for (uint32_t i = 0; i < SQUARES; ++i) {
            addPolygon(set, square(static_cast<float>(i), 0, static_cast<float>(i + 1), 1));
        }
        std::atomic<bool> cancel(raised);
        NavMeshConnector connector(1.0f);
        connector.setCancelFlag(&cancel);
        connector.connect(set, 1.0f, 1.0f, 1.0f, 2);
        EXPECT_EQ(raised, connector.wasCancelled());
        uint32_t links = 0;
        for (auto const& polygon : set.mPolygons) {
            for (SurfacePolygonEdge const& entry : polygon.mPolygon) {
                links += entry.mNeighbourID != GlobalNodeID::INVALID_NODEID ? 1 : 0;
            }
        }
        if (raised) {
            // At most a link per edge it tested before it looked.
            EXPECT_LE(links, VESK::Map::Build::CancelWatch::CHECK_INTERVAL);
        } else {
            EXPECT_EQ(2 * (SQUARES - 1), links);
        }
    }
}

TEST(NavMeshConnector, ARaisedCancelFlagStopsItBeforeAnyLinkOnceEnoughBorderEdgesWereRead) {
    // The grid counts a step per border edge it reads, the filling one more per edge and one
    // per node it lays out (at least one per edge), so a set of 4n border edges has had at
    // least 12n steps counted before the first edge is tested: with a flag raised from the
    // start, each row below is stopped unlinked, in the stage named.
    constexpr uint32_t INTERVAL = static_cast<uint32_t>(VESK::Map::Build::CancelWatch::CHECK_INTERVAL);
    struct Case {
        char const* stage;
        uint32_t squares;  // a row of unit squares, 4 border edges each
    };
    Case const cases[] = {
        {"reading the border edges", INTERVAL / 4 + 1},
        {"filling the cells", INTERVAL * 3 / 16},
        {"laying the nodes out", INTERVAL * 3 / 32},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.stage);
        IndexedSurfacePolygonSet set = newPolygonSet();
        for (uint32_t i = 0; i < c.squares; ++i) {
            addPolygon(set, square(static_cast<float>(i), 0, static_cast<float>(i + 1), 1));
        }
        std::size_t const vertices = set.mVertices.size();
        std::atomic<bool> cancel(true);
        NavMeshConnector connector(1.0f);
        connector.setCancelFlag(&cancel);
        connector.connect(set, 1.0f, 1.0f, 1.0f, 2);
        EXPECT_TRUE(connector.wasCancelled());
        uint32_t links = 0;
        for (auto const& polygon : set.mPolygons) {
            for (SurfacePolygonEdge const& entry : polygon.mPolygon) {
                links += entry.mNeighbourID != GlobalNodeID::INVALID_NODEID ? 1 : 0;
            }
        }
        EXPECT_EQ(0u, links);
        EXPECT_EQ(vertices, set.mVertices.size());
    }
}

TEST(NavMeshConnector, SplitsALongEdgeWhereTwoPolygonsMeetAndLinksEachPart) {
    //   +-------+---+
    //   |       | C |
    //   |   A   +---+        A = [0,2]^2, B = [2,3]x[0,1], C = [2,3]x[1,2]
    //   |       | B |
    //   +-------+---+
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, square(0, 0, 2, 2));
    addPolygon(set, square(2, 0, 3, 1));
    addPolygon(set, square(2, 1, 3, 2));
    Connect()(set);
    EXPECT_EQ("(0,0,0)- (2,0,0)1 (2,1,0)2 (2,2,0)- (0,2,0)- | "
              "(2,0,0)- (3,0,0)- (3,1,0)2 (2,1,0)0 | "
              "(2,1,0)1 (3,1,0)- (3,2,0)- (2,2,0)0",
              shape(set));
    ASSERT_EQ(13u, set.mVertices.size());  // one new vertex, appended
    EXPECT_EQ(12u, set.mPolygons[0].mPolygon[2].mVertexID);
    EXPECT_TRUE(set.mVertices[12] == Vec3<float>(2, 1, 0));
}

TEST(NavMeshConnector, SlopedOutlinesThatOverlapAlongAThirdPolygonLinkOnlyBothWays) {
    // Two outlines thinned apart overlap in the plane, A a little above B, and both end on
    // C's side x = 2: C's edge takes one of them, so a link of the other to C would lead
    // where no search comes back from. In every order of the polygons every link runs both
    // ways, and C stays linked to one of them.
    //   +---+---+
    //   | A |   |        A = [1,2]x[1,2] at 0.2 over B = [0,2]^2, C = [2,3]x[0,2]
    //   | B +   C
    //   |   |   |
    //   +---+---+
    std::vector<std::vector<Vec3<float>>> const polygons = {square(1, 1, 2, 2, 0.2f), square(0, 0, 2, 2),
                                                            square(2, 0, 3, 2)};
    Connect sloped;
    sloped.sloped = true;
    int order[3] = {0, 1, 2};
    do {
        IndexedSurfacePolygonSet set = newPolygonSet();
        uint32_t c = 0;
        for (int i : order) {
            if (i == 2) {
                c = static_cast<uint32_t>(set.mPolygons.size());
            }
            addPolygon(set, polygons[static_cast<std::size_t>(i)]);
        }
        sloped(set);
        SCOPED_TRACE(shape(set));
        bool cLinked = false;
        for (uint32_t p = 0; p < set.mPolygons.size(); ++p) {
            for (SurfacePolygonEdge const& entry : set.mPolygons[p].mPolygon) {
                uint32_t const q = entry.mNeighbourID;
                if (q == GlobalNodeID::INVALID_NODEID) {
                    continue;
                }
                ASSERT_LT(q, set.mPolygons.size());
                cLinked = cLinked || p == c;
                bool returned = false;
                for (SurfacePolygonEdge const& back : set.mPolygons[q].mPolygon) {
                    returned = returned || back.mNeighbourID == p;
                }
                EXPECT_TRUE(returned) << p << " -> " << q;
            }
        }
        EXPECT_TRUE(cLinked);
    } while (std::next_permutation(order, order + 3));
}

TEST(NavMeshConnector, QueuedEdgesKeepTheirIdentityWhileTheirPolygonGrowsAndSplitsRepeat) {
    // One long edge of A faces four unit squares, each one making a split; then A's top
    // edge meets two halves. Every part must end up linked to the polygon it faces.
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, square(0, 0, 4, 4));
    for (int i = 0; i < 4; ++i) {
        addPolygon(set, square(4, static_cast<float>(i), 5, static_cast<float>(i + 1)));
    }
    addPolygon(set, square(0, 4, 2, 5));
    addPolygon(set, square(2, 4, 4, 5));
    Connect()(set);
    EXPECT_EQ("(0,0,0)- (4,0,0)1 (4,1,0)2 (4,2,0)3 (4,3,0)4 (4,4,0)6 (2,4,0)5 (0,4,0)-", shape(set, 0));
    for (uint32_t i = 1; i <= 4; ++i) {
        EXPECT_EQ(0u, set.mPolygons[i].mPolygon[3].mNeighbourID) << i;
    }
    EXPECT_EQ(0u, set.mPolygons[5].mPolygon[0].mNeighbourID);
    EXPECT_EQ(0u, set.mPolygons[6].mPolygon[0].mNeighbourID);
}

TEST(NavMeshConnector, UsesTheVerticalComponentAndUpSignItIsGiven) {
    // The full-side case on a -y-up set: plane (x, z), heights -y. B lies 0.75 lower in y,
    // that is 0.75 higher: within a step up of 1 but not of 0.5.
    for (float maxStepUp : {1.0f, 0.5f}) {
        SCOPED_TRACE(maxStepUp);
        IndexedSurfacePolygonSet set = newPolygonSet();
        addPolygon(set, {Vec3<float>(0, 0, 0), Vec3<float>(1, 0, 0), Vec3<float>(1, 0, 1), Vec3<float>(0, 0, 1)});
        addPolygon(set,
                   {Vec3<float>(1, -0.75f, 0), Vec3<float>(2, -0.75f, 0), Vec3<float>(2, -0.75f, 1),
                    Vec3<float>(1, -0.75f, 1)});
        Connect connect;
        connect.vertComp = 1;
        connect.upSign = -1.0f;
        connect.maxStepUp = maxStepUp;
        connect(set);
        EXPECT_EQ(maxStepUp == 1.0f ? 1u : GlobalNodeID::INVALID_NODEID, set.mPolygons[0].mPolygon[1].mNeighbourID);
        EXPECT_EQ(0u, set.mPolygons[1].mPolygon[3].mNeighbourID);
    }
}

TEST(NavMeshConnector, KeepsEdgesThatAlreadyHaveANeighbour) {
    // A's edge 1 names polygon 7 already (as a bridge entry would): it is neither tested nor
    // offered to B; B's edge finds nothing.
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, square(0, 0, 1, 1));
    addPolygon(set, square(1, 0, 2, 1));
    set.mPolygons[0].mPolygon[1].mNeighbourID = 7;
    Connect()(set);
    EXPECT_EQ("(0,0,0)- (1,0,0)7 (1,1,0)- (0,1,0)- | (1,0,0)- (2,0,0)- (2,1,0)- (1,1,0)-", shape(set));
}

TEST(NavMeshConnector, LeavesSetsWithoutUsableBorderEdgesUnchanged) {
    IndexedSurfacePolygonSet empty = newPolygonSet();
    Connect()(empty);
    EXPECT_EQ(0u, empty.mPolygons.size());

    // Every edge of length 0: no cell size.
    IndexedSurfacePolygonSet points = newPolygonSet();
    addPolygon(points, {Vec3<float>(1, 1, 0), Vec3<float>(1, 1, 0), Vec3<float>(1, 1, 0)});
    addPolygon(points, {Vec3<float>(1, 1, 0), Vec3<float>(1, 1, 0), Vec3<float>(1, 1, 0)});
    Connect()(points);
    EXPECT_EQ("(1,1,0)- (1,1,0)- (1,1,0)- | (1,1,0)- (1,1,0)- (1,1,0)-", shape(points));

    // A vertex beyond the float range: no grid either.
    IndexedSurfacePolygonSet huge = newPolygonSet();
    addPolygon(huge, square(0, 0, 1, 1));
    addPolygon(huge, square(1, 0, 2, 1));
    huge.mVertices.push_back(Vec3<float>(std::numeric_limits<float>::infinity(), 0, 0));
    Connect()(huge);
    EXPECT_EQ("(0,0,0)- (1,0,0)- (1,1,0)- (0,1,0)- | (1,0,0)- (2,0,0)- (2,1,0)- (1,1,0)-", shape(huge));

    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, square(0, 0, 1, 1));
    addPolygon(set, square(1, 0, 2, 1));
    Connect wrongAxis;
    wrongAxis.vertComp = 3;
    wrongAxis(set);
    EXPECT_EQ("mVertComp == 0 || mVertComp == 1 || mVertComp == 2\nError Message: vertical component must be in "
              "range of [0 .. 2]",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ("(0,0,0)- (1,0,0)- (1,1,0)- (0,1,0)- | (1,0,0)- (2,0,0)- (2,1,0)- (1,1,0)-", shape(set));
}

TEST(NavMeshConnector, SkipsEdgesThatNameVerticesOutsideTheSet) {
    // B's entry 3 (the start of its edge facing A) names no vertex: that edge is reported
    // and skipped, the rest of the set is connected as before.
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, square(0, 0, 1, 1));
    addPolygon(set, square(1, 0, 2, 1));
    addPolygon(set, square(0, 1, 1, 2));
    set.mPolygons[1].mPolygon[3].mVertexID = 1000;
    Connect()(set);
    EXPECT_EQ("convexPoly.mPolygon[edgeID].mVertexID < convexPolys.mVertices.size()",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(GlobalNodeID::INVALID_NODEID, set.mPolygons[1].mPolygon[3].mNeighbourID);
    EXPECT_EQ(2u, set.mPolygons[0].mPolygon[2].mNeighbourID);
    EXPECT_EQ(0u, set.mPolygons[2].mPolygon[0].mNeighbourID);

    // Without a first vertex A has no height and is skipped whole; its valid edges stay
    // listed, so B still finds A's side x = 1.
    IndexedSurfacePolygonSet headless = newPolygonSet();
    addPolygon(headless, square(0, 0, 1, 1));
    addPolygon(headless, square(1, 0, 2, 1));
    headless.mPolygons[0].mPolygon[0].mVertexID = 1000;
    Connect()(headless);
    EXPECT_EQ("convexPoly.mPolygon[edgeID].mVertexID < convexPolys.mVertices.size()",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(GlobalNodeID::INVALID_NODEID, headless.mPolygons[0].mPolygon[1].mNeighbourID);
    EXPECT_EQ(0u, headless.mPolygons[1].mPolygon[3].mNeighbourID);
}

TEST(NavMeshConnector, GrowsTheCellsOfADegenerateSetInsteadOfExhaustingMemory) {
    // One tiny edge far from a large polygon: cells of 2e-6 over a box of 1e6 would need
    // 2.5e23 of them.
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, {Vec3<float>(0, 0, 0), Vec3<float>(0.000001f, 0, 0), Vec3<float>(0, 0.000001f, 0)});
    set.mVertices.push_back(Vec3<float>(1000000, 1000000, 0));
    NavMeshConnector::Grid grid(2, set);
    ASSERT_TRUE(grid.isValid());
    EXPECT_LE(static_cast<uint64_t>(grid.getGridX()) * static_cast<uint64_t>(grid.getGridY()),
              NavMeshConnector::Grid::MAX_CELLS);
    EXPECT_GT(static_cast<uint64_t>(grid.getGridX()) * static_cast<uint64_t>(grid.getGridY()),
              NavMeshConnector::Grid::MAX_CELLS / 4);
}

TEST(NavMeshConnectorGrid, LaysCellsOfTwiceTheMeanBorderEdgeOverTheGrownBox) {
    // Border edges 2, 2, 2, 2 and 1, 1, 1 (B's edge 3 names A): mean 11 / 7, cells 22 / 7.
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, square(0, 0, 2, 2));
    addPolygon(set, square(2, 0, 3, 1));
    set.mPolygons[1].mPolygon[3].mNeighbourID = 0;
    NavMeshConnector::Grid grid(2, set);
    ASSERT_TRUE(grid.isValid());
    float const cell = 22.0f / 7.0f;
    EXPECT_FLOAT_EQ(cell, grid.getCellSize());
    EXPECT_FLOAT_EQ(-0.0001f - cell, grid.getOrigin().mX);
    EXPECT_FLOAT_EQ(-0.0001f - cell, grid.getOrigin().mY);
    EXPECT_EQ(3, grid.getGridX());  // (3.0002 + 2 cells) / cell = 2.95
    EXPECT_EQ(3, grid.getGridY());  // (2.0002 + 2 cells) / cell = 2.64
}

TEST(NavMeshConnectorGrid, WalksTheCellsASegmentCrossesInOrder) {
    // A 10 x 10 square gives cells of 20 over [-20.0001, 30.0001]: a 3 x 3 grid, cell (1, 1)
    // holding [-0.0001, 19.9999]. Points below are relative to the origin, in cells.
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, square(0, 0, 10, 10));
    NavMeshConnector::Grid grid(2, set);
    ASSERT_EQ(20.0f, grid.getCellSize());
    ASSERT_EQ(3, grid.getGridX());
    ASSERT_EQ(3, grid.getGridY());
    Vec2<float> const origin = grid.getOrigin();
    auto at = [&](float x, float y) { return Vec2<float>(origin.mX + 20.0f * x, origin.mY + 20.0f * y); };
    auto walk = [&](Vec2<float> const& a, Vec2<float> const& b) {
        std::string text;
        for (uint32_t cell : grid.walkCells(a, b)) {
            text += "(" + std::to_string(cell % 3) + "," + std::to_string(cell / 3) + ")";
        }
        return text;
    };
    struct Case {
        char const* name;
        Vec2<float> a;
        Vec2<float> b;
        char const* cells;
    };
    std::vector<Case> const cases = {
        {"inside one cell", at(1.2f, 1.2f), at(1.8f, 1.7f), "(1,1)"},
        {"along x", at(0.5f, 1.5f), at(2.5f, 1.5f), "(0,1)(1,1)(2,1)"},
        {"backwards along y", at(1.5f, 2.5f), at(1.5f, 0.5f), "(1,2)(1,1)(1,0)"},
        {"a diagonal through a corner steps in y first", at(0.5f, 0.5f), at(2.5f, 2.5f),
         "(0,0)(0,1)(1,1)(1,2)(2,2)"},
        {"shallow: x, then y", at(0.5f, 0.9f), at(2.5f, 1.2f), "(0,0)(1,0)(1,1)(2,1)"},
        {"ends at the grid's edge", at(1.5f, 1.5f), at(4.0f, 1.5f), "(1,1)(2,1)"},
        {"starts outside the grid", at(-1.0f, 1.5f), at(1.5f, 1.5f), ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.cells, walk(c.a, c.b));
    }
}

TEST(NavMeshConnectorGrid, WalksAsOneCellStepAfterAnotherInScalarArithmetic) {
    // The walk as plain scalar code: cell units, the ray parameters of the next borders, and
    // one step at a time across the nearer border (y on ties).
    auto reference = [](NavMeshConnector::Grid const& grid, Vec2<float> const& a, Vec2<float> const& b) {
        std::vector<uint32_t> cells;
        float const size = grid.getCellSize();
        Vec2<float> const origin = grid.getOrigin();
        float const px = (a.mX - origin.mX) / size;
        float const py = (a.mY - origin.mY) / size;
        float const qx = (b.mX - origin.mX) / size;
        float const qy = (b.mY - origin.mY) / size;
        float const columns = static_cast<float>(grid.getGridX());
        float const rows = static_cast<float>(grid.getGridY());
        if (!(px >= 0.0f && px < columns && py >= 0.0f && py < rows)) {
            return cells;
        }
        bool const endOnGrid = qx >= 0.0f && qx < columns && qy >= 0.0f && qy < rows;
        int32_t const endX = endOnGrid ? static_cast<int32_t>(qx) : -1;
        int32_t const endY = endOnGrid ? static_cast<int32_t>(qy) : -1;
        int32_t x = static_cast<int32_t>(px);
        int32_t y = static_cast<int32_t>(py);
        Vec2<float> direction(qx - px, qy - py);
        direction.normalize();
        float const dx = direction.mX;
        float const dy = direction.mY;
        float const inf = std::numeric_limits<float>::infinity();
        float tx = dx > 0.0f ? (static_cast<float>(x) + 1.0f - px) / dx
                             : (dx < 0.0f ? (static_cast<float>(x) - px) / dx : inf);
        float ty = dy > 0.0f ? (static_cast<float>(y) + 1.0f - py) / dy
                             : (dy < 0.0f ? (static_cast<float>(y) - py) / dy : inf);
        float const stepTX = dx != 0.0f ? 1.0f / std::fabs(dx) : inf;
        float const stepTY = dy != 0.0f ? 1.0f / std::fabs(dy) : inf;
        while (x >= 0 && x < grid.getGridX() && y >= 0 && y < grid.getGridY()) {
            cells.push_back(static_cast<uint32_t>(y * grid.getGridX() + x));
            if ((x == endX && y == endY) || (dx == 0.0f && dy == 0.0f)) {
                break;
            }
            if (ty <= tx) {
                y += dy < 0.0f ? -1 : 1;
                ty += stepTY;
            } else {
                x += dx < 0.0f ? -1 : 1;
                tx += stepTX;
            }
        }
        return cells;
    };
    // Cells of 2 from (-2.0001, -2.0001), 7 x 7: ends on cell borders and corners, inside,
    // off the grid and not finite.
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, square(0, 0, 10, 1));
    addPolygon(set, square(0, 9, 1, 10));
    NavMeshConnector::Grid grid(2, set);
    ASSERT_TRUE(grid.isValid());
    std::mt19937 random(64);
    std::uniform_real_distribution<float> coordinate(-4.0f, 14.0f);
    std::uniform_int_distribution<int> lattice(-2, 7);
    float const inf = std::numeric_limits<float>::infinity();
    float const nan = std::numeric_limits<float>::quiet_NaN();
    Vec2<float> const origin = grid.getOrigin();
    auto pick = [&](int kind) {
        switch (kind) {
        case 0:
            return Vec2<float>(coordinate(random), coordinate(random));
        case 1:  // on cell borders and corners
            return Vec2<float>(origin.mX + 2.0f * static_cast<float>(lattice(random)),
                               origin.mY + 2.0f * static_cast<float>(lattice(random)));
        case 2:
            return Vec2<float>(origin.mX + 2.0f * static_cast<float>(lattice(random)), coordinate(random));
        default:
            return Vec2<float>(kind == 3 ? inf : nan, coordinate(random));
        }
    };
    for (int i = 0; i < 20000; ++i) {
        Vec2<float> const a = pick(i % 3);
        Vec2<float> const b = i % 50 == 0 ? a : pick((i / 3) % 5);
        std::vector<uint32_t> const expected = reference(grid, a, b);
        Vector<uint32_t> const& walked = grid.walkCells(a, b);
        EXPECT_EQ(expected, std::vector<uint32_t>(walked.begin(), walked.end()))
            << "(" << a.mX << ", " << a.mY << ") to (" << b.mX << ", " << b.mY << ")";
    }
}

TEST(NavMeshConnectorGrid, InsertsRemovesAndQueriesEdgeRecords) {
    // Eight border edges of length 1: cells of 2, a 4 x 3 grid from (-2.0001, -2.0001). A
    // lies in cell (1, 1); B reaches into cell (2, 1).
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, square(0, 0, 1, 1));
    addPolygon(set, square(1, 0, 2, 1, 0.5f));
    NavMeshConnector::Grid grid(2, set);
    ASSERT_EQ(2.0f, grid.getCellSize());
    ASSERT_EQ(4, grid.getGridX());
    ASSERT_EQ(3, grid.getGridY());
    for (uint32_t polygon = 0; polygon < 2; ++polygon) {
        for (uint32_t edge = 0; edge < 4; ++edge) {
            grid.insertEdge(polygon, edge);
        }
    }
    EXPECT_EQ("(0,0)(0,1)(0,2)(0,3)(1,0)(1,2)(1,3)", cellText(grid, 1, 1));
    EXPECT_EQ("(1,0)(1,1)(1,2)", cellText(grid, 2, 1));
    EXPECT_EQ("", cellText(grid, 0, 0));
    EXPECT_EQ("", cellText(grid, 4, 1));

    auto query = [&](uint32_t polygon, uint32_t edge, float tolerance) {
        std::string text;
        for (ConnectorEdge const* record : grid.queryEdges(polygon, edge, tolerance)) {
            text += "(" + std::to_string(record->mPolygonID) + "," + std::to_string(record->mEdgeID) + ")";
            EXPECT_FALSE(record->mQueryMark);
        }
        return text;
    };
    // A's edges start at height 0, B's at 0.5.
    EXPECT_EQ("(0,0)(0,1)(0,2)(0,3)", query(0, 1, 0.4f));
    EXPECT_EQ("(0,0)(0,1)(0,2)(0,3)(1,0)(1,2)(1,3)", query(0, 1, 0.5f));
    // B's edge 0 crosses both cells; each record comes once, in walk order.
    EXPECT_EQ("(0,0)(0,1)(0,2)(0,3)(1,0)(1,2)(1,3)(1,1)", query(1, 0, 1.0f));

    EXPECT_TRUE(grid.removeEdge(1, 0));
    EXPECT_EQ("(0,0)(0,1)(0,2)(0,3)(1,2)(1,3)", cellText(grid, 1, 1));
    EXPECT_EQ("(1,1)(1,2)", cellText(grid, 2, 1));
    EXPECT_FALSE(grid.removeEdge(1, 0));
    EXPECT_EQ("edgeToRemove != NULL\nError Message: edge not found", VeskTest::takeSingleAssertion());

    // Edge 2 moved into cell (1, 1) alone since it was inserted: found there, but still
    // listed in cell (2, 1). It is taken out of every cell.
    set.mVertices[set.mPolygons[1].mPolygon[2].mVertexID] = Vec3<float>(1.5f, 1, 0.5f);
    set.mVertices[set.mPolygons[1].mPolygon[3].mVertexID] = Vec3<float>(1.5f, 0.5f, 0.5f);
    EXPECT_FALSE(grid.removeEdge(1, 2));
    EXPECT_EQ("edgeToRemove->mRefCount == 0\nError Message: reference count of the edge must be zero",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ("(0,0)(0,1)(0,2)(0,3)(1,3)", cellText(grid, 1, 1));
    EXPECT_EQ("(1,1)", cellText(grid, 2, 1));

    // It can be inserted again.
    grid.insertEdge(1, 0);
    EXPECT_EQ("(1,1)(1,0)", cellText(grid, 2, 1));
}

TEST(NavMeshConnector, TakesItsGridFromItsOwnAllocatorAndFreesItBeforeReturning) {
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const allocator(counting);
    NavMeshConnector* connector = new (allocator) NavMeshConnector(1.0f);
    IndexedSurfacePolygonSet set = newPolygonSet();
    addPolygon(set, square(0, 0, 2, 2));
    addPolygon(set, square(2, 0, 3, 1));
    connector->connect(set, 1.0f, 1.0f, 1.0f, 2);
    EXPECT_EQ(0u, set.mPolygons[1].mPolygon[3].mNeighbourID);
    EXPECT_GT(counting->mAllocSizes.size(), 1u);
    EXPECT_EQ(1u, counting->liveBlocks());  // the connector itself
    delete connector;
    EXPECT_EQ(0u, counting->liveBlocks());
}
