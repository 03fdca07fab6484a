#ifndef VESK_TESTS_VESKMOVE2_SUPPORT_GROUPWALK_H
#define VESK_TESTS_VESKMOVE2_SUPPORT_GROUPWALK_H

// Groups moving over a level's mesh as a game moves them, measured: a crowd walking random
// goals, a walker with a follower, a formation behind its leader. Each run is the README's
// veskmove2 host grown to many entities: bodies of hard radius 0.4 m (soft radius 0.8 m unless
// the caller says otherwise), 2 m/s, frames of 33 ms, a path budget of 1000, positions kept
// in the library's entity store, which answers getEntitiesInGeom with every entity inside the
// queried shape. Goals and starts are the middles of nodes of the mesh's largest connected
// part, drawn from a seed and a run number, so that a run is the same on every replay.
// For the scene group tests and the walk table (bench/walks_table.cpp). Header only; the
// common, map and movement libraries are started by the caller, movement is not.

#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/veskmove2/entitymanager/veskentitymanagerinterface.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/movecommandfollow.h>
#include <vesk/veskmove2/movecommandposition.h>

#include "support/tempdirectory.h"
#include "veskmove2/support/walkerbody.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace VeskTest {

// ---- the host -----------------------------------------------------------------------------

/// The entity types of the shipped examples/crowd_demo/movement.xml the groups use: walkers
/// ("goto"), formation members ("follow") and formation leaders ("lead"); and the follower
/// type that followerConfig adds.
enum GroupType { GROUP_WALKER = 0, GROUP_MEMBER = 3, GROUP_LEADER = 4, GROUP_FOLLOWER = 9 };

constexpr float GROUP_HARD_RADIUS = 0.4f;
constexpr float GROUP_SOFT_RADIUS = 0.8f;
constexpr float GROUP_SPEED = WalkerBody::MAX_SPEED;
constexpr unsigned int GROUP_FRAME_MS = 33;
constexpr unsigned int GROUP_PATH_BUDGET = 1000;

/// The host of a group: positions, rotations and sensing from the entity store, whose IDs
/// (from 0, in the order of registration) are the movement IDs too. Every entity is a circle
/// of hard radius GROUP_HARD_RADIUS and soft radius mSoftRadius at GROUP_SPEED, but a formation
/// leader, which is the group's virtual middle: a point. Finished and ended commands are kept
/// in mDone until the runner looks.
class GroupHost : public WalkerBody {
public:
    /// What became of one command.
    struct Done {
        int id;
        bool finished;
        int status;  ///< the MoveStatus of an ended command
    };

    using Store = VESK::VeskMove2::VESKEntityManagerInterface;

    void setEntityPosition(int id, VESK::Common::Math::Vec3<float> const& position) override {
        Store::setEntityPosition(id, position);
    }
    void setEntityRotation(int id, float rotation) override { Store::setEntityRotation(id, rotation); }
    VESK::Common::Math::Vec3<float> getEntityPosition(int id) override {
        VESK::Common::Math::Vec3<float> position;
        Store::getEntityPosition(id, position);
        return position;
    }
    float getEntityRotation(int id) override {
        float const rotation = Store::getEntityRotation(id);
        return rotation < 0.0f ? 0.0f : rotation;
    }
    unsigned int getEntitiesInGeom(VESK::VeskMove2::GeomData<int>* query) override {
        return Store::getEntitiesInGeom(query);
    }
    void commandFinished(int id, VESK::VeskMove2::MoveCommand*) override { mDone.push_back(Done{id, true, 0}); }
    void commandEnded(int id, VESK::VeskMove2::MoveCommand*, int status) override {
        mDone.push_back(Done{id, false, status});
    }
    int getEntityTypeID(int id) override { return typeOf(id); }
    VESK::VeskMove2::Geom* getEntityHardSize(int id) override { return typeOf(id) == GROUP_LEADER ? &mPoint : &mHard; }
    VESK::VeskMove2::Geom* getEntitySoftSize(int id) override { return typeOf(id) == GROUP_LEADER ? &mPoint : &mSoft; }

    /// Starts a run: no entities, no commands done, soft radius `softRadius`.
    void reset(float softRadius) {
        mTypes.clear();
        mDone.clear();
        mSoft.setRadius(softRadius);
        mSeconds = 0.0f;
    }
    /// Puts an entity of `type` at `position` into the store and movement; its ID.
    int add(GroupType type, VESK::Common::Math::Vec3<float> const& position, bool registerWithMovement = true) {
        int const id = Store::registerEntity(position);
        if (id < 0) {
            return id;
        }
        if (mTypes.size() <= static_cast<size_t>(id)) {
            mTypes.resize(static_cast<size_t>(id) + 1, GROUP_WALKER);
        }
        mTypes[static_cast<size_t>(id)] = type;
        if (registerWithMovement) {
            VESK::VeskMove2::Interface::registerEntity(id, type);
        }
        return id;
    }
    VESK::Common::Math::Vec3<float> positionOf(int id) { return getEntityPosition(id); }

    std::vector<Done> mDone;
    float mSeconds = 0.0f;  ///< game time of the run under way

private:
    int typeOf(int id) const {
        return id >= 0 && static_cast<size_t>(id) < mTypes.size() ? mTypes[static_cast<size_t>(id)] : GROUP_WALKER;
    }

    std::vector<int> mTypes;
    VESK::VeskMove2::GeomCircle mHard{VESK::Common::Math::Vec3<float>(), GROUP_HARD_RADIUS};
    VESK::VeskMove2::GeomCircle mSoft{VESK::Common::Math::Vec3<float>(), GROUP_SOFT_RADIUS};
    VESK::VeskMove2::GeomCircle mPoint{VESK::Common::Math::Vec3<float>(), 0.0f};
};

// ---- distances over the mesh --------------------------------------------------------------

/// The mesh's nodes as a graph for distances along the ground: a node stands for its middle
/// point, and two linked nodes are as far apart as the way from one middle through the middle
/// of their shared edge to the other. Measures how far an entity still is from its goal
/// whatever way its own plan takes.
class MeshDistances {
public:
    /// Every node's distance to one goal, worked out as far as it has been asked for (a
    /// search from the goal outward, resumed by each question that reaches beyond it).
    struct Field {
        VESK::Common::Math::Vec3<float> goal;
        int goalNode = -1;
        std::vector<float> metres;                ///< by graph index; infinity where none is known yet
        std::vector<std::pair<float, int>> open;  ///< a heap, nearest first
    };

    explicit MeshDistances(VESK::Map::NavMeshContainer const& mesh) : mMesh(mesh) {
        uint32_t count = 0;
        for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
            mFirst.push_back(count);
            VESK::Map::NavMeshSector const* sector = mesh.getSector(s);
            count += sector != nullptr ? sector->getNumNodes() : 0;
        }
        mMiddles.reserve(count);
        for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
            VESK::Map::NavMeshSector const* sector = mesh.getSector(s);
            for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
                mMiddles.push_back(mesh.getNodeMiddlePoint(VESK::Map::GlobalNodeID(s, n)));
            }
        }
        mLinkStart.reserve(count + 1);
        for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
            VESK::Map::NavMeshSector const* sector = mesh.getSector(s);
            for (uint32_t n = 0; sector != nullptr && n < sector->getNumNodes(); ++n) {
                VESK::Map::GlobalNodeID const id(s, n);
                mLinkStart.push_back(static_cast<uint32_t>(mLinks.size()));
                VESK::Map::NavMeshNode const& node = sector->getNode(n);
                for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                    VESK::Map::GlobalNodeID const across = node.mEdges[e].mNeighbour;
                    if (!across.isValid() || mesh.getSector(across.getSectorID()) == nullptr) {
                        continue;
                    }
                    VESK::Common::Math::Vec3<float> a, b;
                    mesh.getEdgeEndpoints(a, b, id, e);
                    VESK::Common::Math::Vec3<float> const door = (a + b) * 0.5f;
                    int const to = index(across);
                    mLinks.push_back(Link{to, length(door - mMiddles[index(id)]) + length(mMiddles[to] - door)});
                }
            }
        }
        mLinkStart.push_back(static_cast<uint32_t>(mLinks.size()));
    }

    /// Starts `field` toward `goal`; nothing is worked out yet.
    void fieldTo(VESK::Common::Math::Vec3<float> const& goal, Field& field) const {
        field.goal = goal;
        field.goalNode = nodeOf(goal);
        field.metres.assign(mMiddles.size(), INFINITY);
        field.open.clear();
        if (field.goalNode >= 0) {
            size_t const start = static_cast<size_t>(field.goalNode);
            field.metres[start] = length(goal - mMiddles[start]);
            field.open.emplace_back(field.metres[start], field.goalNode);
        }
    }

    /// Works `field` out until the distance of `node` is final (every node's for -1).
    void settle(Field& field, int node) const {
        std::greater<std::pair<float, int>> const later;
        std::vector<float>& metres = field.metres;
        while (!field.open.empty() && (node < 0 || field.open.front().first < metres[static_cast<size_t>(node)])) {
            std::pop_heap(field.open.begin(), field.open.end(), later);
            std::pair<float, int> const top = field.open.back();
            field.open.pop_back();
            size_t const at = static_cast<size_t>(top.second);
            if (top.first > metres[at]) {
                continue;
            }
            for (uint32_t l = mLinkStart[at]; l < mLinkStart[at + 1]; ++l) {
                Link const& link = mLinks[l];
                float const d = top.first + link.metres;
                if (d < metres[static_cast<size_t>(link.to)]) {
                    metres[static_cast<size_t>(link.to)] = d;
                    field.open.emplace_back(d, link.to);
                    std::push_heap(field.open.begin(), field.open.end(), later);
                }
            }
        }
    }

    /// How far `position` is from the goal of `field` along the ground: through the middle of
    /// the node under it, straight within the goal's own node; -1 off the mesh or where no
    /// way leads.
    float distance(Field& field, VESK::Common::Math::Vec3<float> const& position) const {
        int const node = nodeOf(position);
        if (node < 0) {
            return -1.0f;
        }
        if (node == field.goalNode) {
            return length(field.goal - position);
        }
        settle(field, node);
        float const metres = field.metres[static_cast<size_t>(node)];
        return std::isinf(metres) ? -1.0f : metres + length(position - mMiddles[static_cast<size_t>(node)]);
    }

    /// The graph index of the node under `position`; -1 where none is.
    int nodeOf(VESK::Common::Math::Vec3<float> const& position) const {
        VESK::Map::GlobalNodeID const id = mMesh.searchNode(position);
        return id.isValid() ? index(id) : -1;
    }
    int index(VESK::Map::GlobalNodeID id) const {
        return static_cast<int>(mFirst[id.getSectorID()] + id.getNodeIndex());
    }
    VESK::Common::Math::Vec3<float> const& middle(int node) const { return mMiddles[static_cast<size_t>(node)]; }

    static float length(VESK::Common::Math::Vec3<float> const& v) { return std::sqrt(v.dot(v)); }

private:
    struct Link {
        int to;
        float metres;
    };
    VESK::Map::NavMeshContainer const& mMesh;
    std::vector<uint32_t> mFirst;  ///< per sector, the index of its node 0
    std::vector<VESK::Common::Math::Vec3<float>> mMiddles;
    std::vector<uint32_t> mLinkStart;
    std::vector<Link> mLinks;
};

// ---- the runs -----------------------------------------------------------------------------

/// What every run is given: the mesh, its largest part (largestPart) and distances over it,
/// the movement configuration file, the seed and the run number that draw its starts and goals.
struct GroupRunSetup {
    VESK::Map::NavMeshContainer const* mesh = nullptr;
    std::vector<VESK::Map::GlobalNodeID> const* part = nullptr;
    MeshDistances const* distances = nullptr;
    std::string config;
    unsigned int seed = 1;
    unsigned int run = 0;
    float softRadius = GROUP_SOFT_RADIUS;
    /// Called with a line on each thing that went wrong (for a verbose listing); may be empty.
    std::function<void(std::string const&)> note;
    /// Called after each frame of a run with its game time (for a trace); may be empty.
    std::function<void(float)> frame;
};

/// The crowd's figures.
struct CrowdFigures {
    bool started = false;  ///< false: the configuration was refused, nothing ran
    int finished = 0;
    int ended = 0;
    int stalledEntities = 0;    ///< entities whose distance to their goal did not fall by 1 m within 30 s
    float longestStall = 0.0f;  ///< seconds, the longest time a command went without coming 1 m nearer
    long long deepFrames = 0;   ///< entity-frames overlapping another entity deeper than 0.1 m
    long long entityFrames = 0;
    float longestOverlap = 0.0f;  ///< seconds, the longest run of frames one pair overlapped that deep

    float endedPercent() const {
        if (finished == 0) {
            return ended > 0 ? 100.0f : 0.0f;
        }
        return 100.0f * static_cast<float>(ended) / static_cast<float>(finished);
    }
    float deepPercent() const {
        return entityFrames > 0 ? 100.0f * static_cast<float>(deepFrames) / static_cast<float>(entityFrames) : 0.0f;
    }
};

/// What a run of legs gave: a walker or a leader sent from goal to goal, and the entities that
/// go with it.
struct LegFigures {
    bool started = false;  ///< false: the configuration was refused or the group not formed
    int legs = 0;
    int finished = 0;
    int ended = 0;
    int walking = 0;          ///< legs still under way after LEG_LIMIT_SECONDS
    int together = 0;         ///< legs after which every companion was within 8 m 5 s after
    float worst = 0.0f;       ///< metres, the farthest a companion was at such a look
    int companionEnds = 0;    ///< commands of the companions that ended
};

namespace GroupDetail {

constexpr float STALL_SECONDS = 30.0f;
constexpr float STALL_PROGRESS = 1.0f;
constexpr float DEEP_OVERLAP = 0.1f;
/// Entities farther apart than this along the up axis stand on different floors.
constexpr float SAME_FLOOR = 1.5f;
constexpr int SAMPLE_FRAMES = 15;

inline std::string format(char const* pattern, ...) __attribute__((format(printf, 1, 2)));
inline std::string format(char const* pattern, ...) {
    char text[512];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof(text), pattern, args);
    va_end(args);
    return text;
}

inline std::string point(VESK::Common::Math::Vec3<float> const& p) {
    return format("(%.2f %.2f %.2f)", p.mX, p.mY, p.mZ);
}

/// The seed of one run of one scenario.
inline std::mt19937 randomFor(GroupRunSetup const& setup, unsigned int scenario) {
    std::seed_seq seq{setup.seed, setup.run, scenario};
    return std::mt19937(seq);
}

inline VESK::Common::Math::Vec3<float> randomPoint(GroupRunSetup const& setup, std::mt19937& random) {
    std::vector<VESK::Map::GlobalNodeID> const& part = *setup.part;
    return setup.mesh->getNodeMiddlePoint(part[random() % part.size()]);
}

/// The longest time, in seconds, that the distances sampled along one command (time, metres)
/// went without falling by STALL_PROGRESS, the command having run until `end`.
/// `from`, when given, takes the sample the longest such time began at (time, metres).
inline float longestStall(std::vector<std::pair<float, float>> const& samples, float end,
                          std::pair<float, float>* from = nullptr) {
    float longest = 0.0f;
    for (size_t i = 0; i < samples.size(); ++i) {
        float until = end;
        for (size_t j = i + 1; j < samples.size(); ++j) {
            if (samples[j].second <= samples[i].second - STALL_PROGRESS) {
                until = samples[j].first;
                break;
            }
        }
        if (until - samples[i].first > longest) {
            longest = until - samples[i].first;
            if (from != nullptr) {
                *from = samples[i];
            }
        }
        if (end - samples[i].first <= longest) {
            break;  // no later start can last longer
        }
    }
    return longest;
}

/// Up to `count` points near `from` along the ground (node middles of the part, nearest first)
/// at least `spacing` from `from` and from each other.
inline std::vector<VESK::Common::Math::Vec3<float>> pointsNear(GroupRunSetup const& setup,
                                                              VESK::Common::Math::Vec3<float> const& from,
                                                              size_t count, float spacing) {
    MeshDistances::Field field;
    setup.distances->fieldTo(from, field);
    setup.distances->settle(field, -1);
    std::vector<std::pair<float, int>> order;
    for (VESK::Map::GlobalNodeID id : *setup.part) {
        int const node = setup.distances->index(id);
        order.emplace_back(field.metres[static_cast<size_t>(node)], node);
    }
    std::sort(order.begin(), order.end());
    std::vector<VESK::Common::Math::Vec3<float>> points;
    for (auto const& entry : order) {
        if (points.size() == count || std::isinf(entry.first)) {
            break;
        }
        VESK::Common::Math::Vec3<float> const& p = setup.distances->middle(entry.second);
        bool clear = MeshDistances::length(p - from) >= spacing;
        for (auto const& q : points) {
            clear = clear && MeshDistances::length(p - q) >= spacing;
        }
        if (clear) {
            points.push_back(p);
        }
    }
    return points;
}

/// The frames of one run: updates, hands out the commands done, keeps the game time.
class Frames {
public:
    explicit Frames(GroupHost& host) : mHost(host) {}
    /// One frame; the commands done in it.
    std::vector<GroupHost::Done> step() {
        VESK::VeskMove2::Interface::update(mNow, GROUP_FRAME_MS, GROUP_PATH_BUDGET);
        mNow += GROUP_FRAME_MS;
        mHost.mSeconds = seconds();
        std::vector<GroupHost::Done> done;
        done.swap(mHost.mDone);
        return done;
    }
    float seconds() const { return static_cast<float>(mNow) / 1000.0f; }

private:
    GroupHost& mHost;
    unsigned int mNow = 0;
};

}  // namespace GroupDetail

/// `shipped` (the text of examples/crowd_demo/movement.xml) with entity type GROUP_FOLLOWER,
/// whose FOLLOW commands follow an entity around walls and other entities with the walkers'
/// settings (FOLLOW_ENTITY after AVOID_BLOCKED_LAND and AVOID_ENTITIES). "" when the text
/// lacks a section it needs.
inline std::string followerConfig(std::string text) {
    struct Insert {
        char const* before;
        std::string what;
    };
    std::string behaviour;
    if (text.find("<behaviour>FOLLOW_ENTITY</behaviour>") == std::string::npos) {
        behaviour = "<behaviour>FOLLOW_ENTITY</behaviour>";
    }
    Insert const inserts[] = {
        {"</behaviours>", behaviour},
        {"</actuators>",
         "<actuator name=\"groups_trail\"><type>INVERSE</type><entries><behaviour>AVOID_BLOCKED_LAND</behaviour>"
         "<behaviour>AVOID_ENTITIES</behaviour><behaviour>FOLLOW_ENTITY</behaviour></entries></actuator>"
         "<actuator name=\"groups_tail\"><type>MOVE_WITHOUT_INERTIA</type><entries><actuator>groups_trail</actuator>"
         "</entries></actuator>"},
        {"</command_mappings>",
         "<mapping><entity_type_id>" + std::to_string(GROUP_FOLLOWER) +
             "</entity_type_id><commands><command_actuator_mapping>idle</command_actuator_mapping>"
             "<command_actuator_mapping>groups_follow</command_actuator_mapping></commands></mapping>"},
        {"</commands>",
         "<command_actuator_mapping name=\"groups_follow\"><id>0</id><type>FOLLOW</type><actuator>groups_tail"
         "</actuator><parameters><behaviour name=\"AVOID_BLOCKED_LAND\"><wall_dist>1</wall_dist></behaviour>"
         "<behaviour name=\"AVOID_ENTITIES\"><sensor_radius>3</sensor_radius></behaviour></parameters>"
         "</command_actuator_mapping>"},
    };
    for (Insert const& insert : inserts) {
        size_t const at = text.rfind(insert.before);
        if (at == std::string::npos) {
            return "";
        }
        text.insert(at, insert.what);
    }
    return text;
}

/// A file holding a text for as long as it lives (a movement configuration made up in memory,
/// which initMovement reads from a file), in a temporary directory of its own.
class TextFile {
public:
    explicit TextFile(std::string const& text) : mPath(mDirectory / "movement.xml") { writeTextFile(mPath, text); }

    /// The file's name.
    std::string const& path() const { return mPath; }

private:
    TempDirectory mDirectory;
    std::string mPath;
};

namespace GroupDetail {

/// One run's movement library and entity store: the host reset to the run's soft radius,
/// movement started with the run's configuration and, when it took it, the store on the run's
/// mesh; both closed again when the run goes out of scope.
class GroupRun {
public:
    GroupRun(GroupHost& host, GroupRunSetup const& setup) {
        host.reset(setup.softRadius);
        mStarted = VESK::VeskMove2::Interface::initMovement(setup.config.c_str(), setup.mesh);
        if (mStarted) {
            GroupHost::Store::init(setup.mesh);
        }
    }
    ~GroupRun() {
        if (mStarted) {
            GroupHost::Store::close();
            VESK::VeskMove2::Interface::closeMovement();
        }
    }
    GroupRun(GroupRun const&) = delete;
    GroupRun& operator=(GroupRun const&) = delete;

    /// False when movement refused the configuration: nothing may be run then.
    bool started() const { return mStarted; }

private:
    bool mStarted = false;
};

}  // namespace GroupDetail

/// A crowd of `entities` walkers ("goto" of the configuration), each sent to a random goal,
/// and to a new one after the frame in which its command finished or ended, for `seconds` of
/// game time. Starts keep 1 m apart.
inline CrowdFigures runCrowd(GroupHost& host, GroupRunSetup const& setup, int entities, float seconds) {
    using VESK::Common::Math::Vec3;
    using namespace GroupDetail;
    namespace Move = VESK::VeskMove2;
    CrowdFigures figures;
    GroupRun const run(host, setup);
    if (!run.started()) {
        return figures;
    }
    figures.started = true;
    std::mt19937 random = randomFor(setup, 1);
    struct Walker {
        int id = -1;
        Vec3<float> goal;
        int command = 0;
        float since = 0.0f;
        MeshDistances::Field field;
        std::vector<std::pair<float, float>> samples;
    };
    std::vector<Walker> walkers;
    std::vector<Vec3<float>> starts;
    for (int tries = 0; static_cast<int>(starts.size()) < entities && tries < 100 * entities; ++tries) {
        Vec3<float> const p = randomPoint(setup, random);
        bool clear = true;
        for (Vec3<float> const& q : starts) {
            clear = clear && MeshDistances::length(p - q) >= 1.0f;
        }
        if (clear) {
            starts.push_back(p);
        }
    }
    for (Vec3<float> const& start : starts) {
        Walker walker;
        walker.id = host.add(GROUP_WALKER, start);
        walkers.push_back(walker);
    }
    Frames frames(host);
    auto send = [&](Walker& walker) {
        walker.goal = randomPoint(setup, random);
        ++walker.command;
        walker.since = frames.seconds();
        walker.samples.clear();
        setup.distances->fieldTo(walker.goal, walker.field);
        Move::Interface::setCommand(Move::MoveCommandPosition(walker.goal, walker.id, -1.0f));
    };
    std::pair<float, float> stallFrom(0.0f, 0.0f);
    auto finish = [&](Walker& walker, float end) {
        float const stall = longestStall(walker.samples, end, &stallFrom);
        if (stall > figures.longestStall) {
            figures.longestStall = stall;
        }
        return stall;
    };
    std::vector<bool> stalled(walkers.size(), false);
    auto judge = [&](size_t w, float end, char const* how) {
        Walker& walker = walkers[w];
        float const stall = finish(walker, end);
        if (stall >= STALL_SECONDS) {
            if (!stalled[w] && setup.note) {
                setup.note(format("run %u entity %d command %d: %.0f s without coming 1 m nearer (from %.1f s, %.2f m "
                                  "from the goal), %s at %.1f s at %s, goal %s",
                                  setup.run, walker.id, walker.command, stall, stallFrom.first, stallFrom.second, how,
                                  end, point(host.positionOf(walker.id)).c_str(), point(walker.goal).c_str()));
            }
            stalled[w] = true;
        }
    };
    for (Walker& walker : walkers) {
        send(walker);
    }
    size_t const n = walkers.size();
    std::vector<int> pairRun(n * n, 0);
    std::vector<Vec3<float>> at(n);
    int longestPairRun = 0;
    Vec3<float> const up = setup.mesh->getUpDirection();
    int const frameCount = static_cast<int>(seconds * 1000.0f / GROUP_FRAME_MS);
    for (int f = 0; f < frameCount; ++f) {
        std::vector<GroupHost::Done> const done = frames.step();
        if (setup.frame) {
            setup.frame(frames.seconds());
        }
        for (GroupHost::Done const& d : done) {
            size_t const w = static_cast<size_t>(d.id);
            if (w >= n) {
                continue;
            }
            if (d.finished) {
                ++figures.finished;
            } else {
                ++figures.ended;
                if (setup.note) {
                    setup.note(format("run %u entity %d command %d ended with status %d at %.1f s at %s, goal %s",
                                      setup.run, d.id, walkers[w].command, d.status, frames.seconds(),
                                      point(host.positionOf(d.id)).c_str(), point(walkers[w].goal).c_str()));
                }
            }
            judge(w, frames.seconds(), d.finished ? "finished" : "ended");
            send(walkers[w]);
        }
        for (size_t i = 0; i < n; ++i) {
            at[i] = host.positionOf(walkers[i].id);
        }
        std::vector<bool> deep(n, false);
        for (size_t i = 0; i < n; ++i) {
            for (size_t j = i + 1; j < n; ++j) {
                Vec3<float> const d = at[i] - at[j];
                float const vertical = d.dot(up);
                bool overlap = false;
                if (std::fabs(vertical) < SAME_FLOOR) {
                    Vec3<float> const flat = d - up * vertical;
                    overlap = 2.0f * GROUP_HARD_RADIUS - MeshDistances::length(flat) > DEEP_OVERLAP;
                }
                int& run = pairRun[i * n + j];
                run = overlap ? run + 1 : 0;
                if (overlap) {
                    deep[i] = deep[j] = true;
                    if (run > longestPairRun) {
                        longestPairRun = run;
                    }
                }
            }
        }
        for (size_t i = 0; i < n; ++i) {
            figures.deepFrames += deep[i];
        }
        figures.entityFrames += static_cast<long long>(n);
        if (f % SAMPLE_FRAMES == 0) {
            for (size_t i = 0; i < n; ++i) {
                float const d = setup.distances->distance(walkers[i].field, at[i]);
                if (d >= 0.0f) {
                    walkers[i].samples.emplace_back(frames.seconds(), d);
                }
            }
        }
    }
    for (size_t w = 0; w < n; ++w) {
        judge(w, frames.seconds(), "still walking");
    }
    figures.stalledEntities = static_cast<int>(std::count(stalled.begin(), stalled.end(), true));
    figures.longestOverlap = static_cast<float>(longestPairRun) * GROUP_FRAME_MS / 1000.0f;
    return figures;
}

/// Game time a leg may take before the next one starts anyway, and the time its companions are
/// given to come up after it.
constexpr float LEG_LIMIT_SECONDS = 300.0f;
constexpr float LEG_SETTLE_SECONDS = 5.0f;
constexpr float LEG_TOGETHER_METRES = 8.0f;

namespace GroupDetail {

/// Sends `mover` on `legs` legs to random goals; after each, lets the companions come up for
/// LEG_SETTLE_SECONDS and looks how far the farthest is. `scenario` names the walker in notes.
inline void runLegs(GroupHost& host, GroupRunSetup const& setup, std::mt19937& random, int legs, int mover,
                    std::vector<int> const& companions, char const* who, LegFigures& figures) {
    using VESK::Common::Math::Vec3;
    namespace Move = VESK::VeskMove2;
    Frames frames(host);
    int const settleFrames = static_cast<int>(LEG_SETTLE_SECONDS * 1000.0f / GROUP_FRAME_MS) + 1;
    int const limitFrames = static_cast<int>(LEG_LIMIT_SECONDS * 1000.0f / GROUP_FRAME_MS);
    auto countEnds = [&](std::vector<GroupHost::Done> const& done, bool& moverDone, GroupHost::Done& moverEnd) {
        for (GroupHost::Done const& d : done) {
            if (d.id == mover) {
                moverDone = true;
                moverEnd = d;
            } else if (!d.finished) {
                ++figures.companionEnds;
                if (setup.note) {
                    setup.note(format("run %u leg %d: entity %d's command ended with status %d at %.1f s at %s",
                                      setup.run, figures.legs, d.id, d.status, frames.seconds(),
                                      point(host.positionOf(d.id)).c_str()));
                }
            }
        }
    };
    for (int leg = 0; leg < legs; ++leg) {
        Vec3<float> const from = host.positionOf(mover);
        Vec3<float> const goal = randomPoint(setup, random);
        float const began = frames.seconds();
        Move::Interface::setCommand(Move::MoveCommandPosition(goal, mover, -1.0f));
        bool moverDone = false;
        GroupHost::Done end{mover, false, 0};
        for (int f = 0; f < limitFrames && !moverDone; ++f) {
            countEnds(frames.step(), moverDone, end);
            if (setup.frame) {
                setup.frame(frames.seconds());
            }
        }
        ++figures.legs;
        if (!moverDone) {
            ++figures.walking;
        } else if (end.finished) {
            ++figures.finished;
        } else {
            ++figures.ended;
        }
        if (setup.note && !(moverDone && end.finished)) {
            setup.note(format("run %u leg %d: the %s %s after %.1f s at %s, from %s to %s", setup.run, leg, who,
                              moverDone ? format("ended with status %d", end.status).c_str() : "still walking",
                              frames.seconds() - began, point(host.positionOf(mover)).c_str(), point(from).c_str(),
                              point(goal).c_str()));
        }
        if (!moverDone) {
            Move::Interface::cancelCommand(mover);
        }
        for (int f = 0; f < settleFrames; ++f) {
            bool again = false;
            GroupHost::Done ignored{mover, false, 0};
            countEnds(frames.step(), again, ignored);
            if (setup.frame) {
                setup.frame(frames.seconds());
            }
        }
        Vec3<float> const there = host.positionOf(mover);
        float farthest = 0.0f;
        int farthestID = -1;
        for (int id : companions) {
            float const d = MeshDistances::length(host.positionOf(id) - there);
            if (d > farthest) {
                farthest = d;
                farthestID = id;
            }
        }
        figures.worst = std::max(figures.worst, farthest);
        if (farthest <= LEG_TOGETHER_METRES) {
            ++figures.together;
        } else if (setup.note) {
            setup.note(format("run %u leg %d: entity %d is %.1f m from the %s %.0f s after the leg, at %s; "
                              "the %s at %s",
                              setup.run, leg, farthestID, farthest, who, LEG_SETTLE_SECONDS,
                              point(host.positionOf(farthestID)).c_str(), who, point(there).c_str()));
        }
    }
}

}  // namespace GroupDetail

namespace GroupDetail {

/// One leg run of scenario `scenario` (its seed): movement and the store started for it, its
/// random numbers, and a start at a random node middle handed to
/// `place(random, start, figures)`, which puts the group there and runs the legs. Empty figures
/// when movement refuses the configuration.
template <class Place>
LegFigures runLegScenario(GroupHost& host, GroupRunSetup const& setup, unsigned int scenario, Place place) {
    LegFigures figures;
    GroupRun const run(host, setup);
    if (run.started()) {
        std::mt19937 random = randomFor(setup, scenario);
        VESK::Common::Math::Vec3<float> const start = randomPoint(setup, random);
        place(random, start, figures);
    }
    return figures;
}

}  // namespace GroupDetail

/// A walker ("goto") sent on `legs` legs between random goals, followed by an entity of type
/// GROUP_FOLLOWER (movement from followerConfig, `setup.config` being its file) with FOLLOW at
/// 2 m that starts next to it; after each leg the walker stops, and 5 s later the follower
/// should be within 8 m.
inline LegFigures runFollower(GroupHost& host, GroupRunSetup const& setup, int legs) {
    using namespace GroupDetail;
    namespace Move = VESK::VeskMove2;
    return runLegScenario(host, setup, 2, [&](std::mt19937& random, VESK::Common::Math::Vec3<float> const& start,
                                             LegFigures& figures) {
        std::vector<VESK::Common::Math::Vec3<float>> const near = pointsNear(setup, start, 1, 2.0f);
        if (!near.empty()) {
            figures.started = true;
            int const walker = host.add(GROUP_WALKER, start);
            int const follower = host.add(GROUP_FOLLOWER, near[0]);
            Move::Interface::setCommand(Move::MoveCommandFollow(follower, walker, 2.0f));
            runLegs(host, setup, random, legs, walker, {follower}, "walker", figures);
        }
    });
}

/// A formation of `members` members ("follow") in the configuration's formation `formation`
/// behind a leader ("lead", a point) sent on `legs` legs between random goals; after each leg
/// the leader stops, and 5 s later every member should be within 8 m of it. Members start at
/// the nearest node middles 1.2 m apart around the leader's start.
inline LegFigures runFormation(GroupHost& host, GroupRunSetup const& setup, int members, int legs,
                               std::string const& formation) {
    using namespace GroupDetail;
    return runLegScenario(host, setup, 3, [&](std::mt19937& random, VESK::Common::Math::Vec3<float> const& start,
                                             LegFigures& figures) {
        std::vector<VESK::Common::Math::Vec3<float>> const near =
            pointsNear(setup, start, static_cast<size_t>(members), 1.2f);
        if (static_cast<int>(near.size()) != members) {
            return;
        }
        std::vector<int> ids;
        for (auto const& p : near) {
            ids.push_back(host.add(GROUP_MEMBER, p));
        }
        int const leader = host.add(GROUP_LEADER, start, false);
        VESK::Common::Container::Vector<int> group(VESK::Common::Library::getTempAlloc());
        group.assign(ids.begin(), ids.end());
        if (VESK::VeskMove2::Interface::registerFormation(leader, GROUP_LEADER, group, formation.c_str())) {
            figures.started = true;
            runLegs(host, setup, random, legs, leader, ids, "leader", figures);
        }
    });
}

}  // namespace VeskTest

#endif
