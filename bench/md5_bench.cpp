// MD5 throughput of Crypto::MD5Builder on 1 KiB and 1 MiB buffers of fixed pseudo-random
// bytes, next to OpenSSL's MD5 on the same bytes when the build found OpenSSL. Each runs
// VeskBench::ROUNDS times; the time ratios of the medians, kit / OpenSSL, are printed last.
#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/interface.h>

#include <benchmark/benchmark.h>

#include "support/benchmain.h"
#include "support/ratioreporter.h"

#if defined(VESK_BENCH_WITH_OPENSSL)
#define OPENSSL_SUPPRESS_DEPRECATED  // the plain MD5 calls are the fastest comparison
#include <openssl/md5.h>
#endif

#include <cstdio>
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
BENCHMARK(BM_VeskMD5)->Arg(1024)->Arg(1 << 20)->Repetitions(VeskBench::ROUNDS);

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
BENCHMARK(BM_OpenSSLMD5)->Arg(1024)->Arg(1 << 20)->Repetitions(VeskBench::ROUNDS);
#endif

}  // namespace

int main(int argc, char** argv) {
    if (!VeskBench::readFlags(argc, argv)) {
        return 1;
    }
    VeskBench::CommonLibrary common;
    VeskBench::RatioReporter reporter;
    int result = VeskBench::runBenchmarks(&reporter);
#if defined(VESK_BENCH_WITH_OPENSSL)
    for (char const* size : {"1024", "1048576"}) {
        reporter.printTimeRatio(std::string("MD5 of ") + size + " bytes, OpenSSL", std::string("BM_VeskMD5/") + size,
                                std::string("BM_OpenSSLMD5/") + size);
    }
#else
    std::printf("OpenSSL not found at build time: no comparison\n");
#endif
    return result;
}
