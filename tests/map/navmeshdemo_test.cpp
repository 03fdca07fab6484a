// The first-run example (examples/navmesh_demo.cpp) as a new user runs it: on the level
// shipped with it, into a folder of its own.

#include "support/tempdirectory.h"

#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmeshserializer.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/wait.h>

namespace {

/// The demo's exit code with `arguments`; its output goes to `log`.
int runDemo(std::string const& arguments, std::string const& log) {
    std::string const command = std::string("'") + VESK_NAVMESH_DEMO + "' " + arguments + " > '" + log + "' 2>&1";
    int const status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string textOf(std::string const& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::size_t countOf(std::string const& text, std::string const& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

}  // namespace

TEST(NavMeshDemo, BuildsTheShippedLevelWritesAMeshThatReadsBackAndDrawsEveryNode) {
    VeskTest::TempDirectory out;
    ASSERT_EQ(0, runDemo(std::string("'") + VESK_DEMO_LEVEL + "' --out '" + out.path() + "'", out / "log.txt"))
        << textOf(out / "log.txt");

    std::unique_ptr<VESK::Map::NavMeshContainer> mesh(
        VESK::Map::NavMeshSerializer::readNavMesh((out / "navmesh_demo.navmesh").c_str(), "default", true, 0));
    ASSERT_NE(nullptr, mesh);
    EXPECT_GT(mesh->getNumNodes(), 0u);
    EXPECT_TRUE(mesh->validateNavMesh());
    std::string const svg = textOf(out / "navmesh_demo.svg");
    EXPECT_EQ(mesh->getNumNodes(), countOf(svg, "<polygon"));
    // The island in the level is drawn apart from the rest, and three strategies per pair.
    EXPECT_GT(countOf(svg, "#e34a33"), 0u);
    EXPECT_EQ(0u, countOf(svg, "<polyline") % 3);
    EXPECT_NE(std::string::npos, textOf(out / "log.txt").find("Subdivision"));
}

TEST(NavMeshDemo, FailsWithoutALevelToImportOrAFolderToWriteTo) {
    VeskTest::TempDirectory out;
    EXPECT_NE(0, runDemo("'" + (out / "missing.wrl") + "' --out '" + out.path() + "'", out / "log.txt"));
    EXPECT_NE(0, runDemo(std::string("'") + VESK_DEMO_LEVEL + "' --out '" + (out / "no/such/folder") + "'",
                         out / "log.txt"));
}
