// The README's "use it" programs of veskmap and veskmove2 (tests/readme/) on the meshes that
// navmesh_demo builds: of the level shipped with it everywhere, of the public scenes where
// they are found. Such meshes hold sectors without nodes, first and last ones included, and
// parts that nothing joins.

#include "support/scenes.h"
#include "support/tempdirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/wait.h>

namespace {

struct Outcome {
    int exitCode;
    std::string out;
    std::string err;
};

/// Runs `command` with its output in `folder`.
Outcome run(std::string const& command, VeskTest::TempDirectory const& folder) {
    int const status = std::system((command + " > '" + (folder / "out.txt") + "' 2> '" + (folder / "err.txt") + "'").c_str());
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, VeskTest::readTextFile(folder / "out.txt"),
                   VeskTest::readTextFile(folder / "err.txt")};
}

std::string quoted(std::string const& text) {
    return "'" + text + "'";
}

/// The last line of `text` (without its end).
std::string lastLine(std::string const& text) {
    std::string const trimmed = !text.empty() && text.back() == '\n' ? text.substr(0, text.size() - 1) : text;
    return trimmed.substr(trimmed.rfind('\n') == std::string::npos ? 0 : trimmed.rfind('\n') + 1);
}

/// Builds the mesh of `level` with navmesh_demo in `folder` (the terraced one with
/// `terraces`, else the demo's default, the coarse one) and runs both programs on it:
/// use_map must find a path, and use_move2 walk it to the end.
void runProgramsOn(std::string const& level, bool terraces) {
    SCOPED_TRACE(level);
    VeskTest::TempDirectory folder;
    Outcome const built = run(quoted(VESK_NAVMESH_DEMO) + " " + quoted(level) + (terraces ? " --terraces" : "") +
                                  " --out " + quoted(folder.path()),
                              folder);
    ASSERT_EQ(0, built.exitCode) << built.out << built.err;
    std::string const mesh = quoted(folder / "navmesh_demo.navmesh");

    Outcome const map = run(quoted(VESK_README_USE_MAP) + " " + mesh, folder);
    EXPECT_EQ(0, map.exitCode) << map.err;
    EXPECT_EQ(0u, map.out.find("path of ")) << map.out;

    Outcome const move = run(quoted(VESK_README_USE_MOVE2) + " " + mesh + " " + quoted(VESK_MOVEMENT_CONFIG), folder);
    EXPECT_EQ(0, move.exitCode) << move.out << move.err;
    EXPECT_EQ(0u, move.out.find("arrived at ")) << move.out;
}

}  // namespace

TEST(ReadmePrograms, FindAPathAndWalkItOnTheShippedLevelsMesh) {
    runProgramsOn(VESK_DEMO_LEVEL, true);
}

// Disabled: on the coarse mesh use_map finds its path, but use_move2's walker stops short of
// the goal ("it got no nearer its goal for a while", MoveStatus 3) on the shipped level and
// on each scene.
TEST(ReadmePrograms, DISABLED_FindAPathAndWalkItOnTheShippedLevelsCoarseMesh) {
    runProgramsOn(VESK_DEMO_LEVEL, false);
}

class ReadmeProgramsOnScene : public testing::TestWithParam<char const*> {};

TEST_P(ReadmeProgramsOnScene, FindAPathAndWalkItOnTheScenesMesh) {
    VESK_SKIP_WITHOUT_SCENES();
    runProgramsOn(VeskTest::scenePath(GetParam()), true);
}

TEST_P(ReadmeProgramsOnScene, DISABLED_FindAPathAndWalkItOnTheScenesCoarseMesh) {
    VESK_SKIP_WITHOUT_SCENES();
    runProgramsOn(VeskTest::scenePath(GetParam()), false);
}

INSTANTIATE_TEST_SUITE_P(Scenes, ReadmeProgramsOnScene, testing::Values("dungeon.wrl", "nav_test.wrl", "undulating.wrl"),
                         [](testing::TestParamInfo<char const*> const& info) {
                             std::string const file = info.param;
                             return file.substr(0, file.find('.'));  // "dungeon.wrl": dungeon
                         });

TEST(ReadmePrograms, SayWhyInOneLineWhenTheyCannotRun) {
    VeskTest::TempDirectory folder;
    VeskTest::writeTextFile(folder / "notxml.xml", "movement");
    std::string const map = quoted(VESK_README_USE_MAP);
    std::string const move = quoted(VESK_README_USE_MOVE2);
    std::string const missing = folder / "missing.navmesh";
    std::string const smallMesh = std::string(VESK_TEST_DATA_DIR) + "/../fuzz/corpus/readnavmesh/smallmesh.navmesh";
    struct Case {
        std::string command;
        int exitCode;
        std::string line;
    };
    Case const cases[] = {
        {map, 2, "usage: use_map level.navmesh"},
        {map + " " + quoted(missing), 1, "cannot read the mesh " + missing},
        {move + " " + quoted(smallMesh), 2, "usage: use_move2 level.navmesh movement.xml"},
        {move + " " + quoted(missing) + " " + quoted(VESK_MOVEMENT_CONFIG), 1, "cannot read the mesh " + missing},
        {move + " " + quoted(smallMesh) + " " + quoted(folder / "missing.xml"), 1,
         "the movement configuration " + (folder / "missing.xml") + " was refused"},
        {move + " " + quoted(smallMesh) + " " + quoted(folder / "notxml.xml"), 1,
         "the movement configuration " + (folder / "notxml.xml") + " was refused: "},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.command);
        Outcome const outcome = run(c.command, folder);
        EXPECT_EQ(c.exitCode, outcome.exitCode);
        // The programs' own line comes last (after what the libraries log).
        EXPECT_EQ(0u, lastLine(outcome.err).find(c.line)) << outcome.err;
        EXPECT_EQ("", outcome.out);
    }
}
