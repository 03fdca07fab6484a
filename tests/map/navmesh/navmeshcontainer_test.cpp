#include "map/support/handbuiltmesh.h"
#include "support/testsupport.h"

#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/gridsectorlayout.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <gtest/gtest.h>

#include <memory>

using namespace VESK::Common;
using Math::Vec3;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VESK::Map::Build::NavMeshBuildConfig;
using VeskTest::SmallMesh;

namespace {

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
    delete first;
}

TEST(HeightClassifier, NumbersTheDistinctPhysicalHeightsInAscendingOrder) {
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    Container::Vector<VESK::Map::CharacterInfo> characters(allocator);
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
