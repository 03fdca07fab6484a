/*
 * Checks the manager that makes formations from type words and finds them again by name or ID.
 * Making one does not enter it: name and ID are registered by separate calls into separate tables,
 * and a formation may be in one, in both or under several IDs. Once registered, it is deleted by
 * the manager when the movement core is torn down, so the tests delete by hand just those they
 * leave unregistered.
 */
#include "support/kitexception.h"
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/veskmove2/formation/formationcircle.h>
#include <vesk/veskmove2/formation/formationmanager.h>
#include <vesk/veskmove2/formation/formationrectangle.h>
#include <vesk/veskmove2/formation/formationuserdefined.h>
#include <vesk/veskmove2/movement.h>

#include <gtest/gtest.h>

#include <string>

using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Exceptions::ArgumentOutOfRangeException;
using VESK::VeskMove2::Formation;
using VESK::VeskMove2::FormationManager;
using VeskTest::thrownMessage;

namespace {

// Fetches the manager after the base has set up the movement core, since it belongs to that core.
struct Formations : VeskTest::MovementOnSmallMesh {
    void SetUp() override {
        MovementOnSmallMesh::SetUp();
        manager = movement->getFormationManager();
        ASSERT_NE(nullptr, manager);
    }

    // A formation of `type` under `name` and `id`, as the configuration reader enters it.
    Formation* added(char const* type, char const* name, unsigned int id) {
        Formation* formation = manager->createFormation(type);
        // Registering and filling in the formation's own name and ID are separate steps; lookups
        // go through the manager's tables.
        formation->mName = name;
        formation->mID = id;
        manager->registerFormationName(name, formation);
        manager->registerFormationID(formation, id);
        return formation;
    }

    // Borrowed from the movement core and not to be used after its tearDown.
    FormationManager* manager = nullptr;
};

}  // namespace

TEST_F(Formations, TypeWordsMakeFormationsWithTheirDefaults) {
    Formation* rectangle = manager->createFormation("FILLED_RECTANGLE");
    Formation* circle = manager->createFormation("CIRCLE");
    Formation* table = manager->createFormation("USER_DEFINED");
    // createFormation returns the base type, so the casts prove which class each word made.
    EXPECT_NE(nullptr, dynamic_cast<VESK::VeskMove2::FormationRectangle*>(rectangle));
    EXPECT_EQ(-1.0f, dynamic_cast<VESK::VeskMove2::FormationCircle&>(*circle).mRadius);
    EXPECT_NE(nullptr, dynamic_cast<VESK::VeskMove2::FormationUserDefined*>(table));
    EXPECT_EQ(manager->getAllocator(), circle->getAllocator());
    EXPECT_TRUE(circle->mSearchConfigFactory.isNull());
    // None of the three was registered, so they still belong to the test.
    delete rectangle;
    delete circle;
    delete table;

    // Type words are matched with their case: "Circle" is not "CIRCLE".
    EXPECT_EQ(
        "formationName: unknown formation Circle. Maybe it's a type in the config file, or you forgot to add it to "
        "FormationManager",
        thrownMessage<ArgumentException>([&] { manager->createFormation("Circle"); }));
}

TEST_F(Formations, FindsFormationsByNameAndByID) {
    Formation* ring = added("CIRCLE", "ring", 3);
    Formation* block = added("FILLED_RECTANGLE", "block", 1);
    EXPECT_EQ(ring, manager->getFormation("ring"));
    // The `u` suffix makes the argument an exact match for the overload that takes an ID.
    EXPECT_EQ(block, manager->getFormation(1u));
    EXPECT_EQ(ring, manager->getFormation(3u));
    EXPECT_EQ(nullptr, manager->getFormation(2u));  // below the table's size, never registered
    EXPECT_EQ("ring", std::string(ring->getName().getCString()));

    // Ring's ID 3 gave the ID table four entries, 0 to 3. A gap inside it, such as 2, yields null,
    // while 4 lies outside and throws.
    EXPECT_EQ("typeID: formation id 4 out of bounds.",
              thrownMessage<ArgumentOutOfRangeException>([&] { manager->getFormation(4u); }));
    EXPECT_EQ("formationName: Formation name wedge unknown.",
              thrownMessage<ArgumentOutOfRangeException>([&] { manager->getFormation("wedge"); }));
}

TEST_F(Formations, RefusesTakenNamesAndIDsButID0) {
    Formation* ring = added("CIRCLE", "ring", 3);
    Formation* other = manager->createFormation("CIRCLE");
    EXPECT_EQ("id: There's already a formation with id  ring registered. Formation will be overwritten",
              thrownMessage<ArgumentException>([&] { manager->registerFormationName("ring", other); }));
    EXPECT_EQ("id: There's already a formation with id  3 registered. Formation will be overwritten",
              thrownMessage<ArgumentException>([&] { manager->registerFormationID(other, 3); }));
    // After both refusals the first formation is still the one found. `other` entered neither
    // table, so the test deletes it.
    EXPECT_EQ(ring, manager->getFormation("ring"));
    EXPECT_EQ(ring, manager->getFormation(3u));
    delete other;

    Formation* first = added("CIRCLE", "first", 0);
    // ID 0 may be given repeatedly and the last one wins. The first formation can still be reached
    // by its name.
    Formation* second = added("CIRCLE", "second", 0);
    EXPECT_EQ(second, manager->getFormation(0u));
    EXPECT_EQ(first, manager->getFormation("first"));

    Formation* far = manager->createFormation("CIRCLE");
    EXPECT_EQ("id: formation id 65536 out of bounds.",
              thrownMessage<ArgumentOutOfRangeException>([&] { manager->registerFormationID(far, 65536); }));
    // For this ID the table size, ID + 1, would wrap to 0 in 32 bits, so the limit has to be
    // checked before any sizing.
    EXPECT_EQ("id: formation id 4294967295 out of bounds.",
              thrownMessage<ArgumentOutOfRangeException>([&] { manager->registerFormationID(far, 4294967295u); }));
    // The refused IDs did not grow the table: it still has the four entries that ID 3 called for.
    // The largest permitted ID is accepted next.
    EXPECT_EQ(4u, manager->mFormationsByID.size());
    manager->registerFormationID(far, FormationManager::MAX_FORMATION_ID);
    EXPECT_EQ(far, manager->getFormation(FormationManager::MAX_FORMATION_ID));
}

TEST_F(Formations, TheManagerDeletesEachFormationOnce) {
    // Under a name and an ID, under two IDs, under a name only: every one goes once (the
    // sanitized build finds a double or a missing delete).
    Formation* both = added("CIRCLE", "both", 1);
    // Now the same pointer sits in the name table and twice in the ID table, so deleting entry by
    // entry would free it more than once.
    manager->registerFormationID(both, 2);
    manager->registerFormationName("named", manager->createFormation("USER_DEFINED"));
    manager->registerFormationID(manager->createFormation("FILLED_RECTANGLE"), 5);
    // Torn down inside the test so that the deletes happen here; `manager` must not be used
    // afterwards.
    movement->tearDown();
    EXPECT_EQ(nullptr, movement->getFormationManager());
}
