// Voice transport speed: cutting messages into datagrams (PacketFragmenter) and joining a TCP
// byte stream back into messages (PacketReassembler), for 65-byte audio frames (one 40 ms GSM
// 6.10 block each) and 20 000-byte application messages (14 fragments of 1500-byte datagrams).
// The data is generated from a fixed seed; messages (frames) per second are reported.

#include "network/packetfragmenter.h"
#include "network/packetreassembler.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

using namespace VESK::VoiceClient;

namespace {

std::vector<uint8_t> makeData(std::size_t size) {
    std::vector<uint8_t> data(size);
    uint32_t seed = 12345;
    for (uint8_t& byte : data) {
        seed = seed * 1103515245u + 12345u;
        byte = static_cast<uint8_t>(seed >> 16);
    }
    return data;
}

/// The TCP bytes of `count` messages of `size` bytes, numbered from 1.
std::vector<uint8_t> makeStream(std::size_t size, unsigned count) {
    std::vector<uint8_t> const data = makeData(size);
    PacketFragmenter fragmenter;
    std::vector<uint8_t> stream;
    for (unsigned i = 0; i < count; ++i) {
        fragmenter.begin(cmd_audio, static_cast<uint16_t>(i + 1), data.data(), static_cast<unsigned>(size), 0);
        uint8_t const* datagram;
        unsigned bytes;
        while (fragmenter.next(datagram, bytes)) {
            stream.insert(stream.end(), datagram, datagram + bytes);
        }
    }
    return stream;
}

struct Counter : PacketReassembler::Sink {
    void onMessage(PacketHeader const&, uint8_t const*, std::size_t len) override { bytes += len; }
    std::size_t bytes = 0;
};

void setFrameRate(benchmark::State& state, double framesPerIteration) {
    state.counters["frames/s"] =
        benchmark::Counter(double(state.iterations()) * framesPerIteration, benchmark::Counter::kIsRate);
}

void BM_Assemble(benchmark::State& state) {
    std::size_t const size = static_cast<std::size_t>(state.range(0));
    std::vector<uint8_t> const data = makeData(size);
    PacketFragmenter fragmenter;
    uint16_t sequence = 0;
    for (auto _ : state) {
        fragmenter.begin(cmd_audio, ++sequence, data.data(), static_cast<unsigned>(size), 0);
        uint8_t const* datagram;
        unsigned bytes;
        while (fragmenter.next(datagram, bytes)) {
            benchmark::DoNotOptimize(datagram);
        }
    }
    setFrameRate(state, 1);
}
BENCHMARK(BM_Assemble)->Arg(65)->Arg(20000);

void BM_Reassemble(benchmark::State& state) {
    std::size_t const size = static_cast<std::size_t>(state.range(0));
    unsigned const count = size < 1000 ? 1000 : 20;
    std::vector<uint8_t> const stream = makeStream(size, count);
    for (auto _ : state) {
        PacketReassembler reassembler;
        Counter counter;
        // Reads of 1460 bytes, the size a TCP segment usually brings.
        for (std::size_t at = 0; at < stream.size(); at += 1460) {
            reassembler.feed(&stream[at], std::min<std::size_t>(1460, stream.size() - at), counter);
        }
        benchmark::DoNotOptimize(counter.bytes);
    }
    setFrameRate(state, count);
}
BENCHMARK(BM_Reassemble)->Arg(65)->Arg(20000);

}  // namespace

BENCHMARK_MAIN();
