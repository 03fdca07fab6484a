/*
 * Tests a stream that keeps its bytes in memory blocks of a fixed size, with most of the attention
 * on the edges between blocks. A model runs each operation on the stream and on a plain string
 * with a position, then compares the two. A table of short scripts and a seeded random run both
 * drive that model. The other tests use the stream directly for out-of-range seeks, closing and
 * reopening, null buffers, failing memory and a block size of zero. The counting allocator shows
 * how many blocks were taken and can make the next request fail.
 */
#include "support/countingallocator.h"
#include "support/kitexception.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/memory/outofmemoryexception.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace VESK::Common;
using IO::Stream;
using Memory::MemoryStream;
using VeskTest::CountingAllocator;
using VeskTest::thrownMessage;

namespace {

// The stream and, beside it, what it must hold: a string and a position.
struct ModelledStream {
    // The stream is made with new (allocator) so that its blocks come from the test's allocator,
    // where they can be counted.
    ModelledStream(SharedPtr<Memory::Allocator> const& allocator, uint32_t blockSize)
        : stream(new (allocator) MemoryStream("model", blockSize)) {}
    ~ModelledStream() { delete stream; }

    // Writes the alphabet in turn, going on where the last write stopped, so that a byte stored in
    // the wrong place shows up as a wrong letter.
    void write(uint64_t count) {
        std::string bytes;
        for (uint64_t i = 0; i < count; ++i) {
            bytes += static_cast<char>('a' + next++ % 26);
        }
        stream->write(bytes.data(), count);
        // An overwrite replaces at most what lies between the position and the end, and the rest
        // is appended. With 6 bytes held, position 4 and count 5, two bytes are replaced by five
        // and the length becomes 9.
        content.replace(position, std::min<size_t>(count, content.size() - position), bytes);
        position += count;
    }
    void read(uint64_t count) {
        std::string got(count, '\0');
        // read() returns how many bytes it delivered, which is less than count at the end.
        // substr() below cuts off at the same place, so the two can be compared directly.
        got.resize(stream->read(&got[0], count));
        EXPECT_EQ(content.substr(position, count), got) << "read at " << position;
        position += got.size();
    }
    void seek(int64_t offset, Stream::SeekOrigin origin) {
        int64_t base = origin == Stream::SORIGIN_BEGIN ? 0
                       : origin == Stream::SORIGIN_END ? static_cast<int64_t>(content.size())
                                                       : static_cast<int64_t>(position);
        int64_t target = base + offset;
        // A target equal to the length is valid, since that is where appending starts; one past it
        // is not. A refused seek leaves the model's position alone, and the next check() confirms
        // that the stream did the same.
        if (target < 0 || target > static_cast<int64_t>(content.size())) {
            EXPECT_EQ("offset: Offset leads out of range of the stream",
                      thrownMessage<Exceptions::ArgumentOutOfRangeException>([&] { stream->seek(offset, origin); }));
        } else {
            position = static_cast<size_t>(target);
            EXPECT_EQ(position, stream->seek(offset, origin));
        }
    }
    // A fatal failure here ends this function but not its caller, so a loop that should stop has
    // to ask for the failure itself.
    void check() {
        ASSERT_EQ(content.size(), stream->getLength());
        ASSERT_EQ(position, stream->getPosition());
    }

    MemoryStream* stream;
    std::string content;
    size_t position = 0;
    unsigned next = 0;
};

// Counts the recorded requests of exactly blockSize bytes, which leaves out requests of other
// sizes.
size_t blocksAllocated(CountingAllocator const* counting, uint32_t blockSize) {
    return static_cast<size_t>(std::count(counting->mAllocSizes.begin(), counting->mAllocSizes.end(), blockSize));
}

}  // namespace

TEST(MemoryStream, GrowsInBlocksAndKeepsTheBlockArithmeticAtTheirEdges) {
    struct Step {
        char op;  // w write, r read, b/c/e seek from begin, current, end
        int64_t n;
    };
    struct Case {
        char const* name;
        uint32_t blockSize;
        std::vector<Step> steps;
        uint64_t length;
        uint64_t position;
        // Blocks of blockSize bytes expected from the allocator, including the first one, which a
        // new stream takes before anything is written.
        size_t blocks;
    };
    // A block is added only when a byte needs it: with block size 4, 4 bytes still fit in one
    // block, the fifth takes a second, and 10 bytes take three. The scripts stop, read and write
    // right at those edges, where a position can belong to the end of one block or the start of
    // the next.
    Case const cases[] = {
        {"new stream", 4, {}, 0, 0, 1},
        {"exactly one block", 4, {{'w', 4}}, 4, 4, 1},
        {"one byte past a full block", 4, {{'w', 4}, {'w', 1}}, 5, 5, 2},
        {"one write over three blocks", 4, {{'w', 10}}, 10, 10, 3},
        {"append at the end of a full last block", 4, {{'w', 8}, {'e', 0}, {'w', 1}}, 9, 9, 3},
        {"read across a block edge", 4, {{'w', 8}, {'b', 4}, {'r', 2}}, 8, 6, 2},
        {"read ending at a block edge, then write", 4, {{'w', 8}, {'b', 1}, {'r', 3}, {'w', 2}}, 8, 6, 2},
        {"read past the end", 4, {{'w', 10}, {'b', 0}, {'r', 20}, {'r', 5}}, 10, 10, 3},
        {"overwrite inside the data", 16, {{'w', 10}, {'b', 2}, {'w', 3}}, 10, 5, 1},
        {"overwrite that runs past the end", 4, {{'w', 6}, {'c', -2}, {'w', 5}}, 9, 9, 3},
        {"rewrite a short single block from 0", 4, {{'w', 3}, {'b', 0}, {'w', 5}}, 5, 5, 2},
        {"seek back from a full end", 4, {{'w', 4}, {'e', 0}, {'c', -4}, {'r', 4}, {'w', 1}}, 5, 5, 2},
        {"block size 1", 1, {{'w', 3}, {'b', 1}, {'r', 5}, {'w', 2}}, 5, 5, 5},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a new allocator, so the block count starts from zero.
        CountingAllocator* counting = new CountingAllocator();
        SharedPtr<Memory::Allocator> allocator(counting);
        ModelledStream model(allocator, c.blockSize);
        for (Step const& step : c.steps) {
            switch (step.op) {
                case 'w': model.write(static_cast<uint64_t>(step.n)); break;
                case 'r': model.read(static_cast<uint64_t>(step.n)); break;
                case 'b': model.seek(step.n, Stream::SORIGIN_BEGIN); break;
                case 'c': model.seek(step.n, Stream::SORIGIN_CURRENT); break;
                case 'e': model.seek(step.n, Stream::SORIGIN_END); break;
            }
            model.check();
        }
        EXPECT_EQ(c.length, model.stream->getLength());
        EXPECT_EQ(c.position, model.stream->getPosition());
        EXPECT_EQ(c.blocks, blocksAllocated(counting, c.blockSize));
        model.seek(0, Stream::SORIGIN_BEGIN);
        // Asking for one byte more than the length compares the whole content and tests the short
        // read at the end as well.
        model.read(c.length + 1);
    }
}

TEST(MemoryStream, RandomReadsWritesAndSeeksMatchAPlainString) {
    // The fixed seed gives the same sequence in every run, so a failure can be repeated.
    std::mt19937 random(6);
    SharedPtr<Memory::Allocator> allocator(new CountingAllocator());
    for (uint32_t blockSize : {1u, 3u, 4u, 7u, 64u}) {
        SCOPED_TRACE(blockSize);
        ModelledStream model(allocator, blockSize);
        // check() cannot end this loop by itself. Without the second condition, a first mismatch
        // would be followed by hundreds of further ones.
        for (int i = 0; i < 400 && !testing::Test::HasFatalFailure(); ++i) {
            int64_t amount = static_cast<int64_t>(random() % 20);
            switch (random() % 6) {
                case 0:
                case 1: model.write(static_cast<uint64_t>(amount)); break;
                case 2: model.read(static_cast<uint64_t>(amount)); break;
                // The offsets reach past both ends on purpose: -3 to 16 from the beginning, -10 to
                // 9 from the current position and -17 to 2 from the end. The model decides for
                // each whether the seek must throw.
                case 3: model.seek(amount - 3, Stream::SORIGIN_BEGIN); break;
                case 4: model.seek(amount - 10, Stream::SORIGIN_CURRENT); break;
                case 5: model.seek(-amount + 2, Stream::SORIGIN_END); break;
            }
            model.check();
        }
        model.seek(0, Stream::SORIGIN_BEGIN);
        model.read(model.content.size());
    }
}

TEST(MemoryStream, SeeksOutOfRangeThrowAndLeaveThePosition) {
    MemoryStream stream("seeks", 4);
    stream.write("0123456789", 10);
    struct Case {
        uint64_t from;
        int64_t offset;
        Stream::SeekOrigin origin;
    };
    // With 10 bytes stored, the targets lie just outside 0 to 10, for example 2 - 3 = -1 and 2 + 9
    // = 11. The last two rows use the extreme offsets: 2 + INT64_MAX does not fit in a signed
    // 64-bit value, so the range check must not depend on that sum.
    Case const outOfRange[] = {{5, -1, Stream::SORIGIN_BEGIN},   {5, 11, Stream::SORIGIN_BEGIN},
                               {5, 1, Stream::SORIGIN_END},      {5, -11, Stream::SORIGIN_END},
                               {2, -3, Stream::SORIGIN_CURRENT}, {2, 9, Stream::SORIGIN_CURRENT},
                               {2, INT64_MIN, Stream::SORIGIN_END}, {2, INT64_MAX, Stream::SORIGIN_CURRENT}};
    for (Case const& c : outOfRange) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        // Each case needs its own starting position, both as the base for relative seeks and as
        // the value that must survive the exception.
        stream.seek(static_cast<int64_t>(c.from), Stream::SORIGIN_BEGIN);
        EXPECT_EQ("offset: Offset leads out of range of the stream",
                  thrownMessage<Exceptions::ArgumentOutOfRangeException>([&] { stream.seek(c.offset, c.origin); }));
        EXPECT_EQ(c.from, stream.getPosition());
    }
    EXPECT_EQ(10u, stream.seek(0, Stream::SORIGIN_END));

    stream.seek(3, Stream::SORIGIN_BEGIN);
    // An unknown origin raises an assertion instead of an exception. The returned 0 is then not
    // the position, which stays at 3.
    EXPECT_EQ(0u, stream.seek(0, static_cast<Stream::SeekOrigin>(0)));
    EXPECT_EQ("\nError Message: Invalid SeekOrigin in origin specified", VeskTest::takeSingleAssertion());
    EXPECT_EQ(3u, stream.getPosition());
}

TEST(MemoryStream, ClosedStreamRefusesUseUntilReopenedEmpty) {
    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    MemoryStream* stream = new (allocator) MemoryStream("closing", 8);
    stream->write("abcdefghij", 10);
    size_t liveWhileOpen = counting->liveBlocks();
    stream->close();
    // Ten bytes in blocks of 8 take two blocks. The drop is exactly two, so close() keeps the
    // stream's other memory.
    EXPECT_EQ(liveWhileOpen - 2, counting->liveBlocks());  // both blocks went back
    EXPECT_TRUE(stream->isClosed());
    // These answers describe the kind of stream and stay true after closing, so they do not tell
    // whether a call will succeed now; isClosed() does.
    EXPECT_TRUE(stream->canRead() && stream->canWrite() && stream->canSeek());
    EXPECT_EQ(BasicString<char>("closing"), stream->getName());
    // Both calls are accepted on a closed stream, unlike the ones below, which throw.
    stream->flush();
    stream->close();

    char buffer[4];
    using Exceptions::InvalidStateException;
    EXPECT_EQ("Try to read from a closed MemoryStream",
              thrownMessage<InvalidStateException>([&] { stream->read(buffer, 4); }));
    EXPECT_EQ("Try to write to a closed MemoryStream",
              thrownMessage<InvalidStateException>([&] { stream->write(buffer, 4); }));
    EXPECT_EQ("Try to get length of a closed MemoryStream",
              thrownMessage<InvalidStateException>([&] { stream->getLength(); }));
    EXPECT_EQ("Try to get position of a closed MemoryStream",
              thrownMessage<InvalidStateException>([&] { stream->getPosition(); }));
    EXPECT_EQ("Try to seek in a closed MemoryStream",
              thrownMessage<InvalidStateException>([&] { stream->seek(0, Stream::SORIGIN_BEGIN); }));

    stream->open();
    EXPECT_FALSE(stream->isClosed());
    EXPECT_EQ(0u, stream->getLength());
    stream->write("xy", 2);
    stream->open();  // discards the content of an open stream
    EXPECT_EQ(0u, stream->getLength());
    EXPECT_EQ(0u, stream->getPosition());
    delete stream;
    // Deleting the stream returns its own memory too. The counters can still be read because
    // allocator holds the last reference.
    EXPECT_EQ(0u, counting->liveBlocks());
}

TEST(MemoryStream, RefusesNullBuffersAndKeepsItsBytesWhenMemoryRunsOut) {
    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    MemoryStream* stream = new (allocator) MemoryStream("limits", 4);
    // A null buffer is refused only when there are bytes to move; a count of zero is accepted.
    stream->write(nullptr, 0);
    EXPECT_EQ(0u, stream->read(nullptr, 0));
    EXPECT_EQ("buffer: Try to write from a null buffer",
              thrownMessage<Exceptions::ArgumentNullException>([&] { stream->write(nullptr, 1); }));
    EXPECT_EQ("buffer: Try to read into a null buffer",
              thrownMessage<Exceptions::ArgumentNullException>([&] { stream->read(nullptr, 1); }));
    EXPECT_EQ(0u, stream->getLength());

    // Every block written below is full, so each next byte needs a new block: the first
    // failure hits the growth of the block list, the second (list capacity 6, 5 blocks) the
    // block itself.
    std::string const letters = "abcdefghijklmnopqrstuvwxyz";
    stream->write(letters.data(), 4);
    // In the first round the position is already 4, so the filling write is empty. In the second
    // it adds 16 bytes, which makes five full blocks.
    for (uint64_t failingAt : {4u, 20u}) {
        stream->write(letters.data() + stream->getPosition(), failingAt - stream->getPosition());
        counting->mFailNext = true;
        EXPECT_EQ("No Memory available",
                  thrownMessage<Memory::OutOfMemoryException>([&] { stream->write("!", 1); }));
        // A write that fails must leave both length and position as they were, so that the caller
        // can try again.
        EXPECT_EQ(failingAt, stream->getLength());
        EXPECT_EQ(failingAt, stream->getPosition());
    }
    // The append that failed at 20 now succeeds, and the full alphabet read back shows that
    // neither failure lost or doubled a byte.
    stream->write(letters.data() + 20, 6);
    std::string all(26, '\0');
    stream->seek(0, Stream::SORIGIN_BEGIN);
    // The request for 30 stops at the 26 bytes stored, which is also all the room the string has.
    EXPECT_EQ(26u, stream->read(&all[0], 30));
    EXPECT_EQ(letters, all);
    delete stream;
}

TEST(MemoryStream, ZeroBlockSizeIsReportedAndStillWorks) {
    MemoryStream stream("zero", 0);  // not made by new: blocks from the temporary allocator
    // The bad size is reported, but construction goes on, and the stream must then work as usual.
    EXPECT_EQ("blockSize > 0\nError Message: Blocksize must be greater 0", VeskTest::takeSingleAssertion());
    stream.write("hello", 5);
    stream.seek(1, Stream::SORIGIN_BEGIN);
    // The buffer is cleared so that the byte after the three that are read ends the string for the
    // comparison.
    char buffer[4] = {};
    EXPECT_EQ(3u, stream.read(buffer, 3));
    EXPECT_EQ(std::string("ell"), buffer);
}
