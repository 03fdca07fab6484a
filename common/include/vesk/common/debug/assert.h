#ifndef VESK_COMMON_DEBUG_ASSERT_H
#define VESK_COMMON_DEBUG_ASSERT_H

#include <vesk/common/api.h>

#include <sstream>

namespace VESK {
namespace Common {
namespace Debug {

/// Hands a finished assertion text, with the source file and line, to the current assert
/// callback (Interface::getAssertCallback, which installs the default one on first use).
/// Callable from any thread; the callback runs on the calling thread.
VESKCOMMON_API void ShowAssertMessage(char const* message, char const* file, unsigned int line);

/// The separator between the failed condition and the message of every assertion text.
constexpr char const* const ASSERT_MESSAGE_SEPARATOR = "\nError Message: ";

}  // namespace Debug
}  // namespace Common
}  // namespace VESK

/// Raises an assertion when `cond` is false. The text handed to the assert callback is the
/// condition as written, "\nError Message: " and the message; `msg` is a stream expression
/// (`"count " << n`) and is only evaluated when the condition fails. An assertion never
/// throws: the caller goes on along its recovery path once the callback returns.
#define VESK_ASSERT(cond, msg) VESK_ASSERT_COND((cond), #cond, msg)

/// As VESK_ASSERT, with the condition text given explicitly (for conditions whose wording
/// is part of the kit's contract but whose expression reads differently in this code).
#define VESK_ASSERT_COND(cond, condText, msg)                                                  \
    do {                                                                                       \
        if (!(cond)) {                                                                         \
            std::ostringstream veskAssertText_;                                                \
            veskAssertText_ << std::dec << condText                                            \
                            << ::VESK::Common::Debug::ASSERT_MESSAGE_SEPARATOR << msg;         \
            ::VESK::Common::Debug::ShowAssertMessage(veskAssertText_.str().c_str(), __FILE__,  \
                                                     __LINE__);                                \
        }                                                                                      \
    } while (0)

/// An assertion that fails unconditionally: its condition text is empty.
#define VESK_ASSERT_ALWAYS(msg) VESK_ASSERT_COND(false, "", msg)

#endif
