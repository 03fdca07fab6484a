#include <vesk/common/platform/runtimerandom.h>

#include <gtest/gtest.h>

#include <thread>
#include <vector>

using VESK::Common::Platform::RuntimeRandom;

namespace {

// The first values of the classic run-time generator from seed 1.
unsigned int const SEED_ONE_SEQUENCE[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};

std::vector<unsigned int> draw(size_t count) {
    std::vector<unsigned int> values;
    for (size_t i = 0; i < count; ++i) {
        values.push_back(RuntimeRandom::next());
    }
    return values;
}

}  // namespace

TEST(RuntimeRandom, EveryThreadStartsAtSeedOneAndKeepsItsOwnState) {
    std::vector<unsigned int> const expected(std::begin(SEED_ONE_SEQUENCE), std::end(SEED_ONE_SEQUENCE));

    RuntimeRandom::setSeed(777);
    RuntimeRandom::next();
    std::vector<unsigned int> fresh;
    std::thread([&fresh] { fresh = draw(8); }).join();
    EXPECT_EQ(expected, fresh);  // the main thread's seed and draw did not reach it

    // Another thread drawing in between does not disturb this thread's sequence.
    RuntimeRandom::setSeed(1);
    std::vector<unsigned int> mine = draw(4);
    std::thread([] {
        RuntimeRandom::setSeed(5);
        draw(100);
    }).join();
    std::vector<unsigned int> rest = draw(4);
    mine.insert(mine.end(), rest.begin(), rest.end());
    EXPECT_EQ(expected, mine);
}

TEST(RuntimeRandom, SeedRestartsTheSequenceAndValuesStayWithinFifteenBits) {
    RuntimeRandom::setSeed(0xDEADBEEFu);
    std::vector<unsigned int> first = draw(1000);
    RuntimeRandom::setSeed(0xDEADBEEFu);
    EXPECT_EQ(first, draw(1000));
    unsigned int highest = 0;
    for (unsigned int value : first) {
        highest = value > highest ? value : highest;
    }
    EXPECT_LE(highest, RuntimeRandom::MAX_VALUE);
    EXPECT_GT(highest, 32000u);  // the whole range is used
}
