/*
 * Turns a log call into a record for the log manager's listeners and, for chosen types, into an
 * assertion as well. Two atomic bit masks steer this: one lets a type through at all, the other
 * makes it also raise an assertion. A type that the first mask blocks therefore never gets as far
 * as the second. The file also names log types and cuts a compiler's function signature down to
 * its qualified name.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logmanager.h>
#include <vesk/common/debug/logreporter.h>

namespace VESK {
namespace Common {
namespace Debug {

// Expects a single type: a value with several bits combined matches no case unless it is itself
// one of the constants, and gives "UNKNOWN".
char const* getLogTypeName(unsigned int type) {
    switch (type) {
        case LT_DBGMSG:
            return "DbgMsg";
        case LT_DBGERR:
            return "DbgErr";
        case LT_MESSAGE:
            return "Message";
        case LT_WARNING:
            return "Warning";
        case LT_ERROR:
            return "Error";
        default:
            return "UNKNOWN";
    }
}

LogListener::~LogListener() = default;

LogReporter::LogReporter(BasicString<char> const& name, LogManager* manager)
    : mLogTypeMask(255), mAssertTypeMask(0), mName(name), mLogManager(manager) {}

void LogReporter::reportLog(LogType type, BasicString<char> const& message, BasicString<char> const& functionName,
                            BasicString<char> const& fileName, uint32_t line) const {
    if (!isLogTypeEnabled(type)) {
        return;
    }
    LogRecord record{type, message, mName, functionName, fileName, line};
    // The listeners get the record before the assertion is raised, so the message is already
    // logged if the assertion stops the program.
    mLogManager->dispatch(record);
    if ((mAssertTypeMask.load(std::memory_order_relaxed) & static_cast<uint32_t>(type)) != 0) {
        VESK_ASSERT_ALWAYS(message << "\nLogBreak ErrorType: " << getLogTypeName(type) << "\nInstance: " << mName);
    }
}

namespace {

// Each change is one atomic read-modify-write, so threads switching different types at once don't
// lose each other's bits. Relaxed order is enough because the mask publishes no other data.
void setBits(std::atomic<uint32_t>& mask, LogType type, bool enable) {
    if (enable) {
        mask.fetch_or(static_cast<uint32_t>(type), std::memory_order_relaxed);
    } else {
        mask.fetch_and(~static_cast<uint32_t>(type), std::memory_order_relaxed);
    }
}

}  // namespace

void LogReporter::enableLogType(LogType type, bool enable) { setBits(mLogTypeMask, type, enable); }

void LogReporter::enableAssertType(LogType type, bool enable) { setBits(mAssertTypeMask, type, enable); }

BasicString<char> qualifiedFunctionName(char const* prettyFunction) {
    // "void VESK::X::f(int) const" -> "VESK::X::f": cut at the parameter list's opening
    // parenthesis (the first one at template depth 0), then take the last blank-separated word.
    char const* end = prettyFunction;
    int depth = 0;
    // Without a parenthesis at depth 0 the scan ends at the terminator, and the last word of the
    // whole text is taken.
    while (*end != 0) {
        if (*end == '<') {
            ++depth;
        } else if (*end == '>') {
            --depth;
        } else if (*end == '(' && depth == 0) {
            break;
        }
        ++end;
    }
    char const* begin = end;
    depth = 0;
    // Walking backwards, '>' opens a level and '<' closes it, so blanks between template arguments
    // don't end the name: "void X<int, int>::f(int)" gives "X<int, int>::f". With no blank at
    // depth 0, as in "X::X(int)", the walk reaches the start and gives "X::X".
    while (begin > prettyFunction) {
        char c = begin[-1];
        if (c == '>') {
            ++depth;
        } else if (c == '<') {
            --depth;
        } else if (c == ' ' && depth == 0) {
            break;
        }
        --begin;
    }
    return BasicString<char>(begin, static_cast<unsigned int>(end - begin));
}

}  // namespace Debug
}  // namespace Common
}  // namespace VESK
