/*
 * Checks which actuator the command manager makes for a command and how overrides change that. The
 * fixture maps WAIT for one entity type and registers two alternate prototypes by name and by ID.
 * The switch calls set such a prototype for an entity or a type, the reset calls remove it again,
 * and getActuator looks at the entity's override, then the type's, then the configuration. The
 * tests tell the result by the actuator's class and its first behaviour, and also look into the
 * override tables directly.
 */
#include "support/kitexception.h"
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/actuator/actuatormovewithinertia.h>
#include <vesk/veskmove2/commandmanager.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/movebehaviour/movebehaviouridle.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourwait.h>
#include <vesk/veskmove2/movecommandentityid.h>
#include <vesk/veskmove2/movecommandwait.h>
#include <vesk/veskmove2/movement.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Exceptions::ArgumentOutOfRangeException;
using namespace VESK::VeskMove2;
using VeskTest::thrownMessage;

namespace {

// Entity 1 of type 5, whose WAIT commands are configured to wait; the alternate commands
// "gliding" (ID 1) and "idling" (ID 2) wait with inertia and idle instead.
struct CommandManagerOnSmallMesh : VeskTest::MovementOnSmallMesh {
    static constexpr int TYPE = 5;

    void SetUp() override {
        MovementOnSmallMesh::SetUp();
        commands = movement->getCommandManager();
        VeskTest::mapCommand<MoveBehaviourWait>(TYPE, MoveCommand::WAIT);
        Actuator* gliding = new (allocator()) ActuatorMoveWithInertia(entities);
        gliding->addBehaviour(new (allocator()) MoveBehaviourWait());
        alternate("gliding", 1, gliding);
        alternate("idling", 2, VeskTest::newIdleActuator());
        entity = VeskTest::registerEntity(1, TYPE);
    }

    static VESK::Common::SharedPtr<VESK::Common::Memory::Allocator> const& allocator() {
        return ResourceInterface::getInstance()->getResourceAllocator();
    }

    // Registers one prototype under both a name and an ID, so a test can switch to it by either.
    // From then on the manager holds it, and the test must not delete it.
    Actuator* alternate(char const* name, unsigned int id, Actuator* prototype) {
        EXPECT_TRUE(commands->addAlternateCommandName(name, prototype));
        commands->addAlternateCommand(prototype, id);
        return prototype;
    }

    // What a new actuator for `command` (checked to be bound to the command's entity) runs:
    // "wait", "gliding wait" (with inertia) or "idle".
    std::string resolve(MoveCommand const& command) {
        // getActuator makes a new object that the caller owns, hence the unique_ptr.
        std::unique_ptr<Actuator> actuator(commands->getActuator(command));
        EXPECT_EQ(entities->getEntity(command.mEntityID), actuator->mEntity);
        return kind(actuator.get());
    }

    static std::string kind(Actuator const* actuator) {
        // Reads the first entry without a check, so the actuator needs at least one behaviour.
        MoveBehaviour const* first = actuator->mBehaviours[0];
        std::string const gliding = dynamic_cast<ActuatorMoveWithInertia const*>(actuator) != nullptr ? "gliding " : "";
        if (dynamic_cast<MoveBehaviourWait const*>(first) != nullptr) {
            return gliding + "wait";
        }
        return gliding + (dynamic_cast<MoveBehaviourIdle const*>(first) != nullptr ? "idle" : "other");
    }

    CommandManager* commands = nullptr;
    EntityInfo* entity = nullptr;
    MoveCommandWait const waitCommand{500, 1};
};

}  // namespace

TEST_F(CommandManagerOnSmallMesh, EntityOverridesWinOverTypeOverridesOverTheConfiguration) {
    EXPECT_EQ("wait", resolve(waitCommand));

    Actuator* typeOverride = commands->switchTypeBehaviour(TYPE, MoveCommand::WAIT, "gliding");
    EXPECT_EQ("gliding wait", kind(typeOverride));
    EXPECT_EQ(nullptr, typeOverride->mEntity);  // a prototype, not bound
    EXPECT_EQ("gliding wait", resolve(waitCommand));

    // An ID instead of a name: 2 is the idling prototype. It wins although the type override is
    // still in place.
    commands->switchEntityBehaviour(1, MoveCommand::WAIT, 2u);
    EXPECT_EQ("idle", resolve(waitCommand));

    commands->resetEntityBehaviour(1, MoveCommand::WAIT);
    EXPECT_EQ(0u, commands->mEntityOverrides.count(1));  // the last override took its table along
    // The type override was only covered, not changed, by the entity's.
    EXPECT_EQ("gliding wait", resolve(waitCommand));
    commands->resetTypeBehaviour(TYPE, MoveCommand::WAIT);
    EXPECT_EQ("wait", resolve(waitCommand));

    // An entity's override serves even an entity the registry does not hold; its binding
    // then fails, and the actuator made for it is deleted.
    commands->switchEntityBehaviour(9, MoveCommand::WAIT, "idling");
    EXPECT_EQ("entityID: Can't initialize behaviour since entity 9 could not be found.",
              thrownMessage<ArgumentException>([&] { commands->getActuator(MoveCommandWait(500, 9)); }));
}

TEST_F(CommandManagerOnSmallMesh, OverridesReplaceTheirPairAndResetsLeaveOtherTypesAlone) {
    commands->switchEntityBehaviour(1, MoveCommand::WAIT, "gliding");
    // The second switch of the same entity and command replaces the first, so the table keeps one
    // entry.
    Actuator* second = commands->switchEntityBehaviour(1, MoveCommand::WAIT, "idling");
    ASSERT_EQ(1u, commands->mEntityOverrides.at(1).size());
    EXPECT_EQ(second, commands->mEntityOverrides.at(1).at(MoveCommand::WAIT));

    // This TURN override keeps the entity's table alive. Because of it the FOLLOW reset passes
    // quietly, whereas an entity without a table makes the reset throw, and after the WAIT reset
    // one entry is left.
    commands->switchEntityBehaviour(1, MoveCommand::TURN, 1u);
    commands->resetEntityBehaviour(1, MoveCommand::FOLLOW);  // no override of that type: nothing
    commands->resetEntityBehaviour(1, MoveCommand::WAIT);
    EXPECT_EQ(1u, commands->mEntityOverrides.at(1).size());
    EXPECT_EQ("wait", resolve(waitCommand));
}

TEST_F(CommandManagerOnSmallMesh, AlternateIDZeroIsReplacedAndOthersAreKept) {
    Actuator* first = alternate("first", 0, VeskTest::newIdleActuator());
    // A second prototype at ID 0 takes the slot instead of throwing as it would at ID 1.
    Actuator* second = alternate("second", 0, VeskTest::newIdleActuator());
    EXPECT_EQ(second, commands->mAlternateByID[0]);
    EXPECT_EQ(first, commands->mAlternateByName.at("first"));  // still owned through its name

    // None of the three registrations tried below succeeds, so the manager does not take this
    // prototype and the test deletes it itself.
    Actuator* taken = VeskTest::newIdleActuator();
    EXPECT_EQ("id: There's already an alternate command with id  1 registered. Command will be overwritten",
              thrownMessage<ArgumentException>([&] { commands->addAlternateCommand(taken, 1); }));
    EXPECT_EQ("id: alternate command id 65536 out of bounds.",
              thrownMessage<ArgumentOutOfRangeException>([&] { commands->addAlternateCommand(taken, 65536); }));
    EXPECT_FALSE(commands->addAlternateCommandName("gliding", taken));  // the first name stays
    EXPECT_EQ("gliding wait", kind(commands->mAlternateByName.at("gliding")));
    delete taken;

    // A prototype at ID 0 that no name holds is deleted when it is replaced.
    commands->addAlternateCommand(VeskTest::newIdleActuator(), 0);
    // The call above replaced "second", which its name still holds; this one replaces a prototype
    // without a name.
    commands->addAlternateCommand(VeskTest::newIdleActuator(), 0);
}

TEST_F(CommandManagerOnSmallMesh, FailuresNameWhatIsMissing) {
    struct Case {
        char const* expected;
        std::function<std::string()> thrown;
    };
    auto argument = [](std::function<void()> action) { return thrownMessage<ArgumentException>(action); };
    auto outOfRange = [](std::function<void()> action) { return thrownMessage<ArgumentOutOfRangeException>(action); };
    // The cases only store the calls; they run in the loop below, one after another on the same
    // manager. A failing call must leave no trace, or the later resets would find an override and
    // not throw. ID 0, which the fixture leaves empty, gets the same error as an ID far out of
    // range.
    Case const cases[] = {
        {"sprinting: Can't find sprinting in alternate commands",
         [&] { return argument([&] { commands->switchEntityBehaviour(1, MoveCommand::WAIT, "sprinting"); }); }},
        {"sprinting: Can't find sprinting in alternate commands",
         [&] { return argument([&] { commands->switchTypeBehaviour(TYPE, MoveCommand::WAIT, "sprinting"); }); }},
        {"id: Can't register command 7 for entity 1 since behaviour ID 4000000000 is out of bounds",
         [&] { return outOfRange([&] { commands->switchEntityBehaviour(1, MoveCommand::WAIT, 4000000000u); }); }},
        {"id: Can't register command 9 for entity type -3 since behaviour ID 0 is out of bounds",
         [&] { return outOfRange([&] { commands->switchTypeBehaviour(-3, MoveCommand::TURN, 0u); }); }},
        {"entityID: trying to delete a non registered entity (id: 1)",
         [&] { return argument([&] { commands->resetEntityBehaviour(1, MoveCommand::WAIT); }); }},
        {"typeID: trying to delete a non registered entity (id:5)",
         [&] { return argument([&] { commands->resetTypeBehaviour(TYPE, MoveCommand::WAIT); }); }},
        {"entityID: Can't get Actuator for entity 9. Entity not registered",
         [&] { return argument([&] { commands->getActuator(MoveCommandWait(500, 9)); }); }},
        {"entityID: No command 6 registered for entity 1", [&] {
             // Type 5 is configured for WAIT alone, so this other command finds no entry.
             MoveCommandEntityID command;
             command.mEntityID = 1;
             return argument([&] { commands->getActuator(command); });
         }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.expected, c.thrown());
    }
    // The refused switches must not leave an empty table behind, for instance one created on
    // lookup before the ID was checked.
    EXPECT_TRUE(commands->mEntityOverrides.empty());
    EXPECT_TRUE(commands->mTypeOverrides.empty());
}
