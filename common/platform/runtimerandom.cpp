#include <vesk/common/platform/runtimerandom.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Platform {

namespace {

// Read on every draw, and some callers draw millions of times per second (the map library's
// node searches): the initial-exec model reads it at a fixed offset from the thread pointer
// instead of asking the dynamic linker for the library's block on each call. Four bytes fit
// the static TLS space the loader keeps even for a library opened later with dlopen.
thread_local uint32_t tState __attribute__((tls_model("initial-exec"))) = 1;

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
