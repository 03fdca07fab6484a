/*
 * Tests the mesh container from its settings to its geometric queries, on the two-sector SmallMesh
 * fixture and on meshes built by hand. A container takes its axes, height classes and characters
 * from the build configuration; setSector() then fills the sector slots and records them in the
 * current view. Point searches, ground heights and ray queries work on the sectors that are
 * loaded. Misuse raises an assertion whose text the tests collect after the call, while the call
 * itself still returns a fallback value.
 */
#include "map/support/handbuiltmesh.h"
#include "support/logcapture.h"
#include "support/testsupport.h"

#include <vesk/common/geom/utility.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/gridsectorlayout.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

using namespace VESK::Common;
using Math::Vec3;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VESK::Map::Build::NavMeshBuildConfig;
using VeskTest::SmallMesh;

namespace {

// Makes a container without sectors straight from a configuration, bypassing HandMeshBuilder, so
// that a test can pass in settings of its own, even an up axis index out of range.
std::unique_ptr<NavMeshContainer> containerOf(NavMeshBuildConfig const& config) {
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    Geom::AABB2D<float> bounds(Math::Vec2<float>(0, 0), Math::Vec2<float>(10, 10));
    return std::unique_ptr<NavMeshContainer>(
        new (allocator) NavMeshContainer(config, new (allocator) VESK::Map::GridSectorLayout(bounds, 8)));
}

}  // namespace

TEST(NavMeshContainer, BuildConstructorCopiesTheSettingsOfTheConfiguration) {
    SmallMesh mesh;
    NavMeshContainer const* container = mesh.container;
    EXPECT_EQ(2u, container->getNumSectors());
    EXPECT_EQ(Vec3<float>(0, 0, 1), container->getUpDirection());
    EXPECT_EQ(2u, container->getMainAxis());
    // Together with the y axis this plane is mirrored: x cross y is (0, 0, -1), against the up
    // direction. Corners that run clockwise in world x and y therefore count as counter-clockwise
    // here.
    EXPECT_EQ(Vec3<float>(-1, 0, 0), container->getXAxis());
    EXPECT_EQ(Vec3<float>(0, 1, 0), container->getYAxis());
    EXPECT_EQ(0.25f, container->getCubeSize());
    EXPECT_EQ(1.0f, container->getHeightClassHeight(0));
    EXPECT_EQ(2.0f, container->getHeightClassHeight(1));
    EXPECT_EQ(1u, container->getMaxHeightClassID());
    EXPECT_EQ(0.0f, container->getHeightClassHeight(2));
    EXPECT_EQ("heightClassID < mNumHeightMapping\nError Message: Height class id is out of range",
              VeskTest::takeSingleAssertion());
    ASSERT_EQ(2u, container->getCharacters().size());
    EXPECT_STREQ("adult", container->getCharacters()[1].mName.getCString());
    EXPECT_EQ(1u, container->getCharacters()[1].mMaxHeightClassID);
    ASSERT_EQ(2u, container->getSurfaceTypes().size());
    EXPECT_STREQ("mud", container->getSurfaceTypes()[1].mName.getCString());
    EXPECT_EQ(SmallMesh::MUD, container->getSurfaceTypes()[1].mID);
}

TEST(NavMeshContainer, UpDirectionAndMainAxisFollowTheUpAxisIndex) {
    // The main axis is just the number of the coordinate, 0 for x, 1 for y and 2 for z; the sign
    // is found in the up direction alone.
    uint32_t const mainAxes[6] = {0, 2, 0, 2, 1, 1};
    for (int32_t index = 0; index < 6; ++index) {
        SCOPED_TRACE(index);
        NavMeshBuildConfig config;
        config.mMainAxis = index;
        std::unique_ptr<NavMeshContainer> container = containerOf(config);
        EXPECT_EQ(NavMeshBuildConfig::MAIN_AXES[index], container->getUpDirection());
        EXPECT_EQ(mainAxes[index], container->getMainAxis());
    }
    NavMeshBuildConfig config;
    // One past the last valid index. The constructor reports it and falls back to z up instead of
    // reading beyond MAIN_AXES.
    config.mMainAxis = 6;
    std::unique_ptr<NavMeshContainer> container = containerOf(config);
    EXPECT_EQ("config.mMainAxis >= 0 && config.mMainAxis < 6\nError Message: Invalid up axis index 6",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(Vec3<float>(0, 0, 1), container->getUpDirection());
    // No characters, so no height classes.
    EXPECT_EQ(0u, container->getMaxHeightClassID());
    EXPECT_EQ("mNumHeightMapping > 0\nError Message: Container uninitialized", VeskTest::takeSingleAssertion());
}

TEST(NavMeshContainer, SectorSlotsCheckTheirIds) {
    SmallMesh mesh;
    NavMeshContainer* container = mesh.container;
    NavMeshSector* first = container->getSector(0);
    EXPECT_TRUE(container->isSectorLoaded(1));

    container->setSector(1, first);  // sector 0 in slot 1
    EXPECT_EQ("(sector == NULL) || (sector->getID() == sectorID)\nError Message: sector has wrong sector id",
              VeskTest::takeSingleAssertion());
    EXPECT_NE(first, container->getSector(1));

    EXPECT_EQ(nullptr, container->getSector(2));
    EXPECT_EQ("sectorID < mNumSectors\nError Message: SectorID out of range", VeskTest::takeSingleAssertion());
    EXPECT_FALSE(container->isSectorLoaded(2));
    EXPECT_EQ("sectorID < mNumSectors\nError Message: sectorID out of range", VeskTest::takeSingleAssertion());
    container->setSector(2, nullptr);
    EXPECT_EQ("sectorID < mNumSectors\nError Message: SectorID out of range", VeskTest::takeSingleAssertion());

    // Emptying a slot does not delete the sector: the caller takes it over.
    container->setSector(0, nullptr);
    EXPECT_FALSE(container->isSectorLoaded(0));
    // Deleted only after slot 0 has given it up; with the pointer still in the slot the container
    // would hold a sector that no longer exists.
    delete first;
}

TEST(HeightClassifier, NumbersTheDistinctPhysicalHeightsInAscendingOrder) {
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    Container::Vector<VESK::Map::CharacterInfo> characters(allocator);
    // Each row is a character's physical, jump and fall height. Only the first column makes
    // classes: 2.0, 1.0, 2.0 has two distinct values, so 1.0 becomes class 0 and 2.0 class 1, and
    // the repeat adds nothing. The maxima are taken per column and may come from different
    // characters.
    float const heights[3][3] = {{2.0f, -1.0f, 0.5f}, {1.0f, 0.7f, -2.0f}, {2.0f, 0.2f, 3.0f}};
    for (auto const& h : heights) {
        VESK::Map::CharacterInfo character;
        character.mPhysicalHeight = h[0];
        character.mJumpHeight = h[1];
        character.mFallHeight = h[2];
        characters.push_back(character);
    }
    VESK::Map::Build::HeightClassifier classifier(allocator, characters);
    ASSERT_EQ(2u, classifier.getHeightClasses().size());
    EXPECT_EQ(0u, classifier.getHeightClasses().at(1.0f));
    EXPECT_EQ(1u, classifier.getHeightClasses().at(2.0f));
    EXPECT_EQ(2.0f, classifier.getMaxPhysicalHeight());
    EXPECT_EQ(0.7f, classifier.getMaxJumpHeight());
    EXPECT_EQ(3.0f, classifier.getMaxFallHeight());

    VESK::Map::Build::HeightClassifier none(allocator, Container::Vector<VESK::Map::CharacterInfo>(allocator));
    EXPECT_TRUE(none.getHeightClasses().empty());
    EXPECT_EQ(0.0f, none.getMaxJumpHeight());  // maxima start at 0
}

namespace {

using namespace VESK::Common;
using Math::Vec2;
using Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VESK::Map::Build::NavMeshBuildConfig;
using VeskTest::HandMeshBuilder;
using VeskTest::LogCapture;
using VeskTest::SmallMesh;

// Collects the messages in logging order and checks that each entry has the given type and
// function. These are EXPECT checks because a failing ASSERT returns without a value and so needs
// a void function.
std::vector<std::string> messagesOf(LogCapture const& log, unsigned int type, std::string const& function) {
    std::vector<std::string> messages;
    for (LogCapture::Entry const& entry : log.entries) {
        EXPECT_EQ(type, entry.type) << entry.message;
        EXPECT_EQ(function, entry.function) << entry.message;
        messages.push_back(entry.message);
    }
    return messages;
}

TEST(GlobalNodeID, SplitsSectorAndNodeAndKeepsTheInvalidValueApart) {
    // The low 18 bits hold the node index and the 14 above them the sector, so this value is node
    // 5 of sector 1. The invalid id falls in sector 16383, the largest number 14 bits can hold.
    GlobalNodeID id((1u << 18) + 5);
    EXPECT_EQ(1u, id.getSectorID());
    EXPECT_EQ(5u, id.getNodeIndex());
    EXPECT_EQ(id, GlobalNodeID(1, 5));
    GlobalNodeID invalid(GlobalNodeID::INVALID_NODEID);
    EXPECT_EQ(16383u, invalid.getSectorID());
    EXPECT_FALSE(invalid.isValid());
}

TEST(NavMeshContainer, BuiltContainerHasOneCurrentView) {
    SmallMesh small;
    NavMeshContainer const& mesh = *small.container;
    ASSERT_EQ(1u, mesh.getViews().size());
    EXPECT_STREQ("default", mesh.getViews()[0].mName.getCString());
    EXPECT_EQ(0u, mesh.getCurrentViewID());
    EXPECT_EQ(mesh.getSector(1)->getUniqueID(), mesh.getViews()[0].mSectorIDs[1]);
}

TEST(NavMeshContainer, SettingsLookups) {
    SmallMesh small;
    NavMeshContainer const& mesh = *small.container;
    ASSERT_NE(nullptr, mesh.findCharacter("adult"));
    EXPECT_EQ(mesh.findCharacter("adult"), mesh.findCharacter(int64_t(1)));
    EXPECT_EQ(nullptr, mesh.findCharacter("Adult"));
    EXPECT_EQ(nullptr, mesh.findCharacter(int64_t(7)));
    ASSERT_NE(nullptr, mesh.findSurfaceType("mud"));
    EXPECT_EQ(mesh.findSurfaceType("mud"), mesh.findSurfaceType(uint16_t(SmallMesh::MUD)));
    EXPECT_EQ(nullptr, mesh.findSurfaceType(uint16_t(3)));

    auto children = mesh.getCharactersByHeightClassID(0);
    ASSERT_EQ(1u, children.size());
    EXPECT_STREQ("child", children[0]->mName.getCString());
    // A class takes in the characters that are no taller: class 0 gives the child alone, class 1
    // the child and the adult.
    EXPECT_EQ(2u, mesh.getCharactersByHeightClassID(mesh.getMaxHeightClassID()).size());

    EXPECT_EQ(5u, mesh.getNumNodes());
    EXPECT_EQ(10.0f, mesh.getMaxSectorSize());
    Geom::AABB3D<float> box = mesh.getBoundingBox();
    EXPECT_EQ(Vec3<float>(0, 0, -0.5f), box.mMin);
    EXPECT_EQ(Vec3<float>(20, 9, 2.5f), box.mMax);
    // The total is compared exactly, not as a bound, so whatever getMemoryUsage() newly counts per
    // sector, surface type or character has to be added to this sum as well.
    EXPECT_EQ(mesh.getMemoryUsage(0) + mesh.getMemoryUsage(1) + sizeof(NavMeshContainer) + sizeof(NavMeshContainer::View) +
                  2 * 16 + 2 * sizeof(VESK::Map::SurfaceType) + 2 * sizeof(VESK::Map::CharacterInfo) + 2 * 4,
              mesh.getMemoryUsage());
}

TEST(NavMeshContainer, AddMissingSurfaceTypesAppendsNamedEntriesForUnknownIds) {
    HandMeshBuilder builder(Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(9, 9)), 10.0f);
    builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
    builder.addSurfaceType("ground", 1);
    builder.addNode(0, VeskTest::rectangle(0, 0, 1, 1, 0), 0, 9);
    builder.addNode(0, VeskTest::rectangle(1, 0, 2, 1, 0), 0, 1);
    builder.addNode(0, VeskTest::rectangle(2, 0, 3, 1, 0), 0, 7);
    builder.addNode(0, VeskTest::rectangle(3, 0, 4, 1, 0), 0, 9);
    NavMeshContainer* mesh = builder.build();
    // The nodes use surface types 9, 1, 7 and 9, of which only 1 is known. The new entries come in
    // ascending order, 7 before 9, although 9 is met first, and the repeated 9 gives one entry.
    // The second round shows that a further call finds nothing missing and appends nothing.
    for (int round = 0; round < 2; ++round) {
        mesh->addMissingSurfaceTypes();
        auto const& types = mesh->getSurfaceTypes();
        ASSERT_EQ(3u, types.size());
        EXPECT_STREQ("ground", types[0].mName.getCString());
        EXPECT_STREQ("__::unnamed_surfacetype__7", types[1].mName.getCString());
        EXPECT_EQ(7, types[1].mID);
        EXPECT_STREQ("__::unnamed_surfacetype__9", types[2].mName.getCString());
        EXPECT_EQ(9, types[2].mID);
    }
    delete mesh;
}

TEST(NavMeshContainer, SetSectorRecordsTheSectorInTheCurrentView) {
    SmallMesh small;
    NavMeshContainer& mesh = *small.container;
    NavMeshSector* sector0 = mesh.getSector(0);
    EXPECT_TRUE(mesh.isSectorAvailable(0));

    mesh.setSector(0, nullptr);
    EXPECT_FALSE(mesh.isSectorLoaded(0));
    EXPECT_FALSE(mesh.isSectorAvailable(0));
    EXPECT_EQ(0u, mesh.getMemoryUsage(0));
    mesh.setSector(0, sector0);
    EXPECT_TRUE(mesh.isSectorAvailable(0));
    EXPECT_EQ(sector0->getUniqueID(), mesh.getViews()[0].mSectorIDs[0]);

    // A default-made container has neither slots nor a view. createSectorArray() supplies the
    // slots, but setSector() still reports the missing view, where it would record the sector.
    NavMeshContainer* empty = new (VESK::Map::Interface::getGlobalAllocator()) NavMeshContainer();
    empty->createSectorArray(2);
    empty->setSector(0, nullptr);
    EXPECT_EQ("mCurrViewID != INVALID_VIEWID\nError Message: No view set", VeskTest::takeSingleAssertion());
    empty->createSectorArray(2);
    EXPECT_EQ("mSectors == NULL\nError Message: There is already a sector array", VeskTest::takeSingleAssertion());
    EXPECT_FALSE(empty->isSectorAvailable(1));
    EXPECT_STREQ("", empty->getSectorResourceName(1).getCString());
    EXPECT_EQ("mCurrViewID != INVALID_VIEWID\nError Message: No view set", VeskTest::takeSingleAssertion());
    delete empty;
}

TEST(NavMeshContainer, SearchNodeAndGroundHeightOverASmallMesh) {
    SmallMesh small;
    NavMeshContainer& mesh = *small.container;
    EXPECT_EQ(SmallMesh::A.id(), mesh.searchNode(Vec3<float>(2, 2, 0.1f)));
    EXPECT_EQ(SmallMesh::D.id(), mesh.searchNode(Vec3<float>(17, 2, 1.0f)));
    // Above a node's clearance nothing holds the point.
    EXPECT_EQ(GlobalNodeID::INVALID_NODEID, mesh.searchNode(Vec3<float>(17, 2, 3.0f)));

    Vec3<float> point(17, 2, 1.0f);
    EXPECT_TRUE(mesh.setToGroundHeight(point));
    EXPECT_EQ(Vec3<float>(17, 2, 0.5f), point);

    // Two ways to find no ground: x = -20 is outside the grid, and x = 12 falls in sector 1, which
    // is unloaded before that pass. Either way the point must come back untouched.
    for (Vec3<float> outside : {Vec3<float>(-20, 2, 0), Vec3<float>(12, 2, 0)}) {
        if (outside.mX > 0) {
            mesh.unloadSector(1);
        }
        Vec3<float> unchanged = outside;
        EXPECT_EQ(GlobalNodeID::INVALID_NODEID, mesh.searchNode(outside));
        EXPECT_FALSE(mesh.setToGroundHeight(unchanged));
        EXPECT_EQ(outside, unchanged);
    }
}

// One square node [0, 4] x [0, 4] of the ground plane at height 3 above it, in a mesh whose
// up direction is MAIN_AXES[upIndex].
NavMeshContainer* squareMesh(int32_t upIndex) {
    Vec3<float> up = NavMeshBuildConfig::MAIN_AXES[upIndex];
    uint32_t axis = up.mX != 0 ? 0 : (up.mY != 0 ? 1 : 2);
    auto corner = [axis](float u, float v) {
        float c[3];
        // The constant goes to the up axis, and u and v to the other two in ascending order: with
        // y up (axis 1) the corner (4, 0) becomes (4, 3, 0).
        c[axis] = 3.0f;
        c[axis == 0 ? 1 : 0] = u;
        c[axis == 2 ? 1 : 2] = v;
        return Vec3<float>(c[0], c[1], c[2]);
    };
    std::vector<Vec3<float>> corners = {corner(0, 0), corner(4, 0), corner(4, 4), corner(0, 4)};
    Vec3<float> xAxis;
    Vec3<float> yAxis;
    Geom::Utility::GetPlaneCoordSystem(xAxis, yAxis, up);
    // Sums the cross products of neighbouring corners in plane coordinates, which gives twice the
    // signed area, here 32 or -32. With the axes SmallMesh has for z up, (-1, 0, 0) and (0, 1, 0),
    // the corners become (0, 0), (-4, 0), (-4, 4), (0, 4) and the sum is -32. The order is then
    // reversed, so that the node is counter-clockwise in its plane for each up direction.
    float twiceArea = 0;
    for (size_t i = 0; i < 4; ++i) {
        Vec3<float> const& a = corners[i];
        Vec3<float> const& b = corners[(i + 1) % 4];
        twiceArea += xAxis.dot(a) * yAxis.dot(b) - yAxis.dot(a) * xAxis.dot(b);
    }
    if (twiceArea < 0) {
        std::reverse(corners.begin(), corners.end());
    }
    HandMeshBuilder builder(Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(5, 5)), 10.0f, upIndex);
    builder.addCharacter("walker", 2.0f, 0.5f, 1.0f);
    builder.addNode(0, corners, 0, 0);
    return builder.build();
}

TEST(NavMeshContainer, GroundHeightOverwritesTheMainAxisOfEachUpDirection) {
    struct Case {
        int32_t upIndex;
        Vec3<float> point;     // above the node on the up side
        Vec3<float> grounded;
    };
    // In the last case up points towards smaller x, so the point at 2.5 is half a unit above the
    // ground at 3, and grounding it raises the value. The two coordinates off the main axis must
    // stay as they were.
    for (Case const& c : {Case{1, Vec3<float>(1, 2, 3.5f), Vec3<float>(1, 2, 3)},
                          Case{4, Vec3<float>(1, 3.5f, 2), Vec3<float>(1, 3, 2)},
                          Case{0, Vec3<float>(2.5f, 1, 2), Vec3<float>(3, 1, 2)}}) {
        NavMeshContainer* mesh = squareMesh(c.upIndex);
        Vec3<float> point = c.point;
        EXPECT_TRUE(mesh->setToGroundHeight(point)) << c.upIndex;
        EXPECT_EQ(c.grounded, point) << c.upIndex;
        delete mesh;
    }
}

TEST(NavMeshContainer, IntersectTakesTheFirstSectorAlongTheWalkThatIsHit) {
    SmallMesh small;
    NavMeshContainer& mesh = *small.container;
    // Reaches the ground at x = 10, on the border of B (sector 0) and C (sector 1); the walk
    // from the start meets sector 1 first.
    Geom::Ray3D<GlobalNodeID, float> ray(Vec3<float>(19, 2, 1), Vec3<float>(1, 2, -1), GlobalNodeID());
    // On a hit, mID receives the node and mFraction the share of the ray covered: z runs from 1 to
    // -1, so z = 0 comes at 0.5, where x is 19 - 9 = 10.
    EXPECT_TRUE(mesh.intersect(ray));
    EXPECT_EQ(SmallMesh::C.id(), ray.mID);
    EXPECT_FLOAT_EQ(0.5f, ray.mFraction);

    // The fraction limits the search.
    Geom::Ray3D<GlobalNodeID, float> shortRay(Vec3<float>(19, 2, 1), Vec3<float>(1, 2, -1), GlobalNodeID());
    // At 0.4 the ray has got to x = 11.8 and z = 0.2, short of the ground it meets at 0.5, so
    // nothing is hit and mID stays invalid.
    shortRay.mFraction = 0.4f;
    EXPECT_FALSE(mesh.intersect(shortRay));
    EXPECT_EQ(GlobalNodeID::INVALID_NODEID, shortRay.mID);

    mesh.unloadSector(1);
    Geom::Ray3D<GlobalNodeID, float> again(Vec3<float>(19, 2, 1), Vec3<float>(1, 2, -1), GlobalNodeID());
    EXPECT_TRUE(mesh.intersect(again));
    EXPECT_EQ(SmallMesh::B.id(), again.mID);
}

TEST(NavMeshContainer, IsValidNodeIDExplainsEachRefusal) {
    SmallMesh small;
    NavMeshContainer& mesh = *small.container;
    mesh.unloadSector(1);
    LogCapture log;
    EXPECT_TRUE(mesh.isValidNodeID(GlobalNodeID(0, 2)));
    // The invalid id is refused without a message, which is why four refusals leave three log
    // lines.
    EXPECT_FALSE(mesh.isValidNodeID(GlobalNodeID::INVALID_NODEID));
    EXPECT_FALSE(mesh.isValidNodeID(GlobalNodeID(5, 0)));
    EXPECT_FALSE(mesh.isValidNodeID(GlobalNodeID(1, 0)));
    EXPECT_FALSE(mesh.isValidNodeID(GlobalNodeID(0, 3)));
    // The two maxima count differently: for sectors it is the last valid id, 1 with two sectors;
    // for nodes it is the number of nodes, 3, so index 3 is already out of range.
    EXPECT_EQ((std::vector<std::string>{"SectorID out of range: 5 (max: 1)", "SectorID 1 invalid - no sector loaded",
                                        "SectorNodeID out of range: 3 (max: 3) in sector: 0"}),
              messagesOf(log, Debug::LT_MESSAGE, "VESK::Map::NavMeshContainer::isValidNodeID"));
}

TEST(NavMeshContainer, ValidateNavMeshChecksEveryEdgeOfTheLoadedSectors) {
    SmallMesh small;
    NavMeshContainer& mesh = *small.container;
    mesh.unloadSector(1);
    {
        LogCapture log;
        EXPECT_TRUE(mesh.validateNavMesh());
        EXPECT_EQ((std::vector<std::string>{"Verify sector id: 0", "No sector loaded at id: 1"}),
                  messagesOf(log, Debug::LT_MESSAGE, "VESK::Map::NavMeshContainer::validateNavMesh"));
    }
    NavMeshSector* sector = mesh.getSector(0);
    // Two bad edges in different nodes. Validation goes on after the first one, so a single run
    // lists both, and it follows its own walk through the nodes: A's edge is reported first
    // although it is changed second.
    sector->getNode(SmallMesh::ISLAND.node).mEdges[1].mVertexID = 99;
    sector->getNode(SmallMesh::A.node).mEdges[0].mNeighbour = GlobalNodeID(0, 50);
    LogCapture log;
    EXPECT_FALSE(mesh.validateNavMesh());
    std::vector<std::string> messages;
    for (LogCapture::Entry const& entry : log.entries) {
        messages.push_back(entry.message);
    }
    std::string maxVertex = std::to_string(sector->getNumVertices() - 1);
    EXPECT_EQ((std::vector<std::string>{"Verify sector id: 0", "SectorNodeID out of range: 50 (max: 3) in sector: 0",
                                        "VertexID out of range: 99 (max: " + maxVertex + ")",
                                        "No sector loaded at id: 1"}),
              messages);
}

}  // namespace

TEST(NavMeshContainer, SearchNodeFindsTheNodeOfAPointThatFloatStepsLeaveOutsideEveryPolygon) {
    // Far from the origin, where a float step is half a millimetre: A and B side by side with
    // a crack of two steps between them, as corners computed from different cells may leave;
    // C, whose left side bends inward by one step 0.3 below its top, so that the line of the
    // short edge above the bend passes 11 mm inside the polygon at its foot; D in the next
    // sector (sectors 1 and 2 are 10 wide), two steps beyond the sector border, so that a point
    // a step before that border lies in sector 1, where no node is near.
    float const x0 = 5000.0f;
    float const crackLeft = 5001.0f;
    // Floats between 4096 and 8192 lie 2^-11 apart, about 0.00049, so the crack is just under a
    // millimetre wide and has exactly one float value inside it.
    float const crackRight = std::nextafter(std::nextafter(crackLeft, 6000.0f), 6000.0f);
    float const step = std::nextafter(x0, 6000.0f) - x0;
    HandMeshBuilder builder(Geom::AABB2D<float>(Vec2<float>(4990, 0), Vec2<float>(5030, 10)), 10.0f);
    builder.addCharacter("walker", 2.0f, 0.5f, 0.5f);
    VeskTest::MeshNode const a = builder.addNode(1, VeskTest::rectangle(x0, 0, crackLeft, 1, 0), 0, 0);
    VeskTest::MeshNode const b = builder.addNode(1, VeskTest::rectangle(crackRight, 0, 5002, 1, 0), 0, 0);
    std::vector<Vec3<float>> bent = VeskTest::rectangle(x0, 2, 5000.3f, 9, 0);
    // The first two corners of rectangle() are the left side from y = 2 up to y = 9, so the bend
    // goes between them. The short edge leans by one step over a height of 0.3; at y = 2.3 its
    // line lies 6.7 / 0.3, or about 22 steps, right of x0. That is some 10.9 mm, so a point 8 mm
    // in is outside the line.
    bent.insert(bent.begin() + 1, Vec3<float>(x0 + step, 8.7f, 0));  // on the side x = x0
    VeskTest::MeshNode const c = builder.addNode(1, bent, 0, 0);
    float const border = 5010.0f;
    VeskTest::MeshNode const d =
        builder.addNode(2, VeskTest::rectangle(std::nextafter(std::nextafter(border, 6000.0f), 6000.0f), 0, 5012, 1, 0),
                        0, 0);
    std::unique_ptr<NavMeshContainer> mesh(builder.build());

    struct Case {
        char const* name;
        Vec3<float> point;
        GlobalNodeID found;
    };
    // One step from A and one from B, so neither is nearer; A, added first, is the expected
    // answer.
    float const inCrack = std::nextafter(crackLeft, 6000.0f);
    // The point a step before the border is three steps from D but lies in sector 1, so the search
    // has to look into sector 2 as well. The centimetre case, some 20 steps off, limits how far
    // the near test may reach.
    std::vector<Case> const cases = {
        {"in the crack between A and B", Vec3<float>(inCrack, 0.5f, 0), a.id()},
        {"inside C, outside the line of its short edge", Vec3<float>(x0 + 0.008f, 2.3f, 0), c.id()},
        {"in the crack before D, in D's sector", Vec3<float>(std::nextafter(border, 6000.0f), 0.5f, 0), d.id()},
        {"in the crack before D, across the sector border", Vec3<float>(std::nextafter(border, 0.0f), 0.5f, 0),
         d.id()},
        {"a centimetre beyond A", Vec3<float>(x0 - 0.01f, 0.5f, 0), GlobalNodeID(GlobalNodeID::INVALID_NODEID)},
        {"in the crack but above the clearance", Vec3<float>(inCrack, 0.5f, 3), GlobalNodeID(GlobalNodeID::INVALID_NODEID)},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.found, mesh->searchNode(k.point));
        if (k.found.isValid()) {
            // The node's own test stays exact; the near test takes the point in.
            EXPECT_FALSE(mesh->isPointInsideNode(k.point, k.found));
            EXPECT_TRUE(mesh->isPointNearNode(k.point, k.found));
        }
    }
    // A point inside is found as ever, whichever the neighbours.
    EXPECT_EQ(b.id(), mesh->searchNode(Vec3<float>(5001.5f, 0.5f, 0)));
    EXPECT_TRUE(mesh->isPointInsideNode(Vec3<float>(5001.5f, 0.5f, 0), b.id()));
}

TEST(NavMeshContainer, SearchNodeLooksIntoTheSectorsAtTheCornersOfThePointsSector) {
    // A 2 x 2 grid of sectors of 10 (0 at the origin, 1 right of it, 2 above, 3 diagonal).
    // D, in sector 3, has its lower left corner one float step inside sector 0 on both
    // axes, where corners computed from other cells may put it; E fills the grid's upper
    // right corner. A (sector 0), B (sector 1) and C (sector 2) lie far from both.
    float const below10 = std::nextafter(10.0f, 0.0f);
    float const above20 = std::nextafter(20.0f, 30.0f);
    HandMeshBuilder builder(Geom::AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(19, 19)), 10.0f);
    builder.addCharacter("walker", 2.0f, 0.5f, 0.5f);
    builder.addNode(0, VeskTest::rectangle(1, 1, 4, 4, 0), 0, 0);
    builder.addNode(1, VeskTest::rectangle(16, 1, 19, 4, 0), 0, 0);
    builder.addNode(2, VeskTest::rectangle(1, 16, 4, 19, 0), 0, 0);
    VeskTest::MeshNode const d = builder.addNode(3, VeskTest::rectangle(below10, below10, 12, 12, 0), 0, 0);
    VeskTest::MeshNode const e = builder.addNode(3, VeskTest::rectangle(18, 18, 20, 20, 0), 0, 0);
    std::unique_ptr<NavMeshContainer> mesh(builder.build());
    // If the point fell in sector 3, D would be found without a look at other sectors, and the
    // first case would prove nothing.
    ASSERT_EQ(0u, mesh->getSectorLayout()->getSectorID(Vec2<float>(below10, below10)));

    GlobalNodeID const none(GlobalNodeID::INVALID_NODEID);
    struct Case {
        char const* name;
        Vec3<float> point;
        GlobalNodeID found;
    };
    // The point at above20 lies outside the grid on both axes, where no sector contains it, yet
    // E's corner is one step away on each axis and E is found. At 20.01 the same direction gives
    // nothing, so the search reaches past the grid by less than a centimetre.
    std::vector<Case> const cases = {
        {"on D's corner, in sector 0", Vec3<float>(below10, below10, 0), d.id()},
        {"a step beyond the grid's corner, off E's corner", Vec3<float>(above20, above20, 0), e.id()},
        {"in sector 0 away from every node", Vec3<float>(7, 7, 0), none},
        {"a centimetre beyond the grid's corner", Vec3<float>(20.01f, 20.01f, 0), none},
        {"on D's corner but above the clearance", Vec3<float>(below10, below10, 3), none},
    };
    for (Case const& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(k.found, mesh->searchNode(k.point));
    }
    // The exact test already accepts this corner, unlike the points in the cracks of the previous
    // test, so here it is the choice of sectors that decides whether D is found.
    EXPECT_TRUE(mesh->isPointInsideNode(Vec3<float>(below10, below10, 0), d.id()));
}
