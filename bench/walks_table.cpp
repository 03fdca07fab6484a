// Walks across the public scenes, counted: single walks, crowds, a walker with a follower and
// a formation behind its leader. For each scene and cube size the mesh is built as
// navmesh_demo --terraces builds it (y up, sectors of 64 cubes, one character 2 m high
// stepping 0.9 m, the walkable-slope classifier), or with --coarse as navmesh_demo builds it
// by default (the coarse mesh, whose nodes follow the ground), or read from a mesh file
// navmesh_demo wrote (--mesh); starts and goals are middles of nodes drawn at random among
// the nodes of the mesh's largest connected part. Every entity is the README's veskmove2
// host: radius 0.4 m, 2 m/s, the shipped examples/crowd_demo/movement.xml (or --config),
// frames of 33 ms, a path budget of 1000. The scenarios (--scenario, repeatable; walks when
// none is given):
//
//   walks      one entity walks from one node to another, a fresh initMovement per walk, up
//              to 600 s (tests/veskmove2/support/scenewalk.h): walks that arrive, end with a
//              status, or are still walking.
//   crowd      --entities walkers (30) sent to random goals for --seconds of game time (600),
//              a new goal in the frame after one is reached or ended; soft radius --soft
//              (0.8), sensing from the library's entity store (every entity inside the
//              queried shape). Commands finished, ended (and their percentage of those
//              finished), entities whose distance to their goal along the mesh did not fall
//              by 1 m within 30 s while the command ran ("stalled") and the longest such time,
//              entity-frames overlapping another entity deeper than 0.1 m and their
//              percentage, and the longest time a pair overlapped that deep.
//   follower   a walker sent on --legs legs (60) between random goals, followed by an entity
//              with FOLLOW at 2 m (FOLLOW_ENTITY behind AVOID_BLOCKED_LAND and AVOID_ENTITIES,
//              added to the configuration as entity type 9): legs finished, ended, still
//              walking after 300 s, and legs after which the follower is within 8 m 5 s
//              after the leg.
//   formation  the configuration's leader ("lead", a point) with --members members (5,
//              "follow") in formation "block", --legs legs (100): the leader's legs as above,
//              and legs after which every member is within 8 m of the leader 5 s after it
//              stops; commands of members that ended.
//
// Group runs (crowd, follower, formation) are numbered from 0; --runs N runs N of them per mesh
// and --run R replays run R alone (a leg L of it with --run R --legs L+1, which stops after
// it). Walks are numbered from 0 too; --walk W replays walk W alone. Every figure follows from
// the seed (--seed, 1), the run or walk number and the mesh: a line --verbose prints ("run 2
// leg 17: ...", "walk 41 ended ...") is the same on every replay, and on the mesh file
// navmesh_demo SCENE.wrl --cube C wrote (--mesh navmesh_demo.navmesh).
//
//     walks_table [--scenario walks|crowd|follower|formation|all ...] [--seed N] [--walks N]
//                 [--walk W] [--runs N] [--run R] [--entities N] [--seconds S] [--legs N]
//                 [--members N] [--soft R] [--cube M ...] [--scene NAME ...] [--mesh FILE ...]
//                 [--config FILE] [--coarse] [--verbose]
//
// e.g. walks_table --scenario crowd --scene dungeon --cube 0.3 --runs 5
//      walks_table --scenario crowd --mesh navmesh_demo.navmesh --run 3 --verbose
//
// Not a timed benchmark: its figures are counts (the processor time each line took is printed
// after it for the record). It reads the scenes from VESK_SCENES_DIR, else ../shared/scenes. Exits
// with 2 on a wrong command line or a missing scenes folder (when no --mesh is given), with
// 1 when a scene, mesh or configuration cannot be read, else 0.

#include <vesk/common/debug/logmanager.h>
#include <vesk/common/debug/logrecord.h>
#include <vesk/common/interface.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmesh/nodeheightdetail.h>
#include <vesk/map/navmeshserializer.h>
#include <vesk/map/path/navmeshraytrace.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/pathmanager/pathinfo.h>
#include <vesk/veskmove2/pathmanager/pathmanager.h>

#include "map/support/scenemesh.h"
#include "support/commandline.h"
#include "support/levelslope.h"
#include "support/scenes.h"
#include "veskmove2/support/groupwalk.h"
#include "veskmove2/support/scenewalk.h"

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <sys/stat.h>
#include <time.h>
#include <vector>

using namespace VESK;
using Common::Math::Vec3;

namespace {

/// Keeps the Warning and Error records of the walk or run under way, to show with what failed;
/// with the game time of a group run when it has one.
class Records : public Common::Debug::LogListener {
public:
    void receiveLog(Common::Debug::LogRecord const& record) override {
        char time[32] = "";
        if (mClock != nullptr) {
            std::snprintf(time, sizeof(time), "%.1f s: ", *mClock);
        }
        mLines.push_back(time + std::string(record.message.getCString()));
    }
    std::vector<std::string> mLines;
    float const* mClock = nullptr;
};

char const* const USAGE =
    "usage: walks_table [--scenario walks|crowd|follower|formation|all ...] [--seed N] [--walks N]\n"
    "                   [--walk W] [--runs N] [--run R] [--entities N] [--seconds S] [--legs N]\n"
    "                   [--members N] [--soft R] [--cube M ...] [--scene NAME ...] [--mesh FILE ...]\n"
    "                   [--config FILE] [--coarse] [--verbose] [--trace]\n"
    "                   [--from X,Y,Z --to X,Y,Z] [--at X,Y,Z ...]\n"
    "                   [--trace-entity E] [--trace-from S]\n"
    "                   [--node S:N ...]\n"
    "  --scenario   what to run (walks); repeatable, all for the four\n"
    "  --seed       the seed of starts and goals (1)\n"
    "  --walks      single walks per mesh (100); --walk W runs walk W alone\n"
    "  --runs       group runs per mesh and scenario (1); --run R runs run R alone\n"
    "  --entities   the crowd's walkers (30); --seconds its game time (600)\n"
    "  --legs       legs of a follower or formation run (60 and 100)\n"
    "  --members    formation members (5); --soft the entities' soft radius in metres (0.8)\n"
    "  --cube       cube sizes to build at, metres (0.2 0.3 0.5); --scene scene names\n"
    "               (dungeon nav_test undulating)\n"
    "  --mesh       a mesh file navmesh_demo wrote, run instead of the scenes\n"
    "  --config     the movement configuration (examples/crowd_demo/movement.xml)\n"
    "  --coarse     build the coarse mesh (nodes that follow the ground) instead of the terraced\n"
    "               one; no effect on --mesh files\n"
    "  --verbose    list each walk, leg or command that went wrong, with the log's Warnings\n"
    "  --trace      with --walk: each frame's position and node, and each path the walker takes\n"
    "  --from X,Y,Z --to X,Y,Z  one walk between these points instead of the drawn ones\n"
    "  --trace-entity E [--trace-from S]  with --run: the same trace of crowd entity E, from\n"
    "               game time S on\n"
    "  --at X,Y,Z   print the node the node search finds at the point, repeatable; of two or\n"
    "               more, also how far a ray gets from each to the next and the nodes it crosses\n"
    "  --node S:N   print node N of sector S of each mesh (corners, neighbours, ground), repeatable\n";

struct Options {
    std::vector<std::string> scenarios;
    unsigned int seed = 1;
    int walks = 100;
    int walk = -1;
    int runs = 1;
    int run = -1;
    int entities = 30;
    float seconds = 600.0f;
    int legs = -1;  ///< -1: each scenario's own
    int members = 5;
    float soft = VeskTest::GROUP_SOFT_RADIUS;
    std::vector<float> cubes;
    std::vector<std::string> scenes;
    std::vector<std::string> meshes;
    std::string config = VESK_WALKS_MOVEMENT_CONFIG;
    bool coarse = false;
    bool verbose = false;
    bool trace = false;
    int traceEntity = -1;     ///< --trace-entity
    float traceFrom = 0.0f;   ///< --trace-from
    std::vector<std::pair<unsigned int, unsigned int>> nodes;  ///< --node: sector, node
    std::vector<Vec3<float>> at;  ///< --at
    bool fromTo = false;  ///< --from and --to given
    Vec3<float> from;
    Vec3<float> to;
};

bool isFile(std::string const& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

/// Reads the command line into `options`; -1 to go on, else the exit code.
int parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        if (VeskExample::asksForHelp(arg)) {
            return VeskExample::showHelp(USAGE);
        }
        if (arg == "--verbose") {
            options.verbose = true;
            continue;
        }
        if (arg == "--trace") {
            options.trace = true;
            continue;
        }
        if (arg == "--coarse") {
            options.coarse = true;
            continue;
        }
        if (!VeskExample::isOption(arg)) {
            return VeskExample::usageError("walks_table", "unexpected '" + arg + "'", USAGE);
        }
        if (i + 1 >= argc) {
            return VeskExample::usageError("walks_table", arg + " wants a value", USAGE);
        }
        char const* value = argv[++i];
        std::string error;
        long long whole = 0;
        double number = 0.0;
        auto integer = [&](long long min, long long max, int& out) {
            if (VeskExample::parseInteger(value, min, max, whole, error)) {
                out = static_cast<int>(whole);
            }
        };
        auto real = [&](double min, double max, float& out) {
            if (!VeskExample::parseNumber(value, min, max, number, error)) {
                return false;
            }
            out = static_cast<float>(number);
            return true;
        };
        if (arg == "--scenario") {
            std::string const name = value;
            if (name == "all") {
                options.scenarios.insert(options.scenarios.end(), {"walks", "crowd", "follower", "formation"});
            } else if (name == "walks" || name == "crowd" || name == "follower" || name == "formation") {
                options.scenarios.push_back(name);
            } else {
                error = "unknown scenario '" + name + "'";
            }
        } else if (arg == "--seed") {
            if (VeskExample::parseInteger(value, 0, 0xFFFFFFFFll, whole, error)) {
                options.seed = static_cast<unsigned int>(whole);
            }
        } else if (arg == "--walks") {
            integer(1, 1000000, options.walks);
        } else if (arg == "--walk") {
            integer(0, 999999, options.walk);
        } else if (arg == "--runs") {
            integer(1, 10000, options.runs);
        } else if (arg == "--run") {
            integer(0, 9999, options.run);
        } else if (arg == "--entities") {
            integer(1, 1000, options.entities);
        } else if (arg == "--seconds") {
            real(0.1, 100000.0, options.seconds);
        } else if (arg == "--legs") {
            integer(1, 100000, options.legs);
        } else if (arg == "--members") {
            integer(1, 100, options.members);
        } else if (arg == "--soft") {
            real(0.0, 100.0, options.soft);
        } else if (arg == "--cube") {
            float cube = 0.0f;
            if (real(0.05, 10.0, cube)) {
                options.cubes.push_back(cube);
            }
        } else if (arg == "--from" || arg == "--to") {
            Vec3<float>& point = arg == "--from" ? options.from : options.to;
            char tail = 0;
            if (std::sscanf(value, "%f,%f,%f%c", &point.mX, &point.mY, &point.mZ, &tail) == 3) {
                options.fromTo = true;
                options.walk = 0;
            } else {
                error = std::string("'") + value + "' is not X,Y,Z";
            }
        } else if (arg == "--trace-entity") {
            integer(0, 1000, options.traceEntity);
        } else if (arg == "--trace-from") {
            real(0.0, 100000.0, options.traceFrom);
        } else if (arg == "--at") {
            Vec3<float> point;
            char tail = 0;
            if (std::sscanf(value, "%f,%f,%f%c", &point.mX, &point.mY, &point.mZ, &tail) == 3) {
                options.at.push_back(point);
            } else {
                error = std::string("'") + value + "' is not X,Y,Z";
            }
        } else if (arg == "--node") {
            unsigned int sector = 0;
            unsigned int node = 0;
            char tail = 0;
            if (std::sscanf(value, "%u:%u%c", &sector, &node, &tail) == 2) {
                options.nodes.emplace_back(sector, node);
            } else {
                error = std::string("'") + value + "' is not SECTOR:NODE";
            }
        } else if (arg == "--scene") {
            options.scenes.push_back(value);
        } else if (arg == "--mesh") {
            if (!isFile(value)) {
                error = std::string("no mesh file '") + value + "'";
            }
            options.meshes.push_back(value);
        } else if (arg == "--config") {
            if (!isFile(value)) {
                error = std::string("no configuration file '") + value + "'";
            }
            options.config = value;
        } else {
            error = "unknown option '" + arg + "'";
        }
        if (!error.empty()) {
            return VeskExample::usageError("walks_table", arg + ": " + error, USAGE);
        }
    }
    if (options.scenarios.empty()) {
        options.scenarios.push_back("walks");
    }
    if (options.cubes.empty()) {
        options.cubes = {0.2f, 0.3f, 0.5f};
    }
    if (options.scenes.empty()) {
        options.scenes = {"dungeon", "nav_test", "undulating"};
    }
    if (options.meshes.empty() && !VeskTest::scenesFound()) {
        std::fprintf(stderr, "walks_table: %s\n", VeskTest::scenesMissingMessage().c_str());
        return VeskExample::EXIT_USAGE;
    }
    for (std::string const& scene : options.scenes) {
        if (options.meshes.empty() && !isFile(VeskTest::scenePath(scene + ".wrl"))) {
            std::string const error = "--scene: no scene '" + scene + "' in " + VeskTest::scenesDir();
            return VeskExample::usageError("walks_table", error, USAGE);
        }
    }
    return -1;
}

/// The processor time the program has used, in seconds: what a line took, whatever else the
/// machine runs.
double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

/// One mesh to run on, with what every scenario needs of it.
struct Level {
    std::string name;  ///< scene name or file
    float cube = 0.0f;
    Map::NavMeshContainer const* mesh = nullptr;
    std::vector<Map::GlobalNodeID> part;
};

/// Prints the records kept since `from` as the listing of something that went wrong.
void printRecords(Records const& records, size_t from) {
    for (size_t i = from; i < records.mLines.size(); ++i) {
        std::printf("    log: %s\n", records.mLines[i].c_str());
    }
}

/// Prints node `node` of sector `sectorID` of `mesh`: what a trace needs to tell a mesh fault
/// from a movement one.
void printNode(Map::NavMeshContainer const& mesh, unsigned int sectorID, unsigned int node) {
    Map::NavMeshSector const* sector = sectorID < mesh.getNumSectors() ? mesh.getSector(sectorID) : nullptr;
    if (sector == nullptr || node >= sector->getNumNodes()) {
        std::printf("  node %u:%u: none\n", sectorID, node);
        return;
    }
    Map::NavMeshNode const& record = sector->getNode(node);
    Vec3<float> const middle = sector->getNodeMiddlePoint(node);
    Map::NodeHeightDetail const detail = sector->getNodeHeightDetail(node);
    std::printf("  node %u:%u: %u corners, height class %u, surface %u, %s, detail %u points %u triangles, "
                "middle (%.3f %.3f %.3f)\n",
                sectorID, node, record.mNumEdges, record.mHeightClass, record.mSurfaceTypeID,
                sector->hasNodeCornerHeights(node) ? "corner heights" : "flat", detail.mNumPoints,
                detail.mNumTriangles, middle.mX, middle.mY, middle.mZ);
    for (unsigned int e = 0; e < record.mNumEdges; ++e) {
        Vec3<float> const& corner = sector->getVertex(record.mEdges[e].mVertexID);
        Map::GlobalNodeID const next = record.mEdges[e].mNeighbour;
        std::printf("    (%.4f %.4f %.4f) -> ", corner.mX, corner.mY, corner.mZ);
        if (next.isValid()) {
            std::printf("%u:%u\n", next.getSectorID(), next.getNodeIndex());
        } else {
            std::printf("-\n");
        }
    }
    for (unsigned int i = 0; i < detail.mNumPoints; ++i) {
        std::printf("    sample (%.4f %.4f %.4f)\n", detail.mPoints[i].mX, detail.mPoints[i].mY, detail.mPoints[i].mZ);
    }
}

/// Prints, frame by frame, where an entity is, its node and velocity, which points of its
/// path a straight line reaches (and how far the ray gets toward those it does not), and each
/// new path it takes.
struct EntityTrace {
    int shownPath = -1;
    unsigned int shownSegments = 0;
    Vec3<float> shownStart;

    void frame(Map::NavMeshContainer const& mesh, int id, double seconds, Vec3<float> const& at) {
        VeskMove2::EntityManager* entities = VeskMove2::Movement::getInstance()->getEntityManager();
        VeskMove2::EntityInfo const* entity = entities->getEntity(id);
        if (entity == nullptr) {
            return;
        }
        VeskMove2::PathManager* paths = VeskMove2::Movement::getInstance()->getPathManager();
        VeskMove2::PathInfo const* info = entity->mPathID >= 0 ? paths->getPathInfo(entity->mPathID) : nullptr;
        // A new path may reuse the last one's ID and length: its start tells it apart.
        VeskMove2::PathSegment first;
        if (info != nullptr && info->mNumSegments > 0) {
            paths->getPathSegment(entity->mPathID, 0, first);
        }
        if (info != nullptr && info->mNumSegments > 0 &&
            (entity->mPathID != shownPath || info->mNumSegments != shownSegments ||
             first.mPosition != shownStart)) {
            shownPath = entity->mPathID;
            shownSegments = info->mNumSegments;
            shownStart = first.mPosition;
            std::printf("    path %d, %u points:", shownPath, shownSegments);
            for (unsigned int i = 0; i < info->mNumSegments; ++i) {
                VeskMove2::PathSegment point;
                paths->getPathSegment(entity->mPathID, i, point);
                std::printf(" [%u] (%.3f %.3f %.3f) %u:%u", i, point.mPosition.mX, point.mPosition.mY,
                            point.mPosition.mZ, point.mNode.getSectorID(), point.mNode.getNodeIndex());
            }
            std::printf("\n");
        }
        Common::Math::Vec2<float> const velocity = VeskMove2::Interface::getEntityVelocity(id);
        Vec3<float> const ground = entities->getEntityGroundPosition(id);
        // The entity's node is still the one it stood in before this frame's move: the next
        // frame takes the node under it first, and so do the line tests here. Rays from a
        // node that no longer holds the start stop before they move.
        Map::GlobalNodeID const standing =
            mesh.isPointInsideNode(ground, entity->mNodeID) ? entity->mNodeID : mesh.searchNode(ground);
        Map::GlobalNodeID const node = standing.isValid() ? standing : entity->mNodeID;
        std::printf("    %.3f s (%.3f %.3f %.3f) node %u:%u velocity (%.2f %.2f) reach", seconds, at.mX, at.mY, at.mZ,
                    node.getSectorID(), node.getNodeIndex(), velocity.mX, velocity.mY);
        for (unsigned int i = 1; info != nullptr && i < info->mNumSegments && i < 8 && !entity->mSearchConfig.isNull();
             ++i) {
            VeskMove2::PathSegment point;
            paths->getPathSegment(entity->mPathID, i, point);
            Map::Path::CompiledSearchConfig const& config = *entity->mSearchConfig;
            Map::Path::NavMeshRayTrace ray(&mesh);
            bool const reached = ray.traceRay(ground, node, point.mPosition,
                                              mesh.getHeightClassHeight(config.getLowestHeightClass()),
                                              config.getSmallestJumpHeight(), config.getSmallestFallHeight());
            std::printf(" %c", reached ? '+' : '-');
            if (!reached) {
                // How far the ray gets, in the plane, of how far the point is.
                ray.forgetLastTrace();
                Vec3<float> const offset = point.mPosition - ground;
                Common::Math::Vec2<float> const flat(offset.dot(mesh.getXAxis()), offset.dot(mesh.getYAxis()));
                float const got = ray.traceRay(ground, node, offset, -1.0f, 0.0f, config.getSmallestJumpHeight(),
                                               config.getSmallestFallHeight());
                std::printf("(%.3f/%.3f)", got, flat.length());
            }
        }
        std::printf("\n");
    }
};

/// The single walks of `level`; false when the configuration is refused.
bool runWalks(Level const& level, Options const& options, Records& records) {
    VeskTest::WalkHost* host = new VeskTest::WalkHost();  // the library holds it from here on
    VeskMove2::Interface::initLibrary(Common::SharedPtr<VeskMove2::Callback>(host));
    double const began = cpuSeconds();
    std::mt19937 random(options.seed);
    int counts[3] = {0, 0, 0};  // by WalkOutcome::Kind
    int const first = options.walk >= 0 ? options.walk : 0;
    int const last = options.walk >= 0 ? options.walk + 1 : options.walks;
    random.discard(2 * static_cast<unsigned long long>(first));
    bool refused = false;
    for (int w = first; w < last && !refused; ++w) {
        Map::GlobalNodeID const from = level.part[random() % level.part.size()];
        Map::GlobalNodeID const to = level.part[random() % level.part.size()];
        Vec3<float> const start = options.fromTo ? options.from : level.mesh->getNodeMiddlePoint(from);
        Vec3<float> const goal = options.fromTo ? options.to : level.mesh->getNodeMiddlePoint(to);
        records.mLines.clear();
        VeskTest::WalkOutcome outcome;
        bool const traced = options.trace && options.walk >= 0;
        EntityTrace trace;
        auto frame = [&](unsigned int now) {
            if (traced) {
                trace.frame(*level.mesh, 1, now / 1000.0, host->mPosition);
            }
        };
        if (!VeskTest::walk(*host, *level.mesh, options.config, start, goal, outcome, frame)) {
            refused = true;
            break;
        }
        ++counts[outcome.kind];
        if (options.verbose && (outcome.kind != VeskTest::WalkOutcome::ARRIVED || options.walk >= 0)) {
            Vec3<float> const& at = outcome.position;
            std::printf("  walk %d %s (status %d): (%.2f %.2f %.2f) -> (%.2f %.2f %.2f), at (%.3f %.3f %.3f) "
                        "after %.1f s\n",
                        w, outcome.name(), outcome.status, start.mX, start.mY, start.mZ, goal.mX, goal.mY, goal.mZ,
                        at.mX, at.mY, at.mZ, outcome.seconds);
            printRecords(records, 0);
        }
    }
    VeskMove2::Interface::closeLibrary();
    if (refused) {
        return false;
    }
    std::printf("%-12s %5.2f %8d %6d %8d   (%.1f s CPU)\n", level.name.c_str(), level.cube,
                counts[VeskTest::WalkOutcome::ARRIVED], counts[VeskTest::WalkOutcome::ENDED],
                counts[VeskTest::WalkOutcome::WALKING], cpuSeconds() - began);
    return true;
}

/// The group runs of `scenario` on `level`; false when the configuration is refused.
bool runGroups(std::string const& scenario, Level const& level, Options const& options, Records& records,
               std::string const& followerFile) {
    VeskTest::GroupHost* host = new VeskTest::GroupHost();  // the library holds it from here on
    VeskMove2::Interface::initLibrary(Common::SharedPtr<VeskMove2::Callback>(host));
    VeskTest::MeshDistances const distances(*level.mesh);
    records.mClock = &host->mSeconds;
    bool refused = false;
    int const first = options.run >= 0 ? options.run : 0;
    int const last = options.run >= 0 ? options.run + 1 : options.runs;
    for (int run = first; run < last && !refused; ++run) {
        double const began = cpuSeconds();
        records.mLines.clear();
        VeskTest::GroupRunSetup setup;
        setup.mesh = level.mesh;
        setup.part = &level.part;
        setup.distances = &distances;
        setup.config = scenario == "follower" ? followerFile : options.config;
        setup.seed = options.seed;
        setup.run = static_cast<unsigned int>(run);
        setup.softRadius = options.soft;
        std::vector<std::string> notes;
        if (options.verbose) {
            setup.note = [&notes](std::string const& line) { notes.push_back(line); };
        }
        EntityTrace trace;
        if (options.traceEntity >= 0) {
            int const id = options.traceEntity;
            float const from = options.traceFrom;
            setup.frame = [&trace, &host, &level, id, from](float seconds) {
                if (seconds >= from) {
                    Vec3<float> const at = host->positionOf(id);
                    trace.frame(*level.mesh, id, seconds, at);
                    // Who stands near: most waits are another body's doing.
                    VeskMove2::EntityManager* entities = VeskMove2::Movement::getInstance()->getEntityManager();
                    if (VeskMove2::EntityInfo const* self = entities->getEntity(id)) {
                        std::printf("      self: blocked by %d waited %.1f\n", self->mBlockedByEntityID,
                                    self->mGivenWaySeconds);
                    }
                    bool any = false;
                    for (int other = 0; other < 1000; ++other) {
                        VeskMove2::EntityInfo const* info = other == id ? nullptr : entities->getEntity(other);
                        if (info == nullptr) {
                            continue;
                        }
                        Vec3<float> const there = host->positionOf(other);
                        float const apart = (there - at).length();
                        if (apart < 2.0f) {
                            Common::Math::Vec2<float> const v = VeskMove2::Interface::getEntityVelocity(other);
                            std::printf("%s %d at %.2f (%.3f %.3f %.3f) v (%.2f %.2f) blocked by %d waited %.1f",
                                        any ? ";" : "      near:", other, apart, there.mX, there.mY, there.mZ, v.mX,
                                        v.mY, info->mBlockedByEntityID, info->mGivenWaySeconds);
                            any = true;
                        }
                    }
                    if (any) {
                        std::printf("\n");
                    }
                }
            };
        }
        char const* const name = level.name.c_str();
        if (scenario == "crowd") {
            VeskTest::CrowdFigures const f = VeskTest::runCrowd(*host, setup, options.entities, options.seconds);
            refused = !f.started;
            if (!refused) {
                std::printf("%-12s %5.2f %4d %8d %6d %6.1f%% %7d %6.0f %8lld %6.2f%% %7.1f   (%.1f s CPU)\n", name,
                            level.cube, run, f.finished, f.ended, f.endedPercent(), f.stalledEntities,
                            f.longestStall, f.deepFrames, f.deepPercent(), f.longestOverlap, cpuSeconds() - began);
            }
        } else {
            bool const follower = scenario == "follower";
            int const legs = options.legs > 0 ? options.legs : (follower ? 60 : 100);
            VeskTest::LegFigures const f = follower ? VeskTest::runFollower(*host, setup, legs)
                                                    : VeskTest::runFormation(*host, setup, options.members, legs,
                                                                             "block");
            refused = !f.started;
            if (!refused) {
                std::printf("%-12s %5.2f %4d %5d %8d %6d %8d %9d %7.1f %7d   (%.1f s CPU)\n", name, level.cube, run,
                            f.legs, f.finished, f.ended, f.walking, f.together, f.worst, f.companionEnds,
                            cpuSeconds() - began);
            }
        }
        for (std::string const& line : notes) {
            std::printf("  %s\n", line.c_str());
        }
        if (options.verbose) {
            printRecords(records, 0);
        }
        std::fflush(stdout);
    }
    records.mClock = nullptr;
    VeskMove2::Interface::closeLibrary();
    return !refused;
}

void printHeader(std::string const& scenario, Options const& options) {
    char const* const kind = !options.meshes.empty() ? "mesh files"
                             : options.coarse        ? "coarse mesh"
                                                     : "terraced mesh";
    if (scenario == "walks") {
        std::printf("\nwalks: %s, seed %u, %d walks per mesh\n%-12s %5s %8s %6s %8s\n", kind, options.seed,
                    options.walks, "scene", "cube", "arrived", "ended", "walking");
    } else if (scenario == "crowd") {
        std::printf("\ncrowd: %s, seed %u, %d walkers for %.0f s, soft radius %.2f m\n"
                    "%-12s %5s %4s %8s %6s %7s %7s %6s %8s %7s %7s\n",
                    kind, options.seed, options.entities, options.seconds, options.soft, "scene", "cube", "run",
                    "finished", "ended", "ended%", "stalled", "stallS", "overlap", "overlap%", "runS");
    } else {
        bool const follower = scenario == "follower";
        std::printf("\n%s: %s, seed %u, %s\n%-12s %5s %4s %5s %8s %6s %8s %9s %7s %7s\n", scenario.c_str(), kind,
                    options.seed, follower ? "a walker and a follower at 2 m" : "a leader and its members in \"block\"",
                    "scene", "cube", "run", "legs", "finished", "ended", "walking", "together", "worstM", "c.ended");
    }
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    int const exit = parse(argc, argv, options);
    if (exit >= 0) {
        return exit;
    }
    std::string const shipped = VeskTest::readTextFile(options.config);
    std::string const followerText = VeskTest::followerConfig(shipped);
    if (followerText.empty()) {
        std::fprintf(stderr, "walks_table: cannot read the movement configuration %s\n", options.config.c_str());
        return 1;
    }
    VeskTest::TextFile const followerFile(followerText);

    Common::Interface::initLibrary();
    Map::Interface::initLibrary();
    Records records;
    Common::Debug::LogManager::getInstance()->addLogListener(&records,
                                                             Common::Debug::LT_WARNING | Common::Debug::LT_ERROR);

    // The levels: mesh files as they are, else each scene at each cube size.
    std::vector<std::pair<std::string, float>> wanted;
    if (options.meshes.empty()) {
        for (std::string const& scene : options.scenes) {
            for (float cube : options.cubes) {
                wanted.emplace_back(scene, cube);
            }
        }
    } else {
        for (std::string const& file : options.meshes) {
            wanted.emplace_back(file, 0.0f);
        }
    }
    int result = 0;
    std::vector<std::unique_ptr<Map::NavMeshContainer>> meshes;
    std::vector<Level> levels;
    std::string loadedScene;
    VeskTest::SceneMesh scene;
    VeskExample::LevelSlopeClassifier classifier(VeskExample::LevelSlopeClassifier::slopesApartFor(options.coarse));
    for (auto const& entry : wanted) {
        Level level;
        level.name = entry.first;
        level.cube = entry.second;
        std::unique_ptr<Map::NavMeshContainer> mesh;
        if (options.meshes.empty()) {
            if (loadedScene != entry.first) {
                scene = VeskTest::SceneMesh();
                bool const read = VeskTest::loadSceneMesh(VeskTest::scenePath(entry.first + ".wrl"), scene);
                loadedScene = read ? entry.first : std::string();
            }
            if (loadedScene.empty()) {
                std::fprintf(stderr, "walks_table: cannot read scene %s\n", entry.first.c_str());
                result = 1;
                continue;
            }
            mesh = VeskTest::buildSceneMesh(scene, entry.second, classifier, options.coarse);
        } else {
            mesh.reset(Map::NavMeshSerializer::readNavMesh(entry.first.c_str(), "default", true, 65536));
            if (mesh) {
                level.cube = mesh->getCubeSize();
                level.name = entry.first.substr(entry.first.rfind('/') + 1);
            }
        }
        if (mesh) {
            level.part = VeskTest::largestPart(*mesh);
        }
        if (level.part.empty()) {
            std::fprintf(stderr, "walks_table: %s at cube %.2f: no mesh, or it holds no node\n", entry.first.c_str(),
                         entry.second);
            result = 1;
            continue;
        }
        level.mesh = mesh.get();
        for (auto const& node : options.nodes) {
            printNode(*level.mesh, node.first, node.second);
        }
        for (Vec3<float> const& point : options.at) {
            Map::GlobalNodeID const found = level.mesh->searchNode(point);
            std::printf("  at (%.3f %.3f %.3f):", point.mX, point.mY, point.mZ);
            if (found.isValid()) {
                float ground = 0.0f;
                level.mesh->getGroundHeight(point, found, ground);
                std::printf(" ground %.3f\n", ground);
                printNode(*level.mesh, found.getSectorID(), found.getNodeIndex());
            } else {
                std::printf(" no node\n");
            }
        }
        for (size_t i = 1; i < options.at.size(); ++i) {
            // Steps and clearance stop nothing: what the line meets is the mesh's outline.
            Map::Path::NavMeshRayTrace ray(level.mesh);
            ray.storeCrossedNodes(true);
            Vec3<float> const& from = options.at[i - 1];
            Vec3<float> const offset = options.at[i] - from;
            Common::Math::Vec2<float> const flat(offset.dot(level.mesh->getXAxis()), offset.dot(level.mesh->getYAxis()));
            float const got = ray.traceRay(from, offset, -1.0f, 0.0f, 1000.0f, 1000.0f);
            std::printf("  line %zu to %zu: %.4f of %.4f, through", i - 1, i, got, flat.length());
            for (Map::GlobalNodeID const node : ray.getCrossedNodes()) {
                std::printf(" %u:%u", node.getSectorID(), node.getNodeIndex());
            }
            // The line test proper also wants the end over the node it ends in.
            ray.forgetLastTrace();
            std::printf("; the end %s\n", ray.traceRay(from, options.at[i], 0.0f, 1000.0f, 1000.0f) ? "reached" : "missed");
        }
        meshes.push_back(std::move(mesh));
        levels.push_back(std::move(level));
    }
    for (std::string const& scenario : options.scenarios) {
        printHeader(scenario, options);
        bool refused = false;
        for (Level const& level : levels) {
            bool const ran = scenario == "walks" ? runWalks(level, options, records)
                                                 : runGroups(scenario, level, options, records, followerFile.path());
            if (!ran) {
                std::fprintf(stderr, "walks_table: the movement configuration %s was refused\n",
                             options.config.c_str());
                printRecords(records, 0);
                result = 1;
                refused = true;
                break;
            }
            std::fflush(stdout);
        }
        if (refused) {
            break;
        }
    }
    levels.clear();
    meshes.clear();
    Common::Debug::LogManager::getInstance()->removeLogListener(&records);
    Map::Interface::closeLibrary();
    Common::Interface::closeLibrary();
    return result;
}
