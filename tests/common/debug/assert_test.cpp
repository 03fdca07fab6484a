/*
 * Checks the text and the laziness of the assertion macros, and the codes that message box answers
 * turn into. Failed assertions are recorded by the test support instead of ending the run, so code
 * behind them goes on and the tests fetch the records afterwards. The message box part swaps in a
 * function that notes its arguments and returns a preset answer.
 */
#include "support/testsupport.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/messageboxhelper.h>

#include <gtest/gtest.h>

using namespace VESK::Common;

namespace {

int gEvaluations = 0;
char const* describe() {
    ++gEvaluations;
    return "built";
}

int recoveringOperation(int value) {
    // Execution continues after a failure, so the function needs its own way out for negative
    // values.
    VESK_ASSERT(value >= 0, "negative value " << value);
    if (value < 0) {
        return -1;
    }
    return value * 2;
}

Debug::MessageBoxAnswer gAnswer = Debug::ANSWER_OK;
int gShownType = -1;
std::string gShownCaption, gShownText;
Debug::MessageBoxAnswer recordingShower(char const* caption, char const* text, int type) {
    gShownCaption = caption;
    gShownText = text;
    gShownType = type;
    return gAnswer;
}

}  // namespace

TEST(Assertion, TextIsConditionSeparatorAndMessageBuiltOnlyOnFailure) {
    gEvaluations = 0;
    VESK_ASSERT(1 + 1 == 2, describe());
    EXPECT_EQ(0, gEvaluations);
    EXPECT_EQ(4, recoveringOperation(2));
    EXPECT_EQ(-1, recoveringOperation(-5));
    std::vector<VeskTest::RecordedAssertion> records = VeskTest::takeAssertionRecords();
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ("value >= 0\nError Message: negative value -5", records[0].message);
    EXPECT_NE(std::string::npos, records[0].file.find("assert_test.cpp"));
    EXPECT_GT(records[0].line, 0u);

    VESK_ASSERT_ALWAYS("not implemented");
    // There is no condition to print, so the text starts directly with the separator's newline.
    EXPECT_EQ("\nError Message: not implemented", VeskTest::takeSingleAssertion());
}

TEST(MessageBoxHelper, MapsAnswersToFixedCodes) {
    Debug::setMessageBoxShower(&recordingShower);
    struct Case {
        Debug::MessageBoxAnswer answer;
        int result;
        // Cancel, retry and failed all yield 3; only the assertion tells the last two from a plain
        // cancel.
        bool asserts;
    } const cases[] = {{Debug::ANSWER_OK, 0, false},    {Debug::ANSWER_YES, 1, false},
                       {Debug::ANSWER_NO, 2, false},    {Debug::ANSWER_CANCEL, 3, false},
                       {Debug::ANSWER_RETRY, 3, true},  {Debug::ANSWER_FAILED, 3, true}};
    for (Case const& c : cases) {
        gAnswer = c.answer;
        EXPECT_EQ(c.result, Debug::MessageBoxHelper("Caption", "Text", Debug::MBT_ERROR));
        std::vector<std::string> raised = VeskTest::takeAssertions();
        if (c.asserts) {
            ASSERT_EQ(1u, raised.size());
            EXPECT_EQ("\nError Message: Some buttons have been defined, which have no assigned returnvalue", raised[0]);
        } else {
            EXPECT_TRUE(raised.empty());
        }
    }
    EXPECT_EQ("Caption", gShownCaption);
    EXPECT_EQ("Text", gShownText);
    EXPECT_EQ(2, gShownType);
    // The setting outlives this test, so it is cleared to keep later ones from reaching
    // recordingShower().
    Debug::setMessageBoxShower(nullptr);
}
