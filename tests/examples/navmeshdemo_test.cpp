// The first-run example (examples/navmesh_demo.cpp) as a new user runs it: on the level
// shipped with it, into a folder of its own.

#include "support/tempdirectory.h"

#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmeshserializer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

/// The demo's exit code with `arguments`; its output goes to `log`.
int runDemo(std::string const& arguments, std::string const& log) {
    std::string const command = std::string("'") + VESK_NAVMESH_DEMO + "' " + arguments + " > '" + log + "' 2>&1";
    int const status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

/// The demo's run on the level shipped with it, into a folder of its own: made once, for the
/// tests that look at what it wrote.
struct ShippedLevelRun {
    VeskTest::TempDirectory out;
    int exitCode;
    ShippedLevelRun()
        : exitCode(runDemo(std::string("'") + VESK_DEMO_LEVEL + "' --out '" + out.path() + "'", out / "log.txt")) {}
};

ShippedLevelRun const& shippedLevelRun() {
    static ShippedLevelRun const run;
    return run;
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

/// A floor of 12 x 12 m and, apart from it in the north-east (towards +x and -z, seen from
/// above with y up), a sloping platform of 4 x 4 m that nothing reaches.
char const* const NORTH_EAST_LEVEL = R"(#VRML V2.0 utf8
Shape { geometry IndexedFaceSet {
  coord Coordinate { point [ 0 0 -12, 0 0 0, 12 0 0, 12 0 -12,  16 0 -20, 16 0 -16, 20 2 -16, 20 2 -20 ] }
  coordIndex [ 0 1 2 3 -1  4 5 6 7 -1 ] } }
)";

/// A floor of 24 x 12 m (x 0 to 24, over two sectors) and, apart from it to the east (x 28 to
/// 30), a stair of ten treads 2 m wide and 0.6 m deep, each 0.3 m above the one before: the
/// stair is the part of less area (12 m² against 288 m²) but, a node or more per tread, the
/// part of more nodes.
///
///     -z
///     ^   +-----------------------+    _
///     |   |                       |   |_|  stair, rising towards -z
///     |   |         floor         |   |_|
///     |   |                       |   |_|
///     +-> +-----------------------+   |_|  +x
std::string floorAndStairLevel() {
    std::string points = "0 0 -12, 0 0 0, 24 0 0, 24 0 -12";
    std::string faces = "0 1 2 3 -1";
    for (int tread = 0; tread < 10; ++tread) {
        double const nearZ = -0.6 * tread, farZ = nearZ - 0.6, y = 0.3 * tread;
        char corners[160];
        std::snprintf(corners, sizeof(corners), ", 28 %.1f %.1f, 28 %.1f %.1f, 30 %.1f %.1f, 30 %.1f %.1f", y, farZ, y,
                      nearZ, y, nearZ, y, farZ);
        points += corners;
        int const first = 4 + 4 * tread;
        faces += "  " + std::to_string(first) + " " + std::to_string(first + 1) + " " + std::to_string(first + 2) + " " +
                 std::to_string(first + 3) + " -1";
    }
    return "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet {\n  coord Coordinate { point [ " + points +
           " ] }\n  coordIndex [ " + faces + " ] } }\n";
}

struct Point {
    double x;
    double y;
};

/// A colour "#rrggbb" as hue (degrees), saturation and lightness (0 to 1).
struct Hsl {
    double hue;
    double saturation;
    double lightness;
};

Hsl hslOf(std::string const& colour) {
    unsigned int const rgb = static_cast<unsigned int>(std::stoul(colour.substr(1), nullptr, 16));
    double const r = ((rgb >> 16) & 0xFF) / 255.0, g = ((rgb >> 8) & 0xFF) / 255.0, b = (rgb & 0xFF) / 255.0;
    double const high = std::max({r, g, b}), low = std::min({r, g, b});
    double const chroma = high - low;
    double const lightness = (high + low) / 2;
    double hue = 0.0;
    if (chroma > 0.0) {
        hue = high == r ? std::fmod((g - b) / chroma + 6.0, 6.0) : (high == g ? (b - r) / chroma + 2 : (r - g) / chroma + 4);
    }
    return Hsl{hue * 60.0, chroma == 0.0 ? 0.0 : chroma / (1.0 - std::fabs(2 * lightness - 1)), lightness};
}

/// Whether `colour` has the hue of `base` (the rounding to whole bytes moves it a little).
bool sameHue(std::string const& colour, std::string const& base) {
    double const apart = std::fabs(hslOf(colour).hue - hslOf(base).hue);
    return std::min(apart, 360.0 - apart) < 3.0;
}

/// The fill of each polygon of `svg`, in drawing order.
std::vector<std::string> polygonFills(std::string const& svg) {
    std::vector<std::string> fills;
    std::regex const polygon("<polygon fill=\"([^\"]*)\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), polygon), end; it != end; ++it) {
        fills.push_back((*it)[1]);
    }
    return fills;
}

/// A polygon of the picture: its fill and the mean of its corners.
struct Polygon {
    std::string fill;
    Point middle;
};

std::vector<Polygon> polygonsOf(std::string const& svg) {
    std::vector<Polygon> polygons;
    std::regex const polygon("<polygon fill=\"([^\"]*)\"[^>]* points=\"([^\"]*)\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), polygon), end; it != end; ++it) {
        std::istringstream corners((*it)[2].str());
        Point sum{0, 0}, p;
        int count = 0;
        char comma;
        while (corners >> p.x >> comma >> p.y) {
            sum.x += p.x;
            sum.y += p.y;
            ++count;
        }
        polygons.push_back(Polygon{(*it)[1], Point{sum.x / std::max(count, 1), sum.y / std::max(count, 1)}});
    }
    return polygons;
}

/// The corners of every polygon of `svg` whose fill has the hue of `hueOf` (all polygons
/// for "").
std::vector<Point> polygonPoints(std::string const& svg, std::string const& hueOf) {
    std::vector<Point> points;
    std::regex const polygon("<polygon fill=\"([^\"]*)\"[^>]* points=\"([^\"]*)\"");
    for (std::sregex_iterator it(svg.begin(), svg.end(), polygon), end; it != end; ++it) {
        if (!hueOf.empty() && !sameHue((*it)[1], hueOf)) {
            continue;
        }
        std::istringstream corners((*it)[2].str());
        Point p;
        char comma;
        while (corners >> p.x >> comma >> p.y) {
            points.push_back(p);
        }
    }
    return points;
}

}  // namespace

TEST(NavMeshDemo, BuildsTheShippedLevelWritesAMeshThatReadsBackAndDrawsEveryNode) {
    ShippedLevelRun const& run = shippedLevelRun();
    VeskTest::TempDirectory const& out = run.out;
    ASSERT_EQ(0, run.exitCode) << textOf(out / "log.txt");

    std::unique_ptr<VESK::Map::NavMeshContainer> mesh(
        VESK::Map::NavMeshSerializer::readNavMesh((out / "navmesh_demo.navmesh").c_str(), "default", true, 0));
    ASSERT_NE(nullptr, mesh);
    EXPECT_GT(mesh->getNumNodes(), 0u);
    EXPECT_TRUE(mesh->validateNavMesh());
    std::string const svg = textOf(out / "navmesh_demo.svg");
    EXPECT_EQ(mesh->getNumNodes(), countOf(svg, "<polygon"));
    // The island in the level is drawn apart from the rest, and three strategies per pair.
    EXPECT_FALSE(polygonPoints(svg, "#e34a33").empty());
    EXPECT_EQ(0u, countOf(svg, "<polyline") % 3);
    EXPECT_NE(std::string::npos, textOf(out / "log.txt").find("Subdivision"));
}

TEST(NavMeshDemo, ShadesEachNodeLighterTheHigherItLiesKeepingItsSurfacesHue) {
    // The shipped level's floors lie 3 m apart, joined by a ramp and a stair.
    ShippedLevelRun const& run = shippedLevelRun();
    VeskTest::TempDirectory const& out = run.out;
    ASSERT_EQ(0, run.exitCode) << textOf(out / "log.txt");
    std::unique_ptr<VESK::Map::NavMeshContainer> mesh(
        VESK::Map::NavMeshSerializer::readNavMesh((out / "navmesh_demo.navmesh").c_str(), "default", true, 0));
    ASSERT_NE(nullptr, mesh);
    std::string const svg = textOf(out / "navmesh_demo.svg");
    std::vector<std::string> const fills = polygonFills(svg);
    // The polygons come in the mesh's node order: each one's height is its node's.
    struct Node {
        std::string fill;
        float height;
    };
    std::vector<Node> nodes;
    for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
        VESK::Map::NavMeshSector const* sector = mesh->getSector(s);
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            ASSERT_LT(nodes.size(), fills.size());
            nodes.push_back(Node{fills[nodes.size()], mesh->getUpDirection().dot(sector->getNodeMiddlePoint(n))});
        }
    }
    ASSERT_EQ(fills.size(), nodes.size());
    int flatPairsApart = 0;
    for (Node const& low : nodes) {
        for (Node const& high : nodes) {
            if (high.height > low.height + 0.5f && sameHue(low.fill, high.fill)) {
                EXPECT_GT(hslOf(high.fill).lightness, hslOf(low.fill).lightness + 0.05)
                    << high.fill << " at " << high.height << " m, " << low.fill << " at " << low.height << " m";
                flatPairsApart += sameHue(low.fill, "#9ecae1") ? 1 : 0;
            }
        }
    }
    // The lower and the upper floor are both flat ground.
    EXPECT_GT(flatPairsApart, 0);
    for (Node const& node : nodes) {
        EXPECT_TRUE(sameHue(node.fill, "#9ecae1") || sameHue(node.fill, "#a1d99b") || sameHue(node.fill, "#e34a33"))
            << node.fill;
    }
    // The legend gives the scale: its ends are the lowest and the highest node.
    float lowest = nodes.front().height, highest = nodes.front().height;
    for (Node const& node : nodes) {
        lowest = std::min(lowest, node.height);
        highest = std::max(highest, node.height);
    }
    char scale[128];
    std::snprintf(scale, sizeof(scale), "%.2f m (lowest node) to %.2f m (highest node)", lowest, highest);
    EXPECT_NE(std::string::npos, svg.find("height along +y, lighter is higher:")) << svg;
    EXPECT_NE(std::string::npos, svg.find(scale)) << scale;
}

TEST(NavMeshDemo, FailsWithoutALevelToImportOrAFolderToWriteTo) {
    VeskTest::TempDirectory out;
    EXPECT_NE(0, runDemo("'" + (out / "missing.wrl") + "' --out '" + out.path() + "'", out / "log.txt"));
    EXPECT_NE(0, runDemo(std::string("'") + VESK_DEMO_LEVEL + "' --out '" + (out / "no/such/folder") + "'",
                         out / "log.txt"));
}

// A build that ends without a mesh says why on the demo's last line, whole: the bar above it
// shows only the start of each report.
TEST(NavMeshDemo, SaysWhyTheBuildGaveNoMesh) {
    VeskTest::TempDirectory out;
    // A wall alone: a surface too steep to stand on.
    VeskTest::writeTextFile(out / "wall.wrl", R"(#VRML V2.0 utf8
Shape { geometry IndexedFaceSet {
  coord Coordinate { point [ 0 0 0, 4 0 0, 4 3 0, 0 3 0 ] }
  coordIndex [ 0 1 2 3 -1 ] } }
)");
    std::string const level = std::string("'") + VESK_DEMO_LEVEL + "'";
    struct Case {
        std::string arguments;
        std::string message;
    };
    Case const cases[] = {
        // Sectors of one cube of 5 cm: many more than a mesh can number.
        {level + " --cube 0.05 --sector 0.05",
         "the build gave no mesh: NavMesh build aborted, the number of sectors exceeds 16383, increase sector size; "
         "along "},
        {"'" + (out / "wall.wrl") + "'", "the build gave no mesh: nothing in the level is walkable for the character"},
    };
    for (Case const& c : cases) {
        std::string const log = out / "log.txt";
        EXPECT_EQ(1, runDemo("--out '" + out.path() + "' " + c.arguments, log)) << c.arguments;
        std::string const text = textOf(log);
        std::size_t const at = text.find("navmesh_demo: " + c.message);
        ASSERT_NE(std::string::npos, at) << c.arguments << "\n" << text;
        EXPECT_TRUE(at == 0 || text[at - 1] == '\n') << "on a line of its own:\n" << text;
    }
}

TEST(NavMeshDemo, DrawsTheLevelAsSeenFromAboveWithTheSettingsGiven) {
    VeskTest::TempDirectory out;
    VeskTest::writeTextFile(out / "northeast.wrl", NORTH_EAST_LEVEL);
    ASSERT_EQ(0, runDemo("'" + (out / "northeast.wrl") + "' --out '" + out.path() + "' --cube 0.25 --step 0.5 --height 1.8",
                         out / "log.txt"))
        << textOf(out / "log.txt");
    EXPECT_NE(std::string::npos,
              textOf(out / "log.txt").find("height 1.80 m, steps up 0.50 m, down 0.50 m; cube 0.25 m, sector 16.00 m"))
        << textOf(out / "log.txt");

    std::string const svg = textOf(out / "navmesh_demo.svg");
    std::vector<Point> const all = polygonPoints(svg, "");
    // The north-east platform, which nothing joins to the floor (the part of largest area), is
    // drawn as an island.
    std::vector<Point> const platform = polygonPoints(svg, "#e34a33");
    ASSERT_FALSE(platform.empty()) << svg;
    double minX = 1e9, maxX = -1e9, minY = 1e9, maxY = -1e9;
    for (Point const& p : all) {
        minX = std::min(minX, p.x); maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y); maxY = std::max(maxY, p.y);
    }
    // The north-east platform is drawn top right (SVG's y grows downward).
    for (Point const& p : platform) {
        EXPECT_GT(p.x, (minX + maxX) / 2);
        EXPECT_LT(p.y, (minY + maxY) / 2);
    }
    // The title names the level, the settings and the view; the legend the colours; each path
    // pair has its start and goal marked.
    for (char const* text : {"northeast.wrl: 4 triangles", "cube 0.25 m, sector 16.00 m", "+x points right, -z up the page",
                             "island", "flat ground", "Midpoint", "start", "goal"}) {
        EXPECT_NE(std::string::npos, svg.find(text)) << text;
    }
    // Two marks per pair of three paths, and the two of the legend.
    EXPECT_EQ(2 * (countOf(svg, "<polyline") / 3) + 2, countOf(svg, "<circle"));
}

/// A ramp of 12 x 12 m (x 0 to 12) rising 3 m towards +x (14 degrees, a slope), and apart
/// from it to the east a flat floor of 4 x 4 m.
char const* const RAMP_AND_FLOOR_LEVEL = R"(#VRML V2.0 utf8
Shape { geometry IndexedFaceSet {
  coord Coordinate { point [ 0 0 -12, 0 0 0, 12 3 0, 12 3 -12,  14 0 -4, 14 0 0, 18 0 0, 18 0 -4 ] }
  coordIndex [ 0 1 2 3 -1  4 5 6 7 -1 ] } }
)";

TEST(NavMeshDemo, DrawsRampsInTheSlopesColourButGivesThemASurfaceTypeOfTheirOwnOnlyOnTheTerracedMesh) {
    // The terraced mesh's nodes are flat, so only a surface type of its own shows a ramp; the
    // coarse mesh's ramp nodes carry their tilt in their corners, and a second surface type
    // would only cut them apart from the flat ground beside them.
    VeskTest::TempDirectory out;
    VeskTest::writeTextFile(out / "rampandfloor.wrl", RAMP_AND_FLOOR_LEVEL);
    std::size_t terracedNodes = 0;
    for (bool const terraces : {true, false}) {
        SCOPED_TRACE(terraces ? "terraced" : "coarse");
        ASSERT_EQ(0, runDemo("'" + (out / "rampandfloor.wrl") + "'" + (terraces ? " --terraces" : "") + " --out '" +
                                 out.path() + "'",
                             out / "log.txt"))
            << textOf(out / "log.txt");
        std::unique_ptr<VESK::Map::NavMeshContainer> mesh(
            VESK::Map::NavMeshSerializer::readNavMesh((out / "navmesh_demo.navmesh").c_str(), "default", true, 0));
        ASSERT_NE(nullptr, mesh);
        std::vector<std::string> const fills = polygonFills(textOf(out / "navmesh_demo.svg"));
        std::size_t drawn = 0;
        for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
            VESK::Map::NavMeshSector const* sector = mesh->getSector(s);
            for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n, ++drawn) {
                ASSERT_LT(drawn, fills.size());
                float const x = sector->getNodeMiddlePoint(n).mX;
                bool const onRamp = x < 12.5f;
                EXPECT_EQ(terraces && onRamp ? 1 : 0, sector->getNode(n).mSurfaceTypeID) << "at x " << x;
                // The floor, the smaller part, is an island.
                EXPECT_TRUE(sameHue(fills[drawn], onRamp ? "#a1d99b" : "#e34a33")) << fills[drawn] << " at x " << x;
            }
        }
        EXPECT_EQ(fills.size(), drawn);
        if (terraces) {
            terracedNodes = drawn;
        } else {
            EXPECT_LT(drawn, terracedNodes);
        }
    }
}

/// A strip of ramp 3 m long and 0.2 m wide rising 0.7 m towards +x (13 degrees), some five
/// kilometres from the origin, as the public scene undulating.wrl lies.
char const* const FAR_RAMP_LEVEL = R"(#VRML V2.0 utf8
Shape { geometry IndexedFaceSet {
  coord Coordinate { point [ 5000.37 0 4998.93, 5000.37 0 4999.13, 5003.37 0.7 4999.13, 5003.37 0.7 4998.93 ] }
  coordIndex [ 0 1 2 3 -1 ] } }
)";

TEST(NavMeshDemo, DrawsASmallRampFarFromTheOriginInTheSlopesColour) {
    // A node's tilt comes from its corners' cross products; from the origin, at five
    // kilometres, their float steps swamp a small node's normal.
    VeskTest::TempDirectory out;
    VeskTest::writeTextFile(out / "farramp.wrl", FAR_RAMP_LEVEL);
    ASSERT_EQ(0, runDemo("'" + (out / "farramp.wrl") + "' --cube 0.1 --out '" + out.path() + "'", out / "log.txt"))
        << textOf(out / "log.txt");
    std::vector<std::string> const fills = polygonFills(textOf(out / "navmesh_demo.svg"));
    ASSERT_FALSE(fills.empty());
    for (std::string const& fill : fills) {
        EXPECT_TRUE(sameHue(fill, "#a1d99b")) << fill;
    }
}

TEST(NavMeshDemo, TakesThePartOfLargestAreaAsTheMainSurfaceNotThePartOfMostNodes) {
    VeskTest::TempDirectory out;
    VeskTest::writeTextFile(out / "floorandstair.wrl", floorAndStairLevel());
    // The terraced mesh cuts the stair into a node per step, more than the floor's.
    ASSERT_EQ(0, runDemo("'" + (out / "floorandstair.wrl") + "' --terraces --out '" + out.path() + "'",
                         out / "log.txt"))
        << textOf(out / "log.txt");
    std::string const svg = textOf(out / "navmesh_demo.svg");
    std::vector<Polygon> const polygons = polygonsOf(svg);
    // The floor spans 0 to 24 m of the 30 m drawn, the stair 28 to 30 m: split them at 26 m.
    double left = 1e9, right = -1e9;
    for (Point const& p : polygonPoints(svg, "")) {
        left = std::min(left, p.x);
        right = std::max(right, p.x);
    }
    double const split = left + (right - left) * 26 / 30;
    std::size_t floorNodes = 0, stairNodes = 0;
    for (Polygon const& polygon : polygons) {
        bool const onFloor = polygon.middle.x < split;
        (onFloor ? floorNodes : stairNodes) += 1;
        EXPECT_TRUE(sameHue(polygon.fill, onFloor ? "#9ecae1" : "#e34a33"))
            << (onFloor ? "floor " : "stair ") << polygon.fill;
    }
    ASSERT_GT(stairNodes, floorNodes) << "the stair should be the part of more nodes";
    EXPECT_NE(std::string::npos, svg.find("nodes (" + std::to_string(stairNodes) + " on islands)")) << svg;
    // The paths run on the main surface, the floor.
    std::regex const polyline("<polyline [^>]* points=\"([^\"]*)\"");
    int paths = 0;
    for (std::sregex_iterator it(svg.begin(), svg.end(), polyline), end; it != end; ++it, ++paths) {
        std::istringstream corners((*it)[1].str());
        Point p;
        char comma;
        while (corners >> p.x >> comma >> p.y) {
            EXPECT_LT(p.x, split);
        }
    }
    EXPECT_GT(paths, 0);
}

TEST(NavMeshDemo, TakesCubesSmallerThanTheDefaultOne) {
    // The default sector of the build settings is too large for such cubes; the demo's own
    // sector of 64 cubes is not.
    VeskTest::TempDirectory out;
    VeskTest::writeTextFile(out / "northeast.wrl", NORTH_EAST_LEVEL);
    ASSERT_EQ(0, runDemo("'" + (out / "northeast.wrl") + "' --out '" + out.path() + "' --cube 0.2", out / "log.txt"))
        << textOf(out / "log.txt");
    EXPECT_NE(std::string::npos, textOf(out / "log.txt").find("cube 0.20 m, sector 12.80 m")) << textOf(out / "log.txt");
}

TEST(NavMeshDemo, ReportsTheUsersMistakesInOneLineBeforeBuilding) {
    VeskTest::TempDirectory out;
    VeskTest::writeTextFile(out / "damaged.wrl", "#VRML V2.0 utf8\nShape { geometry IndexedFaceSet { coord [ 1 2");
    std::filesystem::create_directories(out / "folder.wrl");
    // Folders in the places of the files the demo writes after its build.
    std::filesystem::create_directories(out / "svgtaken/navmesh_demo.svg");
    std::filesystem::create_directories(out / "meshtaken/navmesh_demo.navmesh");
    std::string const level = std::string("'") + VESK_DEMO_LEVEL + "'";
    struct Case {
        std::string arguments;
        int exitCode;
        std::string message;
    };
    Case const cases[] = {
        {"'" + (out / "missing.wrl") + "'", 1, "cannot read level '" + (out / "missing.wrl") + "': No such file or directory"},
        {"'" + (out / "folder.wrl") + "'", 1, "cannot read level '" + (out / "folder.wrl") + "': it is a folder, not a file"},
        {"'" + (out / "damaged.wrl") + "'", 1, "cannot read level '" + (out / "damaged.wrl") + "': "},
        {level + " --out '" + (out / "no/such/folder") + "'", 1,
         "cannot write into '" + (out / "no/such/folder") + "': No such file or directory"},
        {level + " --out '" + (out / "damaged.wrl") + "'", 1, "cannot write into '" + (out / "damaged.wrl") + "': not a folder"},
        {level + " --cube 0.3m", 2, "--cube: '0.3m' is not a number"},
        {level + " --step -1", 2, "--step: '-1' is out of range (0 to 100)"},
        {level + " --height", 2, "--height wants a number of metres"},
        {level + " --cube 0.1 --sector 200", 2, "--sector 200: wants 1 to 1024 cubes of 0.1 m"},
        {level + " --fast", 2, "unknown option '--fast'"},
        {level + " " + level, 2, "unexpected '" + std::string(VESK_DEMO_LEVEL) + "'"},
        {level + " --out", 2, "--out wants a folder"},
        {level + " --out '" + (out / "svgtaken") + "'", 1,
         "cannot write '" + (out / "svgtaken") + "/navmesh_demo.svg': Is a directory"},
        {level + " --out '" + (out / "meshtaken") + "'", 1,
         "cannot write '" + (out / "meshtaken") + "/navmesh_demo.navmesh': Is a directory"},
    };
    for (Case const& c : cases) {
        std::string const log = out / "log.txt";
        std::string const outFirst = c.arguments.find("--out") == std::string::npos ? "--out '" + out.path() + "' " : "";
        EXPECT_EQ(c.exitCode, runDemo(outFirst + c.arguments, log)) << c.arguments;
        std::string const text = textOf(log);
        EXPECT_NE(std::string::npos, text.find("navmesh_demo: " + c.message)) << c.arguments << "\n" << text;
        // No assertion, no source file of the kit, and nothing built.
        EXPECT_EQ(std::string::npos, text.find("ssertion")) << text;
        EXPECT_EQ(std::string::npos, text.find(".cpp")) << text;
        EXPECT_EQ(std::string::npos, text.find("character \"")) << text;
    }
}
