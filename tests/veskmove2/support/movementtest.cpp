/*
 * Supplies the movement tests with a recording host callback, fixtures that start and stop the
 * library around a test, and helpers that build actuators and read motion slices. The callback
 * answers from its public tables and fields, so a test sets those, drives the library and then
 * compares `calls`. The fixtures go up in layers, the library first and the movement core on top
 * of it, and come down in the opposite order. The helpers that build or map actuators reach the
 * core through Movement::getInstance(), so they belong between those two points.
 */
#include "veskmove2/support/movementtest.h"

#include <vesk/veskmove2/actuator/actuatormovewithoutinertia.h>
#include <vesk/veskmove2/commandmanager.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/geom/geomdata.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/movebehaviour/movebehaviouridle.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/movereport.h>
#include <vesk/veskmove2/resourceinterface.h>

namespace VeskTest {

using VESK::Common::Math::Vec3;

ScriptedCallback::~ScriptedCallback() {
    // The flag belongs to the test and is written through a bare pointer, so it must outlive the
    // callback.
    if (mDestroyed != nullptr) {
        *mDestroyed = true;
    }
}

// The record is stored before `during` runs, so the hook already finds its own call at the end of
// `calls`.
void ScriptedCallback::record(char const* operation, int entityID) {
    calls.push_back(std::string(operation) + " " + std::to_string(entityID));
    if (during) {
        during(calls.back());
    }
}

void ScriptedCallback::setEntityPosition(int entityID, Vec3<float> const& position) {
    // Stored before the call is recorded, so that `during` already sees the new position in the
    // table.
    positions[entityID] = position;
    record("setEntityPosition", entityID);
}
void ScriptedCallback::setEntityRotation(int entityID, float rotation) {
    rotations[entityID] = rotation;
    record("setEntityRotation", entityID);
}

Vec3<float> ScriptedCallback::getEntityPosition(int entityID) {
    auto found = positions.find(entityID);
    // find() leaves the table as it was for an unknown ID. The answer is worked out before
    // answered() records the call, so a position that `during` changes counts from the next
    // question on.
    return answered("getEntityPosition", entityID, found == positions.end() ? Vec3<float>() : found->second);
}

float ScriptedCallback::getEntityRotation(int entityID) {
    auto found = rotations.find(entityID);
    return answered("getEntityRotation", entityID, found == rotations.end() ? 0.0f : found->second);
}

unsigned int ScriptedCallback::getEntitiesInGeom(VESK::VeskMove2::GeomData<int>* query) {
    // A query names no entity, so it is recorded as "getEntitiesInGeom -1". Recording comes before
    // the loop here, so a change that `during` makes to `sensed` still affects this very query.
    record("getEntitiesInGeom", -1);
    for (int entityID : sensed) {
        // Unlike getEntityPosition, operator[] adds a (0, 0, 0) entry for a sensed ID that has no
        // position yet.
        query->insertData(positions[entityID], entityID);
    }
    return static_cast<unsigned int>(sensed.size());
}

void ScriptedCallback::commandFinished(int entityID, VESK::VeskMove2::MoveCommand*) {
    record("commandFinished", entityID);
}
void ScriptedCallback::commandEnded(int entityID, VESK::VeskMove2::MoveCommand*, int status) {
    // The record holds only the entity ID, so the status is kept apart, and set first so that
    // `during` can read it.
    endedStatus = status;
    record("commandEnded", entityID);
}
void ScriptedCallback::sendReport(VESK::VeskMove2::MoveReport* report) {
    // Does not go through record() because two more numbers follow the ID. The ID comes first,
    // which is what takeReports matches on.
    calls.push_back("sendReport " + std::to_string(report->mEntityID) + " " + std::to_string(report->mBehaviourType) +
                    " " + std::to_string(report->mReportType));
    if (during) {
        during(calls.back());
    }
}

std::vector<std::string> ScriptedCallback::takeReports(int entityID) {
    // The trailing space ends the ID: "sendReport 1 " matches "sendReport 1 3 0", which yields "3
    // 0", but not "sendReport 12 3 0".
    std::string const prefix = "sendReport " + std::to_string(entityID) + " ";
    std::vector<std::string> reports;
    for (std::string const& call : calls) {
        if (call.compare(0, prefix.size(), prefix) == 0) {
            reports.push_back(call.substr(prefix.size()));
        }
    }
    // Drops the other entities' reports too, so a second take for another ID straight afterwards
    // returns nothing.
    calls.clear();
    return reports;
}

int ScriptedCallback::getEntityTypeID(int entityID) { return answered("getEntityTypeID", entityID, 0); }
VESK::VeskMove2::Geom* ScriptedCallback::getEntityHardSize(int entityID) {
    // The ID only goes into the record; all entities share the one shape, which stays owned by the
    // callback or the test.
    return answered("getEntityHardSize", entityID, hardSize);
}
VESK::VeskMove2::Geom* ScriptedCallback::getEntitySoftSize(int entityID) {
    return answered("getEntitySoftSize", entityID, softSize);
}
int ScriptedCallback::getEntityPriority(int entityID) { return answered("getEntityPriority", entityID, priority); }
float ScriptedCallback::getEntityMaxSpeed(int entityID) { return answered("getEntityMaxSpeed", entityID, maxSpeed); }
float ScriptedCallback::getEntityMaxRotationSpeed(int entityID) {
    return answered("getEntityMaxRotationSpeed", entityID, maxRotationSpeed);
}
float ScriptedCallback::getEntityMaxAcceleration(int entityID) {
    return answered("getEntityMaxAcceleration", entityID, maxAcceleration);
}
float ScriptedCallback::getEntityMaxBreak(int entityID) { return answered("getEntityMaxBreak", entityID, maxBreak); }
void ScriptedCallback::drawLine(int entityID, Vec3<float> const&, Vec3<float> const& to, float, float, float) {
    // Keeps only the latest end point per entity; the start and the colour are dropped.
    drawnTo[entityID] = to;
    record("drawLine", entityID);
}
void ScriptedCallback::beginStep() {
    calls.push_back("beginStep");
    if (during) {
        during(calls.back());
    }
}

void StartedMovementLibrary::SetUp() {
    callback = new ScriptedCallback();
    // The shared pointer takes over ownership; the fixture's raw pointer is only for scripting and
    // reading, and must not be deleted.
    VESK::VeskMove2::Interface::initLibrary(VESK::Common::SharedPtr<VESK::VeskMove2::Callback>(callback));
}

void StartedMovementLibrary::TearDown() { VESK::VeskMove2::Interface::closeLibrary(); }

void MovementOnMesh::setUpMovement(VESK::Map::NavMeshContainer const* navMesh) {
    using VESK::VeskMove2::Movement;
    // Takes its allocator from ResourceInterface, so the library has to be started before this
    // runs.
    Movement::createInstance(VESK::VeskMove2::ResourceInterface::getInstance()->getResourceAllocator());
    movement = Movement::getInstance();
    movement->setUp(navMesh);
    entities = movement->getEntityManager();
}

void MovementOnMesh::TearDown() {
    // The core was created with the library's allocator, so it goes before the library is closed.
    VESK::VeskMove2::Movement::destroyInstance();
    StartedMovementLibrary::TearDown();
}

void MovementOnSmallMesh::SetUp() {
    StartedMovementLibrary::SetUp();
    setUpMovement(mesh.container);
}

VESK::VeskMove2::Actuator* newActuator(VESK::VeskMove2::MoveBehaviour* behaviour) {
    using namespace VESK::VeskMove2;
    Actuator* actuator = new (ResourceInterface::getInstance()->getResourceAllocator())
        ActuatorMoveWithoutInertia(Movement::getInstance()->getEntityManager());
    // The actuator owns the behaviour from here on, so the caller must not delete it.
    actuator->addBehaviour(behaviour);
    return actuator;
}

VESK::VeskMove2::Actuator* newIdleActuator() {
    return newActuator(new (VESK::VeskMove2::ResourceInterface::getInstance()->getResourceAllocator())
                           VESK::VeskMove2::MoveBehaviourIdle());
}

void mapCommand(int typeID, VESK::VeskMove2::MoveCommand::CommandType type, VESK::VeskMove2::Actuator* actuator) {
    VESK::VeskMove2::Movement::getInstance()->getCommandManager()->setDefaultActuator(typeID, type, actuator);
}

std::string sliceCells(VESK::VeskMove2::InverseMotionSlice const& slice) {
    std::string cells;
    for (VESK::VeskMove2::MotionSliceCell const& cell : slice.mSlices) {
        // A blocked cell shows "#" in place of its cost, so a cost set on it does not appear in
        // the text.
        cells += (cells.empty() ? "" : " ") + (cell.blocked ? std::string("#") : std::to_string(cell.cost));
    }
    return cells;
}

void clearSlice(VESK::VeskMove2::InverseMotionSlice& slice) {
    for (VESK::VeskMove2::MotionSliceCell& cell : slice.mSlices) {
        cell.blocked = false;
        cell.cost = 0;
    }
}

// Needs the movement core set up, since the actuator, the mapping and the record all go through
// Movement's instance.
VESK::VeskMove2::EntityInfo* registerEntity(int entityID, int typeID) {
    using namespace VESK::VeskMove2;
    // A type mapped already keeps its mapping: the new actuator is then deleted.
    mapCommand(typeID, MoveCommand::IDLE, newIdleActuator());
    return Movement::getInstance()->getEntityManager()->registerEntity(entityID, typeID);
}

}  // namespace VeskTest
