/*
 * Builds triangle meshes from the public VRML scenes and checks them against known counts and
 * bounds, then tests how the scenes folder itself is found. PublicScenes runs one test for each
 * Scene value, taking it from the parser through MeshGen to vertex and triangle lists.
 * ScenesFolder changes VESK_SCENES_DIR, which belongs to the whole process, so it puts the
 * variable back after each test; PublicScenes finds its files through the same variable.
 */
#include "common/parser/vrml2/vrml2fixture.h"
#include "support/scenes.h"

#include <vesk/common/parser/vrml2/meshgen.h>

#include <algorithm>
#include <cstdlib>
#include <string>

using namespace VESK::Common;
using namespace VESK::Common::Parser::VRML2;
using Math::Vec3;

namespace {

// The public test scenes (one IndexedFaceSet each, y up) with the counts and bounds their
// README documents. Faces of more than three corners are split into corners - 2 triangles.
// Skipped when the scenes are not there (support/scenes.h).
struct Scene {
    char const* file;
    std::size_t points;
    std::size_t triangles;
    Vec3<float> min;
    Vec3<float> max;
};

class PublicScenes : public VeskTest::Vrml2Test, public ::testing::WithParamInterface<Scene> {};

TEST_P(PublicScenes, ParseAndTurnIntoTheDocumentedMesh) {
    VESK_SKIP_WITHOUT_SCENES();
    Scene const& scene = GetParam();
    std::unique_ptr<GroupNode> root = parseFile(VeskTest::scenePath(scene.file));
    Container::Vector<Vec3<float>> vertices(Interface::getGlobalAllocator());
    Container::Vector<Geom::IndexedTriangle> triangles(Interface::getGlobalAllocator());
    MeshGen().createMesh(vertices, triangles, root.get());

    // The ASSERT also guards the read of vertices[0] below, as the expected counts are all above
    // zero.
    ASSERT_EQ(scene.points, vertices.size());
    EXPECT_EQ(scene.triangles, triangles.size());
    // Starting from a real vertex matters: undulating.wrl has x from 4999.106 up, and a minimum
    // started at zero would stay there.
    Vec3<float> min = vertices[0];
    Vec3<float> max = vertices[0];
    for (Vec3<float> const& v : vertices) {
        min = Vec3<float>(std::min(min.mX, v.mX), std::min(min.mY, v.mY), std::min(min.mZ, v.mZ));
        max = Vec3<float>(std::max(max.mX, v.mX), std::max(max.mY, v.mY), std::max(max.mZ, v.mZ));
    }
    for (int axis = 0; axis < 3; ++axis) {
        // The documented bounds have three decimals, so the tolerance is half a unit of the last
        // one, 0.0005.
        EXPECT_NEAR((&scene.min.mX)[axis], (&min.mX)[axis], 0.0005f) << "axis " << axis;
        EXPECT_NEAR((&scene.max.mX)[axis], (&max.mX)[axis], 0.0005f) << "axis " << axis;
    }
    for (Geom::IndexedTriangle const& t : triangles) {
        for (uint32_t index : t.mIndices) {
            ASSERT_LT(index, vertices.size());
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vrml2, PublicScenes,
    ::testing::Values(Scene{"dungeon.wrl", 5101, 10133, {-25.015f, -0.003f, -90.041f}, {49.305f, 40.177f, 8.891f}},
                      Scene{"nav_test.wrl", 884, 1612, {-28.889f, -4.870f, -46.300f}, {62.495f, 17.011f, 31.053f}},
                      Scene{"undulating.wrl", 2800, 5202, {4999.106f, -4.055f, 4999.552f}, {5098.000f, 6.814f, 5098.797f}}),
    [](::testing::TestParamInfo<Scene> const& info) {
        // A test name may not hold a dot, so "dungeon.wrl" becomes "dungeon".
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });

// The folder lookup that every scene reader shares (support/scenes.h).
class ScenesFolder : public ::testing::Test {
protected:
    void SetUp() override {
        char const* old = std::getenv("VESK_SCENES_DIR");
        // Unset and empty are kept apart so that TearDown can restore either. The value is copied
        // since a later setenv may invalidate what getenv returned.
        mHadOld = old != nullptr;
        mOld = mHadOld ? old : "";
    }
    void TearDown() override {
        if (mHadOld) {
            ::setenv("VESK_SCENES_DIR", mOld.c_str(), 1);
        } else {
            ::unsetenv("VESK_SCENES_DIR");
        }
    }

    VeskTest::TempDirectory mDir;
    bool mHadOld = false;
    std::string mOld;
};

TEST_F(ScenesFolder, IsTheEnvironmentVariableWhenSet) {
    ::setenv("VESK_SCENES_DIR", mDir.path().c_str(), 1);
    EXPECT_EQ(mDir.path(), VeskTest::scenesDir());
    EXPECT_EQ(mDir.path() + "/dungeon.wrl", VeskTest::scenePath("dungeon.wrl"));
    // The test puts no scene in the directory, so the folder alone decides, not the files in it.
    EXPECT_TRUE(VeskTest::scenesFound());
}

TEST_F(ScenesFolder, IsTheFolderBesideTheCheckoutWhenTheVariableIsUnsetOrEmpty) {
    ::unsetenv("VESK_SCENES_DIR");
    std::string unset = VeskTest::scenesDir();
    // What comes before the last 14 characters depends on where the checkout is, so just the
    // ending is compared.
    EXPECT_EQ("/shared/scenes", unset.substr(unset.size() - std::string("/shared/scenes").size()));
    ::setenv("VESK_SCENES_DIR", "", 1);
    EXPECT_EQ(unset, VeskTest::scenesDir());
}

TEST_F(ScenesFolder, IsMissingWhenNoFolderIsThereAndSaysWhichVariableToSet) {
    std::string missing = mDir / "nothere";
    ::setenv("VESK_SCENES_DIR", missing.c_str(), 1);
    EXPECT_FALSE(VeskTest::scenesFound());
    EXPECT_EQ("scenes not found in " + missing + " (set VESK_SCENES_DIR)", VeskTest::scenesMissingMessage());
    std::string file = mDir / "file.wrl";
    VeskTest::writeTextFile(file, "#VRML V2.0 utf8\n");
    ::setenv("VESK_SCENES_DIR", file.c_str(), 1);
    // The path exists but is a file, which does not count as a folder.
    EXPECT_FALSE(VeskTest::scenesFound());
}

}  // namespace
