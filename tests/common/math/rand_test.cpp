/*
 * Tests the seeded draws of Math::Rand against values replayed from RuntimeRandom, and the secure
 * draws with their system sources made to fail on demand. The replacements for getrandom and open
 * pass calls on to the kernel unless the global switches ask for an error. The switches outlive a
 * test, so whoever sets a failure count or the device flag has to clear it again.
 */
#include "support/testsupport.h"

#include <vesk/common/exceptions/exception.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/math/rand.h>
#include <vesk/common/platform/runtimerandom.h>

#include <gtest/gtest.h>

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <cstdarg>
#include <cstring>
#include <cstdint>

using namespace VESK::Common;
using Platform::RuntimeRandom;

// The library's calls to getrandom() and open() land here (the executable's definitions come
// first in symbol lookup; the tests are built with hidden visibility, hence the attribute),
// so tests can make the secure sources fail.
namespace {
std::atomic<int> gGetrandomFailures{0};  // calls still to fail
std::atomic<int> gGetrandomErrno{0};
std::atomic<int> gGetrandomCalls{0};
std::atomic<bool> gDeviceFails{false};
}  // namespace

extern "C" __attribute__((visibility("default"))) ssize_t getrandom(void* buffer, size_t length,
                                                                    unsigned int flags) {
    ++gGetrandomCalls;
    if (gGetrandomFailures > 0) {
        --gGetrandomFailures;
        errno = gGetrandomErrno;
        return -1;
    }
    // Goes straight to the system call, because calling getrandom by name would come back here.
    return syscall(SYS_getrandom, buffer, length, flags);
}

extern "C" __attribute__((visibility("default"))) int open(char const* path, int flags, ...) {
    // Only this one path fails; other files can still be opened while the flag is set.
    if (gDeviceFails && std::strcmp(path, "/dev/urandom") == 0) {
        errno = EACCES;
        return -1;
    }
    mode_t mode = 0;
    // Callers pass a mode only with these flags, and reading an argument that was not passed is
    // undefined. O_TMPFILE is compared as a whole because it contains the O_DIRECTORY bit, which a
    // plain directory open also sets.
    if ((flags & O_CREAT) != 0 || (flags & O_TMPFILE) == O_TMPFILE) {
        va_list args;
        va_start(args, flags);
        mode = static_cast<mode_t>(va_arg(args, int));
        va_end(args);
    }
    return static_cast<int>(syscall(SYS_openat, AT_FDCWD, path, flags, mode));
}

namespace {

// The seed whose first draw is r: inverts x1 = seed * 214013 + 2531011 for x1 = r << 16.
unsigned int seedGiving(unsigned int r) {
    uint32_t const multiplier = 214013u;
    uint32_t inverse = multiplier;  // Newton steps: each doubles the correct low bits
    // The square of an odd number is 1 modulo 8, so the starting value already has 3 correct bits.
    // The steps raise that to 6, 12, 24 and 48, which covers all 32 bits; the fifth changes
    // nothing.
    for (int i = 0; i < 5; ++i) {
        inverse *= 2u - multiplier * inverse;
    }
    // The subtraction and the product are meant to wrap modulo 2^32, like the generator's own
    // step.
    return ((r << 16) - 2531011u) * inverse;
}

}  // namespace

TEST(Rand, OperationsMapEachDrawByTheirFormulas) {
    unsigned int const seeds[] = {seedGiving(0), seedGiving(1), seedGiving(32767), 1u, 12345u};
    for (unsigned int seed : seeds) {
        RuntimeRandom::setSeed(seed);
        unsigned int r1 = RuntimeRandom::next();
        unsigned int r2 = RuntimeRandom::next();
        // A draw has 15 bits, so dividing it by 32768 is exact in a float and the results can be
        // compared with EXPECT_EQ.
        float q1 = static_cast<float>(r1) / 32768.0f;
        float q2 = static_cast<float>(r2) / 32768.0f;
        SCOPED_TRACE(r1);

        // Both classes drive the same generator, so it is seeded again before each check to make
        // r1 the next draw.
        Math::Rand::setSeed(seed);
        EXPECT_EQ(q1, Math::Rand::getRandFloat());
        Math::Rand::setSeed(seed);
        EXPECT_EQ(2.0f + 2.0f * q1, Math::Rand::getRandFloat(2.0f, 4.0f));
        Math::Rand::setSeed(seed);
        EXPECT_EQ((r1 & 1) != 0, Math::Rand::getRandBool());
        Math::Rand::setSeed(seed);
        EXPECT_EQ(q1 - q2, Math::Rand::getRandClamped());  // r1 is drawn first
        Math::Rand::setSeed(seed);
        // r1 % 7 is 0 to 6, which gives the seven values from -3 to 3 with both ends included.
        EXPECT_EQ(-3 + static_cast<int>(r1 % 7), Math::Rand::getRandInt32(-3, 3));
        Math::Rand::setSeed(seed);
        // The full int range has 2^32 values, a count that does not fit in 32 bits. The expected
        // result is simply the draw added to INT_MIN.
        EXPECT_EQ(INT_MIN + static_cast<int>(r1), Math::Rand::getRandInt32(INT_MIN, INT_MAX));
        Math::Rand::setSeed(seed);
        EXPECT_EQ(5, Math::Rand::getRandInt32(5, 5));
    }

    // The largest draw stays below the top of the range.
    Math::Rand::setSeed(seedGiving(32767));
    EXPECT_EQ(32767.0f / 32768.0f, Math::Rand::getRandFloat());
    Math::Rand::setSeed(seedGiving(32767));
    EXPECT_LT(Math::Rand::getRandFloat(2.0f, 4.0f), 4.0f);
}

TEST(Rand, EmptyRangeAssertsAndAnswersLowWithoutDrawing) {
    Math::Rand::setSeed(1);
    EXPECT_EQ(10, Math::Rand::getRandInt32(10, 9));
    EXPECT_EQ("low <= high\nError Message: empty range [10, 9]", VeskTest::takeSingleAssertion());
    EXPECT_EQ(INT_MAX, Math::Rand::getRandInt32(INT_MAX, INT_MIN));
    VeskTest::takeSingleAssertion();
    // Seed 1 gives 214013 + 2531011 = 2745024, and shifted right by 16 that is 41. Had an empty
    // range used up a draw, a later value would appear here.
    EXPECT_EQ(41u, RuntimeRandom::next());  // still the first value of seed 1
}

TEST(Rand, SecureDrawsRetryInterruptionsAndFallBackToTheDevice) {
    unsigned int seen[8];
    bool allEqual = true;
    for (int i = 0; i < 8; ++i) {
        seen[i] = Math::Rand::getRandSecureUIntMax();
        allEqual = allEqual && seen[i] == seen[0];
    }
    EXPECT_FALSE(allEqual);

    // Reset after the draws above, so that only the calls made by the next draw are counted.
    gGetrandomCalls = 0;
    gGetrandomErrno = EINTR;
    gGetrandomFailures = 2;
    Math::Rand::getRandSecureUIntMax();
    EXPECT_EQ(3, gGetrandomCalls.load());  // two interruptions, then the bytes

    gGetrandomErrno = ENOSYS;  // no getrandom at all: /dev/urandom serves
    // Far more failures than three draws should use up, so getrandom does not recover halfway.
    gGetrandomFailures = 1000;
    unsigned int first = Math::Rand::getRandSecureUIntMax();
    unsigned int second = Math::Rand::getRandSecureUIntMax();
    unsigned int third = Math::Rand::getRandSecureUIntMax();
    EXPECT_FALSE(first == second && second == third);
    gGetrandomFailures = 0;
}

TEST(Rand, SecureDrawThrowsWhenEverySourceKeepsFailing) {
    gGetrandomErrno = EIO;
    gGetrandomFailures = 1000;
    gGetrandomCalls = 0;
    gDeviceFails = true;
    Exceptions::Exception* caught = nullptr;
    try {
        Math::Rand::getRandSecureUIntMax();
    } catch (Exceptions::Exception* e) {
        // The library throws a pointer, so the catcher owns the exception and deletes it at the
        // end.
        caught = e;
    }
    // The switches are cleared before the ASSERT below, which would leave the test at once on
    // failure and let later tests run with broken sources.
    gDeviceFails = false;
    gGetrandomFailures = 0;

    ASSERT_NE(nullptr, caught);
    EXPECT_NE(nullptr, dynamic_cast<IO::IOException*>(caught));
    EXPECT_EQ(3, gGetrandomCalls.load());  // tried again before giving up
    delete caught;
}
