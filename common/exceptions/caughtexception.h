#ifndef VESK_COMMON_EXCEPTIONS_CAUGHTEXCEPTION_H
#define VESK_COMMON_EXCEPTIONS_CAUGHTEXCEPTION_H

// A thread's unit of work (one message, one call, one thread body) must not let an exception
// end the process: its catch-all handler asks here what was thrown, reports it and goes on.

#include <string>

namespace VESK {
namespace Common {
namespace Exceptions {

/// What a catch-all handler caught.
struct CaughtException {
    /// "<exception name>: <message>" for a kit exception, what() for a standard one,
    /// "unknown exception" for anything else.
    std::string text;
    /// A kit OutOfMemoryException or std::bad_alloc.
    bool outOfMemory;
};

/// Call only inside a catch handler: describes the exception being handled and drops it (a
/// kit exception, thrown as a pointer, is deleted). The forced unwinding of a thread that
/// ends (Threading::Thread::exit) is thrown on, as it must be.
CaughtException takeCaughtException();

}  // namespace Exceptions
}  // namespace Common
}  // namespace VESK

#endif
