/*
 * Checks how call stacks are turned into text and how they are captured from the running program.
 * Formatting is tested on hand-made entries, so the expected strings are exact. Capturing is
 * tested on the test's own frames: the first entry must be the caller, and a recursion of known
 * depth must appear in full.
 */
#include "support/testsupport.h"

#include <vesk/common/debug/callstack.h>
#include <vesk/common/library.h>

#include <gtest/gtest.h>

#include <string>

using namespace VESK::Common;

namespace {

Debug::CallStackEntry entry(char const* module, char const* file, uint32_t line, char const* function) {
    Debug::CallStackEntry e;
    e.moduleName = module;
    e.fileName = file;
    e.line = line;
    e.functionName = function;
    return e;
}

std::string format(unsigned int option, Debug::CallStack const& stack) {
    return Debug::formatCallStack(option, stack).getCString();
}

}  // namespace

TEST(CallStack, FormatListsTheSelectedFieldsPerFrame) {
    Debug::CallStack stack(Library::getDebugAlloc());
    // The line number is above the signed 32-bit maximum, so it only prints correctly as unsigned.
    stack.push_back(entry("mod", "f.cpp", 4000000000u, "fn"));
    stack.push_back(entry("", "", 0, ""));  // a frame the system could say nothing about
    struct Case {
        unsigned int option;
        char const* text;
    } const cases[] = {
        {0, ""},
        {1, "fn\n   \n   "},
        {2, "f.cpp (4000000000)\n   " " (0)\n   "},
        {3, "f.cpp (4000000000): fn\n   " " (0): \n   "},
        {4, "\n   \n   "},
        {8, "mod\n   \n   "},
        {9, "mod: fn\n   : \n   "},
        {11, "mod, f.cpp (4000000000): fn\n   " ",  (0): \n   "},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.text, format(c.option, stack)) << "option " << c.option;
    }
    EXPECT_EQ("", format(11, Debug::CallStack(Library::getDebugAlloc())));
}

TEST(CallStack, CaptureStartsWithTheCallerAndNamesIt) {
    Debug::CallStack stack(Library::getDebugAlloc());
    // Capturing must replace earlier content, so this entry may not survive.
    stack.push_back(entry("stale", "stale.cpp", 1, "stale"));
    Debug::captureCallStack(stack);
    ASSERT_GE(stack.size(), 2u);
    Debug::CallStackEntry const& caller = stack.front();
    // The TEST macro turns suite and test name into this class, so renaming the test means
    // changing the string.
    EXPECT_STREQ("CallStack_CaptureStartsWithTheCallerAndNamesIt_Test::TestBody()", caller.functionName.getCString());
    EXPECT_STREQ("test_common", caller.moduleName.getCString());
    EXPECT_STREQ("", caller.fileName.getCString());
    EXPECT_EQ(0u, caller.line);
    for (Debug::CallStackEntry const& frame : stack) {
        EXPECT_STRNE("stale", frame.functionName.getCString());
        EXPECT_EQ(std::string::npos, std::string(frame.functionName.getCString()).find("captureCallStack"));
    }
}

namespace {

volatile int gDepthSink = 0;

// One frame per level: not inlined, and the work after the call keeps it from being a
// tail call.
__attribute__((noinline)) void captureAtDepth(int depth, Debug::CallStack& stack) {
    if (depth == 0) {
        Debug::captureCallStack(stack);
    } else {
        captureAtDepth(depth - 1, stack);
    }
    // The volatile access cannot be optimised away, which leaves real work behind the call.
    gDepthSink = gDepthSink + 1;
}

}  // namespace

TEST(CallStack, DeepStacksAreWalkedToTheEnd) {
    Debug::CallStack shallow(Library::getDebugAlloc());
    // Captured from the same function, so the frames below the test body are equal in both stacks
    // and cancel out. Depths 300 down to 0 add 301.
    Debug::captureCallStack(shallow);
    Debug::CallStack deep(Library::getDebugAlloc());
    captureAtDepth(300, deep);
    // The test body's own frames follow the 301 recursive ones.
    EXPECT_EQ(shallow.size() + 301u, deep.size());
}
