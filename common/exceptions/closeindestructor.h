#ifndef VESK_COMMON_EXCEPTIONS_CLOSEINDESTRUCTOR_H
#define VESK_COMMON_EXCEPTIONS_CLOSEINDESTRUCTOR_H

// Closing from a destructor: a destructor must not let an exception out (it would end the
// program), yet a failed close (a flush that could not write, say) must not go unnoticed.

namespace VESK {
namespace Common {
namespace Exceptions {

/// Call only inside a catch handler: reports the exception being handled as an Error record
/// "<failure><message>" and drops it (a kit exception is deleted). Exceptions that are neither
/// kit nor standard exceptions are thrown on.
void reportCloseFailure(char const* failure);

/// Calls `object.close()`; a kit or standard exception it throws is reported through
/// reportCloseFailure with the text `failure` instead of leaving the caller.
template <typename Closable>
void closeInDestructor(Closable& object, char const* failure) {
    try {
        object.close();
    } catch (...) {
        reportCloseFailure(failure);
    }
}

}  // namespace Exceptions
}  // namespace Common
}  // namespace VESK

#endif
