// Builds and reads one message holding a value of each of the 42 built-in types (strings of
// 16 characters, wide ones in the Basic Multilingual Plane, arrays of 16 elements; numbers
// counting up from 1), with codes (typed) and without (untyped), through a memory stream of
// 65535-byte blocks as the network layer uses. Items per second are messages per second;
// bytes per second count the message's bytes.
#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/network/message/messagereader.h>

#include <benchmark/benchmark.h>

#include "../tests/common/reflection/support/builtintypes.h"
#include "support/benchmain.h"

#include <cstdlib>
#include <functional>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Network::Message;

namespace {

// Each built-in type becomes a pair of type-erased steps, one that writes a filled value and one
// that reads it back. fill() makes the values, makeMessage() collects the steps, and build()
// replays the writes into a stream. The build benchmark times build() itself, while the read
// benchmark calls it once beforehand and times only the reads.
constexpr unsigned int STRING_LENGTH = 16;
constexpr unsigned int ARRAY_LENGTH = 16;

template <class C>
void fill(C& value, unsigned int seed) {
    value = static_cast<C>(seed);
}
void fill(bool& value, unsigned int seed) { value = (seed & 1) != 0; }
template <class C>
void fill(Math::Vec2<C>& value, unsigned int seed) {
    value = Math::Vec2<C>(static_cast<C>(seed), static_cast<C>(seed + 1));
}
template <class C>
void fill(Math::Vec3<C>& value, unsigned int seed) {
    value = Math::Vec3<C>(static_cast<C>(seed), static_cast<C>(seed + 1), static_cast<C>(seed + 2));
}
// Letters wrap after 'z': seed 25 gives "zabc...". The text has no terminator, so its length is
// passed along.
template <class C>
void fill(BasicString<C>& value, unsigned int seed) {
    C text[STRING_LENGTH];
    for (unsigned int i = 0; i < STRING_LENGTH; ++i) {
        text[i] = static_cast<C>('a' + (seed + i) % 26);
    }
    value = BasicString<C>(text, STRING_LENGTH);
}
// Must stay below the other overloads, so that the call for an element of a built-in type finds
// them. Element i gets seed + i, so a bool array with seed 2 starts false, true, false.
template <class E>
void fill(Container::Vector<E>& values, unsigned int seed) {
    values.resize(ARRAY_LENGTH);
    for (unsigned int i = 0; i < ARRAY_LENGTH; ++i) {
        E element = E();
        fill(element, seed + i);
        values[i] = element;
    }
}

// The message's values as one write and one read step each.
struct Message {
    std::vector<std::function<void(MessageBuilder&)>> writes;
    std::vector<std::function<bool(MessageReader&)>> reads;
};

Message makeMessage() {
    Message message;
    VeskTest::forEachBuiltInType([&](auto type, unsigned int id, char const*) {
        typedef typename decltype(type)::Type T;
        T value = VeskTest::freshValue<T>();
        fill(value, id + 1);
        message.writes.push_back([value](MessageBuilder& builder) { builder.write(value); });
        // The lambda owns its target and is mutable because read() stores into it. The target
        // lives on between iterations, so making it is not timed.
        message.reads.push_back([target = VeskTest::freshValue<T>()](MessageReader& reader) mutable {
            return reader.read(target);
        });
    });
    return message;
}

void build(Message const& message, Memory::MemoryStream& stream, bool useTypes) {
    // Rewinding makes each build overwrite the one before. Otherwise the stream would grow with
    // every iteration and getLength() would no longer be the size of one message.
    stream.seek(0, IO::Stream::SORIGIN_BEGIN);
    MessageBuilder builder(&stream, useTypes);
    for (auto const& write : message.writes) {
        write(builder);
    }
}

void BM_BuildMessage(benchmark::State& state) {
    bool const useTypes = state.range(0) != 0;
    Message message = makeMessage();
    Memory::MemoryStream stream("stream", 65535);
    for (auto _ : state) {
        build(message, stream, useTypes);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.getLength()));
}

void BM_ReadMessage(benchmark::State& state) {
    bool const useTypes = state.range(0) != 0;
    Message message = makeMessage();
    Memory::MemoryStream stream("stream", 65535);
    // Written with the same useTypes as the readers below, since both sides must agree on whether
    // codes are present.
    build(message, stream, useTypes);
    for (auto _ : state) {
        MessageReader reader(&stream, useTypes);
        for (auto& read : message.reads) {
            if (!read(reader)) {
                state.SkipWithError("a value did not read back");
                // Leaves the timing loop at once, as Google Benchmark requires after
                // SkipWithError, and sets no throughput figures.
                return;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.getLength()));
}

}  // namespace

// The argument arrives as state.range(0): 1 runs with type codes, 0 without.
BENCHMARK(BM_BuildMessage)->ArgName("typed")->Arg(1)->Arg(0);
BENCHMARK(BM_ReadMessage)->ArgName("typed")->Arg(1)->Arg(0);

VESK_BENCHMARK_MAIN()
