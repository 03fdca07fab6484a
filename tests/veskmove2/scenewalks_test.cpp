// Walks across the public scenes as a user's host makes them: the mesh each scene's build
// gives at the default settings, and entities sent between random nodes of its largest
// connected part. Every walk must arrive. The full table over more walks, cube sizes and seeds
// is bench/walks_table.cpp.

#include "map/support/scenemesh.h"
#include "support/levelslope.h"
#include "support/scenes.h"
#include "veskmove2/support/scenewalk.h"

#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/interface.h>
#include <vesk/veskmove2/interface.h>

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>

namespace {

/// Walks between random nodes of one scene's mesh.
class SceneWalks : public ::testing::TestWithParam<char const*> {};

std::unique_ptr<VESK::Map::NavMeshContainer> buildSceneMesh(std::string const& name) {
    VeskTest::SceneMesh scene;
    if (!VeskTest::loadSceneMesh(VeskTest::scenePath(name), scene)) {
        return nullptr;
    }
    return VeskTest::buildSceneMesh(scene);
}

}  // namespace

TEST_P(SceneWalks, EveryWalkBetweenJoinedNodesArrives) {
    VESK_SKIP_WITHOUT_SCENES();
    std::unique_ptr<VESK::Map::NavMeshContainer> mesh = buildSceneMesh(GetParam());
    ASSERT_TRUE(mesh);
    std::vector<VESK::Map::GlobalNodeID> const part = VeskTest::largestPart(*mesh);
    ASSERT_FALSE(part.empty());

    VeskTest::WalkHost* host = new VeskTest::WalkHost();
    VESK::VeskMove2::Interface::initLibrary(VESK::Common::SharedPtr<VESK::VeskMove2::Callback>(host));
    std::mt19937 random(2026);  // the same pairs on every run
    int const walks = 30;
    for (int w = 0; w < walks; ++w) {
        VESK::Map::GlobalNodeID const from = part[random() % part.size()];
        VESK::Map::GlobalNodeID const to = part[random() % part.size()];
        VESK::Common::Math::Vec3<float> const start = mesh->getNodeMiddlePoint(from);
        VESK::Common::Math::Vec3<float> const goal = mesh->getNodeMiddlePoint(to);
        VeskTest::WalkOutcome outcome;
        ASSERT_TRUE(VeskTest::walk(*host, *mesh, VESK_SHIPPED_MOVEMENT_CONFIG, start, goal, outcome));
        EXPECT_EQ(VeskTest::WalkOutcome::ARRIVED, outcome.kind)
            << "walk " << w << " from (" << start.mX << ", " << start.mY << ", " << start.mZ << ") to (" << goal.mX
            << ", " << goal.mY << ", " << goal.mZ << "): " << outcome.name() << " with status " << outcome.status
            << " at (" << outcome.position.mX << ", " << outcome.position.mY << ", " << outcome.position.mZ
            << ") after " << outcome.seconds << " s";
    }
    VESK::VeskMove2::Interface::closeLibrary();
}

INSTANTIATE_TEST_SUITE_P(Scenes, SceneWalks, testing::Values("dungeon.wrl", "nav_test.wrl", "undulating.wrl"),
                         [](testing::TestParamInfo<char const*> const& info) {
                             std::string const file = info.param;
                             return file.substr(0, file.find('.'));
                         });

// A body without size (as a formation's leader) that a move left on a border of the coarse
// mesh a few centimetres beside a corner, bound for a place round that corner: it passes the
// corner's path point at once, that near, and no place on the leg from the corner lies in a
// straight line from where it stands. Headed for the leg, it stepped to and fro over the
// corner until its command ended (on dungeon; the undulating walk ended short of its goal).
// The starts are places where formations' leaders stopped for good.
TEST(SceneWalksBesideACorner, ABodyStoppedOnABorderBesideTheCornerItsPathTurnsRoundGoesOn) {
    VESK_SKIP_WITHOUT_SCENES();
    using VESK::Common::Math::Vec3;
    struct Case {
        char const* scene;
        Vec3<float> start, goal;
    };
    Case const cases[] = {
        {"undulating", Vec3<float>(5032.123f, 3.305f, 5077.552f), Vec3<float>(5023.006f, -0.802f, 5070.652f)},
        {"dungeon", Vec3<float>(26.549f, 15.042f, -83.080f), Vec3<float>(18.485f, 14.946f, -86.941f)},
    };
    VeskTest::WalkHost* host = new VeskTest::WalkHost();
    host->mBody.setRadius(0.0f);
    VESK::VeskMove2::Interface::initLibrary(VESK::Common::SharedPtr<VESK::VeskMove2::Callback>(host));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.scene);
        VeskTest::SceneMesh scene;
        ASSERT_TRUE(VeskTest::loadSceneMesh(VeskTest::scenePath(std::string(c.scene) + ".wrl"), scene));
        VeskExample::LevelSlopeClassifier classifier(VeskExample::LevelSlopeClassifier::slopesApartFor(false));
        std::unique_ptr<VESK::Map::NavMeshContainer> mesh =
            VeskTest::buildSceneMesh(scene, VeskTest::SCENE_CUBE_SIZE, classifier, true);
        ASSERT_TRUE(mesh);
        VeskTest::WalkOutcome outcome;
        ASSERT_TRUE(VeskTest::walk(*host, *mesh, VESK_SHIPPED_MOVEMENT_CONFIG, c.start, c.goal, outcome));
        EXPECT_EQ(VeskTest::WalkOutcome::ARRIVED, outcome.kind)
            << outcome.name() << " with status " << outcome.status << " at (" << outcome.position.mX << ", "
            << outcome.position.mY << ", " << outcome.position.mZ << ") after " << outcome.seconds << " s";
    }
    VESK::VeskMove2::Interface::closeLibrary();
}
