/*
 * Runs a test program with assertions turned into records. The callback appends each one to a
 * shared list; the take functions empty that list, and after a test a listener fails it for
 * whatever is left. A second listener writes the reasons of skipped tests to a file. The main
 * function installs the callback before it starts the library, so that assertions from the start
 * are recorded too.
 */
#include "support/testsupport.h"

#include <vesk/common/callback/assertcallback.h>
#include <vesk/common/interface.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

namespace VeskTest {

namespace {

// Guards gRecords, as assertions may come from threads a test starts.
std::mutex gRecordsLock;
std::vector<RecordedAssertion> gRecords;

class RecordingAssertCallback : public VESK::Common::Callback::AssertCallback {
public:
    void showAssert(char const* message, char const* file, unsigned int line) override {
        std::lock_guard<std::mutex> guard(gRecordsLock);
        gRecords.push_back(RecordedAssertion{message, file, line});
    }
};

// Fails a test that left assertions nobody looked at.
class UnexpectedAssertionCheck : public ::testing::EmptyTestEventListener {
    void OnTestEnd(::testing::TestInfo const&) override {
        // GoogleTest calls OnTestEnd in reverse order of the listeners, so this runs before the
        // default printer and the failure shows in the test's result.
        std::vector<RecordedAssertion> left = takeAssertionRecords();
        for (RecordedAssertion const& record : left) {
            ADD_FAILURE() << "unexpected assertion at " << record.file << ":" << record.line << ":\n"
                          << record.message;
        }
    }
};

// Appends each skipped test's name and reason to the file VESK_SKIP_REASONS names, one line
// each: ctest marks a skipped test but shows no reason, so that it prints this file after the
// run (tests/skipreasons.cmake).
class SkipReasonLog : public ::testing::EmptyTestEventListener {
    void OnTestEnd(::testing::TestInfo const& test) override {
        char const* path = std::getenv("VESK_SKIP_REASONS");
        if (path == nullptr || path[0] == '\0' || !test.result()->Skipped()) {
            return;
        }
        std::string reason;
        for (int i = 0; i < test.result()->total_part_count(); ++i) {
            ::testing::TestPartResult const& part = test.result()->GetTestPartResult(i);
            // With several skip messages the last one is kept.
            if (part.skipped()) {
                reason = part.message();
            }
        }
        std::string line = std::string("  ") + test.test_suite_name() + "." + test.name() + ": " +
                           (reason.empty() ? "(no reason given)" : reason);
        // A reason of several lines becomes one, so that a test takes a single line in the file.
        for (char& c : line) {
            c = c == '\n' ? ' ' : c;
        }
        // One write of one line: the test programs that ctest runs at once append to one file.
        std::ofstream(path, std::ios::app) << line + "\n" << std::flush;
    }
};

}  // namespace

std::vector<RecordedAssertion> takeAssertionRecords() {
    std::lock_guard<std::mutex> guard(gRecordsLock);
    std::vector<RecordedAssertion> records;
    // The swap empties the shared list under the lock, so a record is handed out once.
    records.swap(gRecords);
    return records;
}

std::vector<std::string> takeAssertions() {
    std::vector<std::string> texts;
    for (RecordedAssertion const& record : takeAssertionRecords()) {
        texts.push_back(record.message);
    }
    return texts;
}

std::string takeSingleAssertion() {
    std::vector<std::string> texts = takeAssertions();
    // The records are gone by now, also when the count is wrong, so the end-of-test check does not
    // report them again.
    EXPECT_EQ(1u, texts.size());
    return texts.size() == 1 ? texts[0] : std::string();
}

std::string dataPath(std::string const& name) {
    return std::string(VESK_TEST_DATA_DIR) + "/" + name;
}

}  // namespace VeskTest

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    using namespace VESK::Common;
    Interface::setAssertCallback(SharedPtr<Callback::AssertCallback>(new VeskTest::RecordingAssertCallback()));
    Interface::initLibrary();
    ::testing::UnitTest::GetInstance()->listeners().Append(new VeskTest::UnexpectedAssertionCheck());
    ::testing::UnitTest::GetInstance()->listeners().Append(new VeskTest::SkipReasonLog());
    int result = RUN_ALL_TESTS();
    Interface::closeLibrary();
    // Removed only after closing, so that the recorder is in place while the library shuts down.
    Interface::setAssertCallback(SharedPtr<Callback::AssertCallback>());
    return result;
}
