#include <vesk/common/platform/runtimerandom.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Platform {

namespace {

thread_local uint32_t tState = 1;

}  // namespace

void RuntimeRandom::setSeed(unsigned int seed) {
    tState = seed;
}

unsigned int RuntimeRandom::next() {
    // Unsigned arithmetic: the wrap modulo 2^32 is the generator's definition.
    uint32_t state = tState * 214013u + 2531011u;
    tState = state;
    return (state >> 16) & MAX_VALUE;
}

}  // namespace Platform
}  // namespace Common
}  // namespace VESK
