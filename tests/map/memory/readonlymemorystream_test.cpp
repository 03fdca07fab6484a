/*
 * Checks a stream that reads straight from a caller's block of memory. One test takes a single
 * stream through reads, a refused write and closing, so its steps depend on the position left by
 * those before. The others cover how seeks are clamped and what a null block gives.
 */
#include "support/kitexception.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/map/interface.h>
#include <vesk/map/memory/readonlymemorystream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace VESK::Common;
using IO::Stream;
using Memory::ReadOnlyMemoryStream;

namespace {

char const BLOCK[] = "0123456789";  // 10 bytes and the terminator
constexpr uint32_t SIZE = 10;

}  // namespace

TEST(ReadOnlyMemoryStream, ReadsTheBlockInPlaceAndStopsAtItsEnd) {
    ReadOnlyMemoryStream* stream = new (VESK::Map::Interface::getGlobalAllocator()) ReadOnlyMemoryStream(BLOCK, SIZE, "mesh");
    EXPECT_TRUE(stream->canRead());
    EXPECT_FALSE(stream->canWrite());
    EXPECT_TRUE(stream->canSeek());
    EXPECT_FALSE(stream->isClosed());
    EXPECT_STREQ("mesh", stream->getName().getCString());
    EXPECT_EQ(SIZE, stream->getLength());

    char bytes[16] = {};
    EXPECT_EQ(3u, stream->read(bytes, 3));
    EXPECT_EQ("012", std::string(bytes, 3));
    stream->seek(SIZE - 4, Stream::SORIGIN_BEGIN);
    // Only 4 bytes remain after position 6, so a request for 10 is cut to 4 rather than refused.
    EXPECT_EQ(4u, stream->read(bytes, 10));
    EXPECT_EQ("6789", std::string(bytes, 4));
    EXPECT_EQ(SIZE, stream->getPosition());
    EXPECT_EQ(0u, stream->read(bytes, 10));
    EXPECT_EQ(0u, stream->read(nullptr, 0));
    // The position is at the end here, yet the null buffer throws: the argument is checked before
    // the remaining length. Null is accepted only in the zero-byte read above.
    EXPECT_EQ("dstBuffer: ReadOnlyMemoryStream: The destination buffer in a read cannot be NULL.",
              VeskTest::thrownMessage<Exceptions::ArgumentNullException>([&] { stream->read(nullptr, 1); }));

    stream->seek(2, Stream::SORIGIN_BEGIN);
    // A write is reported as an assertion, not an exception, and moves nothing: position 2 and
    // length 10 must survive it.
    stream->write("xy", 2);
    EXPECT_EQ("\nError Message: Read only stream", VeskTest::takeSingleAssertion());
    EXPECT_EQ(2u, stream->getPosition());
    EXPECT_EQ(SIZE, stream->getLength());
    EXPECT_STREQ("0123456789", BLOCK);

    stream->close();
    EXPECT_TRUE(stream->isClosed());
    EXPECT_EQ(0u, stream->getLength());
    EXPECT_EQ(0u, stream->getPosition());
    EXPECT_EQ(0u, stream->read(bytes, 4));
    delete stream;
    EXPECT_STREQ("0123456789", BLOCK);  // the block is never freed or changed
}

TEST(ReadOnlyMemoryStream, SeeksAreClampedToTheBlock) {
    struct Case {
        uint32_t from;
        int64_t offset;
        int origin;
        uint64_t position;
    };
    // -7 from position 5 would land at -2 and is held at 0. INT64_MAX from 5 would overflow a
    // plain signed sum and must still end at 10.
    Case const cases[] = {
        {5, -5, Stream::SORIGIN_BEGIN, 0},
        {5, 5, Stream::SORIGIN_END, SIZE},
        {5, -2, Stream::SORIGIN_END, SIZE - 2},
        {5, 3, Stream::SORIGIN_CURRENT, 8},
        {5, -7, Stream::SORIGIN_CURRENT, 0},
        {5, INT64_MAX, Stream::SORIGIN_CURRENT, SIZE},
        {5, INT64_MIN, Stream::SORIGIN_END, 0},
        {5, 7, 0, 5},  // an unknown origin leaves the position
        {5, 7, 4, 5},
    };
    ReadOnlyMemoryStream stream(BLOCK, SIZE, "mesh");
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        stream.seek(c.from, Stream::SORIGIN_BEGIN);
        EXPECT_EQ(c.position, stream.seek(c.offset, static_cast<Stream::SeekOrigin>(c.origin)));
        EXPECT_EQ(c.position, stream.getPosition());
    }
}

TEST(ReadOnlyMemoryStream, NullBlockIsAnEmptyClosedStream) {
    ReadOnlyMemoryStream stream(nullptr, 100, "none");
    // Without a block the given size of 100 is ignored, so the seek to 50 ends at 0.
    EXPECT_TRUE(stream.isClosed());
    EXPECT_EQ(0u, stream.getLength());
    char byte = 0;
    EXPECT_EQ(0u, stream.read(&byte, 1));
    EXPECT_EQ(0u, stream.seek(50, Stream::SORIGIN_BEGIN));
}
