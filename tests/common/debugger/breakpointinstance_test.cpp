/*
 * Checks a breakpoint instance on its own, without a server or a client. Its ID can be set once
 * and its state can only change to the other one. A call that breaks either rule reports an
 * assertion and leaves the old value, so the tests take the assertion right after the call and
 * then read the value back.
 */
#include "support/testsupport.h"

#include <vesk/common/debugger/breakpointinstance.h>
#include <vesk/common/debugger/breakpointtype.h>
#include <vesk/common/library.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;

namespace {

std::string const ASSERTED = "\nError Message: ";

// Copies the names into standard strings, so that lists compare by content.
std::vector<std::string> namesOf(BreakpointInstance::NameList const& list) {
    std::vector<std::string> names;
    for (BasicString<char> const& name : list) {
        names.push_back(name.getCString());
    }
    return names;
}

}  // namespace

// Until an ID is set, the full name ends in 4294967295, the largest 32-bit unsigned value. The
// refused invalid ID does not use up the one allowed call: 3 is still accepted after it, and 4 is
// not.
TEST(BreakpointInstance, KeepsItsDataAndBuildsItsFullNameWithTheID) {
    BreakpointType attack("Attack", nullptr);
    BreakpointInstance::NameList stored(Library::getTempAlloc());
    stored.push_back("hp");
    stored.push_back("target");
    BreakpointInstance hit("hit", &attack, nullptr, stored);
    EXPECT_EQ("Attack_hit_4294967295", std::string(hit.getFullName().getCString()));
    hit.setBreakpointInstanceID(BreakpointInstance::INVALID_BREAKPOINT_INSTANCE_ID);
    EXPECT_EQ(ASSERTED + "Tried to set BreakpointInstanceID with INVALID_BREAKPOINT_INSTANCE_ID",
              VeskTest::takeSingleAssertion());
    hit.setBreakpointInstanceID(3);
    hit.setBreakpointInstanceID(4);
    EXPECT_EQ(ASSERTED + "Tried to set BreakpointInstanceID for second time", VeskTest::takeSingleAssertion());
    EXPECT_EQ(3u, hit.getID());
    EXPECT_EQ("Attack_hit_3", std::string(hit.getFullName().getCString()));
    EXPECT_EQ("hit", std::string(hit.getName().getCString()));
    EXPECT_EQ(&attack, hit.getType());

    // Filled beforehand to show that stored names are appended in order and existing entries stay.
    BreakpointInstance::NameList out(Library::getTempAlloc());
    out.push_back("a");
    out.push_back("b");
    hit.getStoredVariables(out);
    EXPECT_EQ((std::vector<std::string>{"a", "b", "hp", "target"}), namesOf(out));
}

// A new instance starts inactive, so switching it off at once is already a refused repeat.
TEST(BreakpointInstance, SwitchesOnlyToTheOtherState) {
    BreakpointType attack("Attack", nullptr);
    BreakpointInstance hit("hit", &attack, nullptr, BreakpointInstance::NameList(Library::getTempAlloc()));
    EXPECT_FALSE(hit.isActive());
    hit.setActive(false);
    EXPECT_EQ(ASSERTED + "Tried to set Breakpoint inactive while it is already inactive", VeskTest::takeSingleAssertion());
    hit.setActive(true);
    hit.setActive(true);
    EXPECT_EQ(ASSERTED + "Tried to set Breakpoint active while it is already active", VeskTest::takeSingleAssertion());
    EXPECT_TRUE(hit.isActive());
}
