/*
 * Checks what the manager answers while no set is loaded, and how it reports misuse. The fixture
 * fetches the manager from the started control interface, and the tests call its lookups with IDs
 * and names that refer to nothing. Plain misses give invalid IDs, empty names, null pointers or
 * finished iterators, while misuse also leaves an assertion text, which the test takes before it
 * goes on. The last tests cover the game time, which the manager and a global share, and the
 * difference of two times.
 */
#include "control/support/startedcontrol.h"
#include "gametime.h"
#include "support/testsupport.h"

#include <vesk/common/interface.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/interface.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::Control;

namespace {

// The manager a host reaches.
struct FSMManagerTest : VeskTest::StartedControl {
    void SetUp() override {
        // The base set-up comes first, and the manager is asked for only after it. A null manager
        // is a fatal failure, so gtest skips the test body and no test calls through the null
        // pointer.
        StartedControl::SetUp();
        manager = Interface::getFSMManager();
        ASSERT_NE(nullptr, manager);
    }

    FSMManager* manager = nullptr;
};

}  // namespace

TEST(FSMManagerIDs, InvalidConstantsAreAllOnes) {
    EXPECT_EQ(0xFFFFFFFFu, VESK::Common::GetIDWrapperValue(FSMManager::InvalidFSMID));
    EXPECT_EQ(0xFFFFFFFFu, VESK::Common::GetIDWrapperValue(FSMManager::InvalidFSMInstanceID));
    EXPECT_EQ(0xFFFFFFFFu, VESK::Common::GetIDWrapperValue(FSMManager::InvalidFSMEventID));
    EXPECT_EQ(0xFFFFFFFFu, VESK::Common::GetIDWrapperValue(FSMManager::InvalidFSMSetID));
    // State IDs wrap 16 bits, so all ones is 0xFFFF here. A default-constructed state ID is
    // already the invalid one.
    EXPECT_EQ(0xFFFFu, VESK::Common::GetIDWrapperValue(FSMStateID()));
}

TEST_F(FSMManagerTest, AnEmptyManagerAnswersInvalidIDsEmptyNamesAndEmptyWalks) {
    EXPECT_EQ(FSMManager::InvalidFSMSetID, manager->getFSMSetID("soldiers"));
    EXPECT_EQ(FSMManager::InvalidFSMSetID, manager->getFSMSetID(""));
    EXPECT_TRUE(manager->getFSMSetIterator().reachedEnd());

    // With no set loaded, 0 and 7 are as unknown as the invalid ID, and all three must get the
    // same quiet answers.
    for (FSMSetID set : {FSMSetID(0), FSMSetID(7), FSMManager::InvalidFSMSetID}) {
        SCOPED_TRACE(VESK::Common::GetIDWrapperValue(set));
        EXPECT_EQ(FSMManager::InvalidFSMID, manager->getFSMID(set, "guard"));
        EXPECT_EQ(FSMManager::InvalidFSMEventID, manager->getEventID(set, "alarm"));
        EXPECT_TRUE(manager->getEventName(set, FSMEventID(0)).isEmpty());
        EXPECT_TRUE(manager->getFSMIterator(set).reachedEnd());
        EXPECT_TRUE(manager->getEventIterator(set).reachedEnd());
        EXPECT_TRUE(manager->getFunctionIterator(set).reachedEnd());
    }
    for (FSMID fsm : {FSMID(0), FSMManager::InvalidFSMID}) {
        SCOPED_TRACE(VESK::Common::GetIDWrapperValue(fsm));
        EXPECT_TRUE(manager->getStateName(fsm, FSMStateID(0)).isEmpty());
        EXPECT_EQ(FSMManager::InvalidFSMVarID, manager->getVariableID(fsm, "ammo"));
        EXPECT_TRUE(manager->getVariableIterator(fsm).reachedEnd());
        EXPECT_TRUE(manager->getRequiredFunctionsOfFSM(fsm).empty());
    }
    // The variable ID is well formed, variable 1 of FSM 2, but there is no FSM 2, so the default
    // datatype ID comes back.
    EXPECT_EQ(VESK::Common::Reflection::Datatype::DatatypeID(),
              manager->getVariableDatatypeID(FSMVarID(FSMID(2), 1)));
    EXPECT_EQ(nullptr, manager->getFSM(FSMID(0)));
    EXPECT_EQ(nullptr, manager->getFSM(FSMManager::InvalidFSMID));
    EXPECT_EQ(nullptr, manager->getFSMInstance(FSMInstanceID(0)));
    EXPECT_EQ(nullptr, manager->getFSMInstance(FSMManager::InvalidFSMInstanceID));
}

TEST_F(FSMManagerTest, MisusedLookupsAssertWithTheirTexts) {
    EXPECT_TRUE(manager->getFSMSetName(FSMSetID(3)).isEmpty());
    // The ID is checked as an index: with no sets the size is 0, and 0 > 3 fails. Each report is
    // taken right after its call, so that it cannot be mistaken for that of the next one.
    EXPECT_EQ("mFSMSets.size() > GetIDWrapperValue(fsmSetID)\nError Message: invalid fsmSetID: 3",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(manager->getFunctionDeclarations(FSMManager::InvalidFSMSetID).isNull());
    EXPECT_EQ("fsmSetID != FSMSetID()\nError Message: invalid fsmSetID", VeskTest::takeSingleAssertion());
    EXPECT_TRUE(manager->getFSMName(FSMID(5)).isEmpty());
    EXPECT_EQ("fsm\nError Message: Cannot get the name for an invalid fsm id: 5", VeskTest::takeSingleAssertion());
    EXPECT_EQ(FSMManager::InvalidFSMSetID, manager->getFSMSetID(FSMID(5)));
    EXPECT_EQ("GetIDWrapperValue(fsmID) < mFSMs.size()\nError Message: try to get FSMSetID of an invalid fsmID",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(manager->getVariableName(FSMManager::InvalidFSMVarID).isEmpty());
    EXPECT_EQ("fsmVarID.isValid()\nError Message: invalid fsmVarID", VeskTest::takeSingleAssertion());
    EXPECT_TRUE(manager->getVariableName(FSMVarID(FSMID(5), 0)).isEmpty());  // unknown, no misuse
    // A set that is merely unknown is no misuse.
    EXPECT_TRUE(manager->getFunctionDeclarations(FSMSetID(0)).isNull());
}

TEST_F(FSMManagerTest, WithoutAFileCallbackASetFileFailsLikeAnyOpen) {
    EXPECT_EQ(FSMManager::InvalidFSMSetID, manager->loadFSMSet(VESK::Common::BasicString<char>("soldiers.xml")));
    std::vector<std::string> const reports = VeskTest::takeAssertions();
    // Another count has to stop the test, because the lines below index the list. The reports run
    // from the cause outwards: first the missing callback, then the failed load that names it as
    // the reason.
    ASSERT_EQ(2u, reports.size());
    EXPECT_EQ("mFileIOCallback != NULL\nError Message: no FileIOCallback available. did you initalize the interface "
              "correctly",
              reports[0]);
    EXPECT_EQ("\nError Message: Failed to load fsm set 'soldiers.xml' because of: no FileIOCallback available",
              reports[1]);
}

TEST_F(FSMManagerTest, TheGameTimeIsLibraryWide) {
    manager->update(1500);
    EXPECT_EQ(1500u, manager->getGametime());
    // This is 16 below the point where 32 bits wrap, so it comes back intact only if the full
    // unsigned range is kept.
    manager->setGametime(0xFFFFFFF0u);
    EXPECT_EQ(0xFFFFFFF0u, manager->getGametime());
    EXPECT_EQ(0xFFFFFFF0u, gGameTime.load());
    manager->holdOnNextBreakpoint();
}

TEST(GameTime, DifferencesAreNeverNegative) {
    EXPECT_EQ(250u, timeDifference(1250, 1000));
    EXPECT_EQ(0u, timeDifference(1000, 1000));
    // In unsigned 32-bit arithmetic 1000 - 1250 would wrap to 4294967046. The answer is 0 instead,
    // together with a report.
    EXPECT_EQ(0u, timeDifference(1000, 1250));
    EXPECT_EQ("mVal >= val.mVal\nError Message: Cannot substract a bigger time value from a smaller one, since "
              "negative time values are not represented",
              VeskTest::takeSingleAssertion());
}
