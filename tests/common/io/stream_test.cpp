/*
 * Checks how Stream copies in chunks of at most 65535 bytes through a temporary buffer, either
 * pulling with writeFromStream or pushing with readToStream. RecordingStream logs the size of its
 * reads and writes, so the tests compare the sequence of chunks as well as the content. Further
 * tests cover the forms without a size, which rewind the source first, sources that run short or
 * fail, and the release of the buffer when a write throws.
 */
#include "support/countingallocator.h"
#include "support/kitexception.h"
#include "support/recordingstream.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/memorystream.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::Common;
using IO::Stream;
using Memory::MemoryStream;
using VeskTest::CountingAllocator;
using VeskTest::RecordingStream;
using VeskTest::thrownMessage;

TEST(StreamCopy, CopiesInChunksOf65535Bytes) {
    struct Case {
        uint64_t size;
        std::vector<uint64_t> chunks;
    };
    // A size of 0 still makes one empty read and one empty write. An exact multiple gets no empty
    // chunk at its end: 131070 is 2 * 65535 and takes two chunks, while 131071 adds a third of one
    // byte.
    Case const cases[] = {
        {0, {0}},
        {10, {10}},
        {65535, {65535}},
        {65536, {65535, 1}},
        {131070, {65535, 65535}},
        {131071, {65535, 65535, 1}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.size);
        RecordingStream source(c.size);
        RecordingStream destination;
        destination.writeFromStream(&source, c.size);
        EXPECT_EQ(c.chunks, source.reads);
        EXPECT_EQ(c.chunks, destination.writes);
        EXPECT_EQ(source.content(), destination.content());

        // The push direction must cut the same chunks; it gets fresh streams because the first
        // pair already has used positions and filled logs.
        RecordingStream mirrorSource(c.size);
        RecordingStream mirrorDestination;
        mirrorSource.readToStream(&mirrorDestination, c.size);
        EXPECT_EQ(c.chunks, mirrorSource.reads);
        EXPECT_EQ(c.chunks, mirrorDestination.writes);
    }
}

TEST(StreamCopy, WholeStreamFormsStartAtTheBeginningAndLandAtThePosition) {
    RecordingStream source(100);
    std::string expected = source.content();
    // A copy that began at the current position would carry only the last 40 bytes instead of all
    // 100.
    source.seek(60, Stream::SORIGIN_BEGIN);

    MemoryStream destination("destination", 16);
    destination.write("head", 4);
    destination.writeFromStream(&source);
    EXPECT_EQ(104u, destination.getLength());
    EXPECT_EQ(104u, destination.getPosition());

    RecordingStream copy;
    copy.write("xy", 2);
    source.seek(60, Stream::SORIGIN_BEGIN);
    source.readToStream(&copy);
    EXPECT_EQ("xy" + expected, copy.content());
    EXPECT_EQ(100u, source.getPosition());
}

TEST(StreamCopy, MissingAndShortSourcesAreReportedAndOnlyRealBytesAreWritten) {
    RecordingStream source(10);
    source.seek(4, Stream::SORIGIN_BEGIN);
    RecordingStream destination;
    // From position 4 of 10 only 6 bytes are left. The request for 9 is reported twice, first by
    // the range check and then because the read came up short.
    source.readToStream(&destination, 9);
    EXPECT_EQ((std::vector<std::string>{
                  "bytesAvailable >= numBytes\nError Message: Tried to write more bytes (9) to destination stream "
                  "than left from own pos (4) to own end (10)",
                  "bytesDone == bytesToRead\nError Message: Error reading bytes from own stream"}),
              VeskTest::takeAssertions());
    EXPECT_EQ(std::vector<uint64_t>{6}, destination.writes);

    source.seek(4, Stream::SORIGIN_BEGIN);
    destination.writeFromStream(&source, 9);
    EXPECT_EQ((std::vector<std::string>{
                  "bytesAvailable >= numBytes\nError Message: Tried to read more bytes (9) out of source stream "
                  "than left from pos (4) to end (10)",
                  "bytesDone == bytesToWrite\nError Message: Error reading bytes from source stream"}),
              VeskTest::takeAssertions());

    // A source that fails in the middle of a large copy: what arrived is written, then the
    // copy stops instead of writing buffer garbage for the rest.
    RecordingStream failing(200000);
    failing.readLimit = 70000;
    RecordingStream target;
    target.writeFromStream(&failing, 200000);
    EXPECT_EQ("bytesDone == STREAM_COPY_BUFFER\nError Message: Error reading bytes from source stream",
              VeskTest::takeSingleAssertion());
    // The read log holds the sizes asked for: the second read wants a full 65535 but gets only
    // 70000 - 65535 = 4465 bytes, and that is what gets written. No third read follows, although
    // 200000 bytes were requested.
    EXPECT_EQ((std::vector<uint64_t>{65535, 65535}), failing.reads);
    EXPECT_EQ((std::vector<uint64_t>{65535, 70000 - 65535}), target.writes);
    EXPECT_EQ(failing.content().substr(0, 70000), target.content());
}

TEST(StreamCopy, BufferGoesBackWhenAStreamThrows) {
    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    MemoryStream* closed = new (allocator) MemoryStream("closed", 16);
    closed->close();
    RecordingStream source(10);
    // Counted once the stream exists and is closed, so a higher count after the throw would mean
    // that the copy kept its buffer.
    size_t live = counting->liveBlocks();
    EXPECT_EQ("Try to write to a closed MemoryStream",
              thrownMessage<Exceptions::InvalidStateException>([&] { closed->writeFromStream(&source, 10); }));
    EXPECT_EQ(live, counting->liveBlocks());
    EXPECT_EQ(Stream::STREAM_COPY_BUFFER, counting->mAllocSizes.back());  // the copy buffer was its own
    delete closed;
}
