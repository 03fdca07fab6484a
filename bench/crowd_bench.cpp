// Crowds going to random goals: the movement library's frame next to DetourCrowd's
// (librecast-dev), in one process, at 100, 1000 and 5000 entities.
//
// The floor: 100 x 100 m at height 0 (y up) with PILLARS pillars of 1 x 1 x 3 m drawn from a
// fixed seed, one triangle soup for both sides. The kit builds its mesh with NavMeshBuilder
// and the scene tests' settings (map/support/scenemesh.h: sectors of 64 cubes, one
// character "human" HEIGHT high stepping CLIMB) with cubes of CELL;
// Recast builds Detour's from the same triangles (cell size and height CELL, the same height,
// climb and agent RADIUS, one tile, the demo's other defaults).
//
// Starts and goals are drawn once from a fixed seed among the points both meshes hold, away
// from the pillars and the border. Entity i starts at start i and goes to goal (i * 31 + k)
// of the goal list for its k-th command (GoalBook); when a command finishes (or ends without reaching
// its goal) the next goal is issued after the frame, on both sides alike.
//
// The kit: the game configuration of the movement tests (MOVE_WITHOUT_INERTIA over INVERSE of
// "AVOID_BLOCKED_LAND", "AVOID_ENTITIES" and "GOTO_POSITION"), every entity of type 0 with a
// hard circle of RADIUS, speed SPEED; the host callback answers positions, rotations and
// sensing from the library's entity store (VESKEntityManagerInterface). Detour: dtCrowd with
// the same radius, height and speed, collision range the kit's sensor radius, the demo's
// update flags and obstacle avoidance.
//
// Each side warms up until every entity has its first path (at most WARM_UP_FRAMES frames;
// the kit with an unlimited path budget), then an iteration is one frame: one 33 ms sub-step
// (Interface::update with PATH_BUDGET search steps; dtCrowd::update(0.033f, nullptr)), timed
// around that call alone. Each benchmark runs VeskBench::ROUNDS times of FRAMES frames, the
// simulation going on from round to round; entities updated per millisecond and the time
// ratios of the medians, kit / DetourCrowd, are printed last.
#include <vesk/common/callback/fileiocallback.h>
#include <vesk/common/interface.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/entitymanager/veskentitymanagerinterface.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/geom/geomdata.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/movecommandposition.h>

#include <benchmark/benchmark.h>

#ifdef VESK_BENCH_WITH_DETOURCROWD
#include <recastnavigation/DetourCrowd.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/Recast.h>
#endif

#include "map/support/scenemesh.h"
#include "support/mapbenchmain.h"
#include "support/ratioreporter.h"
#include "support/recastconfig.h"
#include "veskmove2/support/gameconfig.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <vector>

using namespace VESK::Common;
using Math::Vec3;
using VESK::Map::NavMeshContainer;
namespace Move = VESK::VeskMove2;

namespace {

int const CROWDS[] = {100, 1000, 5000};
constexpr float SIDE = 100.0f;
constexpr int PILLARS = 60;
constexpr float PILLAR_SIZE = 1.0f;
constexpr float PILLAR_HEIGHT = 3.0f;
/// Starts and goals keep this far from a pillar and from the border.
constexpr float CLEARANCE = 1.5f;
constexpr float CELL = 0.25f;
constexpr float HEIGHT = VeskTest::SCENE_CHARACTER_HEIGHT;
constexpr float CLIMB = VeskTest::SCENE_STEP_HEIGHT;
constexpr float RADIUS = 0.4f;
constexpr float SPEED = 2.0f;
/// The game configuration's "sensor_radius" of "AVOID_ENTITIES" and "point_reached_distance".
constexpr float SENSOR_RADIUS = 2.0f;
constexpr float REACHED = 0.3f;
constexpr int GOALS = 4096;
constexpr int FRAMES = 30;
constexpr int WARM_UP_FRAMES = 3000;
constexpr unsigned int FRAME_MS = 33;
constexpr unsigned int PATH_BUDGET = 1000;
constexpr unsigned int UNLIMITED_BUDGET = 0x7FFFFFFF;

using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// ---- the floor -------------------------------------------------------------------------

struct Floor {
    VeskTest::SceneMesh triangles;
    std::vector<Vec3<float>> pillars;  ///< lower corner of each
    std::vector<Vec3<float>> starts;
    std::vector<Vec3<float>> goals;
};

void addQuad(VeskTest::SceneMesh& mesh, Vec3<float> a, Vec3<float> b, Vec3<float> c, Vec3<float> d) {
    uint32_t first = static_cast<uint32_t>(mesh.vertices.size());
    mesh.vertices.insert(mesh.vertices.end(), {a, b, c, d});
    mesh.indices.insert(mesh.indices.end(), {first, first + 1, first + 2, first, first + 2, first + 3});
}

/// The floor in 10 m squares, then each pillar's top and sides, all facing out (the
/// walkable-slope test is one-sided).
Floor makeFloor() {
    Floor floor;
    VeskTest::SceneMesh& mesh = floor.triangles;
    for (float x = 0; x < SIDE; x += 10.0f) {
        for (float z = 0; z < SIDE; z += 10.0f) {
            addQuad(mesh, Vec3<float>(x, 0, z), Vec3<float>(x, 0, z + 10), Vec3<float>(x + 10, 0, z + 10),
                    Vec3<float>(x + 10, 0, z));
        }
    }
    std::mt19937 random(38);
    std::uniform_real_distribution<float> place(5.0f, SIDE - 5.0f - PILLAR_SIZE);
    for (int i = 0; i < PILLARS; ++i) {
        float x0 = place(random);
        float z0 = place(random);
        float x1 = x0 + PILLAR_SIZE;
        float z1 = z0 + PILLAR_SIZE;
        float h = PILLAR_HEIGHT;
        floor.pillars.push_back(Vec3<float>(x0, 0, z0));
        addQuad(mesh, Vec3<float>(x0, h, z0), Vec3<float>(x0, h, z1), Vec3<float>(x1, h, z1), Vec3<float>(x1, h, z0));
        addQuad(mesh, Vec3<float>(x0, 0, z0), Vec3<float>(x0, h, z0), Vec3<float>(x1, h, z0), Vec3<float>(x1, 0, z0));
        addQuad(mesh, Vec3<float>(x1, 0, z0), Vec3<float>(x1, h, z0), Vec3<float>(x1, h, z1), Vec3<float>(x1, 0, z1));
        addQuad(mesh, Vec3<float>(x1, 0, z1), Vec3<float>(x1, h, z1), Vec3<float>(x0, h, z1), Vec3<float>(x0, 0, z1));
        addQuad(mesh, Vec3<float>(x0, 0, z1), Vec3<float>(x0, h, z1), Vec3<float>(x0, h, z0), Vec3<float>(x0, 0, z0));
    }
    return floor;
}

bool clearOfPillars(Floor const& floor, float x, float z) {
    if (x < CLEARANCE || z < CLEARANCE || x > SIDE - CLEARANCE || z > SIDE - CLEARANCE) {
        return false;
    }
    for (Vec3<float> const& p : floor.pillars) {
        if (x > p.mX - CLEARANCE && x < p.mX + PILLAR_SIZE + CLEARANCE && z > p.mZ - CLEARANCE &&
            z < p.mZ + PILLAR_SIZE + CLEARANCE) {
            return false;
        }
    }
    return true;
}

/// The goals one side gives its `count` entities: entity i's k-th is goal (i * 31 + k) of
/// the floor's list, on both sides alike.
class GoalBook {
public:
    GoalBook(Floor const& floor, int count) : mFloor(floor), mGiven(static_cast<size_t>(count), 0) {}

    /// The next goal of `id`.
    Vec3<float> const& next(int id) {
        size_t k = mGiven[static_cast<size_t>(id)]++;
        return mFloor.goals[(static_cast<size_t>(id) * 31 + k) % mFloor.goals.size()];
    }
    /// Whether `id` was given more than its first goal.
    bool movedOn(int id) const { return mGiven[static_cast<size_t>(id)] > 1; }

    /// Prints how many goals after the first `side` gave in `frames`, warm-up included: both
    /// sides should be doing about the same work.
    void report(char const* side, int frames) const {
        size_t further = 0;
        for (size_t given : mGiven) {
            further += given - 1;
        }
        std::fprintf(stderr, "%s, %zu entities: %zu goals reached or given up in %d frames\n", side, mGiven.size(),
                     further, frames);
    }

private:
    Floor const& mFloor;
    std::vector<size_t> mGiven;
};

// ---- the kit ---------------------------------------------------------------------------

/// The scene tests' build settings with cubes of CELL.
std::unique_ptr<NavMeshContainer> buildKitMesh(Floor const& floor) {
    VeskTest::SlopeClassifier classifier;
    std::unique_ptr<VESK::Map::Build::NavMeshBuilder> builder(VESK::Map::Interface::createNavMeshBuilder());
    VESK::Map::Build::NavMeshBuildConfig& config = *builder->getBuildConfig();
    VeskTest::configureSceneBuild(config);
    config.setCubeSize(CELL);
    config.setSectorSize(VeskTest::SCENE_SECTOR_CUBES * CELL);
    builder->addInputGeometry(floor.triangles.geometry(&classifier));
    builder->startNavMeshGeneration(true, -1);
    return std::unique_ptr<NavMeshContainer>(builder->returnBuildResult());
}

/// The host: positions, rotations and sensing from the entity store, whose IDs are the
/// movement IDs (both registered from 0 in the same order); every entity is of type 0 with
/// the answers below; finished and ended commands are noted for the next goal.
class StoreCallback : public Move::Callback {
public:
    void setEntityPosition(int entityID, Vec3<float> const& position) override {
        Move::VESKEntityManagerInterface::setEntityPosition(entityID, position);
    }
    void setEntityRotation(int entityID, float rotation) override {
        Move::VESKEntityManagerInterface::setEntityRotation(entityID, rotation);
    }
    Vec3<float> getEntityPosition(int entityID) override {
        Vec3<float> position;
        Move::VESKEntityManagerInterface::getEntityPosition(entityID, position);
        return position;
    }
    float getEntityRotation(int entityID) override { return Move::VESKEntityManagerInterface::getEntityRotation(entityID); }
    unsigned int getEntitiesInGeom(Move::GeomData<int>* query) override {
        return Move::VESKEntityManagerInterface::getEntitiesInGeom(query);
    }
    void commandFinished(int entityID, Move::MoveCommand*) override { done.push_back(entityID); }
    void commandEnded(int entityID, Move::MoveCommand*, int) override { done.push_back(entityID); }
    void sendReport(Move::MoveReport*) override {}
    int getEntityTypeID(int) override { return 0; }
    Move::Geom* getEntityHardSize(int) override { return &hardSize; }
    Move::Geom* getEntitySoftSize(int) override { return &softSize; }
    int getEntityPriority(int) override { return 1; }
    float getEntityMaxSpeed(int) override { return SPEED; }
    float getEntityMaxRotationSpeed(int) override { return 6.2831855f; }
    float getEntityMaxAcceleration(int) override { return 20.0f; }
    float getEntityMaxBreak(int) override { return 20.0f; }
    void drawLine(int, Vec3<float> const&, Vec3<float> const&, float, float, float) override {}
    void beginStep() override {}

    std::vector<int> done;  ///< entities whose command finished or ended since the last look

private:
    Move::GeomCircle hardSize{Vec3<float>(), RADIUS};
    Move::GeomCircle softSize{Vec3<float>(), 2 * RADIUS};
};

/// Movement running on the kit's mesh with `count` entities, warmed up.
class KitCrowd {
public:
    KitCrowd(Floor const& floor, NavMeshContainer const& mesh, StoreCallback& callback, int count)
        : mCallback(callback), mGoals(floor, count) {
        char path[] = "/tmp/vesk_crowd_XXXXXX";
        int file = mkstemp(path);
        if (file >= 0) {
            close(file);
            std::ofstream(path) << VeskTest::gameConfig();
            mReady = Move::Interface::initMovement(path, &mesh);
            std::remove(path);
        }
        if (!mReady) {
            std::fprintf(stderr, "kit: movement did not start\n");
            return;
        }
        Move::VESKEntityManagerInterface::init(&mesh);
        for (int i = 0; i < count; ++i) {
            int id = Move::VESKEntityManagerInterface::registerEntity(floor.starts[static_cast<size_t>(i)]);
            Move::Interface::registerEntity(id, 0);
        }
        Move::Interface::update(mTime, FRAME_MS, PATH_BUDGET);  // sets the clock
        for (int i = 0; i < count; ++i) {
            giveGoal(i);
        }
        int frame = 0;
        int withPath = 0;
        Clock::time_point start = Clock::now();
        for (; frame < WARM_UP_FRAMES && withPath < count; ++frame) {
            step(UNLIMITED_BUDGET);
            withPath = 0;
            for (int i = 0; i < count; ++i) {
                withPath += mGoals.movedOn(i) || Move::Interface::getPathLength(i) > 0;
            }
        }
        std::fprintf(stderr, "kit, %d entities: %d with a path after %d warm-up frames (%.1f s)\n", count, withPath,
                     frame, secondsSince(start));
    }
    ~KitCrowd() {
        mGoals.report("kit", mFrames);
        Move::VESKEntityManagerInterface::close();
        Move::Interface::closeMovement();
    }
    KitCrowd(KitCrowd const&) = delete;
    KitCrowd& operator=(KitCrowd const&) = delete;

    bool ready() const { return mReady; }

    /// One frame; the seconds spent in Interface::update.
    double step(unsigned int pathBudget = PATH_BUDGET) {
        ++mFrames;
        mTime += FRAME_MS;
        Clock::time_point start = Clock::now();
        Move::Interface::update(mTime, FRAME_MS, pathBudget);
        double seconds = secondsSince(start);
        std::vector<int> done;
        done.swap(mCallback.done);
        for (int id : done) {
            giveGoal(id);
        }
        return seconds;
    }

private:
    void giveGoal(int id) { Move::Interface::setCommand(Move::MoveCommandPosition(mGoals.next(id), id, REACHED)); }

    StoreCallback& mCallback;
    GoalBook mGoals;
    unsigned int mTime = 1000;
    int mFrames = 0;
    bool mReady = false;
};

// ---- DetourCrowd -----------------------------------------------------------------------

#ifdef VESK_BENCH_WITH_DETOURCROWD

/// Detour's mesh built by Recast from the floor's triangles, one tile.
class DetourFloor {
public:
    explicit DetourFloor(Floor const& floor) {
        std::vector<float> verts;
        for (Vec3<float> const& v : floor.triangles.vertices) {
            verts.insert(verts.end(), {v.mX, v.mY, v.mZ});
        }
        std::vector<int> tris(floor.triangles.indices.begin(), floor.triangles.indices.end());
        int const nverts = static_cast<int>(verts.size() / 3);
        int const ntris = static_cast<int>(tris.size() / 3);

        rcConfig config = VeskBench::recastConfig(CELL, HEIGHT, CLIMB, RADIUS, 45.0f, 6);
        rcCalcBounds(verts.data(), nverts, config.bmin, config.bmax);
        rcCalcGridSize(config.bmin, config.bmax, config.cs, &config.width, &config.height);

        rcContext context(false);
        rcHeightfield* heightfield = rcAllocHeightfield();
        rcCompactHeightfield* compact = rcAllocCompactHeightfield();
        rcContourSet* contours = rcAllocContourSet();
        rcPolyMesh* polys = rcAllocPolyMesh();
        rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
        std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
        bool built =
            rcCreateHeightfield(&context, *heightfield, config.width, config.height, config.bmin, config.bmax,
                                config.cs, config.ch);
        if (built) {
            rcMarkWalkableTriangles(&context, config.walkableSlopeAngle, verts.data(), nverts, tris.data(), ntris,
                                    areas.data());
            built = rcRasterizeTriangles(&context, verts.data(), nverts, tris.data(), areas.data(), ntris,
                                         *heightfield, config.walkableClimb);
        }
        if (built) {
            rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *heightfield);
            rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *heightfield);
            rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *heightfield);
            built = rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *heightfield,
                                              *compact) &&
                    rcErodeWalkableArea(&context, config.walkableRadius, *compact) &&
                    rcBuildDistanceField(&context, *compact) &&
                    rcBuildRegions(&context, *compact, 0, config.minRegionArea, config.mergeRegionArea) &&
                    rcBuildContours(&context, *compact, config.maxSimplificationError, config.maxEdgeLen, *contours) &&
                    rcBuildPolyMesh(&context, *contours, config.maxVertsPerPoly, *polys) &&
                    rcBuildPolyMeshDetail(&context, *polys, *compact, config.detailSampleDist,
                                          config.detailSampleMaxError, *detail);
        }
        if (built) {
            for (int i = 0; i < polys->npolys; ++i) {
                polys->flags[i] = polys->areas[i] == RC_WALKABLE_AREA ? WALKABLE : 0;
            }
            dtNavMeshCreateParams params{};
            params.verts = polys->verts;
            params.vertCount = polys->nverts;
            params.polys = polys->polys;
            params.polyAreas = polys->areas;
            params.polyFlags = polys->flags;
            params.polyCount = polys->npolys;
            params.nvp = polys->nvp;
            params.detailMeshes = detail->meshes;
            params.detailVerts = detail->verts;
            params.detailVertsCount = detail->nverts;
            params.detailTris = detail->tris;
            params.detailTriCount = detail->ntris;
            params.walkableHeight = HEIGHT;
            params.walkableRadius = RADIUS;
            params.walkableClimb = CLIMB;
            rcVcopy(params.bmin, polys->bmin);
            rcVcopy(params.bmax, polys->bmax);
            params.cs = config.cs;
            params.ch = config.ch;
            params.buildBvTree = true;
            unsigned char* data = nullptr;
            int size = 0;
            mNavMesh = dtAllocNavMesh();
            built = dtCreateNavMeshData(&params, &data, &size);
            if (built && dtStatusFailed(mNavMesh->init(data, size, DT_TILE_FREE_DATA))) {
                dtFree(data);
                built = false;
            }
            mPolys = polys->npolys;
        }
        rcFreeHeightField(heightfield);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(polys);
        rcFreePolyMeshDetail(detail);
        mQuery = dtAllocNavMeshQuery();
        mReady = built && mQuery != nullptr && dtStatusSucceed(mQuery->init(mNavMesh, 2048));
        mFilter.setIncludeFlags(WALKABLE);
    }
    ~DetourFloor() {
        dtFreeNavMeshQuery(mQuery);
        dtFreeNavMesh(mNavMesh);
    }
    DetourFloor(DetourFloor const&) = delete;
    DetourFloor& operator=(DetourFloor const&) = delete;

    bool ready() const { return mReady; }
    int polygons() const { return mPolys; }
    dtNavMesh* navMesh() const { return mNavMesh; }

    /// The polygon right under `point` (0 for none); `nearest` receives the point on it.
    dtPolyRef polygonAt(Vec3<float> const& point, float nearest[3]) const {
        float const position[3] = {point.mX, point.mY, point.mZ};
        float const extents[3] = {0.05f, 1.0f, 0.05f};
        dtPolyRef ref = 0;
        mQuery->findNearestPoly(position, extents, &mFilter, &ref, nearest);
        bool over = ref != 0 && std::fabs(nearest[0] - point.mX) < 1e-3f && std::fabs(nearest[2] - point.mZ) < 1e-3f;
        return over ? ref : 0;
    }

    static constexpr unsigned short WALKABLE = 1;

private:
    dtNavMesh* mNavMesh = nullptr;
    dtNavMeshQuery* mQuery = nullptr;
    dtQueryFilter mFilter;
    int mPolys = 0;
    bool mReady = false;
};

/// A dtCrowd of `count` agents on the Detour floor, warmed up.
class DetourCrowdRun {
public:
    DetourCrowdRun(Floor const& floor, DetourFloor const& mesh, int count)
        : mMesh(mesh), mGoals(floor, count), mTargets(static_cast<size_t>(count)) {
        mCrowd = dtAllocCrowd();
        mReady = mCrowd != nullptr && mCrowd->init(count, RADIUS, mesh.navMesh());
        if (!mReady) {
            std::fprintf(stderr, "DetourCrowd: dtCrowd::init failed\n");
            return;
        }
        dtCrowdAgentParams params{};
        params.radius = RADIUS;
        params.height = HEIGHT;
        params.maxAcceleration = 20.0f;
        params.maxSpeed = SPEED;
        params.collisionQueryRange = SENSOR_RADIUS;
        params.pathOptimizationRange = RADIUS * 30.0f;
        params.updateFlags = DT_CROWD_ANTICIPATE_TURNS | DT_CROWD_OPTIMIZE_VIS | DT_CROWD_OPTIMIZE_TOPO |
                             DT_CROWD_OBSTACLE_AVOIDANCE | DT_CROWD_SEPARATION;
        params.obstacleAvoidanceType = 3;
        params.separationWeight = 2.0f;
        for (int i = 0; i < count; ++i) {
            Vec3<float> const& start = floor.starts[static_cast<size_t>(i)];
            float const position[3] = {start.mX, start.mY, start.mZ};
            mCrowd->addAgent(position, &params);
            giveGoal(i);
        }
        int frame = 0;
        int withPath = 0;
        Clock::time_point start = Clock::now();
        for (; frame < WARM_UP_FRAMES && withPath < count; ++frame) {
            step();
            withPath = 0;
            for (int i = 0; i < count; ++i) {
                dtCrowdAgent const* agent = mCrowd->getAgent(i);
                withPath += mGoals.movedOn(i) ||
                            (agent->targetState == DT_CROWDAGENT_TARGET_VALID && !agent->partial);
            }
        }
        std::fprintf(stderr, "DetourCrowd, %d agents: %d with a complete path after %d warm-up frames (%.1f s)\n",
                     count, withPath, frame, secondsSince(start));
    }
    ~DetourCrowdRun() {
        mGoals.report("DetourCrowd", mFrames);
        dtFreeCrowd(mCrowd);
    }
    DetourCrowdRun(DetourCrowdRun const&) = delete;
    DetourCrowdRun& operator=(DetourCrowdRun const&) = delete;

    bool ready() const { return mReady; }

    /// One frame; the seconds spent in dtCrowd::update.
    double step() {
        ++mFrames;
        Clock::time_point start = Clock::now();
        mCrowd->update(0.033f, nullptr);
        double seconds = secondsSince(start);
        // The kit's go-to finishes within the reached distance of its goal, or ends when it
        // has no way there: Detour's move request fails, or a path stops short of the goal.
        for (int i = 0; i < mCrowd->getAgentCount(); ++i) {
            dtCrowdAgent const* agent = mCrowd->getAgent(i);
            Vec3<float> const& goal = mTargets[static_cast<size_t>(i)];
            float dx = agent->npos[0] - goal.mX;
            float dz = agent->npos[2] - goal.mZ;
            bool failed = agent->targetState == DT_CROWDAGENT_TARGET_FAILED;
            bool stuck = agent->targetState == DT_CROWDAGENT_TARGET_VALID && agent->partial && agent->ncorners == 0;
            if (dx * dx + dz * dz < REACHED * REACHED || failed || stuck) {
                giveGoal(i);
            }
        }
        return seconds;
    }

private:
    void giveGoal(int id) {
        Vec3<float> const& goal = mGoals.next(id);
        float nearest[3];
        dtPolyRef ref = mMesh.polygonAt(goal, nearest);
        mTargets[static_cast<size_t>(id)] = goal;
        mCrowd->requestMoveTarget(id, ref, nearest);
    }

    DetourFloor const& mMesh;
    GoalBook mGoals;
    dtCrowd* mCrowd = nullptr;
    std::vector<Vec3<float>> mTargets;
    int mFrames = 0;
    bool mReady = false;
};

#endif

// ---- the runs --------------------------------------------------------------------------

/// What every benchmark shares; made in main.
struct World {
    Floor floor;
    std::unique_ptr<NavMeshContainer> kitMesh;
    StoreCallback* callback = nullptr;  ///< owned by the movement library
    std::unique_ptr<KitCrowd> kit;      ///< the crowd of the benchmark running
#ifdef VESK_BENCH_WITH_DETOURCROWD
    std::unique_ptr<DetourFloor> detourMesh;
    std::unique_ptr<DetourCrowdRun> detour;
#endif
    int kitCount = 0;
    int detourCount = 0;
};

World* gWorld = nullptr;

/// Draws starts and goals among the points both meshes hold (`held`).
template <class Held>
void drawPoints(Floor& floor, Held held) {
    std::mt19937 random(3800);
    std::uniform_real_distribution<float> coordinate(0.0f, SIDE);
    size_t const wanted = static_cast<size_t>(CROWDS[sizeof(CROWDS) / sizeof(CROWDS[0]) - 1]);
    for (int tries = 0; (floor.starts.size() < wanted || floor.goals.size() < GOALS) && tries < 1000000; ++tries) {
        Vec3<float> point(coordinate(random), 0.0f, coordinate(random));
        if (!clearOfPillars(floor, point.mX, point.mZ) || !held(point)) {
            continue;
        }
        (floor.starts.size() < wanted ? floor.starts : floor.goals).push_back(point);
    }
}

/// Runs the benchmark's frames on `crowd`, made anew by `make` for the benchmark's entity
/// count when `heldCount` differs; skipped with `failure` when the crowd is not ready.
template <class Crowd, class Make>
void runFrames(benchmark::State& state, std::unique_ptr<Crowd>& crowd, int& heldCount, Make make,
               char const* failure) {
    int count = static_cast<int>(state.range(0));
    if (heldCount != count) {
        crowd.reset();
        crowd.reset(make(count));
        heldCount = count;
    }
    if (!crowd->ready()) {
        state.SkipWithError(failure);
        return;
    }
    for (auto _ : state) {
        state.SetIterationTime(crowd->step());
    }
}

void runKit(benchmark::State& state) {
    runFrames(
        state, gWorld->kit, gWorld->kitCount,
        [](int count) { return new KitCrowd(gWorld->floor, *gWorld->kitMesh, *gWorld->callback, count); },
        "movement did not start");
}

#ifdef VESK_BENCH_WITH_DETOURCROWD
void runDetour(benchmark::State& state) {
    if (!gWorld->detourMesh->ready()) {
        state.SkipWithError("Recast built no Detour mesh");
        return;
    }
    runFrames(
        state, gWorld->detour, gWorld->detourCount,
        [](int count) { return new DetourCrowdRun(gWorld->floor, *gWorld->detourMesh, count); },
        "dtCrowd::init failed");
}
#endif

}  // namespace

int main(int argc, char** argv) {
    if (!VeskBench::readFlags(argc, argv)) {
        return 1;
    }
    VeskBench::CommonLibrary common;
    VeskBench::MapLibrary map;
    World world;
    gWorld = &world;
    world.floor = makeFloor();
    world.kitMesh = buildKitMesh(world.floor);
    if (world.kitMesh == nullptr) {
        std::fprintf(stderr, "kit: the floor's build gave no mesh\n");
        return 1;
    }
    world.callback = new StoreCallback();
    Move::Interface::initLibrary(SharedPtr<Move::Callback>(world.callback));
#ifdef VESK_BENCH_WITH_DETOURCROWD
    world.detourMesh.reset(new DetourFloor(world.floor));
    drawPoints(world.floor, [&](Vec3<float> const& point) {
        float nearest[3];
        return world.kitMesh->searchNode(point).isValid() &&
               (!world.detourMesh->ready() || world.detourMesh->polygonAt(point, nearest) != 0);
    });
    std::fprintf(stderr, "floor: %u triangles; kit %u nodes, Detour %d polygons; %zu starts, %zu goals\n",
                 world.floor.triangles.triangleCount(), world.kitMesh->getNumNodes(), world.detourMesh->polygons(),
                 world.floor.starts.size(), world.floor.goals.size());
#else
    drawPoints(world.floor, [&](Vec3<float> const& point) { return world.kitMesh->searchNode(point).isValid(); });
#endif

    for (int count : CROWDS) {
        benchmark::RegisterBenchmark("Crowd/Kit", runKit)
            ->Arg(count)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(FRAMES)
            ->Repetitions(VeskBench::ROUNDS);
#ifdef VESK_BENCH_WITH_DETOURCROWD
        benchmark::RegisterBenchmark("Crowd/DetourCrowd", runDetour)
            ->Arg(count)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(FRAMES)
            ->Repetitions(VeskBench::ROUNDS);
#endif
    }
    VeskBench::RatioReporter reporter;
    int result = VeskBench::runBenchmarks(&reporter);
    std::printf("\nentities updated per millisecond (median frame), kit / DetourCrowd frame time (below 1: the kit "
                "is faster)\n");
    for (int count : CROWDS) {
        std::string const n = "/" + std::to_string(count);
        VeskBench::RatioReporter::Figures const* kit = reporter.find("Crowd/Kit" + n);
        VeskBench::RatioReporter::Figures const* peer = reporter.find("Crowd/DetourCrowd" + n);
        if (kit != nullptr && kit->realTime > 0) {
            std::printf("%5d entities: kit %8.1f/ms", count, count / kit->realTime);
            if (peer != nullptr && peer->realTime > 0) {
                std::printf("   DetourCrowd %8.1f/ms   kit / peer time = %.2f", count / peer->realTime,
                            kit->realTime / peer->realTime);
            }
            std::printf("\n");
        }
    }
    world.kit.reset();
#ifdef VESK_BENCH_WITH_DETOURCROWD
    world.detour.reset();
#endif
    Move::Interface::closeLibrary();
    return result;
}
