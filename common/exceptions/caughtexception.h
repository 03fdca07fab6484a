#ifndef VESK_COMMON_EXCEPTIONS_CAUGHTEXCEPTION_H
#define VESK_COMMON_EXCEPTIONS_CAUGHTEXCEPTION_H

// A thread's unit of work (one message, one call, one thread body) must not let an exception
// end the process: it runs through runCatching, which reports what was thrown and goes on.

#include <vesk/common/exceptions/exception.h>

#include <exception>
#include <string>

namespace VESK {
namespace Common {
namespace Exceptions {

/// What a unit of work threw.
struct CaughtException {
    /// "<exception name>: <message>" for a kit exception, what() for a standard one.
    std::string text;
    /// A kit OutOfMemoryException or std::bad_alloc.
    bool outOfMemory;
};

/// Describes the kit exception `e` ([in], may be null) and deletes it.
CaughtException takeException(Exception* e);
/// Describes the standard exception `e` ([in]).
CaughtException describeException(std::exception const& e);

/// Runs `work()`; a kit exception (thrown as a pointer, deleted here) or a standard exception
/// it lets out is handed to `report(CaughtException const&)` instead. True when nothing was
/// thrown. Anything else passes on: above all the forced unwinding of a thread that ends
/// (Threading::Thread::exit), which must not be stopped.
template <class Work, class Report>
bool runCatching(Work&& work, Report&& report) {
    try {
        work();
        return true;
    } catch (Exception* e) {
        report(takeException(e));
    } catch (std::exception const& e) {
        report(describeException(e));
    }
    return false;
}

}  // namespace Exceptions
}  // namespace Common
}  // namespace VESK

#endif
