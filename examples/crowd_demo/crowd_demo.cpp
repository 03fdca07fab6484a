// veskmove2_demo: the movement library on a generated level. Builds the navigation mesh of a
// 60 x 60 m floor with two holes and a few pillars, starts movement with the configuration
// beside this file and runs, in frames of 33 ms:
//   - 24 walkers going to random places around each other and the walls, sent on when they
//     arrive (or give up);
//   - a pursuer intercepting walker 0, and an evader keeping away from the pursuer;
//   - a group of six in a rectangle behind a virtual leader that walks from goal to goal.
// Positions and rotations live in the library's entity store, from which the host answers
// the movement callback.
//
//     veskmove2_demo [frames] [--verbose] [--out DIR]   (default 1800 frames, one minute of
//                                                       game time; at most 1000000)
//
// Prints a line per second of game time (with --verbose the time of every Interface::update
// instead) and a summary (median, 95th percentile, commands finished and ended), and writes
// trajectories.svg (the mesh seen from above, one line per entity over the last minute,
// with a title, a legend and start and end marks) into the working directory, or into DIR
// (checked before the run). movement.xml is found beside the program, in the installed
// share folder, or in the source tree, in that order. --help (or -h) prints the usage and
// exits with 0; exits with 2 on a wrong command line, with 1 on any assertion, exception or
// failure.

#include <vesk/common/callback/assertcallback.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/geom/indexedtriangle.h>
#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/build/triangleclassifier.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/characterinfo.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/entitymanager/veskentitymanagerinterface.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/movecommandevade.h>
#include <vesk/veskmove2/movecommandintercept.h>
#include <vesk/veskmove2/movecommandposition.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "support/commandline.h"
#include "support/countingasserts.h"
#include "support/datafile.h"
#include "support/outputfile.h"

using namespace VESK;
using Common::Math::Vec3;
using Move = VeskMove2::Interface;
using Store = VeskMove2::VESKEntityManagerInterface;

namespace {

// --- the level ---------------------------------------------------------------------------

constexpr int CELLS = 30;         // the floor is CELLS x CELLS cells
constexpr float CELL = 2.0f;      // of 2 m
constexpr float PILLAR_HEIGHT = 3.0f;

enum Cell { FLOOR, HOLE, PILLAR };

Cell cellAt(int x, int y) {
    bool const hole = (x >= 10 && x <= 13 && y >= 10 && y <= 13) || (x >= 18 && x <= 21 && y >= 20 && y <= 22);
    static int const pillars[][2] = {{6, 20}, {20, 6}, {24, 14}, {14, 24}, {5, 5}, {25, 25}};
    for (auto const& pillar : pillars) {
        if (pillar[0] == x && pillar[1] == y) {
            return PILLAR;
        }
    }
    return hole ? HOLE : FLOOR;
}

struct Level {
    std::vector<Vec3<float>> vertices;
    std::vector<Common::Geom::IndexedTriangle> triangles;

    // A quad a, b, c, d (counter-clockwise seen from its front) as two triangles.
    void quad(Vec3<float> a, Vec3<float> b, Vec3<float> c, Vec3<float> d) {
        uint32_t const first = static_cast<uint32_t>(vertices.size());
        vertices.insert(vertices.end(), {a, b, c, d});
        triangles.emplace_back(first, first + 1, first + 2);
        triangles.emplace_back(first, first + 2, first + 3);
    }
};

// The floor cells (+z up), and the four walls of every pillar.
Level makeLevel() {
    Level level;
    for (int x = 0; x < CELLS; ++x) {
        for (int y = 0; y < CELLS; ++y) {
            float const x0 = x * CELL, y0 = y * CELL, x1 = x0 + CELL, y1 = y0 + CELL;
            Cell const cell = cellAt(x, y);
            if (cell == FLOOR) {
                level.quad(Vec3<float>(x0, y0, 0), Vec3<float>(x1, y0, 0), Vec3<float>(x1, y1, 0), Vec3<float>(x0, y1, 0));
            } else if (cell == PILLAR) {
                float const h = PILLAR_HEIGHT;
                level.quad(Vec3<float>(x0, y0, 0), Vec3<float>(x0, y0, h), Vec3<float>(x1, y0, h), Vec3<float>(x1, y0, 0));
                level.quad(Vec3<float>(x1, y0, 0), Vec3<float>(x1, y0, h), Vec3<float>(x1, y1, h), Vec3<float>(x1, y1, 0));
                level.quad(Vec3<float>(x1, y1, 0), Vec3<float>(x1, y1, h), Vec3<float>(x0, y1, h), Vec3<float>(x0, y1, 0));
                level.quad(Vec3<float>(x0, y1, 0), Vec3<float>(x0, y1, h), Vec3<float>(x0, y0, h), Vec3<float>(x0, y0, 0));
            }
        }
    }
    return level;
}

/// Walkable: facing up (+z) at most 45 degrees off. Safe on several threads at once.
class FloorClassifier : public Map::Build::TriangleClassifier {
public:
    void classify(Map::Build::TriangleClass& out, Map::Build::GeometryInfo const& geometry, uint32_t index) override {
        Vec3<float> c[3];
        out.mAccepted = false;
        out.mSurfaceTypeID = 0;
        if (!geometry.readTriangle(index, c)) {
            return;
        }
        Vec3<float> const n = (c[1] - c[0]).cross(c[2] - c[0]);
        float const length = std::sqrt(n.dot(n));
        out.mAccepted = length > 0.0f && n.mZ / length > std::cos(45.0f * 3.14159265f / 180.0f);
    }
};

std::unique_ptr<Map::NavMeshContainer> buildMesh(Level const& level) {
    FloorClassifier classifier;
    Map::Build::GeometryInfo geometry;
    geometry.mClassifier = &classifier;
    geometry.mVertexData = level.vertices.data();
    geometry.mVertexStride = sizeof(Vec3<float>);
    geometry.mIndexData = level.triangles.data();
    geometry.mIndexStride = sizeof(Common::Geom::IndexedTriangle);
    geometry.mIndexSize = 4;
    geometry.mVertexCount = static_cast<uint32_t>(level.vertices.size());
    geometry.mTriangleCount = static_cast<uint32_t>(level.triangles.size());

    std::unique_ptr<Map::Build::NavMeshBuilder> builder(Map::Interface::createNavMeshBuilder());
    Map::Build::NavMeshBuildConfig& config = *builder->getBuildConfig();
    config.mUpDirection = Vec3<float>(0, 0, 1);
    config.mSectorCubeSizeRelation = Map::Build::NavMeshBuildConfig::RELATION_CUBE_FIXED;
    config.setCubeSize(0.25f);
    config.setSectorSize(64 * 0.25f);
    Map::CharacterInfo walker;
    walker.mName = "walker";
    walker.mPhysicalHeight = 2.0f;
    walker.mJumpHeight = 0.5f;
    walker.mFallHeight = 0.5f;
    config.addCharacter(walker);
    builder->addInputGeometry(geometry);
    builder->startNavMeshGeneration(true, -1);
    return std::unique_ptr<Map::NavMeshContainer>(builder->returnBuildResult());
}

// --- the host ----------------------------------------------------------------------------

enum EntityType { WALKER = 0, PURSUER = 1, EVADER = 2, MEMBER = 3, LEADER = 4 };

// Maximum speeds by type, metres per second; every entity but the leader is a circle of
// BODY_RADIUS keeping twice that clear (its soft size), the leader a point.
float const SPEEDS[] = {2.0f, 3.0f, 2.5f, 2.5f, 1.5f};
constexpr float BODY_RADIUS = 0.4f;

/// Answers the movement library from the entity store; notes the entities whose command
/// finished or ended, to be sent on after the frame.
class Host : public VeskMove2::Callback {
public:
    void setEntityPosition(int id, Vec3<float> const& position) override { Store::setEntityPosition(id, position); }
    void setEntityRotation(int id, float rotation) override { Store::setEntityRotation(id, rotation); }
    Vec3<float> getEntityPosition(int id) override {
        Vec3<float> position;
        Store::getEntityPosition(id, position);
        return position;
    }
    float getEntityRotation(int id) override { return Store::getEntityRotation(id); }
    unsigned int getEntitiesInGeom(VeskMove2::GeomData<int>* query) override { return Store::getEntitiesInGeom(query); }
    void commandFinished(int id, VeskMove2::MoveCommand*) override {
        ++finished;
        done.insert(id);
    }
    void commandEnded(int id, VeskMove2::MoveCommand*, int) override {
        ++ended;
        done.insert(id);
    }
    void sendReport(VeskMove2::MoveReport*) override {}
    int getEntityTypeID(int id) override { return types[id]; }
    VeskMove2::Geom* getEntityHardSize(int id) override { return size(id); }
    VeskMove2::Geom* getEntitySoftSize(int id) override { return room(id); }
    int getEntityPriority(int) override { return 1; }
    float getEntityMaxSpeed(int id) override { return SPEEDS[types[id]]; }
    float getEntityMaxRotationSpeed(int) override { return 4.0f; }
    float getEntityMaxAcceleration(int) override { return 2.0f; }
    float getEntityMaxBreak(int) override { return 4.0f; }
    void drawLine(int, Vec3<float> const&, Vec3<float> const&, float, float, float) override {}
    void beginStep() override {}

    std::map<int, int> types;
    std::set<int> done;
    int finished = 0;
    int ended = 0;

private:
    // The library clones the answer.
    VeskMove2::Geom* size(int id) { return types[id] == LEADER ? &mPoint : &mBody; }
    // The room avoidance keeps clear around a body: twice the body.
    VeskMove2::Geom* room(int id) { return types[id] == LEADER ? &mPoint : &mRoom; }
    VeskMove2::GeomCircle mBody{Vec3<float>(), BODY_RADIUS};
    VeskMove2::GeomCircle mRoom{Vec3<float>(), 2 * BODY_RADIUS};
    VeskMove2::GeomCircle mPoint{Vec3<float>(), 0.0f};
};

// A fixed-seed generator, so that every run is the same.
class Random {
public:
    float next() {
        mState = mState * 1103515245u + 12345u;
        return static_cast<float>((mState >> 8) & 0xFFFF) / 65536.0f;
    }
    // A point on the floor, away from holes and pillars.
    Vec3<float> floorPoint() {
        for (;;) {
            float const x = 1.0f + next() * (CELLS * CELL - 2.0f);
            float const y = 1.0f + next() * (CELLS * CELL - 2.0f);
            bool clear = true;
            for (int dx = -1; dx <= 1; ++dx) {
                for (int dy = -1; dy <= 1; ++dy) {
                    int const cx = static_cast<int>((x + dx) / CELL), cy = static_cast<int>((y + dy) / CELL);
                    clear = clear && cx >= 0 && cy >= 0 && cx < CELLS && cy < CELLS && cellAt(cx, cy) == FLOOR;
                }
            }
            if (clear) {
                return Vec3<float>(x, y, 0);
            }
        }
    }

private:
    uint32_t mState = 20261214u;
};

// --- the run -----------------------------------------------------------------------------

// The frames of a run, and how much of each track the picture keeps (a bounded memory
// however long the run).
constexpr int FRAME_MS = 33;
constexpr long long MAX_FRAMES = 1000000;
constexpr std::size_t TRACK_FRAMES = 1800;

typedef std::map<int, std::deque<Vec3<float>>> Tracks;

/// The floor seen from above (+z towards the viewer): +x right, +y up the page. The mesh in
/// grey, each entity's track over the last TRACK_FRAMES frames in its role's colour from a
/// ring (its start) to a square (where it ended); a title and a legend above the floor. ""
/// when `path` was written, else why not.
std::string writeSvg(std::string const& path, Map::NavMeshContainer const& mesh, Tracks const& tracks,
                     std::map<int, int> const& types, int frames) {
    float const scale = 10.0f;
    float const height = CELLS * CELL;
    float const header = 100.0f;
    float const width = 900.0f;  // room for the title and the legend
    auto x = [&](Vec3<float> const& p) { return 10 + p.mX * scale; };
    auto y = [&](Vec3<float> const& p) { return header + 10 + (height - p.mY) * scale; };
    auto point = [&](Vec3<float> const& p) { return std::to_string(x(p)) + "," + std::to_string(y(p)) + " "; };
    std::ostringstream svg;
    svg << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << std::max(width, height * scale + 20) << "\" height=\""
        << header + height * scale + 20 << "\" font-family=\"sans-serif\" font-size=\"14\">\n"
        << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n";
    int const drawnFrames = std::min<int>(frames, static_cast<int>(TRACK_FRAMES));
    char line[256];
    std::snprintf(line, sizeof(line), "veskmove2_demo: %zu entities, %d frames of %d ms (%.1f s); tracks of the last %.1f s",
                  types.size(), frames, FRAME_MS, frames * FRAME_MS / 1000.0, drawnFrames * FRAME_MS / 1000.0);
    svg << "<text x=\"10\" y=\"22\" font-size=\"16\" font-weight=\"bold\">" << line << "</text>\n";
    std::snprintf(line, sizeof(line), "floor %.0f x %.0f m with two holes and six pillars, seen from above: +x right, +y up the page",
                  height, height);
    svg << "<text x=\"10\" y=\"44\">" << line << "</text>\n";
    char const* colours[] = {"#4575b4", "#d73027", "#1a9850", "#984ea3", "#000000"};
    char const* roles[] = {"walker", "pursuer (intercepts)", "evader (keeps away)", "group member", "group leader"};
    float legendX = 10;
    svg << "<rect x=\"" << legendX << "\" y=\"56\" width=\"14\" height=\"14\" fill=\"#e8e8e8\" stroke=\"#999\"/>"
        << "<text x=\"" << legendX + 20 << "\" y=\"68\">walkable</text>\n";
    legendX += 100;
    svg << "<circle cx=\"" << legendX + 5 << "\" cy=\"63\" r=\"4\" fill=\"white\" stroke=\"black\"/><text x=\"" << legendX + 13
        << "\" y=\"68\">start</text>\n";
    legendX += 60;
    svg << "<rect x=\"" << legendX << "\" y=\"59\" width=\"8\" height=\"8\" fill=\"black\"/><text x=\"" << legendX + 13
        << "\" y=\"68\">end of the track</text>\n";
    legendX = 10;
    for (int role = 0; role < 5; ++role) {
        svg << "<line x1=\"" << legendX << "\" y1=\"85\" x2=\"" << legendX + 20 << "\" y2=\"85\" stroke=\"" << colours[role]
            << "\" stroke-width=\"3\"/><text x=\"" << legendX + 25 << "\" y=\"90\">" << roles[role] << "</text>\n";
        legendX += 45 + 8.0f * static_cast<float>(std::string(roles[role]).size());
    }

    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        Map::NavMeshSector const* sector = mesh.getSector(s);
        for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
            Map::NavMeshNode const& node = sector->getNode(n);
            svg << "<polygon fill=\"#e8e8e8\" stroke=\"#999\" stroke-width=\"0.5\" points=\"";
            for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                svg << point(sector->getVertex(node.mEdges[e].mVertexID));
            }
            svg << "\"/>\n";
        }
    }
    for (auto const& track : tracks) {
        char const* colour = colours[types.at(track.first)];
        svg << "<polyline fill=\"none\" stroke-width=\"1\" stroke=\"" << colour << "\" points=\"";
        for (Vec3<float> const& p : track.second) {
            svg << point(p);
        }
        svg << "\"/>\n";
    }
    for (auto const& track : tracks) {
        if (track.second.empty()) {
            continue;
        }
        char const* colour = colours[types.at(track.first)];
        Vec3<float> const& first = track.second.front();
        Vec3<float> const& last = track.second.back();
        svg << "<circle cx=\"" << x(first) << "\" cy=\"" << y(first) << "\" r=\"4\" fill=\"white\" stroke=\"" << colour
            << "\"/><rect x=\"" << x(last) - 4 << "\" y=\"" << y(last) - 4 << "\" width=\"8\" height=\"8\" fill=\"" << colour
            << "\"/>\n";
    }
    svg << "</svg>\n";
    return VeskExample::writeWholeFile(path, svg.str());
}

int fail(std::string const& what) {
    std::fprintf(stderr, "veskmove2_demo: %s\n", what.c_str());
    return 1;
}

/// The median and the 95th percentile of `times`, which it sorts.
std::pair<double, double> medianAnd95th(std::vector<double>& times) {
    std::sort(times.begin(), times.end());
    return std::make_pair(times[times.size() / 2], times[(times.size() * 95) / 100]);
}

int run(int frames, bool verbose, std::string const& config, std::string const& picture, Host& host) {
    std::unique_ptr<Map::NavMeshContainer> mesh = buildMesh(makeLevel());
    if (!mesh || mesh->getNumNodes() == 0) {
        return fail("the build gave no mesh");
    }
    std::printf("mesh: %u nodes\n", mesh->getNumNodes());
    if (!Move::initMovement(config.c_str(), mesh.get())) {
        return fail("the configuration " + config + " was refused");
    }
    if (!Store::init(mesh.get())) {
        Move::closeMovement();
        return fail("the entity store could not be set up");
    }

    Random random;
    int const walkers = 24;
    std::vector<int> members;
    // The store hands out IDs from 0 in order: they serve as the movement IDs too.
    auto add = [&](EntityType type, Vec3<float> const& at) {
        int const id = Store::registerEntity(at);
        host.types[id] = type;
        if (type != LEADER) {
            Move::registerEntity(id, type);
        }
        return id;
    };
    for (int i = 0; i < walkers; ++i) {
        int const id = add(WALKER, random.floorPoint());
        Move::setCommand(VeskMove2::MoveCommandPosition(random.floorPoint(), id, -1.0f));
    }
    int const pursuer = add(PURSUER, random.floorPoint());
    int const evader = add(EVADER, random.floorPoint());
    Move::setCommand(VeskMove2::MoveCommandIntercept(pursuer, 0, 1.0f));
    Move::setCommand(VeskMove2::MoveCommandEvade(evader, PURSUER, 10.0f));
    for (int i = 0; i < 6; ++i) {
        members.push_back(add(MEMBER, Vec3<float>(6.0f + 2.0f * (i % 3), 52.0f - 2.0f * (i / 3), 0)));
    }
    int const leader = add(LEADER, Vec3<float>(8.0f, 50.0f, 0));
    Common::Container::Vector<int> group(Common::Library::getTempAlloc());
    group.assign(members.begin(), members.end());
    if (!Move::registerFormation(leader, LEADER, group, "block")) {
        Move::closeMovement();
        Store::close();
        return fail("the group found no formation");
    }
    Move::setCommand(VeskMove2::MoveCommandPosition(Vec3<float>(50, 50, 0), leader, -1.0f));
    Vec3<float> const leaderGoals[] = {Vec3<float>(50, 50, 0), Vec3<float>(50, 8, 0), Vec3<float>(8, 8, 0),
                                       Vec3<float>(8, 50, 0)};
    int nextLeaderGoal = 1;

    Tracks tracks;
    std::vector<double> times;
    times.reserve(static_cast<std::size_t>(frames));
    std::vector<double> second;
    unsigned int now = 1000;
    Move::update(now, FRAME_MS, 2000);
    for (int frame = 0; frame < frames; ++frame) {
        now += FRAME_MS;
        auto const start = std::chrono::steady_clock::now();
        Move::update(now, FRAME_MS, 2000);
        double const ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        times.push_back(ms);
        second.push_back(ms);
        unsigned int const gameTime = static_cast<unsigned int>(frame + 1) * FRAME_MS;
        if (verbose) {
            std::printf("frame %4d: %.3f ms\n", frame, ms);
        } else if (gameTime / 1000 != (gameTime - FRAME_MS) / 1000 || frame + 1 == frames) {
            // A line per second of game time, and one for the last part second.
            std::pair<double, double> const spread = medianAnd95th(second);
            std::printf("%6.1f s: %3zu frames, update median %.3f ms, 95th percentile %.3f ms; commands finished %d, ended %d\n",
                        gameTime / 1000.0, second.size(), spread.first, spread.second, host.finished, host.ended);
            second.clear();
        }
        for (int id : host.done) {
            if (id == leader) {
                Move::setCommand(VeskMove2::MoveCommandPosition(leaderGoals[nextLeaderGoal], leader, -1.0f));
                nextLeaderGoal = (nextLeaderGoal + 1) % 4;
            } else if (id == pursuer) {
                Move::setCommand(VeskMove2::MoveCommandIntercept(pursuer, (frame / 100) % walkers, 1.0f));
            } else if (id == evader) {
                Move::setCommand(VeskMove2::MoveCommandEvade(evader, PURSUER, 10.0f));
            } else if (host.types[id] == WALKER) {
                Move::setCommand(VeskMove2::MoveCommandPosition(random.floorPoint(), id, -1.0f));
            }
        }
        host.done.clear();
        for (auto const& entry : host.types) {
            Vec3<float> position;
            if (Store::getEntityPosition(entry.first, position)) {
                std::deque<Vec3<float>>& track = tracks[entry.first];
                track.push_back(position);
                if (track.size() > TRACK_FRAMES) {
                    track.pop_front();
                }
            }
        }
    }

    Move::closeMovement();
    Store::close();
    std::string const pictureProblem = writeSvg(picture, *mesh, tracks, host.types, frames);
    mesh.reset();
    if (!times.empty()) {
        std::pair<double, double> const spread = medianAnd95th(times);
        std::printf("\n%d frames of %d ms, %zu entities: update median %.3f ms, 95th percentile %.3f ms\n", frames,
                    FRAME_MS, host.types.size(), spread.first, spread.second);
    }
    std::printf("commands finished %d, ended %d\n", host.finished, host.ended);
    if (!pictureProblem.empty()) {
        return fail("cannot write picture '" + picture + "': " + pictureProblem);
    }
    std::printf("wrote %s\n", picture.c_str());
    return 0;
}

char const* const USAGE =
    "usage: veskmove2_demo [frames (1-1000000)] [--verbose] [--out DIR]\n"
    "  frames      frames of 33 ms to run (1800, one minute of game time)\n"
    "  --verbose   print the time of every update instead of a line per second\n"
    "  --out DIR   the folder for trajectories.svg (the working directory)\n";

}  // namespace

int main(int argc, char** argv) {
    long long frames = 1800;
    bool verbose = false;
    bool framesGiven = false;
    std::string picture = "trajectories.svg";
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        std::string error;
        if (arg == "--verbose") {
            verbose = true;
            continue;
        }
        if (arg == "--out" && i + 1 < argc) {
            picture = std::string(argv[++i]) + "/trajectories.svg";
            continue;
        }
        if (VeskExample::asksForHelp(arg)) {
            return VeskExample::showHelp(USAGE);
        }
        if (arg == "--out") {
            error = "--out wants a folder";
        } else if (VeskExample::isOption(arg)) {
            error = "unknown option '" + arg + "'";
        } else if (framesGiven) {
            error = "unexpected '" + arg + "'";
        } else if (VeskExample::parseInteger(argv[i], 1, MAX_FRAMES, frames, error)) {
            framesGiven = true;
            continue;
        } else {
            error = "frames: " + error;
        }
        return VeskExample::usageError("veskmove2_demo", error, USAGE);
    }
    // The picture is written at the end: a place it cannot go is told before the run.
    std::string const pictureProblem = VeskExample::unwritableFile(picture);
    if (!pictureProblem.empty()) {
        return fail("cannot write picture '" + picture + "': " + pictureProblem);
    }
    std::string missing;
    std::string const config =
        VeskExample::findDataFile("movement.xml", VESK_DEMO_SHARE_FROM_BIN, VESK_DEMO_DATA_SOURCE_DIR, missing);
    if (config.empty()) {
        std::fprintf(stderr, "veskmove2_demo: %s\n", missing.c_str());
        return 1;
    }
    VeskExample::CountingAsserts* asserts = new VeskExample::CountingAsserts();
    Common::SharedPtr<Common::Callback::AssertCallback> assertSink(asserts);
    Common::Interface::setAssertCallback(assertSink);
    Common::Interface::initLibrary();
    Map::Interface::initLibrary();
    Host* host = new Host();
    Move::initLibrary(Common::SharedPtr<VeskMove2::Callback>(host));
    int result = 1;
    try {
        result = run(static_cast<int>(frames), verbose, config, picture, *host);
    } catch (Common::Exceptions::Exception* e) {
        std::fprintf(stderr, "veskmove2_demo: %s\n", e->mMessage.getCString());
        delete e;
        Move::closeMovement();
        Store::close();
    }
    Move::closeLibrary();
    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    int const assertions = asserts->mCount;
    Common::Interface::setAssertCallback(Common::SharedPtr<Common::Callback::AssertCallback>());
    if (assertions > 0) {
        std::fprintf(stderr, "veskmove2_demo: %d assertions\n", assertions);
        return 1;
    }
    return result;
}
