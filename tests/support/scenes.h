#ifndef VESK_TESTS_SUPPORT_SCENES_H
#define VESK_TESTS_SUPPORT_SCENES_H

// The public test scenes (../shared/scenes/README.md) lie outside the repository, so a clone
// with nothing beside it has none: every test or benchmark that reads them finds the folder
// here and is skipped, never failed, when it is absent.
//
//     TEST(Scenes, Something) {
//         VESK_SKIP_WITHOUT_SCENES();
//         read(VeskTest::scenePath("dungeon.wrl"));
//     }
//
// A benchmark (link vesk_scenes) ends early instead:
//
//     if (!VeskTest::scenesFound()) {
//         state.SkipWithError(VeskTest::scenesMissingMessage().c_str());
//         return;
//     }

#include <string>

namespace VeskTest {

/// The folder of the scenes: the environment variable VESK_SCENES_DIR when it is set and not
/// empty, else the folder compiled in, ../shared/scenes beside the checkout. Read anew on
/// every call.
std::string scenesDir();

/// `name` (a file name such as "dungeon.wrl") in scenesDir().
std::string scenePath(std::string const& name);

/// True when scenesDir() is a folder (followed through links).
bool scenesFound();

/// "scenes not found in <scenesDir()> (set VESK_SCENES_DIR)".
std::string scenesMissingMessage();

}  // namespace VeskTest

/// In a GoogleTest body or SetUp: skips the test (GTEST_SKIP) with scenesMissingMessage() when
/// the scenes are not found; the test goes on otherwise.
#define VESK_SKIP_WITHOUT_SCENES()       \
    if (::VeskTest::scenesFound()) {     \
    } else                               \
        GTEST_SKIP() << ::VeskTest::scenesMissingMessage()

#endif
