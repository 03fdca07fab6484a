/*
 * Provides default random numbers by forwarding seeding and drawing to Platform::RuntimeRandom;
 * the methods here keep no generator state in the callback object.
 */
#include <vesk/common/callback/mathcallback.h>
#include <vesk/common/platform/runtimerandom.h>

namespace VESK {
namespace Common {
namespace Callback {

MathCallback::MathCallback() = default;
MathCallback::~MathCallback() = default;

void MathCallback::initalizeRandomGenerator(unsigned int seed) {
    Platform::RuntimeRandom::setSeed(seed);
}

uint32_t MathCallback::getRandomNumber() {
    return Platform::RuntimeRandom::next();
}

}  // namespace Callback
}  // namespace Common
}  // namespace VESK
