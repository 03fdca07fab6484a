/*
 * Checks one sector of a navigation mesh at a time, against a small hand-built mesh of two sectors
 * whose corners, clearances and links are simple enough to work out by hand. Most tests take a
 * sector from a fixture, ask it for geometry or feed it an edit, and compare with literal values.
 * Edges and connection records hold the same links twice: recording a connection collects the
 * edges that lead to the other sector, and switching it writes to those edges. The unique id is a
 * hash over all of this, so the last tests rebuild its input byte by byte and then change links
 * and flags to see which of them count.
 */
#include "map/support/handbuiltmesh.h"
#include "support/testsupport.h"

#include <vesk/common/crypto/md5builder.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

using namespace VESK::Common;
using Geom::AABB3D;
using Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshNode;
using VESK::Map::NavMeshSector;
using VeskTest::SmallMesh;

namespace {

// The id type is a plain node index, since these rays are tested inside a single sector.
typedef Geom::Ray3D<unsigned int, float> SectorRay;

// Stands for an edge that leads nowhere and, in a freshly built node, for a component not yet
// assigned.
constexpr uint32_t NONE = GlobalNodeID::INVALID_NODEID;

// Gtest constructs a new fixture, and with it a new SmallMesh, for each test, so a test may
// replace geometry or cut links without affecting the next one. The helpers return pointers into
// that mesh, so an edit through one is seen by every later call on the same sector.
struct SmallMeshSectors : ::testing::Test {
    explicit SmallMeshSectors(bool loaded = true) : mesh(loaded) {}

    NavMeshSector* sector(uint32_t id) { return mesh.container->getSector(id); }
    NavMeshSector* first() { return sector(0); }
    NavMeshSector* second() { return sector(1); }

    SmallMesh mesh;
};

// As the build leaves the sectors: connections recorded but not active.
struct BuiltSmallMeshSectors : SmallMeshSectors {
    BuiltSmallMeshSectors() : SmallMeshSectors(false) {}
};

}  // namespace

// Reads back what the build made of the polygons: counts, the fields of one node, and its links.
// The neighbours are global ids, so a link inside a sector carries the sector id just as a link
// across the border does.
TEST_F(SmallMeshSectors, NodesComeFromThePolygonsOfTheBuild) {
    EXPECT_EQ(3u, first()->getNumNodes());
    EXPECT_EQ(2u, second()->getNumNodes());
    // Three squares have 12 corners; the two on the common side of A and B are stored once, which
    // leaves 10.
    EXPECT_EQ(10u, first()->getNumVertices());  // A and B share two corners

    NavMeshNode const& a = first()->getNode(SmallMesh::A.node);
    // Asserted rather than expected, because the lines below index all four edges and would read
    // past the array if there were fewer.
    ASSERT_EQ(4u, a.mNumEdges);
    EXPECT_EQ(1u, a.mHeightClass);
    EXPECT_EQ(SmallMesh::GROUND, a.mSurfaceTypeID);
    EXPECT_EQ(NONE, a.mComponentID);
    EXPECT_EQ(0u, a.mFlags);
    // Edge 2 (x = 5) leads to B of the same sector, the others nowhere.
    EXPECT_EQ((std::vector<uint32_t>{NONE, NONE, SmallMesh::B.id(), NONE}),
              (std::vector<uint32_t>{a.mEdges[0].mNeighbour, a.mEdges[1].mNeighbour, a.mEdges[2].mNeighbour,
                                     a.mEdges[3].mNeighbour}));
    // An edge names only its starting corner; it ends where the next edge starts. Edge 2 therefore
    // runs from (5, 5) to (5, 0), the side shared with B.
    EXPECT_EQ(Vec3<float>(5, 5, 0), first()->getVertex(a.mEdges[2].mVertexID));
    // Neighbour indices of sector 1 carry its sector id.
    EXPECT_EQ(SmallMesh::D.id(), second()->getNode(SmallMesh::C.node).mEdges[2].mNeighbour);
    EXPECT_EQ(GlobalNodeID(1, 1), SmallMesh::D.id());

    // A default node has no edge array at all, so its edge count has to be looked at before its
    // edges.
    NavMeshNode empty;
    EXPECT_EQ(0u, empty.mNumEdges);
    EXPECT_EQ(nullptr, empty.mEdges);
    EXPECT_EQ(0xFFFFFFFFu, empty.mHeightClass);
    EXPECT_EQ(0xFFFF, empty.mSurfaceTypeID);
}

// A bad polygon keeps its place as a node without edges instead of being dropped, so the node
// indices still match the polygon indices. Its height class survives as well.
TEST_F(SmallMeshSectors, PolygonsNamingMissingVerticesOrNeighboursBecomeEmptyNodes) {
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    VESK::Map::Build::IndexedSurfacePolygonSet set(allocator);
    set.mVertices.push_back(Vec3<float>(0, 0, 0));
    set.mVertices.push_back(Vec3<float>(0, 1, 0));
    set.mVertices.push_back(Vec3<float>(-1, 1, 0));
    // Builds a triangle whose first two edges are valid, so that only the third decides what is
    // wrong with the polygon.
    auto triangle = [&](uint32_t thirdVertex, uint32_t thirdNeighbour) {
        VESK::Map::Build::IndexedSurfacePolygon polygon(allocator);
        polygon.mHeightClass = 1;
        polygon.mPolygon.push_back(VESK::Map::Build::SurfacePolygonEdge(0, NONE));
        polygon.mPolygon.push_back(VESK::Map::Build::SurfacePolygonEdge(1, NONE));
        polygon.mPolygon.push_back(VESK::Map::Build::SurfacePolygonEdge(thirdVertex, thirdNeighbour));
        return polygon;
    };
    set.mPolygons.push_back(triangle(3, NONE));  // a vertex beyond the array
    // Neighbours in the set are indices of its own polygons. With two polygons only 0 and 1 exist,
    // so 7 is out of range although all three vertices are present.
    set.mPolygons.push_back(triangle(2, 7));     // a neighbour beyond the polygons
    NavMeshSector* sector = first();
    sector->setGeometry(set);
    // Two bad polygons leave two assertions, and neither stops the call: the nodes checked below
    // are made all the same.
    EXPECT_EQ(2u, VeskTest::takeAssertions().size());
    ASSERT_EQ(2u, sector->getNumNodes());
    EXPECT_EQ(0u, sector->getNode(0).mNumEdges);
    EXPECT_EQ(1u, sector->getNode(0).mHeightClass);
    EXPECT_EQ(0u, sector->getNode(1).mNumEdges);
    EXPECT_FALSE(sector->isNodeSearchInitialized());  // dropped with the old nodes
    // The point lies inside the second triangle, (0, 0), (0, 1), (-1, 1), as it was given. It
    // would be found if that node had kept its edges. The search also has to answer here without
    // an initialized node search.
    EXPECT_EQ(NavMeshSector::INVALID_NODE_INDEX, sector->searchNode(Vec3<float>(-0.2f, 0.5f, 0)));
}

TEST_F(SmallMeshSectors, PointInsideNodeIsInclusiveAtEdgesAndAtTheHeightBand) {
    // A: [0,5] x [0,5] at z 0, clearance 2.0; B: [5,10] x [0,5], clearance 1.0; cube 0.25.
    struct Case {
        char const* name;
        VeskTest::MeshNode node;
        Vec3<float> point;
        bool inside;
    };
    // The height band reaches from two cubes below the node to its clearance above it, both ends
    // included. For A that is 0 - 2 * 0.25 = -0.5 up to 2.0; for D, whose corners lie at 0.5, it
    // starts at 0.0. The pairs of cases sit on a limit and 0.001 to 0.01 beyond it.
    Case const cases[] = {
        {"middle", SmallMesh::A, {2.5f, 2.5f, 0}, true},
        {"on the first edge", SmallMesh::A, {0, 2.5f, 0}, true},
        {"on the closing edge", SmallMesh::A, {2.5f, 0, 0}, true},
        {"on a corner", SmallMesh::A, {5, 5, 0}, true},
        {"just outside the closing edge", SmallMesh::A, {2.5f, -0.001f, 0}, false},
        {"just outside edge 2", SmallMesh::A, {5.001f, 2.5f, 0}, false},
        {"lowest point: -2 cubes", SmallMesh::A, {2.5f, 2.5f, -0.5f}, true},
        {"below the band", SmallMesh::A, {2.5f, 2.5f, -0.501f}, false},
        {"at the clearance", SmallMesh::A, {2.5f, 2.5f, 2.0f}, true},
        {"above the clearance", SmallMesh::A, {2.5f, 2.5f, 2.001f}, false},
        {"lower clearance of B's class", SmallMesh::B, {7, 2, 1.5f}, false},
        {"within B's clearance", SmallMesh::B, {7, 2, 1.0f}, true},
        {"D is measured from its own corner", SmallMesh::D, {17, 2, 0.0f}, true},
        {"below D's band", SmallMesh::D, {17, 2, -0.01f}, false},
        // NaN fails every comparison: it used to pass the band as inside.
        {"NaN height", SmallMesh::A, {2.5f, 2.5f, NAN}, false},
        {"NaN in the plane", SmallMesh::A, {NAN, 2.5f, 0}, false},
        {"infinite height", SmallMesh::A, {2.5f, 2.5f, INFINITY}, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.inside, sector(c.node.sector)->isPointInsideNode(c.point, c.node.node));
    }
}

// Box, middle, edge ends and edge distance are all worked out from the corners of a node, so the
// expected values follow from the squares' coordinates.
TEST_F(SmallMeshSectors, NodeBoxesMiddlesAndEdges) {
    AABB3D<float> box = first()->getNodeBoundingBox(SmallMesh::A.node);
    EXPECT_EQ(Vec3<float>(0, 0, -0.5f), box.mMin);  // two cubes below
    EXPECT_EQ(Vec3<float>(5, 5, 4.0f), box.mMax);   // the corners raised by 2.0, then 2.0 more
    box = second()->getNodeBoundingBox(SmallMesh::D.node);
    EXPECT_EQ(Vec3<float>(15, 0, 0.0f), box.mMin);
    EXPECT_EQ(Vec3<float>(20, 5, 4.5f), box.mMax);

    // Sector 0 has nodes 0 to 2. For id 3 the call asserts and returns an inverted box, its
    // minimum above its maximum, which contains no point.
    box = first()->getNodeBoundingBox(3);
    EXPECT_EQ("nodeID < getNumNodes()\nError Message: nodeID out of range", VeskTest::takeSingleAssertion());
    EXPECT_EQ(Vec3<float>(FLT_MAX, FLT_MAX, FLT_MAX), box.mMin);
    EXPECT_EQ(Vec3<float>(-FLT_MAX, -FLT_MAX, -FLT_MAX), box.mMax);

    // The mean of D's four corners: x from 15 to 20 gives 17.5, y from 0 to 5 gives 2.5, and all
    // of them are at height 0.5.
    EXPECT_EQ(Vec3<float>(17.5f, 2.5f, 0.5f), second()->getNodeMiddlePoint(SmallMesh::D.node));
    Vec3<float> a;
    Vec3<float> b;
    // Edge 3 is the last one, so its end has to wrap round to the first corner instead of reading
    // a fifth edge.
    first()->getEdgeEndpoints(a, b, SmallMesh::A.node, 3);  // the closing edge
    EXPECT_EQ(Vec3<float>(5, 0, 0), a);
    EXPECT_EQ(Vec3<float>(0, 0, 0), b);
    first()->getEdgeEndpoints(a, b, SmallMesh::A.node, 0);
    EXPECT_EQ(Vec3<float>(0, 0, 0), a);
    EXPECT_EQ(Vec3<float>(0, 5, 0), b);

    // The distance is measured in the plane: the height of 7 plays no part, and the side at x = 0
    // is 1 away. The last case lies outside A and still gets a positive distance.
    EXPECT_FLOAT_EQ(1.0f, first()->getDistanceToNearestEdgeOfNode(Vec3<float>(1, 2.5f, 7), SmallMesh::A.node));
    EXPECT_FLOAT_EQ(0.5f, first()->getDistanceToNearestEdgeOfNode(Vec3<float>(2.5f, 0.5f, 0), SmallMesh::A.node));
    EXPECT_FLOAT_EQ(2.0f, first()->getDistanceToNearestEdgeOfNode(Vec3<float>(-2, 2.5f, 0), SmallMesh::A.node));
}

TEST_F(SmallMeshSectors, ANodeGivenNewEdgesAnswersFromItsNewCornersBeforeAndAfterTheNodeSearch) {
    // As the sector connection does: A's closing side from (5, 0) to (0, 0) gets a corner at
    // (2.5, -1), a vertex appended after the edges that name it.
    NavMeshSector* sector = first();
    // A reference to the node, read for its old edges before they are replaced.
    NavMeshNode const& a = sector->getNode(SmallMesh::A.node);
    ASSERT_EQ(4u, a.mNumEdges);
    uint32_t const added = sector->getNumVertices();
    std::vector<VESK::Map::NodeEdge> edges(a.mEdges, a.mEdges + 4);
    // The closing side is split in two. Edge 3 now ends at the new corner, and the added edge 4
    // runs from there to the first corner with the neighbour the whole side had.
    edges.push_back(VESK::Map::NodeEdge{added, a.mEdges[3].mNeighbour});
    // At this point edge 4 names a vertex that does not exist yet: its index equals the vertex
    // count, and appendVertices fills exactly that slot. Nothing may ask for this node's geometry
    // between the two calls.
    sector->setNodeEdges(SmallMesh::A.node, edges.data(), static_cast<uint32_t>(edges.size()));
    Vec3<float> const corner(2.5f, -1, 0);
    sector->appendVertices(&corner, 1);

    // The pass without the search has to come first, since initNodeSearch(true) changes the sector
    // for good. Both passes expect the same answers, so nothing worked out from the old corners
    // may linger in either state.
    for (bool searchBuilt : {false, true}) {
        SCOPED_TRACE(searchBuilt ? "after initNodeSearch" : "right after the edit");
        if (searchBuilt) {
            sector->initNodeSearch(true);
        }
        Vec3<float> const middle = sector->getNodeMiddlePoint(SmallMesh::A.node);
        EXPECT_FLOAT_EQ(2.5f, middle.mX);
        // Mean of the five corners: (0 + 5 + 5 + 0 - 1) / 5 = 1.8. The old four would give 2.5.
        EXPECT_FLOAT_EQ(1.8f, middle.mY);
        EXPECT_EQ(Vec3<float>(3.75f, -0.5f, 0), sector->getEdgeMidpoint(SmallMesh::A.node, 3));
        EXPECT_EQ(Vec3<float>(1.25f, -0.5f, 0), sector->getEdgeMidpoint(SmallMesh::A.node, 4));
        // At x = 2.5 the node now reaches down to y = -1, so this point is inside; the old square
        // ended at y = 0.
        EXPECT_TRUE(sector->isPointInsideNode(Vec3<float>(2.5f, -0.5f, 0), SmallMesh::A.node));
        EXPECT_EQ(SmallMesh::A.node, sector->searchNode(Vec3<float>(2.5f, -0.5f, 0)));
    }
}

// A hit needs the plane crossed within the ray's current fraction and the crossing point inside
// the polygon. It then shortens the ray to the hit, which is how a sector with several candidates
// ends up with the nearest.
TEST_F(SmallMeshSectors, RaysHitTheNearestNodePlaneInsideItsPolygon) {
    // Straight down onto A: half way.
    SectorRay ray(Vec3<float>(2, 2, 5), Vec3<float>(2, 2, -5), 77);
    EXPECT_TRUE(first()->intersectSector(ray));
    EXPECT_EQ(SmallMesh::A.node, ray.mID);
    EXPECT_FLOAT_EQ(0.5f, ray.mFraction);

    // Slanting over the step: D's plane (z 0.5) is crossed inside D before C's plane is
    // crossed on C's border; node C comes first in index order, the nearer D wins.
    ray = SectorRay(Vec3<float>(17, 2, 3), Vec3<float>(13, 2, -3), 77);
    EXPECT_TRUE(second()->intersectNode(ray, SmallMesh::C.node));
    EXPECT_FLOAT_EQ(0.5f, ray.mFraction);
    // A fresh ray, because the hit on C has already cut the fraction to 0.5.
    ray = SectorRay(Vec3<float>(17, 2, 3), Vec3<float>(13, 2, -3), 77);
    EXPECT_TRUE(second()->intersectSector(ray));
    EXPECT_EQ(SmallMesh::D.node, ray.mID);
    EXPECT_FLOAT_EQ(2.5f / 6.0f, ray.mFraction);

    struct Miss {
        char const* name;
        Vec3<float> from;
        Vec3<float> to;
        float fraction;
    };
    // Each ray fails for a different reason. In the third, the plane is crossed at 0.5, but an
    // earlier hit at 0.4 is nearer. The fourth runs within the plane itself, and the last has no
    // direction.
    Miss const misses[] = {
        {"outside every polygon", {2, 6, 5}, {2, 6, -5}, 1},
        {"stops above the plane", {2, 2, 5}, {2, 2, 1}, 1},
        {"fraction already nearer", {2, 2, 5}, {2, 2, -5}, 0.4f},
        {"parallel to the plane", {-1, 2, 0}, {6, 2, 0}, 1},
        {"pointing away", {2, 2, 1}, {2, 2, 5}, 1},
        {"length 0", {2, 2, 0}, {2, 2, 0}, 1},
    };
    for (Miss const& m : misses) {
        SCOPED_TRACE(m.name);
        SectorRay missing(m.from, m.to, 77);
        missing.mFraction = m.fraction;
        EXPECT_FALSE(first()->intersectSector(missing));
        // The starting id 77 is no node of the sector, so an id written on a miss would show.
        // Callers can pass one ray through several sectors only if a miss leaves id and fraction
        // alone.
        EXPECT_EQ(77u, missing.mID);
        EXPECT_EQ(m.fraction, missing.mFraction);
    }
}

TEST_F(SmallMeshSectors, MemoryUsageCountsNodesEdgesVerticesAndLinks) {
    // Four edges of 8 bytes each, a vertex index and a neighbour id, on top of the node itself. In
    // the sector's total below, a vertex counts 16 bytes and a link 12.
    uint32_t node = static_cast<uint32_t>(sizeof(NavMeshNode)) + 4 * 8;
    EXPECT_EQ(node, first()->getNodeMemoryUsage(SmallMesh::A.node));
    EXPECT_EQ(0u, first()->getNodeMemoryUsage(3));
    EXPECT_EQ("nodeID < mNumNodes\nError Message: Node id out of range", VeskTest::takeSingleAssertion());
    // Sector 0: 10 vertices, 3 four-cornered nodes, one connection of one link.
    EXPECT_EQ(sizeof(NavMeshSector) + 10 * 16 + 3 * node + sizeof(VESK::Map::SectorConnection) + 12,
              first()->getMemoryUsage());
}

// A connection record remembers node, edge and neighbour of each link. Deactivating overwrites the
// edge with no neighbour, so the record is what activating restores the link from.
TEST_F(BuiltSmallMeshSectors, ConnectionsRecordLinksIntoOneNeighbourAndSwitchThem) {
    ASSERT_EQ(1u, first()->getNumSectorConnections());
    VESK::Map::SectorConnection const* connection = first()->getSectorConnection(0);
    EXPECT_EQ(0u, connection->mSectorA);
    EXPECT_EQ(1u, connection->mSectorB);
    EXPECT_FALSE(connection->mActive);
    ASSERT_EQ(1u, connection->mEdges.size());
    EXPECT_EQ(SmallMesh::B.node, connection->mEdges[0].mNodeID);
    EXPECT_EQ(2u, connection->mEdges[0].mEdgeID);
    EXPECT_EQ(SmallMesh::C.id(), connection->mEdges[0].mNeighbour);

    // As the build left it: inactive, and the edge still leads into sector 1.
    GlobalNodeID const& link = first()->getNode(SmallMesh::B.node).mEdges[2].mNeighbour;
    EXPECT_EQ(SmallMesh::C.id(), link);
    first()->activateSectorConnection(1);  // writes the same neighbour
    EXPECT_TRUE(connection->mActive);
    EXPECT_EQ(SmallMesh::C.id(), link);
    first()->deactivateSectorConnection(1);
    EXPECT_FALSE(connection->mActive);
    EXPECT_EQ(NONE, link);
    first()->deactivateSectorConnection(1);  // already inactive: nothing
    first()->activateSectorConnection(1);
    EXPECT_EQ(SmallMesh::C.id(), link);
    first()->activateSectorConnection(5);  // no such connection: nothing
    first()->deactivateSectorConnection(5);
    EXPECT_EQ(SmallMesh::C.id(), link);
    // In-sector links are never touched.
    EXPECT_EQ(SmallMesh::A.id(), first()->getNode(SmallMesh::B.node).mEdges[0].mNeighbour);
}

// The records start as 1. Adding 7 gives 1, 7; adding 1 again gives 7, 1; adding 7 again gives 1,
// 7. Links are collected anew each time, and the one to sector 1 is found again because the
// inactive connection has left the edge in place.
TEST_F(BuiltSmallMeshSectors, AddingReplacesTheRecordOfTheSameNeighbourAndRemovingKeepsTheOrder) {
    first()->addSectorConnection(7);  // no edge leads there: an empty record
    first()->addSectorConnection(1);  // again: the old record goes, the new one is last
    first()->addSectorConnection(7);
    ASSERT_EQ(2u, first()->getNumSectorConnections());
    EXPECT_EQ(1u, first()->getSectorConnection(0)->mSectorB);
    EXPECT_EQ(1u, first()->getSectorConnection(0)->mEdges.size());
    EXPECT_EQ(7u, first()->getSectorConnection(1)->mSectorB);
    EXPECT_TRUE(first()->getSectorConnection(1)->mEdges.empty());
    EXPECT_FALSE(first()->getSectorConnection(1)->mActive);

    first()->removeSectorConnection(1);
    ASSERT_EQ(1u, first()->getNumSectorConnections());
    EXPECT_EQ(7u, first()->getSectorConnection(0)->mSectorB);
    first()->removeSectorConnection(1);  // nothing left to remove
    EXPECT_EQ(1u, first()->getNumSectorConnections());
    // Clearing drops the records without deactivating anything, so the edge into sector 1 stays as
    // it was.
    first()->clearSectorConnections();
    EXPECT_EQ(0u, first()->getNumSectorConnections());
    // The node edges keep what they held.
    EXPECT_EQ(SmallMesh::C.id(), first()->getNode(SmallMesh::B.node).mEdges[2].mNeighbour);
}

// A sector made from a container alone has no id, nodes or geometry. Each query must come back
// empty-handed, with and without the node search, and even an initialized search adds nothing to
// the memory count.
TEST(NavMeshSector, EmptySectorFindsNothing) {
    SmallMesh mesh;
    NavMeshSector empty(mesh.container);
    EXPECT_EQ(0xFFFFFFFFu, empty.getID());
    EXPECT_EQ(0u, empty.getNumNodes());
    for (bool search : {false, true}) {
        empty.initNodeSearch(search);
        EXPECT_EQ(search, empty.isNodeSearchInitialized());
        EXPECT_EQ(NavMeshSector::INVALID_NODE_INDEX, empty.searchNode(Vec3<float>(1, 1, 0)));
    }
    SectorRay ray(Vec3<float>(1, 1, 5), Vec3<float>(1, 1, -5), 77);
    EXPECT_FALSE(empty.intersectSector(ray));
    EXPECT_EQ(sizeof(NavMeshSector), empty.getMemoryUsage());
}

namespace {

// Little-endian bytes, built up by hand.
struct Bytes {
    std::vector<uint8_t> data;
    // Lowest byte first: 0x1234 becomes 34 12 00 00. Each writer returns the object so that calls
    // can be chained in the order of the hash.
    Bytes& u32(uint32_t v) {
        for (int i = 0; i < 4; ++i) {
            data.push_back(static_cast<uint8_t>(v >> (8 * i)));
        }
        return *this;
    }
    Bytes& u16(uint16_t v) {
        data.push_back(static_cast<uint8_t>(v));
        data.push_back(static_cast<uint8_t>(v >> 8));
        return *this;
    }
    Bytes& f32(float v) {
        // The bit pattern is copied, not the value converted, since the hash sees the float's own
        // bytes.
        uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // A vector takes 16 bytes in the hash: the three coordinates and a fourth float that is zero.
    Bytes& vec(float x, float y, float z) { return f32(x).f32(y).f32(z).f32(0); }
};

// Uses the library's own MD5, so the tests check which bytes go in and in what order, not the
// algorithm.
Crypto::MD5Sum md5Of(Bytes const& bytes) {
    Crypto::MD5Builder builder(VESK::Map::Interface::getGlobalAllocator());
    builder.add(bytes.data.data(), static_cast<unsigned int>(bytes.data.size()));
    return builder.computeSum();
}

}  // namespace

// Pins the exact layout of the hashed data. Reordering, widening or adding a field changes the id
// of every sector, and this test fails.
TEST_F(SmallMeshSectors, UniqueIDHashesTheContentFieldByField) {
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    Crypto::MD5Sum input;
    input.mDigest[0] = 9;
    NavMeshSector sector(mesh.container, VESK::Map::SectorGridInfo(3, 30.0f, 10.0f, 10.0f),
                         AABB3D<float>(Vec3<float>(30, 10, -0.5f), Vec3<float>(40, 20, 4)), input);
    EXPECT_EQ(input, sector.getInputChecksum());
    // The id stays at its default value until computeUniqueID is called; constructing the sector
    // does not set it.
    EXPECT_EQ(Crypto::MD5Sum(), sector.getUniqueID());

    VESK::Map::Build::IndexedSurfacePolygonSet set(allocator);
    set.mVertices.push_back(Vec3<float>(30, 10, 0));
    set.mVertices.push_back(Vec3<float>(30, 20, 0));
    set.mVertices.push_back(Vec3<float>(20, 20, 0));
    VESK::Map::Build::IndexedSurfacePolygon triangle(allocator);
    triangle.mHeightClass = 1;
    triangle.mSurfaceTypeID = SmallMesh::MUD;
    for (uint32_t i = 0; i < 3; ++i) {
        triangle.mPolygon.push_back(VESK::Map::Build::SurfacePolygonEdge(i, NONE));
    }
    set.mPolygons.push_back(triangle);
    sector.setGeometry(set);
    // The neighbour is set on the node because the polygon set can name only its own polygons. It
    // has to be there before addSectorConnection(4), which looks for edges leading to sector 4.
    sector.getNode(0).mEdges[1].mNeighbour = GlobalNodeID(4, 2);
    sector.getNode(0).mFlags = 0x1234;
    sector.addSectorConnection(4);
    sector.computeUniqueID();

    // A global id packs the sector above bit 18 and the node below it, so node 2 of sector 4 is 4
    // * 262144 + 2 = 1048578. Neither the input checksum nor the connection's active flag appears
    // among these bytes.
    Bytes expected;
    expected.u32(3).f32(30).f32(10).f32(10);                 // the cell
    expected.vec(30, 10, -0.5f).vec(40, 20, 4);              // the bounds
    expected.vec(30, 10, 0).vec(30, 20, 0).vec(20, 20, 0);  // the vertices
    expected.u32(3).u32(1);                                  // vertex and node counts
    expected.u32(0).u32(NONE).u32(1).u32(4 << 18 | 2).u32(2).u32(NONE);  // the edges
    expected.u32(1).u16(SmallMesh::MUD).u16(0x1234);         // height class, surface, flags
    expected.u32(0).u32(1);                                  // cube size divider, connections
    expected.u32(0).u32(1).u32(4 << 18 | 2).u32(3).u32(4);  // the link, sector a and b
    EXPECT_EQ(md5Of(expected), sector.getUniqueID());
}

// The id must not depend on which neighbours happen to be switched on. While hashing, an active
// connection is taken off and put back, so its edges count as leading nowhere; an inactive one is
// hashed with its edges as they stand.
TEST_F(BuiltSmallMeshSectors, UniqueIDLeavesOutTheLinksOfActiveConnections) {
    // As built: the connection is inactive and B's edge 2 still leads to C, so the link is
    // part of the id.
    Crypto::MD5Sum built = first()->getUniqueID();
    EXPECT_NE(Crypto::MD5Sum(), built);
    EXPECT_NE(built, second()->getUniqueID());

    first()->activateSectorConnection(1);
    first()->computeUniqueID();
    Crypto::MD5Sum active = first()->getUniqueID();
    EXPECT_NE(built, active);
    // The connection is on again and the link in place.
    EXPECT_TRUE(first()->getSectorConnection(0)->mActive);
    EXPECT_EQ(SmallMesh::C.id(), first()->getNode(SmallMesh::B.node).mEdges[2].mNeighbour);

    // An active link to any other node gives the same id; so does the link switched off.
    first()->getNode(SmallMesh::B.node).mEdges[2].mNeighbour = SmallMesh::D.id();
    first()->computeUniqueID();
    EXPECT_EQ(active, first()->getUniqueID());
    // Switching the connection back on writes its own link again.
    EXPECT_EQ(SmallMesh::C.id(), first()->getNode(SmallMesh::B.node).mEdges[2].mNeighbour);
    // The edge now really leads nowhere, which is the state an active connection is hashed in, so
    // the two ids agree.
    first()->deactivateSectorConnection(1);
    first()->computeUniqueID();
    EXPECT_EQ(active, first()->getUniqueID());
    EXPECT_FALSE(first()->getSectorConnection(0)->mActive);

    // Content the library never interprets still counts.
    first()->getNode(SmallMesh::ISLAND.node).mFlags = 1;
    first()->computeUniqueID();
    EXPECT_NE(active, first()->getUniqueID());
}
