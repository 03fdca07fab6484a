#ifndef VESK_EXAMPLES_SUPPORT_COUNTINGASSERTS_H
#define VESK_EXAMPLES_SUPPORT_COUNTINGASSERTS_H

#include <vesk/common/callback/assertcallback.h>

#include <cstdio>
#include <string>

namespace VeskExample {

/// Counts the assertions the libraries raise, and prints them: an example fails on any.
/// While mHolding is set (around a call that reports bad user input by an assertion, such as
/// importing a level the user named), an assertion is neither printed nor counted: its
/// message is kept in mHeld, for the example to report as the user's error. One thread only.
class CountingAsserts : public VESK::Common::Callback::AssertCallback {
public:
    void showAssert(char const* message, char const* file, unsigned int line) override {
        if (mHolding) {
            mHeld = message;
            return;
        }
        ++mCount;
        std::fprintf(stderr, "assertion: %s (%s:%u)\n", message, file, line);
    }
    int mCount = 0;
    bool mHolding = false;
    std::string mHeld;
};

}  // namespace VeskExample

#endif
