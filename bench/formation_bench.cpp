// A group's leader placing its members into a typed formation: 64 members of 4 entity types
// go, in ascending ID order, into the 64 slots of a user-defined formation
// (LeaderInfo::placeMember, as LeaderInfo::assignSlots places them).
//
// Slots lie on an 8 x 8 grid 2 m apart; the 16 of the first two rows admit every type, slot
// i of the others only type i % 4. Members are 16 of each type, IDs 1-16 of type 0, 17-32
// of type 1 and so on, their formation positions drawn from a fixed seed near the open
// rows: the first type fills the open slots, and members of the later types that find their
// own slots taken displace it from there. Movement runs on the path-search benchmarks'
// generated grid mesh with an idle-only configuration; the leader is made once and keeps
// its members, and every iteration places all 64 into a fresh copy of the empty table (the
// copy is not timed). The counter "displacing" is the number of members per iteration that
// found no free slot of their type and had to displace others.
#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/formation/formationslot.h>
#include <vesk/veskmove2/formation/formationuserdefined.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/leaderinfo.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/resourceinterface.h>

#include <benchmark/benchmark.h>

#include "support/gridmesh.h"
#include "support/mapbenchmain.h"

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <string>

using VESK::Common::SharedPtr;
using VESK::Common::Container::Vector;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
namespace Move = VESK::VeskMove2;

namespace {

constexpr int MEMBERS = 64;
constexpr int TYPES = 4;
constexpr int GRID = 8;
/// The slots of the first rows, which admit every type.
constexpr int OPEN_SLOTS = 16;
constexpr float SPACING = 2.0f;
constexpr int FIRST_MEMBER = 1;
constexpr int LEADER = 1000;
constexpr int LEADER_TYPE = 0;

/// A host with nothing to answer: the benchmark never runs a frame.
class QuietCallback : public Move::Callback {
public:
    void setEntityPosition(int, Vec3<float> const&) override {}
    void setEntityRotation(int, float) override {}
    Vec3<float> getEntityPosition(int) override { return Vec3<float>(); }
    float getEntityRotation(int) override { return 0.0f; }
    unsigned int getEntitiesInGeom(Move::GeomData<int>*) override { return 0; }
    void commandFinished(int, Move::MoveCommand*) override {}
    void commandEnded(int, Move::MoveCommand*, int) override {}
    void sendReport(Move::MoveReport*) override {}
    int getEntityTypeID(int) override { return 0; }
    Move::Geom* getEntityHardSize(int) override { return &mSize; }
    Move::Geom* getEntitySoftSize(int) override { return &mSize; }
    int getEntityPriority(int) override { return 1; }
    float getEntityMaxSpeed(int) override { return 1.0f; }
    float getEntityMaxRotationSpeed(int) override { return 1.0f; }
    float getEntityMaxAcceleration(int) override { return 1.0f; }
    float getEntityMaxBreak(int) override { return 1.0f; }
    void drawLine(int, Vec3<float> const&, Vec3<float> const&, float, float, float) override {}
    void beginStep() override {}

private:
    Move::GeomCircle mSize{Vec3<float>(), 0.5f};
};

/// Every entity type stands idle; nothing else is configured.
std::string idleConfig() {
    std::string mappings;
    for (int type = 0; type < TYPES; ++type) {
        mappings += "<mapping><entity_type_id>" + std::to_string(type) +
                    "</entity_type_id><commands><command_actuator_mapping>idle</command_actuator_mapping>"
                    "</commands></mapping>";
    }
    return "<vesk_movement><movement_config><behaviours><behaviour>IDLE</behaviour></behaviours><actuators>"
           "<actuator name=\"idle\"><type>MOVE_WITHOUT_INERTIA</type><entries><behaviour>IDLE</behaviour>"
           "</entries></actuator></actuators></movement_config><mappings><command_mappings>" +
           mappings +
           "</command_mappings><alternate_commands/></mappings><entity_types/><formations/><commands>"
           "<command_actuator_mapping name=\"idle\"><id>0</id><type>IDLE</type><actuator>idle</actuator>"
           "</command_actuator_mapping></commands></vesk_movement>";
}

/// Starts movement on `mesh` with idleConfig; whether it started.
bool startMovement(VESK::Map::NavMeshContainer const* mesh) {
    char path[] = "/tmp/vesk_formation_XXXXXX";
    int file = mkstemp(path);
    if (file < 0) {
        return false;
    }
    close(file);
    std::ofstream(path) << idleConfig();
    bool const started = Move::Interface::initMovement(path, mesh);
    std::remove(path);
    return started;
}

/// The formation of the header comment, centred on (0, 0).
void fillTable(Move::FormationUserDefined& formation) {
    float const half = SPACING * (GRID - 1) / 2.0f;
    for (int i = 0; i < GRID * GRID; ++i) {
        Move::FormationSlot slot;
        slot.mPosition = Vec2<float>(SPACING * (i % GRID) - half, SPACING * (i / GRID) - half);
        if (i < OPEN_SLOTS) {
            slot.mAllowedTypes.push_back(Move::FormationSlot::ANY_TYPE);
        } else {
            slot.mAllowedTypes.push_back(i % TYPES);
        }
        formation.mPositionTable.push_back(slot);
    }
    formation.mCenter = Vec2<float>(0.0f, 0.0f);
    formation.mName = "typed grid";
}

/// Registers the members and makes the leader holding them at their drawn positions; the
/// registry owns both.
Move::LeaderInfo* makeGroup(Move::FormationUserDefined* formation) {
    std::mt19937 random(20261215);
    float const half = SPACING * (GRID - 1) / 2.0f;
    std::uniform_real_distribution<float> coordinate(-half, -half + SPACING);
    Move::EntityManager* entities = Move::Movement::getInstance()->getEntityManager();
    Vector<int> noMembers(Move::ResourceInterface::getInstance()->getResourceAllocator());
    entities->registerFormation(LEADER, LEADER_TYPE, formation, noMembers);
    auto* leader = static_cast<Move::LeaderInfo*>(entities->getEntity(LEADER));
    for (int i = 0; i < MEMBERS; ++i) {
        int const id = FIRST_MEMBER + i;
        Move::Interface::registerEntity(id, i / (MEMBERS / TYPES));
        Vec2<float> const position(coordinate(random), coordinate(random));
        leader->mMembers.emplace(id, Move::LeaderInfo::MemberEntry{position, 0});
    }
    return leader;
}

/// Members that find no free slot of their type when their turn comes, in one placement of
/// all of them into `table`.
int countDisplacing(Move::LeaderInfo& leader, Vector<Move::FormationSlot> table) {
    int displacing = 0;
    for (auto const& member : leader.mMembers) {
        int const type = (member.first - FIRST_MEMBER) / (MEMBERS / TYPES);
        bool freeSlot = false;
        for (Move::FormationSlot const& slot : table) {
            for (int32_t allowed : slot.mAllowedTypes) {
                freeSlot = freeSlot || (slot.mMemberID == Move::FormationSlot::FREE_MEMBER &&
                                       (allowed == type || allowed == Move::FormationSlot::ANY_TYPE));
            }
        }
        displacing += freeSlot ? 0 : 1;
        leader.placeMember(member.first, table);
    }
    return displacing;
}

void BM_PlaceTypedMembers(benchmark::State& state) {
    Move::FormationUserDefined formation;
    fillTable(formation);
    Move::LeaderInfo* leader = makeGroup(&formation);
    Vector<Move::FormationSlot> const empty = formation.mPositionTable;
    state.counters["displacing"] = countDisplacing(*leader, empty);
    Vector<Move::FormationSlot> slots = empty;
    bool placedAll = true;
    for (auto _ : state) {
        state.PauseTiming();
        slots = empty;
        state.ResumeTiming();
        for (auto const& member : leader->mMembers) {
            placedAll = leader->placeMember(member.first, slots) && placedAll;
        }
        benchmark::DoNotOptimize(slots.data());
    }
    if (!placedAll) {
        state.SkipWithError("a member found no slot");
    }
    Move::Interface::removeFormation(LEADER);
    for (int i = 0; i < MEMBERS; ++i) {
        Move::Interface::removeEntity(FIRST_MEMBER + i);
    }
    state.SetItemsProcessed(state.iterations() * MEMBERS);
}
BENCHMARK(BM_PlaceTypedMembers)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    if (!VeskBench::readFlags(argc, argv)) {
        return 1;
    }
    VeskBench::CommonLibrary common;
    VeskBench::MapLibrary map;
    int result = 1;
    {
        VeskBench::GridMesh mesh;
        Move::Interface::initLibrary(SharedPtr<Move::Callback>(new QuietCallback()));
        if (startMovement(mesh.get())) {
            result = VeskBench::runBenchmarks();
        } else {
            std::fprintf(stderr, "movement did not start\n");
        }
        Move::Interface::closeLibrary();
    }
    return result;
}
