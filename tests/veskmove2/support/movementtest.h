#ifndef VESK_TESTS_VESKMOVE2_SUPPORT_MOVEMENTTEST_H
#define VESK_TESTS_VESKMOVE2_SUPPORT_MOVEMENTTEST_H

// What the movement tests share: a host callback whose answers a test scripts and whose
// calls it records, and fixtures that run a test with the movement library started (and the
// movement core set up on the small hand-built mesh).

#include "map/support/handbuiltmesh.h"

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/callback.h>
#include <vesk/veskmove2/geom/geomcircle.h>
#include <vesk/veskmove2/movecommand.h>
#include <vesk/veskmove2/resourceinterface.h>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace VESK {
namespace VeskMove2 {
class Actuator;
class EntityInfo;
class EntityManager;
class InverseMotionSlice;
class MoveBehaviour;
class Movement;
}  // namespace VeskMove2
}  // namespace VESK

namespace VeskTest {

/// A host callback: positions and rotations come from the two tables ((0, 0, 0) and 0 for
/// entities not in them), which the library's new positions and rotations update, an entity
/// type's questions from the fields below, a sensing query is answered with the IDs of
/// `sensed` (in order, at their positions, whatever the query's shape), the other questions
/// get zero answers, and every call is recorded as "<operation> <entity ID>" (only the name
/// for beginStep; "sendReport <entity ID> <behaviour type> <report type>" for reports), after
/// which `during`, when set, runs with the record, so that a test can act inside a call.
class ScriptedCallback : public VESK::VeskMove2::Callback {
public:
    /// `destroyed`, when given, is set when the callback is deleted.
    explicit ScriptedCallback(bool* destroyed = nullptr) : mDestroyed(destroyed) {}
    ~ScriptedCallback() override;

    void setEntityPosition(int entityID, VESK::Common::Math::Vec3<float> const& position) override;
    void setEntityRotation(int entityID, float rotation) override;
    VESK::Common::Math::Vec3<float> getEntityPosition(int entityID) override;
    float getEntityRotation(int entityID) override;
    unsigned int getEntitiesInGeom(VESK::VeskMove2::GeomData<int>* query) override;
    void commandFinished(int entityID, VESK::VeskMove2::MoveCommand* command) override;
    void commandEnded(int entityID, VESK::VeskMove2::MoveCommand* command, int status) override;
    void sendReport(VESK::VeskMove2::MoveReport* report) override;
    int getEntityTypeID(int entityID) override;
    VESK::VeskMove2::Geom* getEntityHardSize(int entityID) override;
    VESK::VeskMove2::Geom* getEntitySoftSize(int entityID) override;
    int getEntityPriority(int entityID) override;
    float getEntityMaxSpeed(int entityID) override;
    float getEntityMaxRotationSpeed(int entityID) override;
    float getEntityMaxAcceleration(int entityID) override;
    float getEntityMaxBreak(int entityID) override;
    void drawLine(int entityID, VESK::Common::Math::Vec3<float> const& from, VESK::Common::Math::Vec3<float> const& to,
                  float red, float green, float blue) override;
    void beginStep() override;

    /// The reports about `entityID` recorded since the last take, as "<behaviour type>
    /// <report type>"; every call recorded so far is forgotten.
    std::vector<std::string> takeReports(int entityID);

    std::map<int, VESK::Common::Math::Vec3<float>> positions;
    std::map<int, float> rotations;
    std::vector<int> sensed;
    /// The end of the last line drawn for each entity.
    std::map<int, VESK::Common::Math::Vec3<float>> drawnTo;
    std::vector<std::string> calls;
    std::function<void(std::string const&)> during;
    /// The status of the last commandEnded; -1 before the first.
    int endedStatus = -1;

    // The answers that describe a type the configuration does not define.
    VESK::VeskMove2::GeomCircle hardCircle{VESK::Common::Math::Vec3<float>(), 0.5f};
    VESK::VeskMove2::GeomCircle softCircle{VESK::Common::Math::Vec3<float>(), 1.0f};
    VESK::VeskMove2::Geom* hardSize = &hardCircle;
    VESK::VeskMove2::Geom* softSize = &softCircle;
    int priority = 1;
    float maxSpeed = 2.0f;
    float maxRotationSpeed = 3.0f;
    float maxAcceleration = 1.0f;
    float maxBreak = 4.0f;

private:
    void record(char const* operation, int entityID);
    /// Records the call and answers `answer`.
    template <class T>
    T answered(char const* operation, int entityID, T answer) {
        record(operation, entityID);
        return answer;
    }

    bool* mDestroyed;
};

/// Runs each test with the movement library started on a fresh ScriptedCallback, which the
/// library owns; the library is stopped again after the test.
class StartedMovementLibrary : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    ScriptedCallback* callback = nullptr;
};

/// As StartedMovementLibrary, with the movement core set up (setUpMovement) on a mesh of
/// the subclass; the core is destroyed after the test.
class MovementOnMesh : public StartedMovementLibrary {
protected:
    void TearDown() override;
    void setUpMovement(VESK::Map::NavMeshContainer const* navMesh);

    VESK::VeskMove2::Movement* movement = nullptr;
    VESK::VeskMove2::EntityManager* entities = nullptr;
};

/// As StartedMovementLibrary, with the movement core set up on the small mesh (+z up).
class MovementOnSmallMesh : public MovementOnMesh {
protected:
    void SetUp() override;

    SmallMesh mesh;
};

/// A new `Behaviour` from the resource allocator, owned by the caller.
template <class Behaviour>
std::unique_ptr<Behaviour> newBehaviour() {
    return std::unique_ptr<Behaviour>(new (VESK::VeskMove2::ResourceInterface::getInstance()->getResourceAllocator())
                                          Behaviour());
}

/// A MOVE_WITHOUT_INERTIA actuator over `behaviour` (owned from then on), from the resource
/// allocator, for the movement core's registry.
VESK::VeskMove2::Actuator* newActuator(VESK::VeskMove2::MoveBehaviour* behaviour);
/// newActuator over IDLE, as a configuration maps it to IDLE commands.
VESK::VeskMove2::Actuator* newIdleActuator();

/// Maps `actuator` (owned by the command manager from then on) to the `type` commands of
/// entity type `typeID` in the movement core's command manager.
void mapCommand(int typeID, VESK::VeskMove2::MoveCommand::CommandType type, VESK::VeskMove2::Actuator* actuator);
/// Maps newActuator over a new `Behaviour` to the `type` commands of entity type `typeID`.
template <class Behaviour>
void mapCommand(int typeID, VESK::VeskMove2::MoveCommand::CommandType type) {
    mapCommand(
        typeID, type,
        newActuator(new (VESK::VeskMove2::ResourceInterface::getInstance()->getResourceAllocator()) Behaviour()));
}

/// The cells of `slice` as "c0 c1 ... c15": each cell's cost, or "#" for a blocked cell.
std::string sliceCells(VESK::VeskMove2::InverseMotionSlice const& slice);
/// Makes every cell of `slice` free (cost 0, not blocked); the directions stay.
void clearSlice(VESK::VeskMove2::InverseMotionSlice& slice);

/// Registers `entityID` of type `typeID` with the movement core's registry, first mapping
/// newIdleActuator() to the IDLE commands of the type unless the type has such a mapping,
/// so that the record gets its idle actuator.
VESK::VeskMove2::EntityInfo* registerEntity(int entityID, int typeID);

}  // namespace VeskTest

#endif
