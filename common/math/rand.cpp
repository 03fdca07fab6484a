/*
 * Draws integers, floats and booleans from the seedable runtime generator, and separate unsigned
 * values from the platform's secure source. The seed has no part in the secure draw, which retries
 * and then throws instead of falling back to the runtime generator.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/library.h>
#include <vesk/common/math/rand.h>
#include <vesk/common/platform/runtimerandom.h>

#include "platform/securerandom.h"

#include <cstdint>

namespace VESK {
namespace Common {
namespace Math {

namespace {

// A raw draw of 16384 becomes 0.5, and draws from 0 to 32767 stay below 1.
constexpr float RAND_SCALE = 1.0f / 32768.0f;
constexpr int SECURE_ATTEMPTS = 3;

inline float drawUnit() {
    return static_cast<float>(Platform::RuntimeRandom::next()) * RAND_SCALE;
}

}  // namespace

void Rand::setSeed(unsigned int seed) {
    Platform::RuntimeRandom::setSeed(seed);
}

int Rand::getRandInt32(int low, int high) {
    VESK_ASSERT(low <= high, "empty range [" << low << ", " << high << "]");
    // Leaving here also keeps the modulo below from dividing by zero, which high == low - 1 would
    // cause.
    if (low > high) {
        return low;
    }
    // Up to 2^32 values: neither the range nor the sum overflows in 64 bits.
    int64_t range = static_cast<int64_t>(high) - low + 1;
    // Both ends can be returned: for -2 to 3 the range is 6, so a draw of 16 gives offset 4 and
    // the result 2.
    int64_t offset = static_cast<int64_t>(Platform::RuntimeRandom::next()) % range;
    return static_cast<int>(low + offset);
}

float Rand::getRandFloat() {
    return drawUnit();
}

float Rand::getRandFloat(float low, float high) {
    return low + (high - low) * drawUnit();
}

bool Rand::getRandBool() {
    return (Platform::RuntimeRandom::next() & 1u) != 0;
}

// Subtracting two unit draws centres the result on 0, with values near 0 more likely than those
// near -1 or 1.
float Rand::getRandClamped() {
    float first = drawUnit();  // separate statements fix the draw order
    float second = drawUnit();
    return first - second;
}

unsigned int Rand::getRandSecureUIntMax() {
    uint32_t value = 0;
    for (int attempt = 0; attempt < SECURE_ATTEMPTS; ++attempt) {
        if (Platform::SecureRandom::fill(&value, sizeof(value))) {
            return value;
        }
    }
    VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
             "the secure random source failed " << SECURE_ATTEMPTS << " times");
    throw new IO::IOException("The secure random source failed");
}

}  // namespace Math
}  // namespace Common
}  // namespace VESK
