#include "debug/assertfilter.h"

namespace VESK {
namespace Common {
namespace Debug {

namespace {

thread_local AssertFilter* gThreadFilter = nullptr;

}  // namespace

AssertFilter::~AssertFilter() {}

ScopedAssertFilter::ScopedAssertFilter(AssertFilter* filter) : mPrevious(gThreadFilter) { gThreadFilter = filter; }

ScopedAssertFilter::~ScopedAssertFilter() { gThreadFilter = mPrevious; }

bool isAssertShown(char const* message, char const* file, unsigned int line) {
    AssertFilter* const filter = gThreadFilter;
    if (filter == nullptr) {
        return true;
    }
    // An assertion raised while the filter decides is shown, not filtered again.
    gThreadFilter = nullptr;
    bool const shown = filter->admit(message, file, line);
    gThreadFilter = filter;
    return shown;
}

}  // namespace Debug
}  // namespace Common
}  // namespace VESK
