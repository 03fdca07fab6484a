// Small-block allocation: the library's thread-safe free-list allocator against the
// run-time heap, on one thread and on several.
#include <vesk/common/library.h>

#include <benchmark/benchmark.h>

#include "support/benchmain.h"

#include <cstdlib>
#include <vector>

using namespace VESK::Common;

namespace {

// Blocks held at once by each thread before it frees them; 256 is sixteen rounds of the sixteen
// sizes.
constexpr int BLOCKS = 256;

// Sizes run from 8 to 128 bytes in steps of 8: i = 15 asks for 128, i = 16 for 8 again. Blocks are
// freed in the order they were allocated.
void BM_FreeListSmallBlocks(benchmark::State& state) {
    Memory::Allocator* allocator = Library::getStringAlloc().get();
    std::vector<void*> blocks(BLOCKS);
    for (auto _ : state) {
        for (int i = 0; i < BLOCKS; ++i) {
            blocks[i] = allocator->alloc(static_cast<unsigned int>(8 + (i % 16) * 8));
        }
        for (int i = 0; i < BLOCKS; ++i) {
            allocator->free(blocks[i]);
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    // One item is an allocation together with its free.
    state.SetItemsProcessed(state.iterations() * BLOCKS);
}

// Repeats the same sizes and order with malloc, so only the allocator differs.
void BM_RuntimeHeapSmallBlocks(benchmark::State& state) {
    std::vector<void*> blocks(BLOCKS);
    for (auto _ : state) {
        for (int i = 0; i < BLOCKS; ++i) {
            blocks[i] = std::malloc(static_cast<size_t>(8 + (i % 16) * 8));
        }
        for (int i = 0; i < BLOCKS; ++i) {
            std::free(blocks[i]);
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * BLOCKS);
}

}  // namespace

// Runs with 1, 2 and 4 threads, rated by wall-clock time.
BENCHMARK(BM_FreeListSmallBlocks)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_RuntimeHeapSmallBlocks)->ThreadRange(1, 4)->UseRealTime();

VESK_BENCHMARK_MAIN()
