/*
 * Reports a failed assertion as one line on stderr, printing null texts as empty strings, then
 * returns to its caller instead of stopping the program.
 */
#include <vesk/common/callback/assertcallback.h>

#include <cstdio>

namespace VESK {
namespace Common {
namespace Callback {

AssertCallback::AssertCallback() = default;
AssertCallback::~AssertCallback() = default;

void AssertCallback::showAssert(char const* message, char const* file, unsigned int line) {
    std::fprintf(stderr, "Assertion failed: %s, file %s, line %u\n", message != nullptr ? message : "",
                 file != nullptr ? file : "", line);
    std::fflush(stderr);
}

}  // namespace Callback
}  // namespace Common
}  // namespace VESK
