#include "control/support/loadedsets.h"
#include "support/testsupport.h"
#include "support/workerstack.h"

#include <vesk/common/parser/formula/expression.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::Control;

namespace {

typedef VeskTest::LoadedSets DeepCondition;

// A set whose FSM "M" goes from its start state A to B by a direct transition whose condition
// is `levels` expression levels deep: Not around Not ... around the constant false.
std::string setWithCondition(unsigned int levels) {
    std::string condition = "<value datatype=\"Boolean\" expressiontype=\"value\"><value>0</value></value>";
    for (unsigned int level = 1; level < levels; ++level) {
        char const* tag = level + 1 == levels ? "condition" : "value";
        condition = std::string("<") + tag +
                    " datatype=\"Boolean\" expressiontype=\"unaryoperator\" operatortype=\"not\">" + condition +
                    "</" + tag + ">";
    }
    return "<fsmset name=\"s\" version=\"1\"><functions/><fsm name=\"M\"><states><state name=\"A\"/>"
           "<state name=\"B\"/></states><startstate>A</startstate><events/><transitions><transition>"
           "<type>direct</type>" +
           condition +
           "<probability>1</probability><sourcestate>A</sourcestate><destinationstate>B</destinationstate>"
           "</transition></transitions></fsm></fsmset>";
}

TEST_F(DeepCondition, ASetWithAConditionToTheDepthLimitLoadsAndRunsOnAWorkersStack) {
    unsigned int const limit = VESK::Common::Parser::Formula::Expression::MAX_EXPRESSION_DEPTH;
    std::string const deepest = setWithCondition(limit);  // 255 Nots around false: true
    std::string const tooDeep = setWithCondition(limit + 1);
    VeskTest::runOnWorkerStack([&] {
        FSMSetID const set = loadText(deepest);
        ASSERT_NE(FSMManager::InvalidFSMSetID, set);
        FSMInstanceID const id = manager->instantiateFSM(manager->getFSMID(set, "M"));
        FSMInstance* instance = manager->getFSMInstance(id);
        ASSERT_NE(nullptr, instance);
        instance->startFSM();
        EXPECT_STREQ("B", instance->getCurrentStateName().getCString());
        manager->removeFSMInstance(id);
        VeskTest::takeAssertions();  // the fixture has no math callback for the transition's draw

        // One level more: the condition is refused, and the FSM with it.
        EXPECT_EQ(FSMManager::InvalidFSMID, manager->getFSMID(loadText(tooDeep), "M"));
        std::vector<std::string> const reports = VeskTest::takeAssertions();
        ASSERT_FALSE(reports.empty());
        EXPECT_EQ("mathValue != NULL\nError Message: expression is nested deeper than 256 levels, in transition 1 of "
                  "fsm: M",
                  reports[0]);
    });
}

}  // namespace
