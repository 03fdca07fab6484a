// What each example answers to --help and -h (its usage and options on stdout, exit code 0,
// in the same form for all three) and to a wrong command line (the option or the argument
// named, the usage, exit code 2), running nothing either way.

#include "support/commandline.h"
#include "support/tempdirectory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>

// Runs the example programs as separate processes through the shell and judges them only from
// outside: by exit code, the two captured streams and the files left in the folder. Both tests
// loop over a table of cases and enter a new temporary folder for each run, so a file written by
// relative path is counted there and not in the next run. Help must leave stderr empty, a refused
// command line stdout.
TEST(ExampleHelp, EachExamplePrintsItsUsageAndOptionsAndRunsNothing) {
    struct Case {
        char const* program;
        char const* name;
        char const* option;  ///< an option its usage explains
    };
    // The blanks around each option are part of the text searched for: "[--out DIR]" in the usage
    // line alone would not match.
    Case const cases[] = {
        {VESK_NAVMESH_DEMO, "navmesh_demo", "  --out DIR "},
        {VESK_VESKMOVE2_DEMO, "veskmove2_demo", "  --out DIR "},
        {VESK_VESKCONTROL_DEMO, "veskcontrol_demo", "  guards "},
    };
    for (Case const& c : cases) {
        for (char const* ask : {"--help", "-h"}) {
            // The checks in the loop share their source lines, so the trace is what tells which
            // program and spelling failed.
            SCOPED_TRACE(std::string(c.name) + " " + ask);
            VeskTest::TempDirectory folder;
            // Asked after a valid argument as well: the help wins over running.
            std::string const command = "cd '" + folder.path() + "' && '" + c.program + "' 1 " + ask +
                                        " > out.txt 2> err.txt";
            int const status = std::system(command.c_str());
            // The exit code means something only if the process ended by exiting; a failure here
            // leaves the whole test, later cases included.
            ASSERT_TRUE(WIFEXITED(status));
            EXPECT_EQ(0, WEXITSTATUS(status));
            std::string const out = VeskTest::readTextFile(folder / "out.txt");
            EXPECT_EQ(0u, out.find(std::string("usage: ") + c.name + " [")) << out;
            EXPECT_NE(std::string::npos, out.find(c.option)) << out;
            std::string const end = VeskExample::HELP_OPTION;
            // Without this check a shorter output would make the unsigned subtraction below wrap
            // round, and substr would throw instead of failing the test.
            ASSERT_GE(out.size(), end.size());
            EXPECT_EQ(end, out.substr(out.size() - end.size())) << out;
            EXPECT_EQ("", VeskTest::readTextFile(folder / "err.txt"));
            // Nothing but the two logs in the folder.
            EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(folder.path()),
                                       std::filesystem::directory_iterator()));
        }
    }
}

TEST(ExampleOptions, EachExampleNamesTheOptionOrTheArgumentItRefusesAndRunsNothing) {
    struct Case {
        char const* program;
        char const* name;
        char const* arguments;
        char const* error;
    };
    // "-5" has to be read as a number out of range, but "-v" as an option; "1e3" is refused
    // although 1000 would be in range.
    Case const cases[] = {
        {VESK_NAVMESH_DEMO, "navmesh_demo", "--bogus", "unknown option '--bogus'"},
        {VESK_VESKMOVE2_DEMO, "veskmove2_demo", "--bogus", "unknown option '--bogus'"},
        {VESK_VESKMOVE2_DEMO, "veskmove2_demo", "10 -v", "unknown option '-v'"},
        {VESK_VESKMOVE2_DEMO, "veskmove2_demo", "ten", "frames: 'ten' is not a whole number"},
        {VESK_VESKMOVE2_DEMO, "veskmove2_demo", "--out", "--out wants a folder"},
        {VESK_VESKCONTROL_DEMO, "veskcontrol_demo", "--bogus", "unknown option '--bogus'"},
        {VESK_VESKCONTROL_DEMO, "veskcontrol_demo", "0", "guards: '0' is out of range (1 to 1000)"},
        {VESK_VESKCONTROL_DEMO, "veskcontrol_demo", "-5", "guards: '-5' is out of range (1 to 1000)"},
        {VESK_VESKCONTROL_DEMO, "veskcontrol_demo", "2 0", "frames: '0' is out of range (1 to 1000000)"},
        {VESK_VESKCONTROL_DEMO, "veskcontrol_demo", "2 1e3", "frames: '1e3' is not a whole number"},
        {VESK_VESKCONTROL_DEMO, "veskcontrol_demo", "2 5 7", "unexpected '7'"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.arguments);
        VeskTest::TempDirectory folder;
        // The arguments go in unquoted for the shell to split: "2 5 7" arrives as three, the third
        // being the unexpected one.
        std::string const command =
            "cd '" + folder.path() + "' && '" + c.program + "' " + c.arguments + " > out.txt 2> err.txt";
        int const status = std::system(command.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(VeskExample::EXIT_USAGE, WEXITSTATUS(status));
        // The error in one line, then the usage.
        std::string const err = VeskTest::readTextFile(folder / "err.txt");
        std::string const first = std::string(c.name) + ": " + c.error + "\n";
        // Position 0 and the joined text leave no room for other output before the error or
        // between it and the usage.
        EXPECT_EQ(0u, err.find(first + "usage: " + c.name + " [")) << err;
        EXPECT_EQ("", VeskTest::readTextFile(folder / "out.txt"));
        EXPECT_EQ(2, std::distance(std::filesystem::directory_iterator(folder.path()),
                                   std::filesystem::directory_iterator()));
    }
}
