// Where the examples find the files they ship with: beside the program, in the installed share
// folder, in the source tree, in that order.

#include "support/datafile.h"
#include "support/tempdirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <vector>

using VeskExample::dataFileCandidates;
using VeskExample::firstFile;

TEST(ExampleDataFile, ThePlaceBesideTheProgramComesBeforeTheShareFolderAndTheSourceTree) {
    VeskTest::TempDirectory root;
    std::filesystem::create_directories(root / "prefix/bin");
    std::filesystem::create_directories(root / "prefix/share/vesk");
    std::filesystem::create_directories(root / "source");
    std::vector<std::string> const candidates =
        dataFileCandidates("level.wrl", root / "prefix/bin", "../share/vesk", root / "source");
    ASSERT_EQ((std::vector<std::string>{root / "prefix/bin/level.wrl", root / "prefix/bin/../share/vesk/level.wrl",
                                        root / "source/level.wrl"}),
              candidates);

    EXPECT_EQ("", firstFile(candidates));
    VeskTest::writeTextFile(root / "source/level.wrl", "source");
    EXPECT_EQ(candidates[2], firstFile(candidates));
    VeskTest::writeTextFile(root / "prefix/share/vesk/level.wrl", "installed");
    EXPECT_EQ(candidates[1], firstFile(candidates));
    VeskTest::writeTextFile(root / "prefix/bin/level.wrl", "beside");
    EXPECT_EQ(candidates[0], firstFile(candidates));
    // A folder of that name is not the file.
    std::filesystem::remove(root / "prefix/bin/level.wrl");
    std::filesystem::create_directories(root / "prefix/bin/level.wrl");
    EXPECT_EQ(candidates[1], firstFile(candidates));
}

TEST(ExampleDataFile, AProgramWithoutItsFolderLooksInTheSourceTreeOnly) {
    EXPECT_EQ((std::vector<std::string>{"/src/guard_ai.xml"}), dataFileCandidates("guard_ai.xml", "", "../share/vesk", "/src"));
}

TEST(ExampleDataFile, ACopiedProgramReadsTheFileBesideIt) {
    // A copy of the control example with a broken guard set beside it: it must load that one,
    // not the one in the source tree, and say so.
    VeskTest::TempDirectory root;
    std::filesystem::copy_file(VESK_VESKCONTROL_DEMO, root / "veskcontrol_demo");
    std::filesystem::permissions(root / "veskcontrol_demo", std::filesystem::perms::owner_all);
    VeskTest::writeTextFile(root / "guard_ai.xml", "<not a guard set");
    std::string const command = "cd '" + root.path() + "' && ./veskcontrol_demo 2 10 > log.txt 2>&1";
    int const status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(1, WEXITSTATUS(status));
    EXPECT_NE(std::string::npos, VeskTest::readTextFile(root / "log.txt").find("cannot load " + (root / "guard_ai.xml")))
        << VeskTest::readTextFile(root / "log.txt");
}
