#include "control/support/loadedsets.h"
#include "fsm/fsm.h"
#include "support/testsupport.h"

#include <vesk/control/fsmmanager.h>

#include <gtest/gtest.h>

#include <string>

using namespace VESK::Control;

namespace {

typedef VeskTest::LoadedSets FSMSetBudget;

std::string setText(std::string const& fsms) {
    return "<fsmset name=\"s\" version=\"1\"><functions/>" + fsms + "</fsmset>";
}

// An FSM with `states` (elements), `variables` and `subfsms` (elements) as given.
std::string fsmText(std::string const& name, std::string const& states = "<state name=\"S\"/>",
                    std::string const& variables = "", std::string const& subFSMs = "") {
    return "<fsm name=\"" + name + "\"><variables>" + variables + "</variables><subfsms>" + subFSMs +
           "</subfsms><states>" + states + "</states><startstate>S</startstate><events/><transitions/></fsm>";
}

std::string subFSM(unsigned int index, std::string const& name) {
    return "<fsm id=\"" + std::to_string(index) + "\">" + name + "</fsm>";
}

std::string variable(std::string const& name) {
    return "<variable name=\"" + name + "\" type=\"Integer32\">1</variable>";
}

// `length` FSMs, each with a variable of its own and the one before as its sub-FSM: each
// memory holds the maps of the whole chain below it.
std::string chain(unsigned int length) {
    std::string fsms = fsmText("F0", "<state name=\"S\"/>", variable("v0"));
    for (unsigned int i = 1; i < length; ++i) {
        fsms += fsmText("F" + std::to_string(i), "<state name=\"S\"/>", variable("v" + std::to_string(i)),
                        subFSM(0, "F" + std::to_string(i - 1)));
    }
    return setText(fsms);
}

uint32_t fsmCount(FSMManager* manager) {
    uint32_t count = 0;
    while (manager->getFSM(FSMID(count)) != nullptr) {
        ++count;
    }
    return count;
}

std::string stateBudgetText(uint32_t limit) {
    return "\nError Message: Error in parsing xml: fsmset s exceeds the state budget of " + std::to_string(limit) +
           " states per load";
}

std::string tableBudgetText(uint32_t limit) {
    return "\nError Message: Error in parsing xml: fsmset s exceeds the sub-FSM table budget of " +
           std::to_string(limit) + " entries per load";
}

// A set of Base and `users` FSMs that enter it under the highest sub-FSM index: 65 536
// table entries each (65 535 slots and a memory map record); `after` follows the FSMs.
std::string sparseSet(int users, std::string const& after = "") {
    std::string fsms = fsmText("Base");
    for (int i = 0; i < users; ++i) {
        fsms += fsmText("U" + std::to_string(i), "<state name=\"S\"/>", "", subFSM(65534, "Base"));
    }
    return setText(fsms + after);
}

// `count` empty elements: what raises a derived budget most per byte of the file.
std::string emptyElements(int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += "<a/>";
    }
    return text;
}

// `text` behind a comment that makes it `bytes` long.
std::string padded(std::string const& text, std::size_t bytes) {
    return "<!--" + std::string(bytes - text.size() - 7, ' ') + "-->" + text;
}

}  // namespace

// Files that name huge tables: the default budgets refuse them before any FSM is made, so the
// test allocates no more than the XML tree. The first gets the floor of the derived budgets,
// the second (79 010 elements) their ceiling, the third 64 entries for each of its 30 001.
TEST_F(FSMSetBudget, TheDefaultsRefuseAmplifyingSetsBeforeMakingAnything) {
    EXPECT_EQ(FSMManager::DEFAULT_STATE_BUDGET, manager->getStateBudget());
    EXPECT_EQ(FSMManager::DEFAULT_SUBFSM_TABLE_BUDGET, manager->getSubFSMTableBudget());

    std::string ends = "<state name=\"S\"/>";
    for (int i = 0; i < 70000; ++i) {
        ends += "<state name=\"E" + std::to_string(i) + "\" end=\"1\"/>";
    }
    std::string manyEnds = fsmText("Big", ends);
    for (int i = 0; i < 1000; ++i) {
        manyEnds += fsmText("U" + std::to_string(i), "<state name=\"S\"/>", "", subFSM(0, "Big"));
    }
    struct Case {
        char const* what;
        std::string text;
        std::string report;
    } const cases[] = {
        {"100 FSMs using sub-FSM index 65534", sparseSet(100), tableBudgetText(FSMManager::MIN_DERIVED_BUDGET)},
        {"70 000 end states entered 1 000 times", setText(manyEnds), tableBudgetText(FSMManager::MAX_DERIVED_BUDGET)},
        {"a chain of 3 000 sub-FSMs", chain(3000), tableBudgetText(64 * 30001)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(FSMManager::InvalidFSMSetID, loadText(c.text));
        EXPECT_EQ(c.report, VeskTest::takeSingleAssertion());
        EXPECT_EQ(0u, fsmCount(manager));
        EXPECT_EQ(FSMManager::InvalidFSMSetID, manager->getFSMSetID("s"));
        EXPECT_TRUE(manager->getFSMSetIterator().reachedEnd());
    }
    // A short chain is far inside the budget; its last memory holds every variable below it.
    FSMSetID const set = loadText(chain(20));
    EXPECT_EQ(FSMSetID(0), set);
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
    EXPECT_EQ(20u, manager->getFSM(manager->getFSMID(set, "F19"))->mMemory.getNumVariables());
}

// By default a load may make 64 sub-FSM table entries per element of its set, at least 65 536:
// a small file that names huge tables is refused, and neither comments nor white space buy it
// anything. Empty elements are the cheapest way to raise the budget (64 entries for 4 bytes),
// so that a set of 16 KiB makes at most about 262 144 entries.
TEST_F(FSMSetBudget, TheDefaultBudgetsGrowWithTheElementsOfTheSetNotWithItsBytes) {
    // 47 FSMs entering Base under the highest index, about 3 million entries: padded with a
    // comment to 12 KiB, such a set used to load and take 391 MiB. Now a file of any size
    // gets only the floor for its 433 elements, as does a smaller one of 21 FSMs at 4 KiB.
    struct Padded {
        int users;
        std::size_t bytes;
    } const paddedSets[] = {{20, 4096}, {47, 12288}, {47, 16384}};
    for (Padded const& c : paddedSets) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(FSMManager::InvalidFSMSetID, loadText(padded(sparseSet(c.users), c.bytes)));
        EXPECT_EQ(tableBudgetText(FSMManager::MIN_DERIVED_BUDGET), VeskTest::takeSingleAssertion());
        EXPECT_EQ(0u, fsmCount(manager));
    }

    // One such FSM fits the floor; two need 131 072 entries, which 2 048 elements allow and
    // 2 047 do not (the set has 28 of its own).
    EXPECT_EQ(FSMSetID(0), loadText(sparseSet(1)));
    EXPECT_EQ(FSMManager::InvalidFSMSetID, loadText(sparseSet(2, emptyElements(2019))));
    EXPECT_EQ(tableBudgetText(64 * 2047), VeskTest::takeSingleAssertion());
    EXPECT_EQ(FSMSetID(1), loadText(sparseSet(2, emptyElements(2020))));
    EXPECT_EQ(65535u, manager->getFSM(manager->getFSMID(FSMSetID(1), "U1"))->mSubFSMs.size());
    // Three fit into 16 KiB, four would need 4 096 elements, 16 KiB of empty elements alone.
    std::string const three = sparseSet(3, emptyElements(3072 - 37));
    EXPECT_LE(three.size(), 16384u);
    EXPECT_EQ(FSMSetID(2), loadText(three));
    EXPECT_TRUE(VeskTest::takeAssertions().empty());

    // A fixed budget is the host's to set, and the derived one its to restore.
    manager->setSubFSMTableBudget(3 * 65536);
    EXPECT_EQ(FSMSetID(3), loadText(sparseSet(3)));
    manager->setSubFSMTableBudget(FSMManager::DERIVED_BUDGET);
    EXPECT_EQ(FSMManager::InvalidFSMSetID, loadText(sparseSet(3)));
    EXPECT_EQ(tableBudgetText(FSMManager::MIN_DERIVED_BUDGET), VeskTest::takeSingleAssertion());
}

// Base has two end states and a variable; User enters it under index 1: two table slots, two
// entries in each of three exit tables, and a memory map record with one entry, 10 in all.
TEST_F(FSMSetBudget, ASetAtTheBudgetLoadsOneAboveFailsAndLeavesTheManagerAsItWas) {
    std::string const base =
        fsmText("Base", "<state name=\"S\"/><state name=\"E\" end=\"1\"/><state name=\"F\" end=\"1\"/>", variable("x"));
    std::string const text = setText(base + fsmText("User", "<state name=\"S\"/>", "", subFSM(1, "Base")));
    FSMSetID const first = loadText(setText(fsmText("Other")));
    ASSERT_EQ(FSMSetID(0), first);

    struct Case {
        uint32_t states;
        uint32_t entries;
        std::string report;
    } const cases[] = {
        {4, 9, tableBudgetText(9)},
        {3, 10, stateBudgetText(3)},
        {0, 0, stateBudgetText(0)},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.report);
        manager->setStateBudget(c.states);
        manager->setSubFSMTableBudget(c.entries);
        EXPECT_EQ(c.states, manager->getStateBudget());
        EXPECT_EQ(c.entries, manager->getSubFSMTableBudget());
        EXPECT_EQ(FSMManager::InvalidFSMSetID, loadText(text));
        EXPECT_EQ(c.report, VeskTest::takeSingleAssertion());
        // The earlier set keeps the name, the FSM IDs and the next set ID.
        EXPECT_EQ(first, manager->getFSMSetID("s"));
        EXPECT_EQ(1u, fsmCount(manager));
    }

    manager->setStateBudget(4);
    manager->setSubFSMTableBudget(10);
    FSMSetID const second = loadText(text);
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
    EXPECT_EQ(FSMSetID(1), second);
    EXPECT_EQ(second, manager->getFSMSetID("s"));
    FSM const& user = *manager->getFSM(manager->getFSMID(second, "User"));
    EXPECT_EQ(FSMID(2), user.mID);
    ASSERT_EQ(2u, user.mSubFSMs.size());
    ASSERT_NE(nullptr, user.getSubFSM(1));
    EXPECT_EQ(2u, user.getSubFSM(1)->mExitDirectTransitions.size());
    EXPECT_EQ(1u, user.mMemory.getNumVariables());
}
