/*
 * Turns hand-written polygons and edge links into a navigation mesh container. Nodes and links are
 * first only recorded per sector; build then makes the configuration, gives each recorded sector
 * its geometry, and in a second pass writes the links between sectors, the connection records and
 * the ids. Nodes must be added before they are linked, and node and edge numbers in the records
 * must match those in the finished sectors. Building leaves the records unchanged, so one builder
 * can make several containers. SmallMesh holds one fixed mesh made this way and deletes it at the
 * end.
 */
#include "map/support/handbuiltmesh.h"

#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/geom/utility.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/gridsectorlayout.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>

namespace VeskTest {

using namespace VESK::Common;
using Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VESK::Map::Build::NavMeshBuildConfig;

// Before C++17 a static constexpr member needs a definition outside its class once it is bound to
// a reference, as happens when a MeshNode is copied into a parameter.
constexpr MeshNode SmallMesh::A;
constexpr MeshNode SmallMesh::B;
constexpr MeshNode SmallMesh::ISLAND;
constexpr MeshNode SmallMesh::C;
constexpr MeshNode SmallMesh::D;

namespace {

// Returns a reference, so that the caller can change the coordinate in place. Axis 0 is x, 1 is y,
// and any other value gives z.
float& component(Vec3<float>& v, uint32_t axis) { return axis == 0 ? v.mX : (axis == 1 ? v.mY : v.mZ); }

// Works from an inverted box too, with the minimum at FLT_MAX and the maximum at -FLT_MAX: the
// first point then sets both ends.
void extend(Geom::AABB3D<float>& box, Vec3<float> const& v) {
    box.mMin = Vec3<float>(std::min(box.mMin.mX, v.mX), std::min(box.mMin.mY, v.mY), std::min(box.mMin.mZ, v.mZ));
    box.mMax = Vec3<float>(std::max(box.mMax.mX, v.mX), std::max(box.mMax.mY, v.mY), std::max(box.mMax.mZ, v.mZ));
}

}  // namespace

// Expects x0 < x1 and y0 < y1. Swapping one pair reverses the direction of the corners, and
// addNode then reports a failure.
std::vector<Vec3<float>> rectangle(float x0, float y0, float x1, float y1, float z) {
    return {Vec3<float>(x0, y0, z), Vec3<float>(x0, y1, z), Vec3<float>(x1, y1, z), Vec3<float>(x1, y0, z)};
}

HandMeshBuilder::HandMeshBuilder(Geom::AABB2D<float> const& bounds, float sectorSize, int32_t mainAxis, float cubeSize)
    : mBounds(bounds), mSectorSize(sectorSize), mMainAxis(mainAxis), mCubeSize(cubeSize) {}

// The order of the calls matters: build numbers the characters from 0 in this order as their user
// ids.
void HandMeshBuilder::addCharacter(std::string const& name, float physicalHeight, float jumpHeight, float fallHeight) {
    mCharacters.push_back(Character{name, physicalHeight, jumpHeight, fallHeight});
}

void HandMeshBuilder::addSurfaceType(std::string const& name, uint16_t id) { mSurfaceTypes.emplace_back(name, id); }

MeshNode HandMeshBuilder::addNode(uint32_t sector, std::vector<Vec3<float>> const& corners, uint32_t heightClass,
                                  uint16_t surfaceTypeID) {
    // The inside test of nodes needs the corners counter-clockwise in the mesh plane.
    Vec3<float> xAxis;
    Vec3<float> yAxis;
    // Derived from the same main axis as in build, so the direction checked here is the one that
    // counts in the finished mesh.
    Geom::Utility::GetPlaneCoordSystem(xAxis, yAxis, NavMeshBuildConfig::MAIN_AXES[mMainAxis]);
    // Taken from the first corner: products of coordinates some thousand metres from the
    // origin would cancel each other's float steps away.
    float twiceArea = 0.0f;
    // For rectangle(0, 0, 5, 5, 0) with +z up, the plane corners are (0,0), (0,5), (-5,5), (-5,0),
    // and the sum is 0 + 25 + 25 + 0 = 50. An empty corner list leaves 0 and fails the check
    // below.
    for (size_t i = 0; i < corners.size(); ++i) {
        Vec3<float> const a = corners[i] - corners[0];
        Vec3<float> const b = corners[(i + 1) % corners.size()] - corners[0];
        twiceArea += xAxis.dot(a) * yAxis.dot(b) - yAxis.dot(a) * xAxis.dot(b);
    }
    EXPECT_GT(twiceArea, 0.0f) << "node corners must run counter-clockwise in the mesh plane";

    // Creates the sector's entry on first use. Sectors that never get a node stay out of the map,
    // and build makes no sector object for them.
    std::vector<Node>& nodes = mSectors[sector];
    nodes.push_back(Node{corners, std::vector<GlobalNodeID>(corners.size()), heightClass, surfaceTypeID});
    return MeshNode{sector, static_cast<uint32_t>(nodes.size() - 1)};
}

// Throws std::out_of_range for a sector or node that was not added. The reference holds only until
// the next addNode to that sector, which may move the nodes.
HandMeshBuilder::Node& HandMeshBuilder::node(MeshNode which) { return mSectors.at(which.sector).at(which.node); }

// Writes both sides at once, so the link is mutual. An edge has room for one neighbour, so linking
// it again replaces the id on this side while the former partner keeps its own. Positions are not
// compared, which lets a link join edges at different heights.
void HandMeshBuilder::link(MeshNode a, uint32_t edgeA, MeshNode b, uint32_t edgeB) {
    node(a).neighbours.at(edgeA) = b.id();
    node(b).neighbours.at(edgeB) = a.id();
}

NavMeshContainer* HandMeshBuilder::build(bool loaded) {
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();

    NavMeshBuildConfig config;
    for (Character const& character : mCharacters) {
        VESK::Map::CharacterInfo info;
        info.mName = character.name.c_str();
        info.mUserID = static_cast<int64_t>(config.mCharacters.size());
        info.mPhysicalHeight = character.physicalHeight;
        info.mJumpHeight = character.jumpHeight;
        info.mFallHeight = character.fallHeight;
        config.mCharacters.push_back(info);
    }
    // Needs the complete character list, because the classes come from all the heights together.
    // Only afterwards can each character look up its highest class: with heights 1.0 and 2.0, the
    // child gets 0 and the adult 1.
    config.mHeightClassifier = new (allocator) VESK::Map::Build::HeightClassifier(allocator, config.mCharacters);
    for (VESK::Map::CharacterInfo& info : config.mCharacters) {
        info.mMaxHeightClassID = config.mHeightClassifier->getHeightClasses().at(info.mPhysicalHeight);
    }
    for (auto const& surfaceType : mSurfaceTypes) {
        config.mSurfaceTypes.push_back(VESK::Map::SurfaceType(surfaceType.first.c_str(), surfaceType.second));
    }
    config.mCubeSize = mCubeSize;
    config.mMainAxis = mMainAxis;
    Geom::Utility::GetPlaneCoordSystem(config.mXAxis, config.mYAxis, NavMeshBuildConfig::MAIN_AXES[mMainAxis]);

    VESK::Map::GridSectorLayout* layout = new (allocator) VESK::Map::GridSectorLayout(mBounds, mSectorSize);
    NavMeshContainer* container = new (allocator) NavMeshContainer(config, layout);
    // Sectors are allocated from the container's own allocator. ADD_REFERENCE takes a further
    // reference for this local pointer, so its release on return leaves the container's reference
    // in place.
    SharedPtr<Memory::Allocator> containerAllocator(container->getAllocator(), ADD_REFERENCE);
    Vec3<float> const& up = container->getUpDirection();
    uint32_t upAxis = container->getMainAxis();

    // Geometry: polygons over a vertex array without repeats, links inside the sector
    // through the polygons, as the build's sector task hands them over.
    for (auto const& entry : mSectors) {
        uint32_t sectorID = entry.first;
        VESK::Map::Build::IndexedSurfacePolygonSet set(allocator);
        Geom::AABB3D<float> bounds(Vec3<float>(FLT_MAX, FLT_MAX, FLT_MAX), Vec3<float>(-FLT_MAX, -FLT_MAX, -FLT_MAX));
        for (Node const& source : entry.second) {
            VESK::Map::Build::IndexedSurfacePolygon polygon(allocator);
            polygon.mHeightClass = source.heightClass;
            polygon.mSurfaceTypeID = source.surfaceTypeID;
            float clearance = container->getHeightClassHeight(source.heightClass);
            for (size_t i = 0; i < source.corners.size(); ++i) {
                Vec3<float> const& corner = source.corners[i];
                // Neighbouring nodes share a vertex only if their corners compare equal. In sector
                // 0 of the small mesh, A and B have eight corners but six vertices; ISLAND adds
                // four more.
                auto found = std::find(set.mVertices.begin(), set.mVertices.end(), corner);
                // For a new corner this is the old vertex count, which is the index it gets from
                // the push_back below.
                uint32_t vertexID = static_cast<uint32_t>(found - set.mVertices.begin());
                if (found == set.mVertices.end()) {
                    set.mVertices.push_back(corner);
                }
                GlobalNodeID neighbour = source.neighbours[i];
                // Polygons can name neighbours of their own sector only. A link into another
                // sector is left invalid here and written to the node edge in the second pass.
                bool inSector = neighbour.isValid() && neighbour.getSectorID() == sectorID;
                polygon.mPolygon.push_back(VESK::Map::Build::SurfacePolygonEdge(
                    vertexID, inSector ? neighbour.getNodeIndex() : GlobalNodeID::INVALID_NODEID));
                extend(bounds, corner);
                // The box also takes in the clearance above each corner: D at 0.5 with clearance
                // 2.0 lifts the top of sector 1 to 2.5.
                extend(bounds, corner + up * clearance);
            }
            set.mPolygons.push_back(polygon);
        }
        // Lowers the box by two cubes along the up axis; with cubes of 0.25, a floor at 0 gives a
        // minimum of -0.5.
        component(bounds.mMin, upAxis) -= 2.0f * mCubeSize;

        // The build's input checksum covers the sector's input triangles; any fixed digest
        // that differs between sectors stands in for it.
        Crypto::MD5Builder input(allocator);
        std::string inputText = "input of sector " + std::to_string(sectorID);
        input.add(inputText.data(), static_cast<unsigned int>(inputText.size()));
        NavMeshSector* sector = new (containerAllocator)
            NavMeshSector(container, layout->getSectorGridInfo(sectorID), bounds, input.computeSum());
        sector->setGeometry(set);
        container->setSector(sectorID, sector);
    }

    // Links across sector borders, as the inter-sector step writes them, then one
    // connection record per neighbour sector and the unique ids.
    for (auto const& entry : mSectors) {
        NavMeshSector* sector = container->getSector(entry.first);
        std::vector<uint32_t> neighbourSectors;
        for (uint32_t n = 0; n < entry.second.size(); ++n) {
            for (uint32_t e = 0; e < entry.second[n].neighbours.size(); ++e) {
                GlobalNodeID neighbour = entry.second[n].neighbours[e];
                if (neighbour.isValid() && neighbour.getSectorID() != entry.first) {
                    // Relies on setGeometry keeping the order of polygons and corners, so that n
                    // and e mean the same node and edge as in the records.
                    sector->getNode(n).mEdges[e].mNeighbour = neighbour;
                    neighbourSectors.push_back(neighbour.getSectorID());
                }
            }
        }
        // std::unique drops only adjacent repeats, so the list is sorted first: links into sectors
        // 2, 1, 2 become 1, 2 and give two connection records.
        std::sort(neighbourSectors.begin(), neighbourSectors.end());
        neighbourSectors.erase(std::unique(neighbourSectors.begin(), neighbourSectors.end()), neighbourSectors.end());
        for (uint32_t neighbourSector : neighbourSectors) {
            sector->addSectorConnection(neighbourSector);
        }
        // Called once the edges and connection records are complete, so that the id is taken from
        // the finished sector.
        sector->computeUniqueID();
        // Stored again, so that the current view names the version just hashed.
        container->setSector(entry.first, sector);
    }

    // A separate pass, since connections can be activated only after the pass above has recorded
    // them. Without `loaded` they are left as recorded and no node search is built.
    if (loaded) {
        for (auto const& entry : mSectors) {
            NavMeshSector* sector = container->getSector(entry.first);
            for (uint32_t i = 0; i < sector->getNumSectorConnections(); ++i) {
                sector->activateSectorConnection(sector->getSectorConnection(i)->mSectorB);
            }
            sector->initNodeSearch(true);
        }
    }
    return container;
}

HandMeshBuilder SmallMesh::builder() {
    // With sectors of 10, the extents 19.5 and 9.5 reach into a second column but not a second
    // row, which gives the 2 x 1 grid.
    HandMeshBuilder builder(Geom::AABB2D<float>(Math::Vec2<float>(0, 0), Math::Vec2<float>(19.5f, 9.5f)), 10.0f);
    builder.addCharacter("child", 1.0f, 0.3f, 1.0f);
    builder.addCharacter("adult", 2.0f, 0.6f, 1.5f);
    builder.addSurfaceType("ground", GROUND);
    builder.addSurfaceType("mud", MUD);
    // The checks tie the constants to the order of these calls; a node inserted between them would
    // shift the later numbers. Nodes that a test adds afterwards start at 3 in sector 0 and at 2
    // in sector 1.
    EXPECT_EQ(A.node, builder.addNode(0, rectangle(0, 0, 5, 5, 0), 1, GROUND).node);
    EXPECT_EQ(B.node, builder.addNode(0, rectangle(5, 0, 10, 5, 0), 0, MUD).node);
    EXPECT_EQ(ISLAND.node, builder.addNode(0, rectangle(1, 7, 4, 9, 0), 1, GROUND).node);
    EXPECT_EQ(C.node, builder.addNode(1, rectangle(10, 0, 15, 5, 0), 1, GROUND).node);
    EXPECT_EQ(D.node, builder.addNode(1, rectangle(15, 0, 20, 5, 0.5f), 1, MUD).node);
    // Edge 2 is a rectangle's side at x1 and edge 0 the one at x0, so the three links meet at x =
    // 5, 10 and 15.
    builder.link(A, 2, B, 0);
    builder.link(B, 2, C, 0);
    builder.link(C, 2, D, 0);
    return builder;
}

SmallMesh::SmallMesh(bool loaded) : container(builder().build(loaded)) {}

// The mesh ends with this object, so pointers to its sectors or nodes must not be used afterwards.
// Copying is deleted, which keeps this the only delete.
SmallMesh::~SmallMesh() { delete container; }

}  // namespace VeskTest
