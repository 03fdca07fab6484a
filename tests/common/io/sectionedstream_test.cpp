/*
 * Exercises SectionedStream, a read-only window from a start to an exclusive end over another
 * stream, whose length, position and seeks count from the window's start. Each test lays windows
 * over a 30-byte RecordingStream; its patterned content shows where bytes came from, and its logs
 * show what reached it. Windows on one stream share that stream's position, so the last
 * constructor argument decides whether a read first seeks the full stream or starts where it
 * stands.
 */
#include "support/kitexception.h"
#include "support/recordingstream.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/io/sectionedstream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using namespace VESK::Common;
using IO::SectionedStream;
using IO::Stream;
using VeskTest::patternBytes;
using VeskTest::readString;
using VeskTest::RecordingStream;
using VeskTest::thrownMessage;

TEST(SectionedStream, WindowReadsStopAtItsEnd) {
    RecordingStream full(30);
    SectionedStream section("window", &full, 10, 20, false);
    EXPECT_EQ(10u, section.getLength());
    EXPECT_EQ(0u, section.getPosition());
    EXPECT_EQ(BasicString<char>("window"), section.getName());
    EXPECT_TRUE(section.canRead() && section.canSeek());
    EXPECT_FALSE(section.canWrite());
    // patternBytes takes an offset in the full stream and a count: a request for 15 bytes yields
    // just bytes 10 to 19.
    EXPECT_EQ(patternBytes(10, 10), readString(section, 15));
    EXPECT_EQ(10u, section.getPosition());
    EXPECT_EQ("", readString(section, 1));
}

TEST(SectionedStream, SeeksStayInsideTheWindowBothBoundsIncluded) {
    RecordingStream full(30);
    SectionedStream section("window", &full, 10, 20, false);
    struct Case {
        int64_t offset;
        Stream::SeekOrigin origin;
        int64_t expected;  // -1: refused
    };
    // The rows depend on their order, because each accepted seek sets the position for the next
    // row. The -4 from the current position gives 6 since the last accepted seek landed on 10, and
    // -7 from 6 is then refused.
    Case const cases[] = {
        {0, Stream::SORIGIN_END, 10},       {1, Stream::SORIGIN_END, -1},      {-11, Stream::SORIGIN_END, -1},
        {-10, Stream::SORIGIN_END, 0},      {4, Stream::SORIGIN_BEGIN, 4},     {-1, Stream::SORIGIN_BEGIN, -1},
        {10, Stream::SORIGIN_BEGIN, 10},    {11, Stream::SORIGIN_BEGIN, -1},   {-4, Stream::SORIGIN_CURRENT, 6},
        {-7, Stream::SORIGIN_CURRENT, -1},  {INT64_MIN, Stream::SORIGIN_END, -1}, {INT64_MAX, Stream::SORIGIN_CURRENT, -1},
        {15, static_cast<Stream::SeekOrigin>(0), 5},  // an unknown origin counts from the full stream's start
    };
    section.seek(4, Stream::SORIGIN_BEGIN);
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.offset << " from " << c.origin);
        uint64_t before = section.getPosition();
        if (c.expected < 0) {
            EXPECT_EQ("offset: Seeks out of the range of the stream",
                      thrownMessage<Exceptions::ArgumentOutOfRangeException>([&] { section.seek(c.offset, c.origin); }));
            EXPECT_EQ(before, section.getPosition());
        } else {
            EXPECT_EQ(static_cast<uint64_t>(c.expected), section.seek(c.offset, c.origin));
            // The window starts at 10, so the full stream stands 10 further on than the window
            // reports.
            EXPECT_EQ(static_cast<uint64_t>(c.expected) + 10, full.getPosition());
        }
    }
    section.seek(4, Stream::SORIGIN_BEGIN);
    EXPECT_EQ(patternBytes(14, 6), readString(section, 100));
}

TEST(SectionedStream, WindowsOnOneStreamReadInTurnEachGetTheirOwnBytes) {
    RecordingStream full(30);
    SectionedStream first("first", &full, 0, 10, false);
    SectionedStream second("second", &full, 15, 30, false);
    std::string a, b;
    // The first window delivers 3 + 3 + 3 + 1 bytes and the second 4 + 4 + 4 + 3. Each read has to
    // seek again, because the other window has moved the shared position in between.
    for (int i = 0; i < 4; ++i) {
        a += readString(first, 3);
        b += readString(second, 4);
    }
    EXPECT_EQ(patternBytes(0, 10), a);
    EXPECT_EQ(patternBytes(15, 15), b);

    // Skipping the seek trusts wherever the full stream stands.
    SectionedStream trusting("trusting", &full, 0, 30, true);
    full.seek(20, Stream::SORIGIN_BEGIN);
    // Drops the test's own seek from the log, so that an entry found later could only come from
    // the read.
    full.seeks.clear();
    EXPECT_EQ(patternBytes(20, 2), readString(trusting, 2));
    EXPECT_TRUE(full.seeks.empty());
    EXPECT_EQ(2u, trusting.getPosition());
}

TEST(SectionedStream, WritesAndClosedReadsAreReported) {
    RecordingStream full(30);
    SectionedStream section("window", &full, 10, 20, false);
    section.write("x", 1);
    EXPECT_EQ("\nError Message: Write not supported in SectionedStream", VeskTest::takeSingleAssertion());
    EXPECT_TRUE(full.writes.empty());

    // Closing the window leaves the full stream open, which the backwards window below still
    // needs.
    section.close();
    EXPECT_TRUE(section.isClosed());
    EXPECT_FALSE(section.canRead() || section.canSeek());
    EXPECT_FALSE(full.isClosed());
    char byte;
    EXPECT_EQ(0u, section.read(&byte, 1));
    EXPECT_EQ("mFullStream\nError Message: Stream Closed", VeskTest::takeSingleAssertion());
    EXPECT_EQ(0u, section.seek(3, Stream::SORIGIN_BEGIN));
    EXPECT_EQ("mFullStream\nError Message: Stream Closed", VeskTest::takeSingleAssertion());

    // An unsigned 10 - 20 would wrap to a huge length; the reversed window is reported and then
    // behaves as an empty one.
    SectionedStream backwards("backwards", &full, 20, 10, false);
    EXPECT_EQ("start <= end\nError Message: Section ends (10) before it starts (20)", VeskTest::takeSingleAssertion());
    EXPECT_EQ(0u, backwards.getLength());
    EXPECT_EQ(0u, readString(backwards, 5).size());
}
