/*
 * Checks how SearchConfigFactory joins the search configurations of a group's members into one.
 * Entities are registered with configurations compiled on a small mesh and passed to the factory
 * by ID, and the result is read back through its agents, limits and straight-path flag. The last
 * test uses no fixture, so no movement core has been set up, and it expects a null result. Where a
 * call is meant to assert, takeSingleAssertion follows it and the message is compared word for
 * word.
 */
#include "support/testsupport.h"
#include "veskmove2/support/movementtest.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/map/path/characterconfig.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/multistatecharacter.h>
#include <vesk/map/path/searchconfig.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/searchconfigfactory.h>

#include <gtest/gtest.h>

#include <string>

using VESK::Common::Container::Vector;
using VESK::Map::Path::CharacterConfig;
using VESK::Map::Path::CompiledSearchConfigPtr;
using VESK::Map::Path::SearchConfig;
using VESK::VeskMove2::SearchConfigFactory;
using VeskTest::takeSingleAssertion;

namespace {

struct GroupSearchConfig : VeskTest::MovementOnSmallMesh {
    // A configuration of the mesh characters `names`, one agent each.
    CompiledSearchConfigPtr configOf(std::vector<char const*> const& names, bool straight = false) {
        SearchConfig config;
        for (char const* name : names) {
            config.addCharacter(CharacterConfig(name));
        }
        // Straightness is set on the whole configuration, not on a character, so one flag covers
        // every name in the list.
        config.setStraightPaths(straight);
        return config.compile(mesh.container);
    }

    // The factory takes the library's own Vector, so the IDs are copied into one backed by the
    // temporary allocator. Their order is kept, since the agents of the joined configuration
    // follow it.
    Vector<unsigned int> members(std::vector<unsigned int> const& ids) {
        Vector<unsigned int> result(VESK::Common::Library::getTempAlloc());
        result.assign(ids.begin(), ids.end());
        return result;
    }

    // The names of the configuration's agents' first states, in order.
    static std::string agents(CompiledSearchConfigPtr const& config) {
        std::string result;
        for (auto const& character : config->getCharacters()) {
            // A space follows every name, the last one too: two agents read "child adult " and
            // none read "". The first state is taken unchecked, so each character must have at
            // least one.
            result += std::string(character.getStates()[0].getName().getCString()) + " ";
        }
        return result;
    }

    SearchConfigFactory factory;
};

}  // namespace

TEST_F(GroupSearchConfig, JoinsTheMembersCharactersInMemberOrder) {
    VeskTest::registerEntity(1, 10)->mSearchConfig = configOf({"adult"});
    VeskTest::registerEntity(2, 20)->mSearchConfig = configOf({"child", "adult"});
    VeskTest::registerEntity(3, 20);  // the default configuration: no characters

    // Entity 2 gives child and adult, entity 3 nothing, entity 1 adult. The list is deliberately
    // not in ID order, and the second adult stays a separate agent instead of being merged with
    // the first.
    CompiledSearchConfigPtr group = factory.getSearchConfig(99, members({2, 3, 1}));
    ASSERT_FALSE(group.isNull());
    EXPECT_EQ("child adult adult ", agents(group));
    EXPECT_EQ(mesh.container, group->getNavMesh());
    // The child's limits hold for the group.
    EXPECT_EQ(0u, group->getLowestHeightClass());
    EXPECT_EQ(0.3f, group->getSmallestJumpHeight());
    EXPECT_FALSE(group->getStraightPaths());
    // The group follows straight paths when one of its members does.
    VeskTest::registerEntity(4, 10)->mSearchConfig = configOf({"adult"}, true);
    // Entity 4 stands in the middle of the list, so looking at the first or the last member alone
    // would miss its flag.
    EXPECT_TRUE(factory.getSearchConfig(99, members({2, 4, 1}))->getStraightPaths());

    // A group without members still gets a valid configuration, one with no agents, and not a null
    // pointer.
    CompiledSearchConfigPtr empty = factory.getSearchConfig(99, members({}));
    ASSERT_FALSE(empty.isNull());
    EXPECT_EQ("", agents(empty));
}

TEST_F(GroupSearchConfig, AnUnknownMemberIsReportedAndLeftOut) {
    VeskTest::registerEntity(1, 10)->mSearchConfig = configOf({"adult"});
    // Entity 5 was never registered. It comes first in the list, so the adult in the result shows
    // that the members after an unknown one are still joined.
    CompiledSearchConfigPtr group = factory.getSearchConfig(0, members({5, 1}));
    EXPECT_EQ("entity != NULL\nError Message: invalid entityID", takeSingleAssertion());
    EXPECT_EQ("adult ", agents(group));
}

TEST(SearchConfigFactory, NeedsTheMovementCore) {
    SearchConfigFactory factory;
    // With no members in the list, an invalid ID cannot be what raises the assertion.
    Vector<unsigned int> none(VESK::Common::Library::getTempAlloc());
    EXPECT_TRUE(factory.getSearchConfig(0, none).isNull());
    EXPECT_EQ(
        "Movement::getInstance() != NULL\nError Message: Make a call to "
        "VESK::VeskMove2::Interface::initMovement(...) first !",
        takeSingleAssertion());
}
