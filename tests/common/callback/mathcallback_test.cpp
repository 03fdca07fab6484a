/*
 * Checks that the default math callback gives a fixed number sequence for a seed, that seeding
 * again restarts it, and that a seed set on another thread leaves the calling thread's position
 * unchanged.
 */
#include <vesk/common/callback/mathcallback.h>

#include <gtest/gtest.h>

#include <thread>

using namespace VESK::Common;

TEST(MathCallback, DefaultDrawsTheSeededRunTimeSequenceOfTheCallingThread) {
    SharedPtr<Callback::MathCallback> math(new Callback::MathCallback());
    math->initalizeRandomGenerator(1);
    uint32_t const first[] = {41, 18467, 6334, 26500};
    for (uint32_t expected : first) {
        EXPECT_EQ(expected, math->getRandomNumber());
    }
    math->initalizeRandomGenerator(1);
    EXPECT_EQ(41u, math->getRandomNumber());

    // Another thread's seed leaves this thread's sequence alone.
    std::thread([&] { math->initalizeRandomGenerator(12345); }).join();
    EXPECT_EQ(18467u, math->getRandomNumber());
}
