#ifndef VESK_EXAMPLES_SUPPORT_COUNTINGASSERTS_H
#define VESK_EXAMPLES_SUPPORT_COUNTINGASSERTS_H

#include <vesk/common/callback/assertcallback.h>

#include <cstdio>

namespace VeskExample {

/// Counts the assertions the libraries raise, and prints them: an example fails on any.
class CountingAsserts : public VESK::Common::Callback::AssertCallback {
public:
    void showAssert(char const* message, char const* file, unsigned int line) override {
        ++mCount;
        std::fprintf(stderr, "assertion: %s (%s:%u)\n", message, file, line);
    }
    int mCount = 0;
};

}  // namespace VeskExample

#endif
