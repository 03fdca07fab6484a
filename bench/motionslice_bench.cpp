// The steering step that every entity under an inverse actuator takes each sub-step: realign
// its motion slice to the new heading, let behaviours mark a few cells, and choose a
// direction. Runs over 1024 headings and cell marks generated with a fixed seed.
#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/slicetodirectiondefault.h>

#include <benchmark/benchmark.h>

#include "support/benchmain.h"

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

using VESK::Common::Math::Vec2;
using VESK::VeskMove2::InverseMotionSlice;
using VESK::VeskMove2::SliceToDirectionDefault;

namespace {

constexpr int STEPS = 1024;

struct Step {
    Vec2<float> heading;
    Vec2<float> wanted;
    Vec2<float> wall;  // a direction the step blocks
    int expensive;     // a cell the step makes expensive
};

std::vector<Step> makeSteps() {
    std::mt19937 random(20240611);
    std::uniform_real_distribution<float> angle(-3.14159265f, 3.14159265f);
    std::uniform_int_distribution<int> cell(0, InverseMotionSlice::NUM_SLICES - 1);
    std::vector<Step> steps;
    float heading = 0.0f;
    for (int i = 0; i < STEPS; ++i) {
        heading += angle(random) * 0.1f;  // headings turn a little per sub-step
        float wanted = angle(random);
        float wall = angle(random);
        steps.push_back(Step{Vec2<float>(std::cos(heading), std::sin(heading)),
                             Vec2<float>(std::cos(wanted), std::sin(wanted)),
                             Vec2<float>(std::cos(wall), std::sin(wall)), cell(random)});
    }
    return steps;
}

void BM_SliceSteering(benchmark::State& state) {
    std::vector<Step> const steps = makeSteps();
    InverseMotionSlice slice(Vec2<float>(1.0f, 0.0f));
    SliceToDirectionDefault choice;
    for (auto _ : state) {
        for (Step const& step : steps) {
            slice.realign(step.heading);
            slice.mSlices[slice.getSliceIndex(step.wall)].blocked = true;
            slice.mSlices[step.expensive].cost += 10;
            Vec2<float> direction = step.wanted;
            choice.getDirection(direction, &slice, nullptr);
            benchmark::DoNotOptimize(direction);
        }
    }
    state.SetItemsProcessed(state.iterations() * STEPS);
}
BENCHMARK(BM_SliceSteering);

}  // namespace

VESK_BENCHMARK_MAIN()
