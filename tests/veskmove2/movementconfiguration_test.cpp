// The movement configuration file, read through Interface::initMovement.

#include "support/kitexception.h"
#include "support/logcapture.h"
#include "support/tempdirectory.h"
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/veskmove2/actuator/actuator.h>
#include <vesk/veskmove2/actuator/actuatorinverse.h>
#include <vesk/veskmove2/actuator/actuatormovewithinertia.h>
#include <vesk/veskmove2/commandmanager.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/formation/formation.h>
#include <vesk/veskmove2/formation/formationmanager.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/movebehaviour/movebehaviourinversefollowpath.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/movementnames.h>
#include <vesk/veskmove2/typeinfo.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using VESK::VeskMove2::Actuator;
using VESK::VeskMove2::CommandManager;
using VESK::VeskMove2::MoveCommand;
using VESK::VeskMove2::Movement;
using MoveInterface = VESK::VeskMove2::Interface;

namespace {

// The parts of a configuration; each test changes what it needs.
struct Config {
    // Written into both the opening and the closing tag by text(), so a changed root still gives
    // well-formed XML and only the name itself is wrong.
    std::string root = "vesk_movement";
    // IDLE stands here twice, so each test that loads this text unchanged also shows that a
    // repeated behaviour is accepted.
    std::string behaviours = "<behaviour>IDLE</behaviour><behaviour>GOTO_POSITION</behaviour>"
                             "<behaviour>AVOID_BLOCKED_LAND</behaviour><behaviour>IDLE</behaviour>";
    // The order of entries matters to the tests: steer holds AVOID_BLOCKED_LAND at index 0 and
    // GOTO_POSITION at index 1, and go holds steer as its only entry. Reordering them breaks the
    // casts in the first test.
    std::string actuators =
        "<actuator name=\"steer\"><type>INVERSE</type><entries><behaviour>AVOID_BLOCKED_LAND</behaviour>"
        "<behaviour>GOTO_POSITION</behaviour></entries></actuator>"
        "<actuator name=\"go\"><type>MOVE_WITH_INERTIA</type><entries><actuator>steer</actuator></entries></actuator>"
        "<actuator name=\"idle\"><type>MOVE_WITHOUT_INERTIA</type><entries><behaviour>IDLE</behaviour></entries>"
        "</actuator>";
    // Types 1 and 2 both use walk and rest, while sprint appears only among the alternates. Type 2
    // has no entry in entityTypes, and the file still loads.
    std::string mappings =
        "<command_mappings>"
        "<mapping><entity_type_id>1</entity_type_id><commands><command_actuator_mapping>walk</command_actuator_mapping>"
        "<command_actuator_mapping>rest</command_actuator_mapping></commands></mapping>"
        "<mapping><entity_type_id>2</entity_type_id><commands><command_actuator_mapping>walk</command_actuator_mapping>"
        "<command_actuator_mapping>rest</command_actuator_mapping></commands></mapping>"
        "</command_mappings>"
        "<alternate_commands><command_actuator_mapping>sprint</command_actuator_mapping></alternate_commands>";
    std::string entityTypes =
        "<entity_type><id>1</id><hard_size><geom>CIRCLE</geom></hard_size><soft_size><geom>CIRCLE</geom></soft_size>"
        "<priority>1</priority><max_speed>2</max_speed><max_roation_speed>3</max_roation_speed>"
        "<max_acceleration>1</max_acceleration><max_break>4</max_break><move_type>GROUND</move_type></entity_type>";
    // Only ring carries an id, which lets one file cover both a numbered formation and one without
    // a number.
    std::string formations = "<formation><name>ring</name><type>CIRCLE</type><id>3</id><radius>2</radius></formation>"
                             "<formation><name>loose</name><type>CIRCLE</type><radius>4</radius></formation>";
    // walk and sprint share the actuator go, but only walk gives parameters. That difference shows
    // whether a parameter stays with its own mapping. Each name here is also listed in mappings,
    // since a command that nothing there names is refused.
    std::string commands =
        "<command_actuator_mapping name=\"walk\"><id>0</id><type>GOTO_POSITION</type><actuator>go</actuator>"
        "<parameters><behaviour name=\"GOTO_POSITION\"><point_reached_distance>0.25</point_reached_distance>"
        "</behaviour></parameters></command_actuator_mapping>"
        "<command_actuator_mapping name=\"rest\"><id>0</id><type>IDLE</type><actuator>idle</actuator>"
        "</command_actuator_mapping>"
        "<command_actuator_mapping name=\"sprint\"><id>4</id><type>NOT_READ</type><actuator>go</actuator>"
        "</command_actuator_mapping>";

    // The order of the sections is part of the format: a file with entity_types ahead of mappings
    // is rejected. The parts are inserted as raw XML without escaping, so a test can add elements
    // as well as words.
    std::string text() const {
        return "<" + root + "><movement_config><behaviours>" + behaviours + "</behaviours><actuators>" + actuators +
               "</actuators></movement_config><mappings>" + mappings + "</mappings><entity_types>" + entityTypes +
               "</entity_types><formations>" + formations + "</formations><commands>" + commands + "</commands></" +
               root + ">";
    }
};

// Each test writes its own configuration text and starts movement from it through read(). Tests
// may end with movement running or already closed, and TearDown handles both.
struct MovementConfiguration : VeskTest::StartedMovementLibrary {
    void TearDown() override {
        // Movement is closed before the base class tears down what it started. This also runs
        // after tests that left no movement instance, so closing must be harmless then.
        MoveInterface::closeMovement();
        StartedMovementLibrary::TearDown();
    }

    // Each call overwrites the same movement.xml, so a test can read several texts in turn. The
    // result is that of initMovement, and an exception thrown there passes through to the caller.
    bool read(std::string const& text) {
        VeskTest::writeTextFile(directory / "movement.xml", text);
        return MoveInterface::initMovement((directory / "movement.xml").c_str(), mesh.container);
    }

    CommandManager* commands() const { return Movement::getInstance()->getCommandManager(); }
    // Gives null both when the type has no table and when its table lacks the command. Lookup goes
    // through find, so asking for a missing entry does not add one to the tables under test.
    Actuator* mapped(int typeID, MoveCommand::CommandType type) const {
        auto table = commands()->mDefaultActuators.find(typeID);
        if (table == commands()->mDefaultActuators.end()) {
            return nullptr;
        }
        auto found = table->second.find(type);
        return found == table->second.end() ? nullptr : found->second;
    }

    // The directory and the mesh are fixture members, so they are destroyed only after TearDown
    // has closed movement, which was given the mesh's container.
    VeskTest::TempDirectory directory;
    VeskTest::SmallMesh mesh;
};

}  // namespace

TEST_F(MovementConfiguration, ReadsBehavioursActuatorsMappingsTypesAndFormations) {
    ASSERT_TRUE(read(Config().text()));
    ASSERT_NE(nullptr, Movement::getInstance());

    // One clone per entity type, each an inertia actuator holding a built inverse one.
    Actuator* walk1 = mapped(1, MoveCommand::GOTO_POSITION);
    Actuator* walk2 = mapped(2, MoveCommand::GOTO_POSITION);
    ASSERT_NE(nullptr, walk1);
    ASSERT_NE(nullptr, walk2);
    EXPECT_NE(walk1, walk2);
    ASSERT_NE(nullptr, dynamic_cast<VESK::VeskMove2::ActuatorMoveWithInertia*>(walk1));
    // The mapping names go, whose one entry is the actuator steer. A nested actuator sits in the
    // same mBehaviours list as a plain behaviour, so a cast is needed to tell them apart.
    ASSERT_EQ(1u, walk1->mBehaviours.size());
    auto* steer = dynamic_cast<VESK::VeskMove2::ActuatorInverse*>(walk1->mBehaviours[0]);
    ASSERT_NE(nullptr, steer);
    ASSERT_EQ(2u, steer->mBehaviours.size());
    // Index 1, because GOTO_POSITION is the second entry of steer in Config.
    auto* goTo = dynamic_cast<VESK::VeskMove2::MoveBehaviourInverseFollowPath*>(steer->mBehaviours[1]);
    ASSERT_NE(nullptr, goTo);
    EXPECT_EQ(0.25f, goTo->mEps);  // this mapping's parameters reach the nested behaviour
    // rest is the second mapping of type 2, so one entity type can hold several commands.
    EXPECT_NE(nullptr, mapped(2, MoveCommand::IDLE));

    // The alternate is registered by name and number only, its type word never read; its
    // clone kept the constructor's values, as its mapping gives no parameters.
    ASSERT_EQ(1u, commands()->mAlternateByName.count("sprint"));
    Actuator* sprint = commands()->mAlternateByName.find("sprint")->second;
    // sprint has id 4 and the table is indexed by that number, so it needs at least five slots
    // before element 4 may be read.
    ASSERT_LT(4u, commands()->mAlternateByID.size() - 0);
    EXPECT_EQ(sprint, commands()->mAlternateByID[4]);
    // The static_cast is unchecked and holds only because the first entry of go is the actuator
    // steer. If go's entries change in Config, this line must change too.
    auto* sprintGoTo = dynamic_cast<VESK::VeskMove2::MoveBehaviourInverseFollowPath*>(
        static_cast<Actuator*>(sprint->mBehaviours[0])->mBehaviours[1]);
    ASSERT_NE(nullptr, sprintGoTo);
    // The 0.25 given to walk did not reach this clone, although both come from the same actuator
    // definitions.
    EXPECT_EQ(-1.0f, sprintGoTo->mEps);

    auto& types = Movement::getInstance()->getEntityManager()->mTypes;
    // Checked before types[1] is used, as indexing a map with a missing key would insert an empty
    // entry and the next line would follow a null pointer.
    ASSERT_EQ(1u, types.count(1));
    EXPECT_EQ(2.0f, types[1]->mMaxSpeed);
    EXPECT_EQ(0, types[1]->mPathSearchType);

    VESK::VeskMove2::FormationManager* formations = Movement::getInstance()->getFormationManager();
    EXPECT_EQ(3u, formations->getFormation("ring")->mID);
    EXPECT_EQ(0u, formations->getFormation("loose")->mID);  // no "id": 0
    // Lookup by name and lookup by number lead to the same object, not to two copies.
    EXPECT_EQ(formations->getFormation("ring"), formations->getFormation(3u));
}

TEST_F(MovementConfiguration, EmptySectionsAreValidAndTheFirstOfATypeIDStays) {
    Config config;
    // The commands have to go together with the mappings emptied below, since a command that no
    // mapping or alternate list names is an error.
    config.behaviours = config.actuators = config.formations = config.commands = "";
    // The two wrapper elements stay and only their contents are gone.
    config.mappings = "<command_mappings/><alternate_commands/>";
    // A second type with id 1 follows the default one, differing in max_speed, 9 against 2, and in
    // move_type, so it is clear which of the two was kept.
    config.entityTypes = Config().entityTypes + "<entity_type><id>1</id><hard_size><geom>CIRCLE</geom></hard_size>"
                                                "<soft_size><geom>CIRCLE</geom></soft_size><priority>1</priority>"
                                                "<max_speed>9</max_speed><max_roation_speed>3</max_roation_speed>"
                                                "<max_acceleration>1</max_acceleration><max_break>4</max_break>"
                                                "<move_type>AIR</move_type></entity_type>";
    ASSERT_TRUE(read(config.text()));
    // The speed is still 2, so the later entry was dropped without making the load fail.
    EXPECT_EQ(2.0f, Movement::getInstance()->getEntityManager()->mTypes[1]->mMaxSpeed);
    EXPECT_TRUE(commands()->mDefaultActuators.empty());
}

// Faults that the reader itself reports: read() returns false, one record is logged and no
// movement instance remains. Contrast the tests below, where the fault shows as an assertion or an
// exception.
TEST_F(MovementConfiguration, RefusedFilesGiveAnErrorRecordAndCloseMovement) {
    struct Case {
        char const* name;
        Config config;
        std::string message;
        std::string function;
    };
    // Applies one change to a fresh default Config and returns it by value, so no case sees the
    // changes of another.
    auto with = [](auto change) {
        Config config;
        change(config);
        return config;
    };
    std::string const reader = "VESK::VeskMove2::Movement::";
    Case const cases[] = {
        {"wrong root", with([](Config& c) { c.root = "movement"; }),
         "XML rootnode has to be a \"vesk_movement\" node", reader + "initFromXML"},
        {"unknown behaviour", with([](Config& c) { c.behaviours += "<behaviour>JUMP</behaviour>"; }),
         "unknown move behaviour : JUMP", reader + "parseInternalConfig"},
        {"unknown actuator type",
         with([](Config& c) { c.actuators += "<actuator name=\"x\"><type>FLY</type><entries/></actuator>"; }),
         "unknown actuator : FLY", reader + "parseInternalConfig"},
        {"unknown entry",
         with([](Config& c) {
             c.actuators += "<actuator name=\"x\"><type>INVERSE</type><entries><action>a</action></entries></actuator>";
         }),
         "unknown entry : action", reader + "parseInternalConfig"},
        {"actuator within itself",
         with([](Config& c) {
             // Each actuator names the other, so building a leads to b and back to a. Both names
             // are defined, which leaves the loop as the only fault.
             c.actuators += "<actuator name=\"a\"><type>INVERSE</type><entries><actuator>b</actuator></entries>"
                            "</actuator><actuator name=\"b\"><type>INVERSE</type><entries><actuator>a</actuator>"
                            "</entries></actuator>";
             // The command makes the reader build a. It reuses the name rest, which the mappings
             // already list, so the case does not run into the refusal of unused commands.
             c.commands += "<command_actuator_mapping name=\"rest\"><id>0</id><type>IDLE</type><actuator>a</actuator>"
                           "</command_actuator_mapping>";
         }),
         "Actuator a refers to itself", reader + "buildActuator"},
        {"unknown actuator name",
         with([](Config& c) {
             // Again named rest, so that the unknown actuator is the only fault.
             c.commands += "<command_actuator_mapping name=\"rest\"><id>0</id><type>IDLE</type>"
                           "<actuator>nowhere</actuator></command_actuator_mapping>";
         }),
         "Can't find actuator nowhere", reader + "parseCommands"},
        {"mapping used nowhere",
         with([](Config& c) {
             // The actuator idle exists and the type is valid; the sole fault is that neither the
             // mappings nor the alternates name this command.
             c.commands += "<command_actuator_mapping name=\"unused\"><id>0</id><type>IDLE</type>"
                           "<actuator>idle</actuator></command_actuator_mapping>";
         }),
         "Can't find command unused\nIf it's no typo and if you don't need the command remove it please from the "
         "config file",
         reader + "parseCommands"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Created anew in each round, so the count of one below covers this case alone.
        VeskTest::LogCapture log;
        EXPECT_FALSE(read(c.config.text()));
        // Has to stop the test on failure, because the lines below read entries[0].
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ(16u, log.entries[0].type);
        EXPECT_EQ(c.message, log.entries[0].message);
        EXPECT_EQ(c.function, log.entries[0].function);
        EXPECT_EQ(nullptr, Movement::getInstance());
    }

    VeskTest::LogCapture log;
    std::string const missing = (directory / "missing.xml").c_str();
    EXPECT_FALSE(MoveInterface::initMovement(missing.c_str(), mesh.container));
    // Compares the whole list, so a second message would fail the test as well.
    EXPECT_EQ(std::vector<std::string>{"Failed to open config file: " + missing}, log.messages());
    EXPECT_TRUE(read(Config().text()));  // a later good file still starts movement
}

TEST_F(MovementConfiguration, MissingOrMisplacedElementsRaiseTheTreeReadersAssertion) {
    struct Case {
        char const* name;
        std::string text;
        std::string assertion;
    };
    Config config;
    std::string text = config.text();
    // Replaces the first occurrence in a copy, leaving the base text intact for the next case. The
    // searched text must exist: otherwise find gives npos and replace throws std::out_of_range.
    auto cut = [&](std::string const& from, std::string const& to) {
        std::string changed = text;
        changed.replace(changed.find(from), from.size(), to);
        return changed;
    };
    // In the first case the reader meets entity_types where it requires mappings, so the message
    // calls mappings missing though it comes later. In the third, the search text first matches in
    // the command rest, because walk also has id 0 but a different type.
    Case const cases[] = {
        {"types before mappings",
         cut("<mappings>" + config.mappings + "</mappings><entity_types>" + config.entityTypes + "</entity_types>",
             "<entity_types>" + config.entityTypes + "</entity_types><mappings>" + config.mappings + "</mappings>"),
         "In 'vesk_movement' the tag 'mappings' is required !"},
        {"actuator without name", cut("<actuator name=\"idle\">", "<actuator>"),
         "In 'vesk_movement'->'movement_config'->'actuators'->'actuator' the attribute 'name' is required !"},
        {"mapping without type", cut("<id>0</id><type>IDLE</type>", "<id>0</id>"),
         "In 'vesk_movement'->'commands'->'command_actuator_mapping' the tag 'type' is required !"},
        {"formation without type", cut("<name>ring</name><type>CIRCLE</type>", "<name>ring</name>"),
         "In 'vesk_movement'->'formations'->'formation' the tag 'type' is required !"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_FALSE(read(c.text));
        // The message spells out the path of nested tags down to the faulty element, so renaming a
        // section in Config changes these expectations too.
        EXPECT_EQ("\nError Message: " + c.assertion, VeskTest::takeSingleAssertion());
        EXPECT_EQ(nullptr, Movement::getInstance());
    }
}

// Here the XML has the right shape, but a word refers to nothing known. The exception leaves
// read() instead of becoming a false result, and the movement instance stays behind.
TEST_F(MovementConfiguration, WordsThatNameNothingThrowAndLeaveMovementInPlace) {
    struct Case {
        char const* name;
        std::string from;
        std::string to;
        std::string message;
    };
    // The behaviour case includes the closing entries tag in its search text. Without it, the
    // first match would be the IDLE in the behaviours section rather than the entry of the
    // actuator idle.
    Case const cases[] = {
        {"command type", "<type>IDLE</type>", "<type>RUN</type>", "name: unknown move command : RUN"},
        {"behaviour entry", "<behaviour>IDLE</behaviour></entries>", "<behaviour>SIT</behaviour></entries>",
         "actuatorStruct: Can't find behaviour SIT\nIf it's already added in the config file, please check spelling"},
        {"actuator entry", "<actuator>steer</actuator>", "<actuator>stear</actuator>", "actuatorStruct: Can't find stear"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = Config().text();
        text.replace(text.find(c.from), c.from.size(), c.to);
        EXPECT_EQ(c.message, VeskTest::thrownMessage<VESK::Common::Exceptions::ArgumentException>([&] { read(text); }));
        EXPECT_NE(nullptr, Movement::getInstance());
        // Needed in each round, since the exception left an instance that the next read() would
        // otherwise find still in place.
        MoveInterface::closeMovement();
    }
}

// Needs no fixture, as these functions turn words into values without a started movement.
TEST(MovementNames, WordsNameCommandTypesActuatorsAndBehaviours) {
    EXPECT_EQ(MoveCommand::TURN, VESK::VeskMove2::getCommandTypeFromName("TURN"));
    EXPECT_EQ(MoveCommand::WAIT, VESK::VeskMove2::getCommandTypeFromName("WAIT"));
    EXPECT_EQ("name: unknown move command : ENTITY_ID",
              VeskTest::thrownMessage<VESK::Common::Exceptions::ArgumentException>(
                  [] { VESK::VeskMove2::getCommandTypeFromName("ENTITY_ID"); }));
    // An unknown actuator word gives null, whereas an unknown command word throws. Case counts:
    // INVERSE is the word used in the configuration, and its lower-case form is not recognised.
    EXPECT_EQ(nullptr, VESK::VeskMove2::createActuatorFromName("inverse"));
}

TEST_F(MovementConfiguration, EveryBehaviourWordMakesItsBehaviour) {
    using VESK::VeskMove2::MoveBehaviourType::MoveBehaviourType;
    namespace Type = VESK::VeskMove2::MoveBehaviourType;
    struct Case {
        char const* word;
        MoveBehaviourType type;
        bool inverse;
    };
    // Several words may share one type: IDLE and WAIT both make a waiting behaviour, and
    // GOTO_POSITION and its formation form both follow a path. Only the first three words give
    // behaviours that are not inverse.
    Case const cases[] = {
        {"IDLE", Type::MBT_WAIT, false},
        {"WAIT", Type::MBT_WAIT, false},
        {"TURN", Type::MBT_TURN, false},
        {"GOTO_POSITION", Type::MBT_FOLLOW_PATH, true},
        {"GOTO_POSITION_FORMATION", Type::MBT_FOLLOW_PATH, true},
        {"AVOID_ENTITIES", Type::MBT_AVOID_ENTITY, true},
        {"AVOID_BLOCKED_LAND", Type::MBT_AVOID_BLOCKED_LAND, true},
        {"AVOID_BLOCKED_LAND_FORMATION", Type::MBT_AVOID_BLOCKED_LAND_FORMATION, true},
        {"FOLLOW_ENTITY", Type::MBT_FOLLOW, true},
        {"FOLLOW_FORMATION", Type::MBT_FOLLOW_FORMATION, true},
        {"EVADE_TYPE", Type::MBT_EVADE_TYPE, true},
        {"FLEE", Type::MBT_FLEE, true},
        {"INTERCEPT_ENTITY", Type::MBT_INTERCEPT, true},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.word);
        // The caller owns the new behaviour, so the unique_ptr deletes it at the end of each
        // round.
        std::unique_ptr<VESK::VeskMove2::MoveBehaviour> behaviour(VESK::VeskMove2::createBehaviourFromName(c.word));
        ASSERT_NE(nullptr, behaviour);
        EXPECT_EQ(c.type, behaviour->mType);
        EXPECT_EQ(c.inverse, behaviour->isInverse());
    }
    // FLEE is known but flee is not: behaviour words are case-sensitive too, and an unknown one
    // gives null rather than an exception.
    EXPECT_EQ(nullptr, VESK::VeskMove2::createBehaviourFromName("flee"));
}
