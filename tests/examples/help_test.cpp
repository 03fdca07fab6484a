// What each example answers to --help and -h: its usage and options on stdout, exit code 0,
// in the same form for all three, and nothing run.

#include "support/commandline.h"
#include "support/tempdirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

TEST(ExampleHelp, EachExamplePrintsItsUsageAndOptionsAndRunsNothing) {
    struct Case {
        char const* program;
        char const* name;
        char const* option;  ///< an option its usage explains
    };
    Case const cases[] = {
        {VESK_NAVMESH_DEMO, "navmesh_demo", "  --out DIR "},
        {VESK_VESKMOVE2_DEMO, "veskmove2_demo", "  --out DIR "},
        {VESK_VESKCONTROL_DEMO, "veskcontrol_demo", "  guards "},
    };
    for (Case const& c : cases) {
        for (char const* ask : {"--help", "-h"}) {
            SCOPED_TRACE(std::string(c.name) + " " + ask);
            VeskTest::TempDirectory folder;
            // Asked after a valid argument as well: the help wins over running.
            std::string const command = "cd '" + folder.path() + "' && '" + c.program + "' 1 " + ask +
                                        " > out.txt 2> err.txt";
            int const status = std::system(command.c_str());
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(0, WEXITSTATUS(status));
            std::string const out = VeskTest::readTextFile(folder / "out.txt");
            EXPECT_EQ(0u, out.find(std::string("usage: ") + c.name + " [")) << out;
            EXPECT_NE(std::string::npos, out.find(c.option)) << out;
            std::string const end = VeskExample::HELP_OPTION;
            ASSERT_GE(out.size(), end.size());
            EXPECT_EQ(end, out.substr(out.size() - end.size())) << out;
            EXPECT_EQ("", VeskTest::readTextFile(folder / "err.txt"));
            // Nothing but the two logs in the folder.
            EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(folder.path()),
                                       std::filesystem::directory_iterator()));
        }
    }
}
