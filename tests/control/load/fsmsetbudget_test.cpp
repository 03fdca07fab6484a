#include "control/support/loadedsets.h"
#include "fsm/fsm.h"
#include "support/testsupport.h"

#include <vesk/common/callback/memorycallback.h>
#include <vesk/common/interface.h>
#include <vesk/control/fsmmanager.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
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

// A set of Base (`base` its states and variables) and `users` FSMs that enter it under
// sub-FSM index `index`, by default the highest: index + 2 table entries each (a slot up to
// the index and a memory map record), and what Base's end states and variables add;
// `after` follows the FSMs.
struct BaseShape {
    std::string states = "<state name=\"S\"/>";
    std::string variables;
};

std::string sparseSet(int users, std::string const& after = "", unsigned int index = 65534,
                      BaseShape const& base = BaseShape()) {
    std::string fsms = fsmText("Base", base.states, base.variables);
    for (int i = 0; i < users; ++i) {
        fsms += fsmText("U" + std::to_string(i), "<state name=\"S\"/>", "", subFSM(index, "Base"));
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

// The host's memory, counted: the bytes the kit holds and the most it held at once.
class PeakCountingMemory : public VESK::Common::Callback::MemoryCallback {
public:
    // Each block carries its size in a 16-byte header, which keeps it aligned.
    void* allocate(unsigned int size) override {
        char* block = static_cast<char*>(std::malloc(size + 16u));
        if (block == nullptr) {
            return nullptr;
        }
        std::memcpy(block, &size, sizeof size);
        std::lock_guard<std::mutex> guard(mLock);
        mLive += size;
        mPeak = std::max(mPeak, mLive);
        return block + 16;
    }
    void free(void* block) override {
        if (block == nullptr) {
            return;
        }
        char* start = static_cast<char*>(block) - 16;
        unsigned int size = 0;
        std::memcpy(&size, start, sizeof size);
        std::free(start);
        std::lock_guard<std::mutex> guard(mLock);
        mLive -= size;
    }

    std::mutex mLock;
    uint64_t mLive = 0;
    uint64_t mPeak = 0;
};

// The sets loaded with the common library restarted over PeakCountingMemory.
struct FSMSetBudgetMemory : VeskTest::LoadedSets {
    void SetUp() override {
        VESK::Common::Interface::closeLibrary();
        VESK::Common::Interface::initLibrary(VESK::Common::SharedPtr<VESK::Common::Callback::MemoryCallback>(memory));
        LoadedSets::SetUp();
    }
    void TearDown() override {
        LoadedSets::TearDown();
        VESK::Common::Interface::closeLibrary();
        VESK::Common::Interface::initLibrary();
    }

    // Loads `text` into `set`; answers the most bytes the kit held at once meanwhile, over
    // what it held before.
    uint64_t peakOfLoad(std::string const& text, FSMSetID& set) {
        uint64_t before = 0;
        {
            std::lock_guard<std::mutex> guard(memory->mLock);
            before = memory->mLive;
            memory->mPeak = before;
        }
        set = loadText(text);
        std::lock_guard<std::mutex> guard(memory->mLock);
        return memory->mPeak - before;
    }

    PeakCountingMemory* memory = new PeakCountingMemory();  // the library's until it closes
};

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

// By default a load may make 64 sub-FSM table entries per element of its set, at least
// 516 096: a small file that names huge tables is refused, and neither comments nor white
// space buy it anything. Empty elements are the cheapest way to raise the budget (64 entries
// for 4 bytes), so that no set of 16 KiB gets more than the floor.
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

    // The floor lets the smallest set enter sub-FSMs under high indexes a few times: seven
    // times under the highest, a sub-FSM with end states and variables too (three end states
    // and two variables: 65 546 entries each).
    BaseShape shaped;
    shaped.states = "<state name=\"S\"/><state name=\"E\" end=\"1\"/><state name=\"F\" end=\"1\"/>"
                    "<state name=\"G\" end=\"1\"/>";
    shaped.variables = variable("x") + variable("y");
    struct Sparse {
        int users;
        unsigned int index;
        BaseShape base;
    } const sparseSets[] = {{2, 40000, BaseShape()},
                            {3, 30000, BaseShape()},
                            {7, 65534, BaseShape()},
                            {7, 65534, shaped}};
    for (Sparse const& c : sparseSets) {
        SCOPED_TRACE(std::to_string(c.users) + " under " + std::to_string(c.index) + " of " + c.base.states);
        FSMSetID const set = loadText(sparseSet(c.users, "", c.index, c.base));
        ASSERT_NE(FSMManager::InvalidFSMSetID, set);
        EXPECT_TRUE(VeskTest::takeAssertions().empty());
        FSM const& last = *manager->getFSM(manager->getFSMID(set, ("U" + std::to_string(c.users - 1)).c_str()));
        EXPECT_EQ(c.index + 1, last.mSubFSMs.size());
        ASSERT_NE(nullptr, last.getSubFSM(c.index));
        EXPECT_EQ(manager->getFSMID(set, "Base"), last.getSubFSM(c.index)->mFSMID);
        EXPECT_EQ(nullptr, last.getSubFSM(c.index - 1));
    }

    // Eight need 524 288 entries, which 8 192 elements allow and 8 191 do not (the set has 82
    // of its own).
    EXPECT_EQ(FSMManager::InvalidFSMSetID, loadText(sparseSet(8)));
    EXPECT_EQ(tableBudgetText(FSMManager::MIN_DERIVED_BUDGET), VeskTest::takeSingleAssertion());
    EXPECT_EQ(FSMManager::InvalidFSMSetID, loadText(sparseSet(8, emptyElements(8191 - 82))));
    EXPECT_EQ(tableBudgetText(64 * 8191), VeskTest::takeSingleAssertion());
    FSMSetID const eight = loadText(sparseSet(8, emptyElements(8192 - 82)));
    ASSERT_NE(FSMManager::InvalidFSMSetID, eight);
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
    EXPECT_EQ(65535u, manager->getFSM(manager->getFSMID(eight, "U7"))->mSubFSMs.size());

    // A fixed budget is the host's to set, below the floor too, and the derived one its to
    // restore.
    manager->setSubFSMTableBudget(2 * 65536);
    EXPECT_EQ(FSMManager::InvalidFSMSetID, loadText(sparseSet(3)));
    EXPECT_EQ(tableBudgetText(2 * 65536), VeskTest::takeSingleAssertion());
    EXPECT_NE(FSMManager::InvalidFSMSetID, loadText(sparseSet(2)));
    manager->setSubFSMTableBudget(FSMManager::DERIVED_BUDGET);
    EXPECT_NE(FSMManager::InvalidFSMSetID, loadText(sparseSet(3)));
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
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

// No set of 16 KiB gets more than the floor, whose largest tables are the slots up to high
// sub-FSM indexes: seven FSMs using the highest, padded with empty elements to 16 KiB, load
// within a few MiB, and with an eighth the set is refused holding no more than its XML tree.
TEST_F(FSMSetBudgetMemory, ASetOf16KiBLoadsInAFewMiBOrIsRefused) {
    struct Case {
        int users;
        bool loads;
        uint64_t mostBytes;
    } const cases[] = {{7, true, 4u << 20}, {8, false, 1u << 20}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.users);
        std::string const fsms = sparseSet(c.users);
        std::string const text = sparseSet(c.users, emptyElements(static_cast<int>((16384 - fsms.size()) / 4)));
        ASSERT_LE(text.size(), 16384u);
        ASSERT_GT(text.size(), 16380u);
        FSMSetID set;
        uint64_t const peak = peakOfLoad(text, set);
        EXPECT_EQ(c.loads, set != FSMManager::InvalidFSMSetID);
        if (!c.loads) {
            EXPECT_EQ(tableBudgetText(FSMManager::MIN_DERIVED_BUDGET), VeskTest::takeSingleAssertion());
        }
        EXPECT_LT(peak, c.mostBytes);
    }
}
