/*
 * Checks how the build task for one sector border links the nodes on its two sides. A test fills
 * the sectors of a two-sector container by hand, runs the task directly on them without a full
 * build, and compares a text dump of corners and links with the expected one. The task is given
 * only the build, a side and two sector ids, so it has to find the sectors in the build's result
 * container and change them there. Links needed beforehand are therefore written between filling
 * the sectors and running the task.
 */
#include "map/support/buildfixture.h"
#include "map/support/polygonsets.h"
#include "support/testsupport.h"

#include <vesk/common/geom/aabb2d.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>
#include <vesk/map/build/navmeshbuild.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/sectorinterconnectbuildtask.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/gridsectorlayout.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::GridSectorLayout;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshNode;
using VESK::Map::NavMeshSector;
using VESK::Map::Build::SectorInterConnectBuildTask;
using VeskTest::square;

namespace {

// Corners in counterclockwise order in x and y, with z as the height. Edge i runs from corner i to
// the next one, the last back to corner 0, so edge 1 of a square is its right side and edge 3 its
// left.
typedef std::vector<Vec3<float>> Polygon;

// Two sectors of 8 side by side, [0, 8] and [8, 16] x [0, 8], in a build of the small
// configuration (cube 1, steps of 0.5), with nodes written by hand at height 0.
class SectorInterConnectBuildTaskTest : public ::testing::Test {
protected:
    SectorInterConnectBuildTaskTest() {
        VeskTest::configureSmallBuild(*mBuild.mBuildConfig);
        // An EXPECT because gtest's ASSERT macros return from the function, which a constructor
        // does not allow.
        EXPECT_TRUE(mBuild.mBuildConfig->prepare());
        auto const& allocator = VESK::Map::Interface::getGlobalAllocator();
        // The upper bounds stop short of 16 and 8 because a bound lying exactly on a cell border
        // opens another cell: 15 / 8 and 7 / 8 give two columns and one row, where 16 would give a
        // third column.
        VESK::Common::Geom::AABB2D<float> const bounds(Vec2<float>(0, 0), Vec2<float>(15, 7));
        mBuild.mResult =
            new (allocator) NavMeshContainer(*mBuild.mBuildConfig, new (allocator) GridSectorLayout(bounds, 8));
    }

    /// Gives sector `id` one node per polygon, without links.
    NavMeshSector* setSector(uint32_t id, std::vector<Polygon> const& polygons) {
        VESK::Map::Build::IndexedSurfacePolygonSet set = VeskTest::newPolygonSet();
        for (Polygon const& polygon : polygons) {
            VeskTest::addPolygon(set, polygon);
        }
        VESK::Map::SectorGridInfo const cell = mBuild.mResult->getSectorLayout()->getSectorGridInfo(id);
        NavMeshSector* sector = new (VESK::Map::Interface::getGlobalAllocator())
            NavMeshSector(mBuild.mResult, cell, VESK::Common::Geom::AABB3D<float>(), VESK::Common::Crypto::MD5Sum());
        sector->setGeometry(set);
        mBuild.mResult->setSector(id, sector);
        // The container now holds the sector; the pointer is returned so that a test can write
        // links into its nodes before the run and look at the same object after it.
        return sector;
    }

    void run(uint32_t side, uint32_t sector, uint32_t neighbour) {
        SectorInterConnectBuildTask task(&mBuild, side, sector, neighbour);
        task.run();
    }

    /// Per node its corners, each followed by ">s.n" when its edge links node n of sector s;
    /// nodes joined by " | ". "no sector" when there is none.
    std::string nodes(uint32_t id) const {
        NavMeshSector const* sector = mBuild.mResult->getSector(id);
        if (sector == nullptr) {
            return "no sector";
        }
        std::ostringstream text;
        for (uint32_t n = 0; n < sector->getNumNodes(); ++n) {
            NavMeshNode const& node = sector->getNode(n);
            text << (n == 0 ? "" : " | ");
            for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                // Heights are left out of the text, so a change in z alone would not fail a
                // comparison.
                Vec3<float> const& p = sector->getVertex(node.mEdges[e].mVertexID);
                text << (e == 0 ? "" : " ") << "(" << p.mX << "," << p.mY << ")";
                GlobalNodeID const link = node.mEdges[e].mNeighbour;
                if (link.isValid()) {
                    text << ">" << link.getSectorID() << "." << link.getNodeIndex();
                }
            }
        }
        return text.str();
    }

    VESK::Map::Build::NavMeshBuild mBuild;
};

}  // namespace

TEST_F(SectorInterConnectBuildTaskTest, NodesAlongTheBorderGetMutualLinksFromEitherSide) {
    struct Case {
        char const* name;
        uint32_t side;
        uint32_t sector;
        uint32_t neighbour;
    };
    // Both cases name the border x = 8: side 1 leads from sector 0 towards greater x, side 3 from
    // sector 1 back towards smaller x.
    std::vector<Case> const cases = {{"from the left sector", 1, 0, 1}, {"from the right sector", 3, 1, 0}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Node 1 of sector 0 lies away from the border: it is neither copied nor changed.
        setSector(0, {square(2, 2, 8, 6), square(0, 0, 1, 1)});
        setSector(1, {square(8, 2, 12, 6)});
        run(c.side, c.sector, c.neighbour);
        EXPECT_EQ("(2,2) (8,2)>1.0 (8,6) (2,6) | (0,0) (1,0) (1,1) (0,1)", nodes(0));
        EXPECT_EQ("(8,2) (12,2) (12,6) (8,6)>0.0", nodes(1));
        // The second case has to start from sectors without the first one's links, in a new array
        // of two empty slots.
        mBuild.mResult->deleteAllSectors();
        mBuild.mResult->createSectorArray(2);
    }
}

TEST_F(SectorInterConnectBuildTaskTest, ANodeTouchingTheStripIsCopiedWholeAndKeepsItsLinks) {
    // A triangle with one corner on the border, linked to the square beside it and, through
    // its first edge, to the last node sector 16382 can have: 0xFFFBFFFF, which a link
    // offset by the node index range would turn into INVALID_NODEID.
    NavMeshSector* left = setSector(0, {Polygon{Vec3<float>(4, 2, 0), Vec3<float>(8, 4, 0), Vec3<float>(4, 6, 0)},
                                        square(0, 2, 4, 6)});
    // The node index takes the low 18 bits and the sector the 14 above: 16382 * 262144 + 262143 is
    // 0xFFFBFFFF. Adding one more 262144 would give 0xFFFFFFFF.
    left->getNode(0).mEdges[0].mNeighbour = 0xFFFBFFFF;
    // Edge 2 of the triangle runs from (4,6) to (4,2) and edge 1 of the square from (4,2) to
    // (4,6), so these two links are the two directions of one shared edge.
    left->getNode(0).mEdges[2].mNeighbour = GlobalNodeID(0, 1);
    left->getNode(1).mEdges[1].mNeighbour = GlobalNodeID(0, 0);
    setSector(1, {square(8, 2, 12, 6)});
    run(1, 0, 1);
    EXPECT_EQ("(4,2)>16382.262143 (8,4) (4,6)>0.1 | (0,2) (4,2)>0.0 (4,6) (0,6)", nodes(0));
    EXPECT_EQ("(8,2) (12,2) (12,6) (8,6)", nodes(1)) << "a corner on the border is no edge to link";
}

TEST_F(SectorInterConnectBuildTaskTest, ABorderEdgeSplitByTwoNeighboursGainsAVertexAndTwoLinks) {
    NavMeshSector* left = setSector(0, {square(4, 0, 8, 8)});
    NavMeshSector* right = setSector(1, {square(8, 0, 12, 4), square(8, 4, 12, 8)});
    right->getNode(0).mEdges[2].mNeighbour = GlobalNodeID(1, 1);
    right->getNode(1).mEdges[0].mNeighbour = GlobalNodeID(1, 0);
    // Taken before the run to compare addresses afterwards. This node keeps four edges, while the
    // left node grows from four to five.
    VESK::Map::NodeEdge const* unsplit = right->getNode(0).mEdges;
    run(1, 0, 1);
    EXPECT_EQ("(4,0) (8,0)>1.0 (8,4)>1.1 (8,8) (4,8)", nodes(0));
    EXPECT_EQ(5u, left->getNumVertices()) << "the split point, once, appended";
    EXPECT_EQ("(8,0) (12,0) (12,4)>1.1 (8,4)>0.0 | (8,4)>1.0 (12,4) (12,8) (8,8)>0.0", nodes(1));
    // Each square brought its own four vertices, so (8,4) was already there twice and the right
    // sector needs no new one.
    EXPECT_EQ(8u, right->getNumVertices());
    EXPECT_EQ(unsplit, right->getNode(0).mEdges) << "an edge array keeps its place while its count stays";
}

TEST_F(SectorInterConnectBuildTaskTest, APairWithAMissingSectorIsLeftAlone) {
    setSector(0, {square(2, 2, 8, 6)});
    // Slot 1 was never filled, so the task meets a null neighbour and has to leave the edge on x =
    // 8 unlinked.
    run(1, 0, 1);
    EXPECT_EQ("(2,2) (8,2) (8,6) (2,6)", nodes(0));
    EXPECT_EQ("no sector", nodes(1));
}
