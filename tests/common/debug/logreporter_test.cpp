/*
 * Checks the way of a log record from a reporter through its masks to the manager's listeners, and
 * the assertions a reporter can raise on the way. Reporters and listeners are registered with the
 * one running manager that the tests share, so each test has to remove what it added before its
 * local objects go away. JournalListener instances write to a common journal, which makes the
 * order of delivery visible across listeners. The last test runs reporting and reconfiguration on
 * several threads at once.
 */
#include "support/testsupport.h"

#include <vesk/common/debug/logmanager.h>
#include <vesk/common/debug/logreporter.h>

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::Common;
using Debug::LogManager;
using Debug::LogRecord;
using Debug::LogReporter;
using Debug::LogType;

namespace {

struct Received {
    char const* listener;
    LogRecord record;
};

// Appends what it receives to a shared journal; the manager's lock serialises the calls.
class JournalListener : public Debug::LogListener {
public:
    JournalListener(char const* name, std::vector<Received>* journal) : mName(name), mJournal(journal) {}
    // Keeps a copy of the record, so it can be examined after the dispatch.
    void receiveLog(LogRecord const& record) override { mJournal->push_back(Received{mName, record}); }

private:
    char const* mName;
    std::vector<Received>* mJournal;
};

// A reporter of the running manager, removed again when the test ends.
class ScopedReporter {
public:
    explicit ScopedReporter(char const* name) : mReporter(LogManager::getInstance()->createLogReporter(name)) {}
    // Removal also frees the name, which must be unique among the registered reporters.
    ~ScopedReporter() { LogManager::getInstance()->removeLogReporter(mReporter); }
    LogReporter* operator->() const { return mReporter; }
    LogReporter* get() const { return mReporter; }

private:
    LogReporter* mReporter;
};

void report(LogReporter* reporter, unsigned int type, char const* message) {
    // The cast lets tests pass values that are no single type, such as 3 for two types at once or
    // 32 for none.
    reporter->reportLog(static_cast<LogType>(type), message, "fn", "file.cpp", 7);
}

}  // namespace

TEST(LogManager, ReportersStartOpenAndNamesAreUnique) {
    LogManager* manager = LogManager::getInstance();
    ScopedReporter reporter("Unique");
    ASSERT_NE(nullptr, reporter.get());
    EXPECT_EQ(255u, reporter->getLogTypeMask());
    EXPECT_EQ(0u, reporter->getAssertTypeMask());
    EXPECT_EQ(nullptr, manager->createLogReporter("Unique"));
    // This name is taken although the test did not create it.
    EXPECT_EQ(nullptr, manager->createLogReporter("Common"));

    LogReporter* second = manager->createLogReporter("Second");
    ASSERT_NE(nullptr, second);
    manager->removeLogReporter(second);
    second = manager->createLogReporter("Second");  // the name is free again
    EXPECT_NE(nullptr, second);
    manager->removeLogReporter(second);
}

TEST(LogManager, DispatchFollowsTheTypeBitsInOrder) {
    LogManager* manager = LogManager::getInstance();
    ScopedReporter reporter("Dispatch");
    std::vector<Received> journal;
    JournalListener a("a", &journal), b("b", &journal), c("c", &journal);
    // b is registered before a on purpose: a can come first in the journal only if the type bits,
    // not the registrations, set the outer order.
    manager->addLogListener(&b, Debug::LT_DBGERR);
    manager->addLogListener(&a, Debug::LT_DBGMSG | Debug::LT_DBGERR);
    manager->addLogListener(&c, Debug::LT_ERROR);

    // 3 has bits 1 and 2 set. Bit 1 reaches a; bit 2 reaches b and then a, so a hears the same
    // record twice.
    report(reporter.get(), 3, "both");
    ASSERT_EQ(3u, journal.size());
    EXPECT_STREQ("a", journal[0].listener);  // bit 1
    EXPECT_STREQ("b", journal[1].listener);  // bit 2, in registration order
    EXPECT_STREQ("a", journal[2].listener);
    LogRecord const& record = journal[0].record;
    // The record carries the whole type value, not the bit it is being delivered for.
    EXPECT_EQ(3, record.logType);
    EXPECT_TRUE(record.message == "both");
    EXPECT_TRUE(record.reporterName == "Dispatch");
    EXPECT_TRUE(record.functionName == "fn");
    EXPECT_TRUE(record.fileName == "file.cpp");
    EXPECT_EQ(7u, record.line);

    journal.clear();
    report(reporter.get(), Debug::LT_ERROR, "error");
    report(reporter.get(), Debug::LT_WARNING, "nobody listens");
    // 32 passes the reporter's mask of 255, but no listener is registered for that bit.
    report(reporter.get(), 32, "no type bit");
    ASSERT_EQ(1u, journal.size());
    EXPECT_STREQ("c", journal[0].listener);

    journal.clear();
    // One call takes a off both of its bits, so the same report now arrives once, at b.
    manager->removeLogListener(&a);
    report(reporter.get(), 3, "both");
    ASSERT_EQ(1u, journal.size());
    EXPECT_STREQ("b", journal[0].listener);
    manager->removeLogListener(&b);
    manager->removeLogListener(&c);
}

TEST(LogManager, ListenerMayReportAgainFromInsideDispatch) {
    LogManager* manager = LogManager::getInstance();
    ScopedReporter reporter("Reentrant");
    struct Echo : Debug::LogListener {
        LogReporter* reporter = nullptr;
        std::vector<std::string> heard;
        void receiveLog(LogRecord const& record) override {
            heard.push_back(record.message.getCString());
            // Only the first message triggers another report, which ends the recursion after one
            // level. The inner report comes from the thread that is already dispatching, so the
            // manager's lock must let that thread in again.
            if (record.message == "outer") {
                report(reporter, Debug::LT_MESSAGE, "inner");
            }
        }
    } echo;
    echo.reporter = reporter.get();
    manager->addLogListener(&echo, Debug::LT_MESSAGE);
    report(reporter.get(), Debug::LT_MESSAGE, "outer");
    manager->removeLogListener(&echo);
    EXPECT_EQ((std::vector<std::string>{"outer", "inner"}), echo.heard);
}

TEST(LogReporter, AssertTypesRaiseTheLogBreakText) {
    ScopedReporter reporter("Breaker");
    std::vector<Received> journal;
    JournalListener listener("l", &journal);
    LogManager::getInstance()->addLogListener(&listener, 0x1F);

    // The assert mask starts at 0, so a report alone raises nothing.
    report(reporter.get(), Debug::LT_WARNING, "quiet");
    EXPECT_TRUE(VeskTest::takeAssertions().empty());

    reporter->enableAssertType(Debug::LT_WARNING, true);
    reporter->enableAssertType(static_cast<LogType>(Debug::LT_DBGMSG | Debug::LT_DBGERR), true);
    // 8 for the warning plus 1 and 2 from the combined call: enabling adds bits and keeps those
    // already set.
    EXPECT_EQ(11u, reporter->getAssertTypeMask());
    report(reporter.get(), Debug::LT_WARNING, "loud");
    std::vector<VeskTest::RecordedAssertion> raised = VeskTest::takeAssertionRecords();
    ASSERT_EQ(1u, raised.size());
    EXPECT_EQ("\nError Message: loud\nLogBreak ErrorType: Warning\nInstance: Breaker", raised[0].message);
    EXPECT_NE(std::string::npos, raised[0].file.find("logreporter.cpp"));  // the reporter's own place

    report(reporter.get(), 3, "combined");
    // 3 matches no single type, so the text has no name for it, although both of its bits are
    // enabled.
    EXPECT_EQ("\nError Message: combined\nLogBreak ErrorType: UNKNOWN\nInstance: Breaker",
              VeskTest::takeSingleAssertion());
    report(reporter.get(), Debug::LT_DBGERR, "single");
    EXPECT_EQ("\nError Message: single\nLogBreak ErrorType: DbgErr\nInstance: Breaker", VeskTest::takeSingleAssertion());

    // A type outside the log mask neither reaches listeners nor asserts.
    journal.clear();
    reporter->enableLogType(Debug::LT_ERROR, false);
    // The assert bit is on while the log bit is off, which shows that the log mask decides first.
    reporter->enableAssertType(Debug::LT_ERROR, true);
    EXPECT_EQ(255u - 16u, reporter->getLogTypeMask());
    report(reporter.get(), Debug::LT_ERROR, "masked");
    EXPECT_TRUE(journal.empty());
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
    LogManager::getInstance()->removeLogListener(&listener);
}

namespace LogTestSpace {

int gTextBuilt = 0;
char const* expensiveText() {
    ++gTextBuilt;
    return "built";
}

struct Emitter {
    void emit(LogReporter* reporter, LogType type) { VESK_LOG(reporter, type, expensiveText() << " " << 42); }
};

}  // namespace LogTestSpace

TEST(LogReporter, LogMacroBuildsTextOnlyForEnabledTypesAndNamesTheFunction) {
    ScopedReporter reporter("Macro");
    std::vector<Received> journal;
    JournalListener listener("l", &journal);
    LogManager::getInstance()->addLogListener(&listener, Debug::LT_ERROR);
    reporter->enableLogType(Debug::LT_MESSAGE, false);

    LogTestSpace::gTextBuilt = 0;
    LogTestSpace::Emitter().emit(reporter.get(), Debug::LT_MESSAGE);
    // A null reporter is allowed in the macro: nothing is reported and the text is not built.
    LogTestSpace::Emitter().emit(nullptr, Debug::LT_ERROR);
    EXPECT_EQ(0, LogTestSpace::gTextBuilt);

    LogTestSpace::Emitter().emit(reporter.get(), Debug::LT_ERROR);
    EXPECT_EQ(1, LogTestSpace::gTextBuilt);
    ASSERT_EQ(1u, journal.size());
    EXPECT_STREQ("built 42", journal[0].record.message.getCString());
    // The name is qualified with namespace and class but has no return type or parameters.
    EXPECT_STREQ("LogTestSpace::Emitter::emit", journal[0].record.functionName.getCString());
    EXPECT_NE(std::string::npos, std::string(journal[0].record.fileName.getCString()).find("logreporter_test.cpp"));
    LogManager::getInstance()->removeLogListener(&listener);
}

TEST(LogReporter, ReportsFromManyThreadsWhileMasksAndListenersChange) {
    LogManager* manager = LogManager::getInstance();
    ScopedReporter reporter("Threads");
    // Plain counters: only the manager's lock keeps them right.
    struct Counting : Debug::LogListener {
        int received = 0;
        int insideAtOnce = 0;
        int overlaps = 0;
        void receiveLog(LogRecord const&) override {
            // Finds more than 1 only if a second call enters before the first has left.
            if (++insideAtOnce != 1) {
                ++overlaps;
            }
            ++received;
            --insideAtOnce;
        }
    } steady, coming;
    manager->addLogListener(&steady, Debug::LT_MESSAGE | Debug::LT_WARNING);

    constexpr int THREADS = 4;
    constexpr int RECORDS = 2000;
    std::atomic<bool> stop(false);
    // Only the LT_DBGMSG bit is switched, a type the reporting threads do not use, so none of
    // their records may be lost. Each round removes the listener it added, so coming is no longer
    // registered once the thread has ended.
    std::thread toggler([&] {
        bool on = false;
        while (!stop.load()) {
            reporter->enableLogType(Debug::LT_DBGMSG, on);
            reporter->enableAssertType(Debug::LT_DBGMSG, on);
            manager->addLogListener(&coming, Debug::LT_MESSAGE);
            manager->removeLogListener(&coming);
            on = !on;
        }
    });
    std::vector<std::thread> reporters;
    for (int t = 0; t < THREADS; ++t) {
        reporters.emplace_back([&] {
            for (int i = 0; i < RECORDS; ++i) {
                report(reporter.get(), Debug::LT_MESSAGE, "m");
                report(reporter.get(), Debug::LT_WARNING, "w");
            }
        });
    }
    for (std::thread& t : reporters) {
        t.join();
    }
    // Set only after the reporting threads are done, so the toggling can run alongside all of
    // their work.
    stop = true;
    toggler.join();
    manager->removeLogListener(&steady);

    // 4 threads times 2000 rounds times 2 records makes 16000. How many of them coming received
    // depends on timing, so only its overlaps are checked.
    EXPECT_EQ(THREADS * RECORDS * 2, steady.received);
    EXPECT_EQ(0, steady.overlaps);
    EXPECT_EQ(0, coming.overlaps);
    // The final state of the toggled bit depends on the number of rounds, so it is forced on
    // before comparing.
    EXPECT_EQ(255u, reporter->getLogTypeMask() | Debug::LT_DBGMSG);  // no other bit was touched
}
