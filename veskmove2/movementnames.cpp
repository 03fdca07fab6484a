/*
 * Maps the words that name move commands, actuators and behaviours to a command type or to a newly
 * made object. Command words are looked up in a table, while actuator and behaviour words are
 * tested one after another. The vocabularies are separate even where words coincide: IDLE is both
 * a command and a behaviour, but the command FOLLOW has no behaviour of that name, only
 * FOLLOW_ENTITY and FOLLOW_FORMATION. An unknown command word throws, whereas an unknown actuator
 * or behaviour word gives null.
 */
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/veskmove2/actuator/actuatorinverse.h>
#include <vesk/veskmove2/actuator/actuatormovewithinertia.h>
#include <vesk/veskmove2/actuator/actuatormovewithoutinertia.h>
#include <vesk/veskmove2/movebehaviour/movebehaviouridle.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidblockedland.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidblockedlandformation.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseavoidentity.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseevadetype.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseflee.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollow.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowformation.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpath.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpathandwait.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinverseintercept.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourturn.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourwait.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/movementnames.h>

#include <cstring>

#include "libraryresources.h"

namespace VESK {
namespace VeskMove2 {

using Common::BasicString;

namespace {

struct CommandWord {
    char const* word;
    MoveCommand::CommandType type;
};

constexpr CommandWord COMMAND_WORDS[] = {
    {"GOTO_POSITION", MoveCommand::GOTO_POSITION}, {"IDLE", MoveCommand::IDLE},
    {"FOLLOW", MoveCommand::FOLLOW},               {"PURSUE", MoveCommand::PURSUE},
    {"EVADE", MoveCommand::EVADE},                 {"WAIT", MoveCommand::WAIT},
    {"INTERCEPT", MoveCommand::INTERCEPT},         {"TURN", MoveCommand::TURN},
};

// Compares exactly and with case, so "turn" or "TURN " does not match "TURN".
bool is(BasicString<char> const& name, char const* word) { return std::strcmp(name.getCString(), word) == 0; }

// Null when no Movement instance exists; the caller passes that null on to the actuator's
// constructor.
EntityManager* coreRegistry() {
    Movement* movement = Movement::getInstance();
    return movement == nullptr ? nullptr : movement->getEntityManager();
}

}  // namespace

// Scans the table from the top and returns the type of the first equal word. "TURN" runs through
// to the last entry, while "FOLLOW_ENTITY", a behaviour word, matches nothing here and ends in the
// exception.
MoveCommand::CommandType getCommandTypeFromName(BasicString<char> const& name) {
    for (CommandWord const& entry : COMMAND_WORDS) {
        if (is(name, entry.word)) {
            return entry.type;
        }
    }
    // Thrown as a pointer, so a handler has to catch ArgumentException*; a catch by reference does
    // not see it.
    throw new Common::Exceptions::ArgumentException("name", "unknown move command : " + name);
}

// Null means the word is unknown, so callers must test the result before using it. The two inertia
// actuators are built with the entity manager, and therefore depend on Movement at creation time;
// the inverse one is not.
Actuator* createActuatorFromName(BasicString<char> const& name) {
    if (is(name, "MOVE_WITH_INERTIA")) {
        return newFromResources<ActuatorMoveWithInertia>(coreRegistry());
    }
    if (is(name, "MOVE_WITHOUT_INERTIA")) {
        return newFromResources<ActuatorMoveWithoutInertia>(coreRegistry());
    }
    if (is(name, "INVERSE")) {
        return newFromResources<ActuatorInverse>();
    }
    return nullptr;
}

// As with actuators, null stands for an unknown word. A new behaviour needs its own test here,
// since nothing links these words to COMMAND_WORDS.
MoveBehaviour* createBehaviourFromName(BasicString<char> const& name) {
    if (is(name, "IDLE")) {
        return newFromResources<MoveBehaviourIdle>();
    }
    if (is(name, "WAIT")) {
        return newFromResources<MoveBehaviourWait>();
    }
    if (is(name, "TURN")) {
        return newFromResources<MoveBehaviourTurn>();
    }
    if (is(name, "GOTO_POSITION")) {
        return newFromResources<MoveBehaviourInverseFollowPath>();
    }
    // The formation variant of GOTO_POSITION is a different class, one that follows the path and
    // waits, not the same class with a setting.
    if (is(name, "GOTO_POSITION_FORMATION")) {
        return newFromResources<MoveBehaviourInverseFollowPathAndWait>();
    }
    if (is(name, "AVOID_ENTITIES")) {
        return newFromResources<MoveBehaviourInverseAvoidEntity>();
    }
    if (is(name, "AVOID_BLOCKED_LAND")) {
        return newFromResources<MoveBehaviourInverseAvoidBlockedLand>();
    }
    if (is(name, "AVOID_BLOCKED_LAND_FORMATION")) {
        return newFromResources<MoveBehaviourInverseAvoidBlockedLandFormation>();
    }
    if (is(name, "FOLLOW_ENTITY")) {
        return newFromResources<MoveBehaviourInverseFollow>();
    }
    if (is(name, "FOLLOW_FORMATION")) {
        return newFromResources<MoveBehaviourInverseFollowFormation>();
    }
    if (is(name, "EVADE_TYPE")) {
        return newFromResources<MoveBehaviourInverseEvadeType>();
    }
    if (is(name, "FLEE")) {
        return newFromResources<MoveBehaviourInverseFlee>();
    }
    if (is(name, "INTERCEPT_ENTITY")) {
        return newFromResources<MoveBehaviourInverseIntercept>();
    }
    return nullptr;
}

}  // namespace VeskMove2
}  // namespace VESK
