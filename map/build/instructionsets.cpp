/*
 * Combines a processor check, made once and kept in a function static, with a process-wide switch.
 */
#include "build/instructionsets.h"

#include "build/childcubetest.h"

#include <atomic>

namespace VESK {
namespace Map {
namespace Build {

namespace {
std::atomic<bool> gBaselineForced(false);
}  // namespace

bool InstructionSets::useAvx() {
    static bool const avxAvailable = ChildCubeTest::avxAvailable();
    // Relaxed order is enough, as the flag guards no other data.
    return avxAvailable && !gBaselineForced.load(std::memory_order_relaxed);
}

void InstructionSets::forceBaseline(bool baseline) {
    gBaselineForced.store(baseline, std::memory_order_relaxed);
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
