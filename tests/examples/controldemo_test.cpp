// The behaviour-control example (examples/control/) as a user runs it, in a folder of its own.

#include "support/tempdirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

TEST(ControlDemo, ReportsAStateFileItCannotWriteInOneLineBeforeTheRun) {
    // A folder in the state file's place refuses root too.
    VeskTest::TempDirectory folder;
    std::filesystem::create_directories(folder / "veskcontrol_demo.state");
    std::string const command = "cd '" + folder.path() + "' && '" + VESK_VESKCONTROL_DEMO + "' 2 100 > log.txt 2>&1";
    int const status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    // One line, no assertion or source path, and no frame run before it.
    EXPECT_EQ("veskcontrol_demo: cannot write state file 'veskcontrol_demo.state': Is a directory\n",
              VeskTest::readTextFile(folder / "log.txt"));
}

TEST(ControlDemo, TracesOnlyTheGuardsItMade) {
    VeskTest::TempDirectory folder;
    std::string const command = "cd '" + folder.path() + "' && '" + VESK_VESKCONTROL_DEMO + "' 1 40 > log.txt 2>&1";
    int const status = std::system(command.c_str());
    std::string const log = VeskTest::readTextFile(folder / "log.txt");
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(0, WEXITSTATUS(status)) << log;
    EXPECT_NE(std::string::npos, log.find("veskcontrol_demo: 1 guard, 40 frames of 16 ms\n")) << log;
    EXPECT_NE(std::string::npos, log.find("trace of instance 0:")) << log;
    EXPECT_EQ(std::string::npos, log.find("trace of instance 1")) << log;
    EXPECT_NE(std::string::npos, log.find("saved instances 0 at")) << log;
}
