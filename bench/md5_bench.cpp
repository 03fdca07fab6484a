// MD5 throughput of Crypto::MD5Builder on 1 KiB and 1 MiB buffers, next to OpenSSL's MD5
// on the same bytes when the build found OpenSSL; the ratio of the two is printed last.
#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/interface.h>

#include <benchmark/benchmark.h>

#include "support/benchmain.h"

#if defined(VESK_BENCH_WITH_OPENSSL)
#define OPENSSL_SUPPRESS_DEPRECATED  // the plain MD5 calls are the fastest comparison
#include <openssl/md5.h>
#endif

#include <cstdio>
#include <map>
#include <string>
#include <vector>

using namespace VESK::Common;

namespace {

std::vector<unsigned char> makeInput(size_t size) {
    std::vector<unsigned char> bytes(size);
    uint32_t x = 12345;
    for (unsigned char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<unsigned char>(x >> 24);
    }
    return bytes;
}

void BM_VeskMD5(benchmark::State& state) {
    std::vector<unsigned char> const input = makeInput(static_cast<size_t>(state.range(0)));
    Crypto::MD5Builder builder(Interface::getGlobalAllocator());
    for (auto _ : state) {
        builder.reset();
        builder.add(input.data(), static_cast<unsigned int>(input.size()));
        Crypto::MD5Sum sum = builder.computeSum();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_VeskMD5)->Arg(1024)->Arg(1 << 20);

#if defined(VESK_BENCH_WITH_OPENSSL)
void BM_OpenSSLMD5(benchmark::State& state) {
    std::vector<unsigned char> const input = makeInput(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        MD5_CTX context;
        unsigned char sum[MD5_DIGEST_LENGTH];
        MD5_Init(&context);
        MD5_Update(&context, input.data(), input.size());
        MD5_Final(sum, &context);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenSSLMD5)->Arg(1024)->Arg(1 << 20);
#endif

// Reports as usual and keeps each run's throughput for the ratio lines.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(std::vector<Run> const& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (Run const& run : runs) {
            auto found = run.counters.find("bytes_per_second");
            if (found != run.counters.end()) {
                mThroughput[run.benchmark_name()] = found->second.value;
            }
        }
    }

    void printRatios() const {
        for (char const* size : {"1024", "1048576"}) {
            auto ours = mThroughput.find(std::string("BM_VeskMD5/") + size);
            auto theirs = mThroughput.find(std::string("BM_OpenSSLMD5/") + size);
            if (ours != mThroughput.end() && theirs != mThroughput.end() && theirs->second > 0) {
                std::printf("MD5 %7s bytes: kit / OpenSSL throughput = %.2f\n", size, ours->second / theirs->second);
            }
        }
#if !defined(VESK_BENCH_WITH_OPENSSL)
        std::printf("OpenSSL not found at build time: no comparison\n");
#endif
    }

private:
    std::map<std::string, double> mThroughput;
};

}  // namespace

int main(int argc, char** argv) {
    VeskBench::CommonLibrary common;
    RatioReporter reporter;
    int result = VeskBench::runBenchmarks(argc, argv, &reporter);
    reporter.printRatios();
    return result;
}
