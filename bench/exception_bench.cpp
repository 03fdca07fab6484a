// Cost of making and freeing an exception, which captures and resolves the call stack, and
// of a log call whose type is masked out (which must build nothing).
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/library.h>

#include <benchmark/benchmark.h>

#include "support/benchmain.h"

using namespace VESK::Common;

namespace {

void BM_ConstructAndDeleteException(benchmark::State& state) {
    for (auto _ : state) {
        Exceptions::Exception* e = new Exceptions::InvalidStateException("stream is closed");
        benchmark::DoNotOptimize(e);
        delete e;
    }
}

void BM_MaskedLogCall(benchmark::State& state) {
    Debug::LogReporter* reporter = Library::getLogReporter();
    reporter->enableLogType(Debug::LT_DBGMSG, false);
    int value = 0;
    for (auto _ : state) {
        VESK_LOG(reporter, Debug::LT_DBGMSG, "value " << value);
        benchmark::DoNotOptimize(++value);
    }
    reporter->enableLogType(Debug::LT_DBGMSG, true);
}

}  // namespace

BENCHMARK(BM_ConstructAndDeleteException)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_MaskedLogCall);

VESK_BENCHMARK_MAIN()
