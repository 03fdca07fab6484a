// The movement example (examples/crowd_demo/) as a user runs it, in a folder of its own.

#include "support/tempdirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

namespace {

/// The demo's exit code with `arguments`, run in `folder`; its output goes to folder/log.txt.
int runDemo(VeskTest::TempDirectory const& folder, std::string const& arguments) {
    std::string const command =
        "cd '" + folder.path() + "' && '" + VESK_VESKMOVE2_DEMO + "' " + arguments + " > log.txt 2>&1";
    int const status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::size_t countOf(std::string const& text, std::string const& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

TEST(CrowdDemo, RefusesFrameCountsThatAreNotWholeNumbersInRange) {
    VeskTest::TempDirectory folder;
    for (char const* frames : {"10abc", "1e3", "0", "-5", "1000001", "99999999999", "''"}) {
        EXPECT_EQ(2, runDemo(folder, frames)) << frames;
        std::string const log = VeskTest::readTextFile(folder / "log.txt");
        EXPECT_NE(std::string::npos, log.find("veskmove2_demo: frames: '")) << log;
        EXPECT_NE(std::string::npos, log.find("usage: veskmove2_demo [frames (1-1000000)] [--verbose]")) << log;
    }
    EXPECT_EQ(2, runDemo(folder, "10 20"));
    EXPECT_NE(std::string::npos, VeskTest::readTextFile(folder / "log.txt").find("unexpected '20'"));
}

TEST(CrowdDemo, PrintsASecondPerLineAndEveryFrameOnlyWhenVerbose) {
    VeskTest::TempDirectory folder;
    // 40 frames of 33 ms: a line when the game time passes 1 s (frame 31, at 1023 ms) and one
    // for the last part second (1.3 s).
    ASSERT_EQ(0, runDemo(folder, "40")) << VeskTest::readTextFile(folder / "log.txt");
    std::string const quiet = VeskTest::readTextFile(folder / "log.txt");
    EXPECT_EQ(0u, countOf(quiet, "frame ")) << quiet;
    EXPECT_EQ(1u, countOf(quiet, "   1.0 s:  31 frames")) << quiet;
    EXPECT_EQ(1u, countOf(quiet, "   1.3 s:   9 frames")) << quiet;
    std::string const svg = VeskTest::readTextFile(folder / "trajectories.svg");
    for (char const* text : {"33 entities, 40 frames of 33 ms", "+x right, +y up the page", "walker", "pursuer", "evader",
                             "group member", "group leader", "start", "end"}) {
        EXPECT_NE(std::string::npos, svg.find(text)) << text;
    }

    ASSERT_EQ(0, runDemo(folder, "--verbose 40"));
    std::string const verbose = VeskTest::readTextFile(folder / "log.txt");
    EXPECT_EQ(40u, countOf(verbose, "frame ")) << verbose;
    EXPECT_EQ(0u, countOf(verbose, " s: ")) << verbose;
}

TEST(CrowdDemo, ReportsAPictureItCannotWriteInOneLineBeforeTheRun) {
    // Places that refuse root too: a folder that is not there, and a file taken for one.
    VeskTest::TempDirectory folder;
    VeskTest::writeTextFile(folder / "file", "");
    struct Case {
        std::string out;
        std::string reason;
    };
    Case const cases[] = {
        {folder / "no/such", "No such file or directory"},
        {folder / "file", "Not a directory"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(1, runDemo(folder, "40 --out '" + c.out + "'")) << c.out;
        EXPECT_EQ("veskmove2_demo: cannot write picture '" + c.out + "/trajectories.svg': " + c.reason + "\n",
                  VeskTest::readTextFile(folder / "log.txt"));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "trajectories.svg"));
    // A folder that takes it gets it.
    std::filesystem::create_directories(folder / "pictures");
    ASSERT_EQ(0, runDemo(folder, "40 --out pictures")) << VeskTest::readTextFile(folder / "log.txt");
    EXPECT_NE(std::string::npos, VeskTest::readTextFile(folder / "pictures/trajectories.svg").find("40 frames of 33 ms"));
    EXPECT_FALSE(std::filesystem::exists(folder / "trajectories.svg"));
}
