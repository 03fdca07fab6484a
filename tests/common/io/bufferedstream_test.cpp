/*
 * Checks that a buffered stream behaves for its caller like the stream beneath it, while the
 * traffic that reaches that stream is limited to whole buffers where possible. The buffer holds
 * either bytes read ahead or bytes waiting to be written, so a change of direction, or a seek out
 * of it, first hands it back. RecordingStream lists the reads, writes and seeks that arrive below,
 * which lets a test tell a buffered step from a passed-on one. Reported assertions are fetched
 * with takeSingleAssertion, apart from thrown exceptions. The closing test runs random operations
 * against a plain MemoryStream as the model.
 */
#include "support/countingallocator.h"
#include "support/kitexception.h"
#include "support/recordingstream.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/io/bufferedstream.h>
#include <vesk/common/io/sectionedstream.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/memorystream.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace VESK::Common;
using IO::BufferedStream;
using IO::Stream;
using Memory::MemoryStream;
using VeskTest::CountingAllocator;
using VeskTest::patternBytes;
using VeskTest::readString;
using VeskTest::RecordingStream;
using VeskTest::thrownMessage;

// With a buffer of 4, six bytes split into one full buffer that goes down at once and two bytes
// that wait. The position counts waiting bytes but the length is that of the stream beneath, so
// the position (6) can stand beyond the length (4).
TEST(BufferedStream, WritesReachTheStreamBeneathInFullBuffersOrWhenGivenBack) {
    RecordingStream below;
    BufferedStream buffered(&below, 4);
    buffered.write("abcdef", 6);
    EXPECT_EQ("abcd", below.content());
    EXPECT_EQ(6u, buffered.getPosition());
    EXPECT_EQ(4u, buffered.getLength());  // "ef" still waits in the buffer
    buffered.flush();
    EXPECT_EQ("abcdef", below.content());

    // A write larger than the buffer goes down in whole buffers; clearBuffer passes on the rest.
    below.writes.clear();
    // The flush above left the buffer empty, so ten bytes split afresh into 4 + 4 and a waiting
    // rest of 2.
    buffered.write("0123456789", 10);
    EXPECT_EQ((std::vector<uint64_t>{4, 4}), below.writes);
    buffered.clearBuffer();
    EXPECT_EQ((std::vector<uint64_t>{4, 4, 2}), below.writes);
    EXPECT_EQ("abcdef0123456789", below.content());
}

TEST(BufferedStream, ReadsRefillWholeBuffersAndSeeksInsideThemStayAbove) {
    RecordingStream below(20);
    BufferedStream buffered(&below, 8);
    EXPECT_EQ(patternBytes(0, 1), readString(buffered, 1));
    // A request for one byte fetches a whole buffer of 8, so the two positions part: 8 beneath, 1
    // for the caller.
    EXPECT_EQ(std::vector<uint64_t>{8}, below.reads);
    EXPECT_EQ(8u, below.getPosition());
    EXPECT_EQ(1u, buffered.getPosition());

    struct Case {
        int64_t offset;
        Stream::SeekOrigin origin;
        uint64_t position;
        bool reachesBelow;
    };
    // The order of these rows matters, as each seek starts where the one before ended. The buffer
    // covers bytes 0 to 7 of 20, so -13 from the end is 20 - 13 = 7 and stays inside. Seeking to 8
    // gives the buffer up, which is why the same position 7 has to reach below in the last row.
    Case const seeks[] = {
        {5, Stream::SORIGIN_BEGIN, 5, false},   {-5, Stream::SORIGIN_CURRENT, 0, false},
        {7, Stream::SORIGIN_CURRENT, 7, false}, {-13, Stream::SORIGIN_END, 7, false},
        {8, Stream::SORIGIN_BEGIN, 8, true},  // the buffer's end is outside it
        {-1, Stream::SORIGIN_CURRENT, 7, true},
    };
    for (Case const& c : seeks) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        below.seeks.clear();
        EXPECT_EQ(c.position, buffered.seek(c.offset, c.origin));
        EXPECT_EQ(c.reachesBelow, !below.seeks.empty());
        EXPECT_EQ(c.position, buffered.getPosition());
    }
    // From position 7 only 20 - 7 = 13 bytes are left, so the request for 30 comes back short.
    // Reading at the end yields nothing instead of throwing, and a null destination is accepted
    // for zero bytes.
    EXPECT_EQ(patternBytes(7, 13), readString(buffered, 30));
    EXPECT_EQ(0u, buffered.read(nullptr, 0));
    EXPECT_EQ(0u, readString(buffered, 4).size());
}

TEST(BufferedStream, SwitchingModesKeepsTheLogicalPosition) {
    // Read ahead, then write: the stream beneath moves back over the unread bytes first.
    RecordingStream below(20);
    BufferedStream buffered(&below, 8);
    readString(buffered, 1);
    buffered.write("X", 1);
    // The stream beneath stood at 8 after reading ahead and the caller at 1, hence the step of 1 -
    // 8 = -7. Without it the X would replace byte 8 instead of byte 1.
    EXPECT_EQ(std::vector<int64_t>{-7}, below.seeks);
    EXPECT_EQ(2u, buffered.getPosition());
    buffered.flush();
    EXPECT_EQ(patternBytes(0, 1) + "X" + patternBytes(2, 18), below.content());

    // Write, seek back inside the buffer, read: the written bytes go down and the read
    // starts where the caller stands.
    RecordingStream empty;
    BufferedStream writer(&empty, 16);
    writer.write("abcdefgh", 8);
    // The eight bytes fit into the buffer of 16, so this seek moves only inside it. The read must
    // then hand down all eight, not just the two before the position, and go on from 2, ending at
    // 5.
    writer.seek(2, Stream::SORIGIN_BEGIN);
    EXPECT_EQ("cde", readString(writer, 3));
    EXPECT_EQ(5u, writer.getPosition());
    EXPECT_EQ("abcdefgh", empty.content());

    // Write, seek back inside the buffer, then a relative seek out of it: it lands where
    // asked from the logical position, not from the end of the bytes given back.
    RecordingStream thirty(30);
    BufferedStream relative(&thirty, 16);
    relative.write("0123456789", 10);
    relative.seek(4, Stream::SORIGIN_BEGIN);
    // From the logical position this is 4 + 8 = 12. Counted from the end of the ten bytes given
    // back it would be 18.
    EXPECT_EQ(12u, relative.seek(8, Stream::SORIGIN_CURRENT));
    EXPECT_EQ(patternBytes(12, 2), readString(relative, 2));
}

TEST(BufferedStream, GivingBackAWriteBufferEndsAtTheLastByteWritten) {
    // Written bytes in the buffer are not part of the stream beneath yet: flush puts the
    // position at their end, and the end of the stream is the end beneath.
    RecordingStream below;
    BufferedStream buffered(&below, 16);
    buffered.write("0123456789", 10);
    EXPECT_EQ(5u, buffered.seek(5, Stream::SORIGIN_BEGIN));
    buffered.flush();
    EXPECT_EQ("0123456789", below.content());
    EXPECT_EQ(10u, buffered.getPosition());

    RecordingStream fresh;
    BufferedStream pending(&fresh, 16);
    pending.write("0123456789", 10);
    // Nothing has reached the stream beneath, so its end is 0 although ten bytes wait. The
    // following "AB" replaces the first two of them, and the other eight must survive.
    EXPECT_EQ(0u, pending.seek(0, Stream::SORIGIN_END));
    pending.write("AB", 2);
    pending.flush();
    EXPECT_EQ("AB23456789", fresh.content());
}

TEST(BufferedStream, RefusedSeeksChangeNothing) {
    RecordingStream below(10);
    BufferedStream buffered(&below, 4);
    readString(buffered, 2);
    // From position 2 an offset of -3 leads to -1. A seek before the start is both reported as an
    // assertion and thrown, so the test has to collect the two separately.
    EXPECT_EQ("offset: Offset leads out of range of the stream",
              thrownMessage<Exceptions::ArgumentOutOfRangeException>([&] { buffered.seek(-3, Stream::SORIGIN_CURRENT); }));
    EXPECT_EQ("fullPos >= 0\nError Message: Seeked out of the range of the stream, invalid position -1",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(2u, buffered.getPosition());
    EXPECT_EQ(patternBytes(2, 3), readString(buffered, 3));

    // Written bytes wait in the buffer and the position stands inside them: a refused seek
    // out of the buffer passes them on but leaves the position where it was.
    buffered.write("ab", 2);
    // The reads ended at 5 and "ab" fills bytes 5 and 6, so the position goes from 7 back to 6,
    // between the two written bytes.
    EXPECT_EQ(6u, buffered.seek(-1, Stream::SORIGIN_CURRENT));
    EXPECT_EQ("offset: Offset leads out of range of the stream",
              thrownMessage<Exceptions::ArgumentOutOfRangeException>([&] { buffered.seek(20, Stream::SORIGIN_BEGIN); }));
    EXPECT_EQ(6u, buffered.getPosition());
    EXPECT_EQ(patternBytes(0, 5) + "ab" + patternBytes(7, 3), below.content());
    below.seek(6, Stream::SORIGIN_BEGIN);

    // An unknown origin is reported but not thrown, and the offset of 1 is ignored: the result is
    // 6, not 7.
    EXPECT_EQ(6u, buffered.seek(1, static_cast<Stream::SeekOrigin>(7)));
    EXPECT_EQ("\nError Message: Invalid SeekOrigin in origin specified", VeskTest::takeSingleAssertion());
}

TEST(BufferedStream, CloseClosesTheStreamBeneathAndReleaseLeavesItOpen) {
    RecordingStream released(20);
    {
        BufferedStream buffered(&released, 8);
        readString(buffered, 3);
        buffered.releaseAndClose();
        EXPECT_TRUE(buffered.isClosed());
        EXPECT_FALSE(released.isClosed());
        // Eight bytes were read ahead but only three consumed. Releasing moves the stream beneath
        // back to 3, so its next user misses nothing.
        EXPECT_EQ(3u, released.getPosition());
    }
    EXPECT_FALSE(released.isClosed());  // the destructor has nothing left to close

    RecordingStream closed(20);
    BufferedStream buffered(&closed, 8);
    buffered.write("ab", 2);
    buffered.close();
    EXPECT_TRUE(closed.isClosed());
    EXPECT_TRUE(buffered.isClosed());
    EXPECT_FALSE(buffered.canRead() || buffered.canWrite() || buffered.canSeek());
    EXPECT_EQ(BasicString<char>(), buffered.getName());
    // These four calls have to be harmless on a closed stream, and so is asking for its name,
    // which is empty. The calls below, which need a stream beneath, throw instead.
    buffered.flush();
    buffered.clearBuffer();
    buffered.close();
    buffered.releaseAndClose();
    char byte;
    using Exceptions::InvalidStateException;
    EXPECT_EQ("Try to read from a closed BufferedStream",
              thrownMessage<InvalidStateException>([&] { buffered.read(&byte, 1); }));
    EXPECT_EQ("Try to write to a closed BufferedStream",
              thrownMessage<InvalidStateException>([&] { buffered.write(&byte, 1); }));
    EXPECT_EQ("Try to seek in a closed BufferedStream",
              thrownMessage<InvalidStateException>([&] { buffered.seek(0, Stream::SORIGIN_BEGIN); }));
    EXPECT_EQ("Try to get length of a closed BufferedStream",
              thrownMessage<InvalidStateException>([&] { buffered.getLength(); }));
    EXPECT_EQ("Try to get position of a closed BufferedStream",
              thrownMessage<InvalidStateException>([&] { buffered.getPosition(); }));

    // The destructor closes a borrowed stream too, after passing on what was written.
    RecordingStream borrowed;
    // Allocated dynamically so that the test decides when the destructor runs. A stream given as a
    // plain pointer is closed but not deleted, which is what lets these tests keep theirs on the
    // stack.
    BufferedStream* owner = new (Library::getTempAlloc()) BufferedStream(&borrowed, 8);
    owner->write("xyz", 3);
    delete owner;
    EXPECT_EQ(std::vector<uint64_t>{3}, borrowed.writes);
    EXPECT_TRUE(borrowed.isClosed());
}

TEST(BufferedStream, SharedStreamLivesAsLongAsItsLastShare) {
    CountingAllocator* counting = new CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    MemoryStream* full = new (allocator) MemoryStream("full", 64);
    full->write("0123456789", 10);
    BufferedStream* buffered;
    {
        // The section spans bytes 2 up to but not including 8 of the full stream, so the read of
        // 20 below gets the six bytes "234567". When this scope ends, the buffered stream holds
        // the last share of it.
        BufferedStream::StreamPtr section(new (allocator) IO::SectionedStream("section", full, 2, 8, false));
        buffered = new (allocator) BufferedStream(section, 4);
    }
    EXPECT_EQ("234567", readString(*buffered, 20));
    EXPECT_EQ(BasicString<char>("section"), buffered->getName());
    // Counted after the read and just before the delete, so the difference shows only what the
    // delete releases.
    size_t live = counting->liveBlocks();
    delete buffered;  // the buffer, the buffered stream and the section go
    EXPECT_EQ(live - 3, counting->liveBlocks());
    EXPECT_FALSE(full->isClosed());  // closing a section leaves its full stream open
    delete full;
    EXPECT_EQ(0u, counting->liveBlocks());
}

// A buffer size of 0 is reported, but the stream stays usable without buffering: each read and
// write arrives beneath in the size the caller asked for, here three bytes each time.
TEST(BufferedStream, ZeroBufferSizeIsReportedAndPassesEverythingThrough) {
    RecordingStream below(10);
    BufferedStream buffered(&below, 0);
    EXPECT_EQ("mBufferSize > 0\nError Message: Buffersize must be greater 0", VeskTest::takeSingleAssertion());
    EXPECT_EQ(patternBytes(0, 3), readString(buffered, 3));
    buffered.write("abc", 3);
    EXPECT_EQ(6u, buffered.getPosition());
    EXPECT_EQ(3u, buffered.seek(-3, Stream::SORIGIN_CURRENT));
    EXPECT_EQ("abc", readString(buffered, 3));
    EXPECT_EQ((std::vector<uint64_t>{3, 3}), below.reads);
    EXPECT_EQ(std::vector<uint64_t>{3}, below.writes);
}

TEST(BufferedStream, RandomUseMatchesAPlainMemoryStream) {
    // The fixed seed makes a failing run repeatable. Amounts run from 0 to 23, so they fall below,
    // on and above each of the buffer sizes.
    std::mt19937 random(143);
    for (uint32_t bufferSize : {1u, 3u, 8u, 16u}) {
        SCOPED_TRACE(bufferSize);
        MemoryStream model("model", 5);
        MemoryStream below("below", 7);
        BufferedStream buffered(&below, bufferSize);
        // While written bytes may wait in the buffer, the end beneath is not the end of the
        // data and giving the buffer back may move the position: END seeks and flushes wait.
        bool pending = false;
        unsigned next = 0;
        // An EXPECT does not leave the test, so the loop itself stops at the first failure, before
        // later steps bury it.
        for (int i = 0; i < 1500 && !testing::Test::HasFailure(); ++i) {
            uint64_t amount = random() % 24;
            uint64_t position = model.getPosition();
            switch (random() % 8) {
                case 0:
                case 1: {
                    std::string bytes;
                    for (uint64_t k = 0; k < amount; ++k) {
                        bytes += static_cast<char>('a' + next++ % 26);
                    }
                    model.write(bytes.data(), amount);
                    buffered.write(bytes.data(), amount);
                    pending = true;
                    break;
                }
                case 2:
                case 3:
                    ASSERT_EQ(readString(model, amount), readString(buffered, amount)) << "read at " << position;
                    // Reading hands waiting bytes down first, so the end beneath is the end of the
                    // data again.
                    pending = false;
                    break;
                case 4: {
                    // Targets reach up to two bytes past the end. With a length of 10 the
                    // remainder is taken by 13, which gives 0 to 12, and 11 and 12 must be
                    // refused. The model is not moved then, so the position check after the switch
                    // also proves that the refused seek left the buffered stream in place.
                    int64_t target = static_cast<int64_t>(random() % (model.getLength() + 3));
                    Stream::SeekOrigin origin = random() % 2 == 0 ? Stream::SORIGIN_BEGIN : Stream::SORIGIN_CURRENT;
                    int64_t offset = origin == Stream::SORIGIN_BEGIN ? target : target - static_cast<int64_t>(position);
                    if (target > static_cast<int64_t>(model.getLength())) {
                        EXPECT_EQ("offset: Offset leads out of range of the stream",
                                  thrownMessage<Exceptions::ArgumentOutOfRangeException>(
                                      [&] { buffered.seek(offset, origin); }));
                    } else {
                        ASSERT_EQ(model.seek(offset, origin), buffered.seek(offset, origin));
                    }
                    break;
                }
                case 5:
                    if (!pending) {
                        // The remainder is at most the length, so the seek cannot go before the
                        // start. The + 1 also avoids a division by zero while the model is empty.
                        int64_t offset = -static_cast<int64_t>(amount % (model.getLength() + 1));
                        ASSERT_EQ(model.seek(offset, Stream::SORIGIN_END), buffered.seek(offset, Stream::SORIGIN_END));
                    }
                    break;
                case 6:
                    if (!pending) {
                        buffered.flush();
                    }
                    break;
                case 7:
                    if (!pending) {
                        buffered.clearBuffer();
                        ASSERT_EQ(model.getLength(), buffered.getLength());
                    }
                    break;
            }
            ASSERT_EQ(model.getPosition(), buffered.getPosition());
        }
        // Bytes may still wait from the last writes. The flush may move the position, so both
        // streams are rewound before their whole contents are compared.
        buffered.flush();
        model.seek(0, Stream::SORIGIN_BEGIN);
        below.seek(0, Stream::SORIGIN_BEGIN);
        ASSERT_EQ(model.getLength(), below.getLength());
        EXPECT_EQ(readString(model, model.getLength()), readString(below, below.getLength()));
    }
}
