// navmesh_demo: the kit on a real level in one run. Imports a VRML 2.0 level, builds its
// navigation mesh on every core, writes the mesh to a file and reads it back, finds paths
// with the three search strategies, prints a summary and draws the mesh as an SVG, seen from
// above, with a title, a legend and the start and goal of each path.
//
//     navmesh_demo [level.wrl] [--out DIR] [--cube M] [--sector M] [--height M] [--step M] [--terraces]
//
// Without a level it takes dungeon.wrl from the scenes folder (VESK_SCENES_DIR, else the
// one beside the checkout) when present, else the small level shipped with the examples
// (beside the program, in the installed share folder, or in the source tree). The build uses
// cubes of --cube metres (0.3), sectors of --sector metres (64 cubes) and one character of
// --height metres (2) that steps up and down --step metres (0.9). It builds the coarse mesh
// (nodes that follow the ground, their corners at their own heights) unless --terraces asks
// for the terraced one (flat nodes, a new one at every rise of a cube). Writes
// DIR/navmesh_demo.navmesh and DIR/navmesh_demo.svg (DIR: the working directory by default,
// checked before the build). --help (or -h) prints the usage and exits with 0; exits with 2
// on a wrong command line, with 1 on any other failure.

#include <vesk/common/exceptions/exception.h>
#include <vesk/common/interface.h>
#include <vesk/map/build/buildprogresshandler.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/build/triangleclassifier.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/characterinfo.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmeshserializer.h>
#include <vesk/map/path/midpointpathsearch.h>
#include <vesk/map/path/pathresult.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/polyedgepathsearch.h>
#include <vesk/map/path/searchrequest.h>
#include <vesk/map/path/subdivisionpathsearch.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <vector>

#include "support/commandline.h"
#include "support/countingasserts.h"
#include "support/datafile.h"
#include "support/levelslope.h"
#include "support/outputfile.h"

using namespace VESK;
using Common::Math::Vec3;
using Map::GlobalNodeID;
using Map::NavMeshContainer;

namespace {

typedef std::chrono::steady_clock Clock;

// Limits of the command line's settings, in metres (the sector's in cubes).
constexpr double MIN_CUBE = 0.05;
constexpr double MAX_CUBE = 10.0;
constexpr int SECTOR_CUBES = 64;
constexpr int MAX_SECTOR_CUBES = 1024;
constexpr double MIN_HEIGHT = 0.1;
constexpr double MAX_HEIGHT = 100.0;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

/// CPU seconds `clock` (the calling thread's or the process's) has counted so far.
double cpuSeconds(clockid_t clock) {
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

bool isFile(std::string const& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

/// One line that redraws itself: a bar of 40 cells, the percentage and the start of the last
/// message, which is kept whole: a build that ends without a mesh says why in it.
class ProgressBar : public Map::Build::BuildProgressHandler {
public:
    void reportProgress(float progress, Common::BasicString<char> const& message) override {
        mLast = message.getCString();
        int const filled = static_cast<int>(std::lround(std::fmin(std::fmax(progress, 0.0f), 100.0f) * 0.4f));
        std::string const text = mLast.substr(0, 50);
        std::printf("\r[%s%s] %5.1f%% %-50s", std::string(filled, '#').c_str(), std::string(40 - filled, '.').c_str(),
                    progress, text.c_str());
        std::fflush(stdout);
    }

    std::string const& last() const { return mLast; }

private:
    std::string mLast;
};

struct PathRun {
    std::string pair;
    std::string strategy;
    Vec3<float> start;
    Vec3<float> goal;
    bool found = false;
    std::vector<Vec3<float>> points;
    float length = 0.0f;
    float cost = 0.0f;
    double milliseconds = 0.0;
};

/// Runs one search to its end on a fresh instance of `search`.
PathRun findPath(Map::Path::PathSearch& search, Vec3<float> const& start, Vec3<float> const& goal) {
    PathRun run;
    run.strategy = search.getName();
    run.start = start;
    run.goal = goal;
    Clock::time_point const began = Clock::now();
    std::unique_ptr<Map::Path::PathSearchInstance> instance(search.createInstance(Map::Interface::getGlobalAllocator()));
    Map::Path::SearchRequest request(start, goal);
    if (instance && instance->init(&request)) {
        while (instance->run(1000)) {
        }
    }
    run.milliseconds = millisecondsSince(began);
    Map::Path::PathResult const* result = request.getPathResult();
    run.found = request.getSearchState() == Map::Path::SearchRequest::SEARCH_PATH_FOUND && result != nullptr;
    if (run.found) {
        for (Map::Path::PathPoint const& point : result->getPoints()) {
            if (!run.points.empty()) {
                Vec3<float> const d = point.mPosition - run.points.back();
                run.length += std::sqrt(d.dot(d));
            }
            run.points.push_back(point.mPosition);
        }
        run.cost = result->getPoints().empty() ? 0.0f : result->getPoints().back().mCost;
    }
    return run;
}

/// Far-apart nodes of the connected part `component`: the extremes of x + y, x - y and x on the
/// mesh's ground plane, as (start, goal) pairs of node middle points.
std::vector<std::pair<Vec3<float>, Vec3<float>>> spreadPairs(NavMeshContainer const& mesh, uint32_t component) {
    std::vector<std::pair<Vec3<float>, Vec3<float>>> pairs;
    float const weights[3][2] = {{1, 1}, {1, -1}, {1, 0}};
    for (auto const& w : weights) {
        float low = INFINITY, high = -INFINITY;
        Vec3<float> from, to;
        for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
            Map::NavMeshSector const* sector = mesh.getSector(s);
            for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
                if (mesh.getConnectedComponentID(GlobalNodeID(s, n)) != component) {
                    continue;
                }
                Vec3<float> const p = sector->getNodeMiddlePoint(n);
                float const key = w[0] * mesh.getXAxis().dot(p) + w[1] * mesh.getYAxis().dot(p);
                if (key < low) { low = key; from = p; }
                if (key > high) { high = key; to = p; }
            }
        }
        if (low < high) {
            pairs.emplace_back(from, to);
        }
    }
    return pairs;
}

/// What the build was asked for, from the command line.
struct Settings {
    float cubeSize = 0.3f;
    float sectorSize = 0.0f;  ///< 0: SECTOR_CUBES cubes
    float height = 2.0f;
    float step = 0.9f;
    bool terraces = false;  ///< the terraced mesh instead of the coarse one
};

/// What the picture's title says besides the mesh itself.
struct Caption {
    std::string level;
    uint32_t triangles = 0;
    uint32_t sectors = 0;
    Map::CharacterInfo const* character = nullptr;
    float cubeSize = 0.0f;
    float sectorSize = 0.0f;
};

std::string svgEscaped(std::string const& text) {
    std::string escaped;
    for (char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            case '"': escaped += "&quot;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

/// "+x", "-z" for a main axis, else the vector's components.
std::string axisName(Vec3<float> const& axis) {
    char const* const names[] = {"x", "y", "z"};
    float const parts[] = {axis.mX, axis.mY, axis.mZ};
    for (int i = 0; i < 3; ++i) {
        if (std::fabs(std::fabs(parts[i]) - 1.0f) < 1e-4f && std::fabs(parts[(i + 1) % 3]) < 1e-4f &&
            std::fabs(parts[(i + 2) % 3]) < 1e-4f) {
            return std::string(parts[i] > 0.0f ? "+" : "-") + names[i];
        }
    }
    char text[64];
    std::snprintf(text, sizeof(text), "(%.2f, %.2f, %.2f)", axis.mX, axis.mY, axis.mZ);
    return text;
}

Vec3<float> unit(Vec3<float> const& v) {
    float const length = std::sqrt(v.dot(v));
    return length > 0.0f ? Vec3<float>(v.mX / length, v.mY / length, v.mZ / length) : v;
}

/// The tone of a node at `height` in a picture whose nodes lie between `lowest` and
/// `highest`: the hue and saturation of `colour` ("#rrggbb"), its lightness running from
/// MIN_LIGHTNESS at the lowest node to MAX_LIGHTNESS at the highest, so that floors above each
/// other and ramps between them differ while a surface keeps its hue. A level without height
/// differences keeps `colour` as it is.
constexpr float MIN_LIGHTNESS = 0.35f;
constexpr float MAX_LIGHTNESS = 0.88f;
/// Height spans below this (metres) count as one level height.
constexpr float FLAT_SPAN = 0.01f;

std::string shaded(char const* colour, float height, float lowest, float highest) {
    if (!(highest - lowest >= FLAT_SPAN)) {
        return colour;
    }
    unsigned int rgb = 0;
    std::sscanf(colour + 1, "%6x", &rgb);
    float const r = ((rgb >> 16) & 0xFF) / 255.0f, g = ((rgb >> 8) & 0xFF) / 255.0f, b = (rgb & 0xFF) / 255.0f;
    float const high = std::fmax(r, std::fmax(g, b)), low = std::fmin(r, std::fmin(g, b));
    float const baseLightness = (high + low) / 2;
    float const chroma = high - low;
    float const saturation = chroma == 0.0f ? 0.0f : chroma / (1.0f - std::fabs(2 * baseLightness - 1));
    float hue = 0.0f;  // in sixths of a turn
    if (chroma > 0.0f) {
        hue = high == r ? std::fmod((g - b) / chroma + 6.0f, 6.0f) : (high == g ? (b - r) / chroma + 2 : (r - g) / chroma + 4);
    }
    float const share = std::fmin(std::fmax((height - lowest) / (highest - lowest), 0.0f), 1.0f);
    float const lightness = MIN_LIGHTNESS + (MAX_LIGHTNESS - MIN_LIGHTNESS) * share;
    float const c = (1.0f - std::fabs(2 * lightness - 1)) * saturation;
    float const x = c * (1.0f - std::fabs(std::fmod(hue, 2.0f) - 1.0f));
    float const m = lightness - c / 2;
    float const parts[6][3] = {{c, x, 0}, {x, c, 0}, {0, c, x}, {0, x, c}, {x, 0, c}, {c, 0, x}};
    float const* const part = parts[static_cast<int>(hue) % 6];
    char text[8];
    std::snprintf(text, sizeof(text), "#%02x%02x%02x", static_cast<unsigned int>(std::lround((part[0] + m) * 255)),
                  static_cast<unsigned int>(std::lround((part[1] + m) * 255)),
                  static_cast<unsigned int>(std::lround((part[2] + m) * 255)));
    return text;
}

/// Whether the node's corners tilt more than a slope's least angle from `up`
/// (LevelSlopeClassifier::SLOPE_DEGREES): the coarse mesh's ramps are surface type 0 and
/// carry their slope in their corners' heights (Newell's normal of the outline).
bool sloped(Map::NavMeshSector const& sector, uint32_t nodeID, Vec3<float> const& up) {
    if (!sector.hasNodeCornerHeights(nodeID)) {
        return false;
    }
    Map::NavMeshNode const& node = sector.getNode(nodeID);
    Vec3<float> normal(0, 0, 0);
    if (node.mNumEdges == 0) {
        return false;
    }
    // Taken from the first corner: products of coordinates some thousand metres from the
    // origin (the public scene undulating.wrl lies near x = z = 5000) cancel their float steps away.
    Vec3<float> const& origin = sector.getVertex(node.mEdges[0].mVertexID);
    for (uint32_t e = 0; e < node.mNumEdges; ++e) {
        Vec3<float> const a = sector.getVertex(node.mEdges[e].mVertexID) - origin;
        Vec3<float> const b = sector.getVertex(node.mEdges[e + 1 < node.mNumEdges ? e + 1 : 0].mVertexID) - origin;
        normal = normal + a.cross(b);
    }
    float const length = std::sqrt(normal.dot(normal));
    return length > 0.0f &&
           std::fabs(normal.dot(up)) / length < std::cos(VeskExample::LevelSlopeClassifier::SLOPE_DEGREES * 3.14159265f / 180.0f);
}

/// The mesh seen from above, looking down its up direction: the level's x axis points right
/// (its y axis when x is the up direction) and (up x right) up the page, so that the picture
/// is the usual top view of the level (+x right and -z up for a y-up level). Nodes
/// are filled by surface type (a coarse node of type 0 whose corners tilt as a slope's in the
/// slope's colour), nodes of the parts in `islands` in red, each a lighter tone the
/// higher it lies (shaded); each path is a polyline in its strategy's colour from a start ring
/// to a goal dot, drawn over the nodes; a title and a legend above the drawing say what is
/// what, the legend with the height scale. "" when `path` was written, else why not.
std::string writeSvg(std::string const& path, NavMeshContainer const& mesh, std::set<uint32_t> const& islands,
                     std::vector<PathRun> const& runs, Caption const& caption) {
    Vec3<float> const up = unit(mesh.getUpDirection());
    Vec3<float> const across = std::fabs(up.mX) > 0.9f ? Vec3<float>(0, 1, 0) : Vec3<float>(1, 0, 0);
    Vec3<float> const right = unit(across - up * up.dot(across));
    Vec3<float> const pageUp = unit(up.cross(right));
    float minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    float lowest = INFINITY, highest = -INFINITY;
    uint32_t islandNodes = 0;
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        Map::NavMeshSector const* sector = mesh.getSector(s);
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            Map::NavMeshNode const& node = sector->getNode(n);
            islandNodes += islands.count(mesh.getConnectedComponentID(GlobalNodeID(s, n))) != 0 ? 1 : 0;
            float const height = up.dot(sector->getNodeMiddlePoint(n));
            lowest = std::fmin(lowest, height);
            highest = std::fmax(highest, height);
            for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                Vec3<float> const& p = sector->getVertex(node.mEdges[e].mVertexID);
                minX = std::fmin(minX, right.dot(p)); maxX = std::fmax(maxX, right.dot(p));
                minY = std::fmin(minY, pageUp.dot(p)); maxY = std::fmax(maxY, pageUp.dot(p));
            }
        }
    }
    float const drawing = 1000.0f;
    float const margin = 20.0f;
    float const header = 175.0f;
    float const scale = drawing / std::fmax(std::fmax(maxX - minX, maxY - minY), 1e-3f);
    auto x = [&](Vec3<float> const& p) { return (right.dot(p) - minX) * scale + margin; };
    auto y = [&](Vec3<float> const& p) { return header + (maxY - pageUp.dot(p)) * scale + margin; };
    auto point = [&](Vec3<float> const& p) {
        char text[64];
        std::snprintf(text, sizeof(text), "%.2f,%.2f ", x(p), y(p));
        return std::string(text);
    };
    std::ostringstream svg;
    float const width = std::fmax((maxX - minX) * scale + 2 * margin, drawing + 2 * margin);
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << width << "\" height=\""
        << header + (maxY - minY) * scale + 2 * margin << "\" font-family=\"sans-serif\" font-size=\"14\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";

    char line[512];
    std::snprintf(line, sizeof(line), "%s: %u triangles, %u sectors, %u nodes (%u on islands)",
                  caption.level.c_str(), caption.triangles, caption.sectors, mesh.getNumNodes(), islandNodes);
    svg << "<text x=\"" << margin << "\" y=\"22\" font-size=\"16\" font-weight=\"bold\">" << svgEscaped(line)
        << "</text>\n";
    std::snprintf(line, sizeof(line), "character \"%s\": height %.2f m, steps up %.2f m, down %.2f m; cube %.2f m, sector %.2f m",
                  caption.character->mName.getCString(), caption.character->mPhysicalHeight,
                  caption.character->mJumpHeight, caption.character->mFallHeight, caption.cubeSize, caption.sectorSize);
    svg << "<text x=\"" << margin << "\" y=\"44\">" << svgEscaped(line) << "</text>\n";
    std::string const view = "seen from above (looking down " + axisName(mesh.getUpDirection() * -1.0f) + "): " +
                             axisName(right) + " points right, " + axisName(pageUp) + " up the page";
    svg << "<text x=\"" << margin << "\" y=\"66\">" << svgEscaped(view) << "</text>\n";

    // The legend: swatches of the surfaces and islands, lines of the strategies, the marks.
    char const* const surfaceColours[] = {"#9ecae1", "#a1d99b", "#fdd0a2", "#dadaeb"};
    char const* const surfaceNames[] = {"flat ground (up to 10\u00b0)", "slope (10\u00b0 to 45\u00b0)", "surface type 2",
                                        "surface type 3"};
    char const* const islandColour = "#e34a33";
    float legendX = margin;
    auto swatch = [&](char const* colour, std::string const& name, float row) {
        svg << "<rect x=\"" << legendX << "\" y=\"" << row - 12 << "\" width=\"14\" height=\"14\" fill=\"" << colour
            << "\" stroke=\"#555\" stroke-width=\"0.5\"/><text x=\"" << legendX + 20 << "\" y=\"" << row << "\">"
            << svgEscaped(name) << "</text>\n";
        legendX += 30 + 7.5f * static_cast<float>(name.size());
    };
    swatch(surfaceColours[0], surfaceNames[0], 96);
    swatch(surfaceColours[1], surfaceNames[1], 96);
    swatch(islandColour, "island: a part the main surface (the part of largest area) does not reach", 96);
    // Runs come in strategy order per pair: midpoint, poly-edge, subdivision.
    char const* const pathColours[] = {"#1b9e77", "#d95f02", "#7570b3"};
    legendX = margin;
    for (std::size_t i = 0; i < 3 && i < runs.size(); ++i) {
        svg << "<line x1=\"" << legendX << "\" y1=\"" << 121 << "\" x2=\"" << legendX + 24 << "\" y2=\"121\" stroke=\""
            << pathColours[i] << "\" stroke-width=\"3\"/><text x=\"" << legendX + 30 << "\" y=\"126\">"
            << svgEscaped(runs[i].strategy) << "</text>\n";
        legendX += 50 + 7.5f * static_cast<float>(runs[i].strategy.size());
    }
    svg << "<circle cx=\"" << legendX + 7 << "\" cy=\"121\" r=\"6\" fill=\"white\" stroke=\"black\" stroke-width=\"2\"/>"
        << "<text x=\"" << legendX + 20 << "\" y=\"126\">start</text>\n";
    legendX += 70;
    svg << "<circle cx=\"" << legendX + 7 << "\" cy=\"121\" r=\"6\" fill=\"black\"/>"
        << "<text x=\"" << legendX + 20 << "\" y=\"126\">goal (numbered by path)</text>\n";
    // The height scale: flat ground's tone at HEIGHT_STEPS heights from the lowest node to the
    // highest.
    char heights[160];
    if (highest - lowest >= FLAT_SPAN) {
        int const HEIGHT_STEPS = 6;
        std::string const scale = "height along " + axisName(up) + ", lighter is higher:";
        svg << "<text x=\"" << margin << "\" y=\"151\">" << svgEscaped(scale) << "</text>\n";
        legendX = margin + 10 + 7.5f * static_cast<float>(scale.size());
        for (int i = 0; i < HEIGHT_STEPS; ++i) {
            float const height = lowest + (highest - lowest) * static_cast<float>(i) / (HEIGHT_STEPS - 1);
            svg << "<rect x=\"" << legendX + 20 * i << "\" y=\"139\" width=\"20\" height=\"14\" fill=\""
                << shaded(surfaceColours[0], height, lowest, highest) << "\" stroke=\"#555\" stroke-width=\"0.5\"/>\n";
        }
        std::snprintf(heights, sizeof(heights), "%.2f m (lowest node) to %.2f m (highest node)", lowest, highest);
        svg << "<text x=\"" << legendX + 20 * HEIGHT_STEPS + 10 << "\" y=\"151\">" << heights << "</text>\n";
    } else {
        std::snprintf(heights, sizeof(heights), "every node at %.2f m along %s", lowest, axisName(up).c_str());
        svg << "<text x=\"" << margin << "\" y=\"151\">height: " << svgEscaped(heights) << "</text>\n";
    }

    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        Map::NavMeshSector const* sector = mesh.getSector(s);
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            Map::NavMeshNode const& node = sector->getNode(n);
            bool const island = islands.count(mesh.getConnectedComponentID(GlobalNodeID(s, n))) != 0;
            svg << "<polygon fill=\""
                << shaded(island ? islandColour
                                 : surfaceColours[node.mSurfaceTypeID == 0 && sloped(*sector, n, up) ? 1
                                                                                                      : node.mSurfaceTypeID % 4],
                          up.dot(sector->getNodeMiddlePoint(n)), lowest, highest)
                << "\" stroke=\"#555\" stroke-width=\"0.5\" points=\"";
            for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                svg << point(sector->getVertex(node.mEdges[e].mVertexID));
            }
            svg << "\"/>\n";
        }
    }
    for (std::size_t i = 0; i < runs.size(); ++i) {
        svg << "<polyline fill=\"none\" stroke-width=\"2\" stroke=\"" << pathColours[i % 3] << "\" points=\"";
        for (Vec3<float> const& p : runs[i].points) {
            svg << point(p);
        }
        svg << "\"/>\n";
    }
    // A start and a goal mark per pair, from the pair's first run (all runs of a pair share them).
    for (std::size_t i = 0; i < runs.size(); i += 3) {
        Vec3<float> const& start = runs[i].start;
        Vec3<float> const& goal = runs[i].goal;
        svg << "<circle cx=\"" << x(start) << "\" cy=\"" << y(start)
            << "\" r=\"6\" fill=\"white\" stroke=\"black\" stroke-width=\"2\"/>\n"
            << "<circle cx=\"" << x(goal) << "\" cy=\"" << y(goal) << "\" r=\"6\" fill=\"black\"/>\n";
        for (Vec3<float> const* mark : {&start, &goal}) {
            svg << "<text x=\"" << x(*mark) + 8 << "\" y=\"" << y(*mark) - 8 << "\" font-weight=\"bold\">"
                << svgEscaped(runs[i].pair) << "</text>\n";
        }
    }
    svg << "</svg>\n";
    return VeskExample::writeWholeFile(path, svg.str());
}

/// The size of a connected part of the mesh.
struct Part {
    uint32_t nodes = 0;
    double area = 0.0;  ///< of its nodes' polygons, square metres
};

/// The area of node `n` of `sector`, square metres: half the length of the sum of the
/// cross products of a fan from its first corner (its polygon lies in one plane).
double nodeArea(Map::NavMeshSector const& sector, uint32_t n) {
    Map::NavMeshNode const& node = sector.getNode(n);
    if (node.mNumEdges < 3) {
        return 0.0;
    }
    Vec3<float> const& first = sector.getVertex(node.mEdges[0].mVertexID);
    Vec3<float> sum(0, 0, 0);
    for (uint32_t e = 1; e + 1 < node.mNumEdges; ++e) {
        sum = sum + (sector.getVertex(node.mEdges[e].mVertexID) - first)
                        .cross(sector.getVertex(node.mEdges[e + 1].mVertexID) - first);
    }
    return 0.5 * std::sqrt(static_cast<double>(sum.dot(sum)));
}

/// The size of each connected part, by the part's id.
std::map<uint32_t, Part> partSizes(NavMeshContainer const& mesh) {
    std::map<uint32_t, Part> parts;
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        Map::NavMeshSector const* sector = mesh.getSector(s);
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            Part& part = parts[mesh.getConnectedComponentID(GlobalNodeID(s, n))];
            ++part.nodes;
            part.area += nodeArea(*sector, n);
        }
    }
    return parts;
}

/// The main surface's id: the part of largest area, whatever its node count (a wide floor may
/// be a few large nodes, a small stair many narrow ones); of equal areas the lowest id.
uint32_t mainComponent(std::map<uint32_t, Part> const& parts) {
    uint32_t best = 0;
    double bestArea = -1.0;
    for (auto const& entry : parts) {
        if (entry.second.area > bestArea) {
            best = entry.first;
            bestArea = entry.second.area;
        }
    }
    return best;
}

/// The ids of the parts drawn as islands: every part but the main surface, since nothing
/// reaches them from it.
std::set<uint32_t> islandParts(std::map<uint32_t, Part> const& parts, uint32_t main) {
    std::set<uint32_t> islands;
    for (auto const& entry : parts) {
        if (entry.first != main) {
            islands.insert(entry.first);
        }
    }
    return islands;
}

int fail(std::string const& what) {
    std::fprintf(stderr, "navmesh_demo: %s\n", what.c_str());
    return 1;
}

/// "" when `level` is a file that can be opened for reading, else why not.
std::string unreadableLevel(std::string const& level) {
    struct stat info;
    if (::stat(level.c_str(), &info) != 0) {
        return std::strerror(errno);
    }
    if (S_ISDIR(info.st_mode)) {
        return "it is a folder, not a file";
    }
    int const handle = ::open(level.c_str(), O_RDONLY);
    if (handle < 0) {
        return std::strerror(errno);
    }
    ::close(handle);
    return std::string();
}

/// The reason in an importer's assertion text ("...Cannot parse ... because: <reason>").
std::string importFailureReason(std::string const& assertion) {
    std::string const marker = " because: ";
    std::size_t const at = assertion.rfind(marker);
    if (at != std::string::npos) {
        return assertion.substr(at + marker.size());
    }
    std::string const message = "Error Message: ";
    std::size_t const messageAt = assertion.find(message);
    return messageAt != std::string::npos ? assertion.substr(messageAt + message.size()) : assertion;
}

int run(std::string level, std::string const& out, Settings const& settings, VeskExample::CountingAsserts& asserts) {
    std::string const outProblem = VeskExample::unwritableFolder(out);
    if (!outProblem.empty()) {
        return fail("cannot write into '" + out + "': " + outProblem);
    }
    // Each file is written after the build: one that cannot be (a folder in its place, a
    // read-only file) is told before it.
    std::string const meshFile = out + "/navmesh_demo.navmesh";
    std::string const svgFile = out + "/navmesh_demo.svg";
    for (std::string const& file : {meshFile, svgFile}) {
        std::string const fileProblem = VeskExample::unwritableFile(file);
        if (!fileProblem.empty()) {
            return fail("cannot write '" + file + "': " + fileProblem);
        }
    }
    if (level.empty()) {
        char const* env = std::getenv("VESK_SCENES_DIR");
        std::string const dungeon = std::string(env != nullptr && *env != '\0' ? env : VESK_DEMO_SCENES_DIR) + "/dungeon.wrl";
        std::string missing;
        level = isFile(dungeon) ? dungeon
                                : VeskExample::findDataFile("demo_level.wrl", VESK_DEMO_SHARE_FROM_BIN,
                                                            VESK_DEMO_DATA_SOURCE_DIR, missing);
        if (level.empty()) {
            return fail("no level given, and " + missing);
        }
    }
    std::printf("level: %s\n", level.c_str());
    std::string const levelProblem = unreadableLevel(level);
    if (!levelProblem.empty()) {
        return fail("cannot read level '" + level + "': " + levelProblem);
    }
    Common::Container::Vector<Vec3<float>> vertices(Map::Interface::getGlobalAllocator());
    Common::Container::Vector<Common::Geom::IndexedTriangle> triangles(Map::Interface::getGlobalAllocator());
    // A damaged level is the user's error, not the kit's: the importer's assertion becomes the
    // one line that names the file and the reason.
    asserts.mHolding = true;
    asserts.mHeld.clear();
    bool const imported = Map::Interface::importVRML2Geometry(vertices, triangles, level.c_str());
    asserts.mHolding = false;
    if (!imported) {
        return fail("cannot read level '" + level + "': " +
                    (asserts.mHeld.empty() ? std::string("not a VRML 2.0 level") : importFailureReason(asserts.mHeld)));
    }
    if (!asserts.mHeld.empty()) {
        std::fprintf(stderr, "navmesh_demo: while reading the level: %s\n", asserts.mHeld.c_str());
    }
    if (triangles.empty()) {
        return fail("level '" + level + "' holds no triangles");
    }

    VeskExample::LevelSlopeClassifier classifier(VeskExample::LevelSlopeClassifier::slopesApartFor(!settings.terraces));
    Map::Build::GeometryInfo geometry;
    geometry.mClassifier = &classifier;
    geometry.mVertexData = vertices.data();
    geometry.mVertexStride = sizeof(Vec3<float>);
    geometry.mIndexData = triangles.data();
    geometry.mIndexStride = sizeof(Common::Geom::IndexedTriangle);
    geometry.mIndexSize = 4;
    geometry.mVertexCount = static_cast<uint32_t>(vertices.size());
    geometry.mTriangleCount = static_cast<uint32_t>(triangles.size());

    std::unique_ptr<Map::Build::NavMeshBuilder> builder(Map::Interface::createNavMeshBuilder());
    Map::Build::NavMeshBuildConfig& config = *builder->getBuildConfig();
    config.mUpDirection = Vec3<float>(0, 1, 0);
    config.mSectorCubeSizeRelation = Map::Build::NavMeshBuildConfig::RELATION_CUBE_FIXED;
    float const sectorSize = settings.sectorSize > 0.0f ? settings.sectorSize : SECTOR_CUBES * settings.cubeSize;
    config.setCubeSize(settings.cubeSize);
    config.setSectorSize(sectorSize);
    config.mCoarseMesh = !settings.terraces;
    Map::CharacterInfo human;
    human.mName = "human";
    human.mPhysicalHeight = settings.height;
    human.mJumpHeight = settings.step;
    human.mFallHeight = settings.step;
    config.addCharacter(human);
    std::printf("character \"%s\": height %.2f m, steps up %.2f m, down %.2f m; cube %.2f m, sector %.2f m\n",
                human.mName.getCString(), human.mPhysicalHeight, human.mJumpHeight, human.mFallHeight,
                config.mCubeSize, config.mSectorSize);
    ProgressBar progress;
    builder->addInputGeometry(geometry);
    builder->setBuildProgressHandler(&progress);
    Clock::time_point const buildStart = Clock::now();
    double const threadStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    double const processStart = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
    // Synchronous: this thread is the build's own, and every other thread's CPU time in
    // between is the pool's tasks.
    builder->startNavMeshGeneration(true, -1);
    double const buildThreadSeconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - threadStart;
    double const buildCpuSeconds = cpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - processStart;
    double const buildMilliseconds = millisecondsSince(buildStart);
    double const serialPercent = buildCpuSeconds > 0 ? 100.0 * buildThreadSeconds / buildCpuSeconds : 0.0;
    // Ends the bar's line before anything else is written, to either stream.
    std::printf("\n");
    std::fflush(stdout);
    std::unique_ptr<NavMeshContainer> mesh(builder->returnBuildResult());
    if (!mesh) {
        // A build that stops early (a level too large for its sectors, say) says why in its
        // last report.
        return fail("the build gave no mesh" + (progress.last().empty() ? std::string() : ": " + progress.last()));
    }
    if (mesh->getNumNodes() == 0) {
        return fail("the build gave no mesh: nothing in the level is walkable for the character");
    }

    try {
        Map::NavMeshSerializer::writeNavMesh(meshFile.c_str(), mesh.get(), Common::Platform::Endian::ENDIAN_LITTLE, 65536);
    } catch (Common::Exceptions::Exception* e) {
        std::string const reason = e->mMessage.getCString();
        delete e;
        return fail("cannot write '" + meshFile + "': " + reason);
    }
    std::unique_ptr<NavMeshContainer> reread(Map::NavMeshSerializer::readNavMesh(meshFile.c_str(), "default", true, 65536));
    if (!reread || reread->getNumNodes() != mesh->getNumNodes()) {
        return fail("the written mesh does not read back the same");
    }

    std::map<uint32_t, Part> const parts = partSizes(*mesh);
    uint32_t const component = mainComponent(parts);
    Map::Path::MidpointPathSearch midpoint(mesh.get());
    Map::Path::PolyEdgePathSearch polyEdge(mesh.get());
    Map::Path::SubdivisionPathSearch subdivision(1.0f, mesh.get());
    Map::Path::PathSearch* const searches[] = {&midpoint, &polyEdge, &subdivision};
    std::vector<PathRun> runs;
    bool allFound = true;
    int pairNumber = 0;
    for (auto const& pair : spreadPairs(*mesh, component)) {
        ++pairNumber;
        for (Map::Path::PathSearch* search : searches) {
            runs.push_back(findPath(*search, pair.first, pair.second));
            runs.back().pair = std::to_string(pairNumber);
            allFound = allFound && runs.back().found;
        }
    }

    uint32_t loaded = 0;
    for (uint32_t s = 0; s < mesh->getNumSectors(); ++s) {
        loaded += mesh->getSector(s) != nullptr ? 1 : 0;
    }
    std::printf("\n%-12s %10u\n%-12s %10u\n%-12s %10u\n%-12s %10.1f ms, %.1f %% of its CPU time serial (the build "
                "thread outside pool tasks)\n\n",
                "triangles", geometry.mTriangleCount, "sectors", loaded, "nodes", mesh->getNumNodes(), "build time",
                buildMilliseconds, serialPercent);
    std::printf("%-4s %-22s %-5s %6s %9s %9s %9s\n", "path", "strategy", "found", "points", "length", "cost", "time ms");
    for (PathRun const& r : runs) {
        std::printf("%-4s %-22s %-5s %6zu %9.2f %9.2f %9.3f\n", r.pair.c_str(), r.strategy.c_str(), r.found ? "yes" : "no",
                    r.points.size(), r.length, r.cost, r.milliseconds);
    }
    Caption caption;
    std::size_t const slash = level.rfind('/');
    caption.level = slash == std::string::npos ? level : level.substr(slash + 1);
    caption.triangles = geometry.mTriangleCount;
    caption.sectors = loaded;
    caption.character = &human;
    caption.cubeSize = config.mCubeSize;
    caption.sectorSize = config.mSectorSize;
    std::string const svgProblem = writeSvg(svgFile, *mesh, islandParts(parts, component), runs, caption);
    if (!svgProblem.empty()) {
        return fail("cannot write '" + svgFile + "': " + svgProblem);
    }
    std::printf("\nwrote %s and %s\n", meshFile.c_str(), svgFile.c_str());
    if (runs.empty() && mesh->getNumNodes() != 0 && parts.at(component).nodes == 1) {
        // A coarse mesh may cover a whole ramp or floor with one node: nothing to search
        // between, and nothing wrong.
        std::printf("the main surface is a single node: no far-apart nodes to find paths between\n");
        return 0;
    }
    return allFound && !runs.empty() ? 0 : fail("a path between connected nodes was not found");
}

/// Reads the number after `option` (argv[i + 1]) into `value`; false, with `error` saying
/// why, when it is missing or not a number in [min, max].
bool numberOption(int argc, char** argv, int& i, double min, double max, float& value, std::string& error) {
    std::string const option = argv[i];
    if (i + 1 >= argc) {
        error = option + " wants a number of metres";
        return false;
    }
    double parsed = 0.0;
    if (!VeskExample::parseNumber(argv[++i], min, max, parsed, error)) {
        error = option + ": " + error;
        return false;
    }
    value = static_cast<float>(parsed);
    return true;
}

char const* const USAGE =
    "usage: navmesh_demo [level.wrl] [--out DIR] [--cube M] [--sector M] [--height M] [--step M] [--terraces]\n"
    "  level.wrl   the VRML 2.0 level to build (dungeon.wrl of the scenes when found, else demo_level.wrl)\n"
    "  --out DIR   the folder for navmesh_demo.navmesh and navmesh_demo.svg (the working directory)\n"
    "  --cube M    voxel edge of the build, 0.05 to 10 (0.3)\n"
    "  --sector M  sector edge, at least one cube and at most 1024 cubes (64 cubes)\n"
    "  --height M  the character's clearance height, 0.1 to 100 (2)\n"
    "  --step M    the largest step up and down the character takes, 0 to 100 (0.9)\n"
    "  --terraces  build the terraced mesh: flat nodes, a new one at every rise of a cube; its\n"
    "              nodes answer every height as a flat node does, but sloped ground takes many\n"
    "              of them. Without it the coarse mesh: fewer, larger nodes that follow slopes\n"
    "              and rolling ground, for faster searches and less memory\n";

}  // namespace

int main(int argc, char** argv) {
    std::string level;
    std::string out = ".";
    Settings settings;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        std::string error;
        if (arg == "--out") {
            if (i + 1 < argc) {
                out = argv[++i];
            } else {
                error = "--out wants a folder";
            }
        } else if (arg == "--cube") {
            numberOption(argc, argv, i, MIN_CUBE, MAX_CUBE, settings.cubeSize, error);
        } else if (arg == "--sector") {
            numberOption(argc, argv, i, MIN_CUBE, MAX_CUBE * MAX_SECTOR_CUBES, settings.sectorSize, error);
        } else if (arg == "--height") {
            numberOption(argc, argv, i, MIN_HEIGHT, MAX_HEIGHT, settings.height, error);
        } else if (arg == "--step") {
            numberOption(argc, argv, i, 0.0, MAX_HEIGHT, settings.step, error);
        } else if (arg == "--terraces") {
            settings.terraces = true;
        } else if (VeskExample::asksForHelp(arg)) {
            return VeskExample::showHelp(USAGE);
        } else if (VeskExample::isOption(arg)) {
            error = "unknown option '" + arg + "'";
        } else if (!arg.empty() && level.empty()) {
            level = arg;
        } else {
            error = "unexpected '" + arg + "'";
        }
        if (!error.empty()) {
            return VeskExample::usageError("navmesh_demo", error, USAGE);
        }
    }
    if (settings.sectorSize > 0.0f &&
        (settings.sectorSize < settings.cubeSize || settings.sectorSize > MAX_SECTOR_CUBES * settings.cubeSize)) {
        char error[128];
        std::snprintf(error, sizeof(error), "--sector %g: wants 1 to %d cubes of %g m", settings.sectorSize,
                      MAX_SECTOR_CUBES, settings.cubeSize);
        return VeskExample::usageError("navmesh_demo", error, USAGE);
    }
    VeskExample::CountingAsserts* asserts = new VeskExample::CountingAsserts();
    Common::Interface::setAssertCallback(Common::SharedPtr<Common::Callback::AssertCallback>(asserts));
    Common::Interface::initLibrary();
    Map::Interface::initLibrary();
    int result = run(level, out, settings, *asserts);
    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    int const assertions = asserts->mCount;
    Common::Interface::setAssertCallback(Common::SharedPtr<Common::Callback::AssertCallback>());
    if (assertions > 0) {
        std::fprintf(stderr, "navmesh_demo: %d assertions\n", assertions);
        return 1;
    }
    return result;
}
