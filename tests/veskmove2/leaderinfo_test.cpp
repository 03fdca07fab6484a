#include "support/kitexception.h"
#include "support/testsupport.h"
#include "veskmove2/support/courtyard.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/library.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/formation/formationcircle.h>
#include <vesk/veskmove2/formation/formationrectangle.h>
#include <vesk/veskmove2/formation/formationuserdefined.h>
#include <vesk/veskmove2/leaderinfo.h>
#include <vesk/veskmove2/movebehaviour/movebehaviouridle.h>
#include <vesk/veskmove2/movecommandfollow.h>
#include <vesk/veskmove2/movecommandwait.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/resourceinterface.h>
#include <vesk/veskmove2/searchconfigfactory.h>

#include <gtest/gtest.h>

#include <cmath>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

using VESK::Common::Container::Vector;
using VESK::Common::Exceptions::ArgumentException;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Map::Path::CompiledSearchConfigPtr;
using namespace VESK::VeskMove2;
using VeskTest::takeSingleAssertion;
using VeskTest::thrownMessage;

namespace {

float const PI = 3.1415927f;
int const LEADER = 10;
int const LEADER_TYPE = 5;

// A host's factory: records each question as "<group>:<member> <member> ..." and answers
// the default's configuration, or nothing.
class RecordingFactory : public SearchConfigFactory {
public:
    CompiledSearchConfigPtr getSearchConfig(unsigned int groupID, Vector<unsigned int> const& members) override {
        std::string question = std::to_string(groupID) + ":";
        for (unsigned int member : members) {
            question += " " + std::to_string(member);
        }
        questions.push_back(question);
        return answers ? SearchConfigFactory::getSearchConfig(groupID, members) : CompiledSearchConfigPtr();
    }

    std::vector<std::string> questions;
    bool answers = true;
};

// Members are entities of types 0, 5 and 6 whose FOLLOW commands run the idle behaviour;
// the leader is of type 5. The formations are named after their kind.
struct Leaders : VeskTest::MovementOnCourtyard {
    void SetUp() override {
        MovementOnCourtyard::SetUp();
        for (int type : {0, 5, 6}) {
            VeskTest::mapCommand<MoveBehaviourIdle>(type, MoveCommand::FOLLOW);
            VeskTest::mapCommand(type, MoveCommand::IDLE, VeskTest::newIdleActuator());
        }
        circle.mName = "ring";
        circle.mRadius = 3.0f;
        rectangle.mName = "block";
        rectangle.mSpacing = Vec2<float>(2, 2);
        rectangle.mMaxEntitiesPerRow = 3;
        table.mName = "table";
    }

    static Vector<int> ids(std::initializer_list<int> list) {
        Vector<int> result(VESK::Common::Library::getTempAlloc());
        result.assign(list.begin(), list.end());
        return result;
    }

    // Registers entities `members` of `type` (placed at (1, 1)) and the group led by LEADER
    // at (4, 5) facing `rotation`; the leader, or null when the group was refused.
    LeaderInfo* form(Formation* formation, std::initializer_list<int> members, int type = 0, float rotation = 0.0f) {
        for (int member : members) {
            if (entities->getEntity(member) == nullptr) {
                VeskTest::registerEntity(member, type);
                place(member, 1, 1);
            }
        }
        bool const formed = entities->registerFormation(LEADER, LEADER_TYPE, formation, ids(members));
        place(LEADER, 4, 5, rotation);
        return formed ? static_cast<LeaderInfo*>(entities->getEntity(LEADER)) : nullptr;
    }

    // The user-defined table: a slot per entry of `types`, (0, 0), (4, 0), (8, 0) ..., each
    // admitting the listed entity types.
    void tableOf(std::vector<std::vector<int32_t>> const& types) {
        table.mPositionTable.clear();
        for (size_t i = 0; i < types.size(); ++i) {
            FormationSlot slot;
            slot.mPosition = Vec2<float>(4.0f * i, 0);
            slot.mAllowedTypes.assign(types[i].begin(), types[i].end());
            table.mPositionTable.push_back(slot);
        }
        table.mCenter = Vec2<float>(2.0f * (types.size() - 1), 0);
    }

    // The member of each slot, "-" for a free one.
    static std::string occupants(LeaderInfo const& leader) {
        std::string text;
        for (FormationSlot const& slot : leader.mSlots) {
            text +=
                (text.empty() ? "" : " ") + (slot.mMemberID == -1 ? std::string("-") : std::to_string(slot.mMemberID));
        }
        return text;
    }

    static std::string at(Vec3<float> const& v) {
        std::ostringstream text;
        text << "(" << v.mX << ", " << v.mY << ", " << v.mZ << ")";
        return text.str();
    }

    // The reports sent since the calls were last cleared.
    std::vector<std::string> reports() const {
        std::vector<std::string> sent;
        for (std::string const& call : callback->calls) {
            if (call.compare(0, 11, "sendReport ") == 0) {
                sent.push_back(call);
            }
        }
        return sent;
    }

    std::string target(LeaderInfo& leader, int member) {
        Vec3<float> out;
        leader.getMemberTarget(member, out);
        // Rounded to 1e-4: turning by a whole quarter leaves traces of π's rounding.
        Vec3<float> rounded(std::round(out.mX * 1e4f) / 1e4f, std::round(out.mY * 1e4f) / 1e4f,
                            std::round(out.mZ * 1e4f) / 1e4f);
        return at(rounded + Vec3<float>());  // + 0 turns -0 into 0
    }

    FormationCircle circle;
    FormationRectangle rectangle;
    FormationUserDefined table;
};

}  // namespace

TEST_F(Leaders, TheSlotOfACircleOfOneLiesToTheLeadersLeft) {
    LeaderInfo* leader = form(&circle, {2});
    ASSERT_NE(nullptr, leader);
    EXPECT_TRUE(leader->mIsLeader);
    EXPECT_EQ(LEADER, leader->mFormationID);
    EXPECT_EQ(LEADER, entities->getEntity(2)->mFormationID);
    EXPECT_EQ("(4, 8, 0)", target(*leader, 2));  // slot (3, 0), centre (0, 0)
    EXPECT_FLOAT_EQ(3.0f, leader->mFormationRadius);
    place(LEADER, 4, 5, PI / 2);
    EXPECT_EQ("(1, 5, 0)", target(*leader, 2));
}

TEST_F(Leaders, RectangleSlotsAreMeasuredFromTheFormationsCentreAndTurnWithTheLeader) {
    LeaderInfo* leader = form(&rectangle, {2, 3, 4, 5});
    ASSERT_NE(nullptr, leader);
    // Slots (0, 0) (2, 0) (4, 0) (0, 2) around the centre (2, 1), in member order.
    EXPECT_EQ("2 3 4 5", occupants(*leader));
    EXPECT_EQ("(5, 3, 0) (5, 5, 0) (5, 7, 0) (3, 3, 0)",
              target(*leader, 2) + " " + target(*leader, 3) + " " + target(*leader, 4) + " " + target(*leader, 5));
    EXPECT_FLOAT_EQ(std::sqrt(5.0f), leader->mFormationRadius);
    place(LEADER, 4, 5, PI);
    EXPECT_EQ("(3, 7, 0)", target(*leader, 2));
    EXPECT_EQ("entityID: Can't find entity 7 in formation block",
              thrownMessage<ArgumentException>([&] { target(*leader, 7); }));
    // A host rotation that is not a number gives no heading of length 1.
    place(LEADER, 4, 5, std::nanf(""));
    target(*leader, 2);
    EXPECT_EQ(".99f < orient.getLength() && orient.getLength() < 1.01f\nError Message: Internal error: orientation "
              "not normalized. Length is nan",
              takeSingleAssertion());
}

TEST_F(Leaders, ASlotOffTheMeshIsPulledBackBeforeTheFirstObstacle) {
    struct Case {
        float radius;
        char const* target;
    };
    // Members have soft radius 1: a probe from (4, 5) reaches 1 beyond the slot and stops
    // at the outer wall (y = 10) or the hole (x = 8); the slot comes back to 1.1 before it.
    for (Case const& c : {Case{2.0f, "(4, 7, 0)"}, Case{6.0f, "(4, 8.9, 0)"}}) {
        SCOPED_TRACE(c.radius);
        circle.mRadius = c.radius;
        LeaderInfo* leader = form(&circle, {2});
        EXPECT_EQ(c.target, target(*leader, 2));
    }
    circle.mRadius = 6.0f;
    LeaderInfo* leader = form(&circle, {2}, 0, 3 * PI / 2);  // the slot in the hole, at (10, 5)
    EXPECT_EQ("(6.9, 5, 0)", target(*leader, 2));
}

TEST_F(Leaders, MembersLeaveTheirSlotsAsHoles) {
    LeaderInfo* leader = form(&circle, {2, 3});
    EXPECT_TRUE(leader->removeMember(2));
    EXPECT_EQ("- 3", occupants(*leader));
    EXPECT_TRUE(leader->mSearchConfigDirty);
    EXPECT_FLOAT_EQ(3.0f, leader->mFormationRadius);
    EXPECT_TRUE(leader->removeMember(3));  // the last one: the radius stays
    EXPECT_FLOAT_EQ(3.0f, leader->mFormationRadius);
    EXPECT_EQ("entityID: Can't remove entity 3. Entity not found in formationring",
              thrownMessage<ArgumentException>([&] { leader->removeMember(3); }));

    // A member that no slot holds (the table was replaced) still leaves, with false.
    leader = form(&circle, {2, 3});
    leader->mSlots.clear();
    EXPECT_FALSE(leader->removeMember(2));
    EXPECT_EQ(1u, leader->mMembers.size());
}

TEST_F(Leaders, ASlotTakesOnlyTheTypesItAdmits) {
    tableOf({{5}, {5}});
    EXPECT_EQ(nullptr, form(&table, {2}, 6));
    EXPECT_EQ(nullptr, entities->getEntity(LEADER));  // the group was removed
    EXPECT_EQ(-1, entities->getEntity(2)->mFormationID);
    EXPECT_EQ(nullptr, entities->getEntity(2)->mCurrentCommand);

    // A member of another type steps aside into a slot it admits; one of the same type
    // never does.
    tableOf({{5, 6}, {5}});
    VeskTest::registerEntity(4, 5);
    VeskTest::registerEntity(5, 6);
    LeaderInfo* leader = form(&table, {4, 5});
    ASSERT_NE(nullptr, leader);
    EXPECT_EQ("5 4", occupants(*leader));
    EXPECT_EQ(1u, leader->mMembers.at(4).mSlotIndex);

    tableOf({{5, 6}, {6}});
    leader = form(&table, {4});
    VeskTest::registerEntity(6, 5);
    EXPECT_FALSE(leader->addMember(6));
    EXPECT_EQ(1u, leader->mMembers.size());
    EXPECT_EQ("4 -", occupants(*leader));
    EXPECT_FALSE(leader->mSlots[0].mLocked);
}

TEST_F(Leaders, AChainOfDisplacementsEndsInAFreeSlot) {
    // Members start at the centre, slot 0: 2 takes it, 3 the next one of its type; 4 then
    // takes slot 0, pushing 2 into slot 1 and 3 on into slot 2.
    tableOf({{1, 2}, {2, 3}, {3}});
    table.mCenter = Vec2<float>(0, 0);
    VeskTest::registerEntity(2, 2);
    VeskTest::registerEntity(3, 3);
    VeskTest::registerEntity(4, 1);
    LeaderInfo* leader = form(&table, {});
    for (int member : {2, 3}) {
        ASSERT_TRUE(leader->addMember(member));
    }
    ASSERT_EQ("2 3 -", occupants(*leader));
    EXPECT_TRUE(leader->addMember(4));
    EXPECT_EQ("4 2 3", occupants(*leader));
    for (FormationSlot const& slot : leader->mSlots) {
        EXPECT_FALSE(slot.mLocked);
    }
}

TEST_F(Leaders, AMemberWithNoChainToAFreeSlotIsRefusedWithoutTryingEveryOrder) {
    // Thirteen members of thirteen types fill thirteen slots that admit every one of them;
    // the last slot takes no member's type. A member of yet another type finds no chain: a
    // search trying every order of the others would go through 13! chains.
    std::vector<std::vector<int32_t>> types(13, std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13});
    types.push_back({99});
    tableOf(types);
    LeaderInfo* leader = form(&table, {});
    for (int type = 1; type <= 13; ++type) {
        VeskTest::registerEntity(20 + type, type);
        ASSERT_TRUE(leader->addMember(20 + type));
    }
    std::string const placed = occupants(*leader);
    VeskTest::registerEntity(40, 0);
    EXPECT_FALSE(leader->addMember(40));
    EXPECT_EQ(placed, occupants(*leader));
    EXPECT_EQ(13u, leader->mMembers.size());
    for (FormationSlot const& slot : leader->mSlots) {
        EXPECT_FALSE(slot.mLocked);
    }
}

TEST_F(Leaders, CompactingMovesMembersForwardIntoSlotsNamingTheirType) {
    tableOf({{5}, {5}, {5}});
    LeaderInfo* leader = form(&table, {2, 3, 4}, 5);
    // Every member starts at the centre, which slot 1 holds.
    ASSERT_EQ("3 2 4", occupants(*leader));
    leader->removeMember(3);
    leader->compactSlots(ids({4, 2, 4, 99}));  // 4 moves once; 99 is no member
    EXPECT_EQ("4 2 -", occupants(*leader));
    EXPECT_TRUE(leader->mSlots[0].mLocked);
    EXPECT_EQ(0u, leader->mMembers.at(4).mSlotIndex);
    EXPECT_EQ(Vec2<float>(0, 0), leader->mMembers.at(4).mPosition);  // centre (4, 0) + slot (-4, 0)

    // Rectangle slots admit any type (-1), which does not count here.
    leader = form(&rectangle, {2, 3, 4}, 5);
    leader->removeMember(2);
    leader->rebuild();
    EXPECT_EQ("- 3 4", occupants(*leader));
}

TEST_F(Leaders, FormingAGroupRestartsItsMembersOnAFollowOfTheLeader) {
    VeskTest::registerEntity(2, 0);
    VeskTest::registerEntity(3, 0);
    VeskTest::mapCommand<MoveBehaviourIdle>(0, MoveCommand::WAIT);
    entities->getEntity(2)->queueCommandBack(MoveCommandWait(500, 2).clone());
    callback->calls.clear();
    LeaderInfo* leader = form(&circle, {2, 3});
    ASSERT_NE(nullptr, leader);
    // The wait was dropped without a report; each follow started with one.
    EXPECT_EQ((std::vector<std::string>{"sendReport 2 2 2", "sendReport 3 2 2"}), reports());
    for (int member : {2, 3}) {
        SCOPED_TRACE(member);
        EntityInfo* entity = entities->getEntity(member);
        ASSERT_NE(nullptr, entity->mCurrentCommand);
        ASSERT_EQ(MoveCommand::FOLLOW, entity->mCurrentCommand->mType);
        auto const& follow = static_cast<MoveCommandFollow const&>(*entity->mCurrentCommand);
        EXPECT_EQ(LEADER, follow.mTargetID);
        EXPECT_EQ(-1.0f, follow.mEps);
        EXPECT_TRUE(entity->mCommandQueue.empty());
    }

    // Formed again under the same ID, the old group is released first.
    leader = form(&rectangle, {2});
    EXPECT_EQ(1u, leader->mMembers.size());
    EXPECT_EQ(-1, entities->getEntity(3)->mFormationID);
    EXPECT_EQ(nullptr, entities->getEntity(3)->mCurrentCommand);

    EXPECT_EQ("entityID: Can't find entity 7", thrownMessage<ArgumentException>([&] {
                  entities->registerFormation(11, LEADER_TYPE, &circle, ids({3, 7}));
              }));
    EXPECT_EQ(11, entities->getEntity(3)->mFormationID);  // the ones before stay
    EXPECT_FALSE(entities->registerFormation(12, LEADER_TYPE, nullptr, ids({2})));
    EXPECT_EQ(nullptr, entities->getEntity(12));
    // A plain entity registered under the ID gives way to the leader.
    VeskTest::registerEntity(13, 0);
    EXPECT_TRUE(entities->registerFormation(13, LEADER_TYPE, &circle, ids({})));
    EXPECT_TRUE(entities->getEntity(13)->mIsLeader);
}

TEST_F(Leaders, RemovingAGroupReleasesItsMembersAndThenTheLeader) {
    form(&circle, {2, 3});
    EXPECT_EQ("entityID: Can't get leader 2. Either it is no leader or it is not registered",
              thrownMessage<ArgumentException>([&] { entities->removeFormation(2); }));
    EXPECT_EQ("entityID: Can't get leader 12. Either it is no leader or it is not registered",
              thrownMessage<ArgumentException>([&] { entities->removeFormation(12); }));

    callback->calls.clear();
    entities->removeFormation(LEADER);
    EXPECT_EQ(nullptr, entities->getEntity(LEADER));
    EXPECT_EQ((std::vector<std::string>{"sendReport 2 3 3", "sendReport 3 3 3"}), reports());
    for (int member : {2, 3}) {
        SCOPED_TRACE(member);
        EXPECT_EQ(-1, entities->getEntity(member)->mFormationID);
        EXPECT_EQ(nullptr, entities->getEntity(member)->mCurrentCommand);
    }

    form(&circle, {2, 3});
    entities->removeEntity(3);
    EXPECT_EQ("entityID: Can't find group member 3 in group 10 (leaderID)",
              thrownMessage<ArgumentException>([&] { entities->removeFormation(LEADER); }));
    EXPECT_EQ(LEADER, entities->getEntity(2)->mFormationID);
    EXPECT_FALSE(static_cast<LeaderInfo*>(entities->getEntity(LEADER))->assignSlots());
    // The factory, asked about the members first, does not find 3 either.
    EXPECT_EQ((std::vector<std::string>{"entity != NULL\nError Message: invalid entityID",
                                        "\nError Message: Can't find entity 3"}),
              VeskTest::takeAssertions());
    // The leader's record releases member 2, whose follow does not take it out of the
    // group, and drops member 3, whose record is gone.
    entities->removeEntity(LEADER);
    EXPECT_EQ(nullptr, entities->getEntity(2)->mCurrentCommand);
}

TEST_F(Leaders, TheGroupsSearchConfigurationComesFromItsFactory) {
    RecordingFactory* factory = new (ResourceInterface::getInstance()->getResourceAllocator()) RecordingFactory();
    circle.mSearchConfigFactory = SearchConfigFactoryPtr(factory);
    LeaderInfo* leader = form(&circle, {3, 2});
    // Made with the leader, then at the second assignment after the membership changed.
    EXPECT_EQ((std::vector<std::string>{"10:", "10: 2 3"}), factory->questions);
    EXPECT_TRUE(leader->mSearchConfigDirty);
    EXPECT_FALSE(leader->mSearchConfig.isNull());
    leader->assignSlots();
    EXPECT_EQ(3u, factory->questions.size());
    EXPECT_EQ("10: 2 3", factory->questions.back());
    EXPECT_FALSE(leader->mSearchConfigDirty);

    factory->answers = false;
    leader->updateSearchConfig();
    EXPECT_EQ(
        "mSearchConfig != NULL\nError Message: search config factory created invalid searchconfig for formation: 10",
        takeSingleAssertion());

    // Without a factory of its own a formation's groups take the core's default.
    EXPECT_EQ(movement->getDefaultFormationSearchConfigFactory().get(),
              form(&rectangle, {2})->mSearchConfigFactory.get());
}
