/*
 * Checks PackedStreamDictionary, which packs named streams into one underlying stream, both
 * through its methods and byte by byte. The expected layout is big-endian: a 21-byte header with
 * the table position and the end of the data, then the stored bytes, then a table of names with
 * start and end positions. Tests open a dictionary at the current position of a memory stream, add
 * streams and close it, which puts the table in place. They then seek back to where the dictionary
 * began before opening it again. Damaged input is made by patching or cutting one small example,
 * and refusals are read from the captured log.
 */
#include "support/logcapture.h"
#include "support/recordingstream.h"
#include "support/teststreams.h"
#include "support/testsupport.h"

#include <vesk/common/io/bufferedstream.h>
#include <vesk/common/io/packedstreamdictionary.h>
#include <vesk/common/io/sectionedstream.h>
#include <vesk/common/memory/memorystream.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>

using namespace VESK::Common;
using IO::PackedStreamDictionary;
using IO::Stream;
using Memory::MemoryStream;
using VeskTest::Bytes;
using VeskTest::bytesOf;
using VeskTest::LogCapture;

namespace {

char const* const OPEN_FUNCTION = "VESK::Common::IO::PackedStreamDictionary::open";
char const* const ADD_FUNCTION = "VESK::Common::IO::PackedStreamDictionary::addStream";

// Built from the iterator range, so zero bytes inside the data are kept.
std::string text(Bytes const& bytes) { return std::string(bytes.begin(), bytes.end()); }
std::string fromHex(std::string const& digits) { return text(VeskTest::hexBytes(digits)); }

// The example dictionary: "a" holding "xyz" and "b" empty, 70 bytes.
std::string const EXAMPLE = fromHex(
    "11 00000001 0000000000000018 0000000000000018"
    "78797A"
    "00000002"
    "00000001 61 0000000000000015 0000000000000018"
    "00000001 62 0000000000000018 0000000000000018");

// A memory stream holding `content`, at position 0.
struct Source {
    explicit Source(std::string const& content) : stream("source", 64) {
        VeskTest::setBytes(stream, VeskTest::bytesOf(content));
    }
    MemoryStream stream;
};

// The source stream is gone when this returns, so whatever is read back later must have been
// copied into the dictionary.
void add(PackedStreamDictionary& dictionary, char const* name, std::string const& content) {
    Source source(content);
    EXPECT_TRUE(dictionary.addStream(&source.stream, name)) << name;
}

// Asks for 8 bytes more than the reported length, so a stream that runs on past its end shows up
// as extra bytes. The string is then cut to what was really read.
std::string readAll(Stream* stream) {
    std::string bytes(stream->getLength() + 8, '\0');
    bytes.resize(stream->read(&bytes[0], bytes.size()));
    return bytes;
}

std::string stored(PackedStreamDictionary& dictionary, char const* name) {
    std::unique_ptr<Stream> stream(dictionary.getStream(name));
    return stream == nullptr ? "<none>" : readAll(stream.get());
}

// Joins the names in the order the dictionary gives them, so the tests check the order too.
std::string names(PackedStreamDictionary const& dictionary) {
    Container::Vector<BasicString<char>> list(Library::getTempAlloc());
    dictionary.getStreamNames(list);
    std::string joined;
    for (BasicString<char> const& name : list) {
        joined += std::string(joined.empty() ? "" : ",") + name.getCString();
    }
    return joined;
}

}  // namespace

TEST(PackedStreamDictionary, ExampleIsByteExactAndReadsBack) {
    MemoryStream file("file.dict", 16);
    {
        PackedStreamDictionary dictionary;
        ASSERT_TRUE(dictionary.open(&file, true));
        EXPECT_TRUE(dictionary.getName() == "file.dict");
        add(dictionary, "a", "xyz");
        add(dictionary, "b", "");
        dictionary.close();
        EXPECT_TRUE(dictionary.isClosed());
        EXPECT_TRUE(dictionary.getName().isEmpty());
    }
    // The header takes 1 + 4 + 8 + 8 = 21 bytes and "xyz" ends at 24, hence 0x18 both as table
    // position and as data end. The table is a 4-byte count and two entries of 4 + 1 + 8 + 8 = 21
    // bytes, which ends the file at 24 + 46 = 70.
    EXPECT_EQ(EXAMPLE, text(bytesOf(file)));

    // open reads from the current position, which after writing is no longer the start of the
    // dictionary.
    file.seek(0, Stream::SORIGIN_BEGIN);
    PackedStreamDictionary dictionary;
    ASSERT_TRUE(dictionary.open(&file, false));
    EXPECT_EQ("a,b", names(dictionary));
    EXPECT_EQ("xyz", stored(dictionary, "a"));
    EXPECT_EQ("", stored(dictionary, "b"));
    EXPECT_FALSE(dictionary.containsStream("c"));
    EXPECT_EQ(nullptr, dictionary.getStream("c"));
    EXPECT_FALSE(dictionary.canRemove());
    EXPECT_FALSE(dictionary.removeStream("a"));
    EXPECT_EQ("\nError Message: PackedStreamDictionary does not support removeStream", VeskTest::takeSingleAssertion());

    // Nothing was added: closing writes nothing.
    dictionary.close();
    EXPECT_EQ(EXAMPLE, text(bytesOf(file)));
}

TEST(PackedStreamDictionary, DataInAddOrderTableInNameOrder) {
    MemoryStream file("file", 64);
    PackedStreamDictionary dictionary;
    ASSERT_TRUE(dictionary.open(&file, true));
    add(dictionary, "b", "");
    add(dictionary, "a", "xyz");
    add(dictionary, "\xe4", "!");  // above every ASCII name: bytes compare unsigned
    dictionary.close();
    std::string bytes = text(bytesOf(file));
    // The data begins right behind the 21-byte header. The empty "b" adds no bytes, so "xyz" and
    // "!" are neighbours.
    EXPECT_EQ("xyz!", bytes.substr(21, 4));
    // The table starts at 21 + 4 = 25. "b" was added first, while the data was still empty, so it
    // starts and ends at 0x15; "a" follows with 0x15 to 0x18 and the last name with 0x18 to 0x19.
    // The order of adding thus shows only in the positions.
    EXPECT_EQ(fromHex("00000003"
                      "00000001 61 0000000000000015 0000000000000018"
                      "00000001 62 0000000000000015 0000000000000015"
                      "00000001 E4 0000000000000018 0000000000000019"),
              bytes.substr(25));
}

TEST(PackedStreamDictionary, ReopenedDictionaryAppendsOverTheOldTable) {
    MemoryStream file("file", 16);
    VeskTest::setBytes(file, VeskTest::bytesOf(EXAMPLE));
    {
        PackedStreamDictionary dictionary;
        ASSERT_TRUE(dictionary.open(&file, false));
        // The old data ends at 24, where the old table begins. "pq" is written there and
        // overwrites the table's first bytes, and close writes a new table behind it.
        add(dictionary, "c", "pq");
        dictionary.close();
    }
    std::string bytes = text(bytesOf(file));
    EXPECT_EQ("xyzpq", bytes.substr(21, 5));
    // Bytes 5 to 20 of the header hold the table position and the data end; both moved from 24 to
    // 26, which is 0x1A.
    EXPECT_EQ(fromHex("000000000000001A 000000000000001A"), bytes.substr(5, 16));

    file.seek(0, Stream::SORIGIN_BEGIN);
    PackedStreamDictionary dictionary;
    ASSERT_TRUE(dictionary.open(&file, false));
    EXPECT_EQ("a,b,c", names(dictionary));
    EXPECT_EQ("pq", stored(dictionary, "c"));

    // After clear the next stream goes to the start of the data again.
    dictionary.clear();
    EXPECT_TRUE(dictionary.isEmpty());
    add(dictionary, "d", "D");
    dictionary.close();
    file.seek(0, Stream::SORIGIN_BEGIN);
    // The header now leads to the new table, so the names from before the clear are gone.
    ASSERT_TRUE(dictionary.open(&file, false));
    EXPECT_EQ("d", names(dictionary));
    EXPECT_EQ("D", stored(dictionary, "d"));
}

TEST(PackedStreamDictionary, DictionaryAtABaseStoresAbsolutePositions) {
    MemoryStream file("file", 64);
    std::string const prefix(100, '#');
    // Leaves the position at 100, which becomes the base of the dictionary opened next.
    file.write(prefix.data(), prefix.size());
    PackedStreamDictionary dictionary;
    ASSERT_TRUE(dictionary.open(&file, true));
    add(dictionary, "a", "xyz");
    dictionary.close();
    std::string bytes = text(bytesOf(file));
    EXPECT_EQ(prefix, bytes.substr(0, 100));
    // The offset skips the prefix, the header, the three data bytes, the entry count, the name
    // length and the one-letter name, and so arrives at the start position of "a". The value 0x79
    // is counted from the start of the file; relative to the base it would be 0x15.
    EXPECT_EQ(fromHex("0000000000000079"), bytes.substr(100 + 21 + 3 + 4 + 4 + 1, 8));  // "a" starts at 121

    // The base is not stored for the reader: the stream has to stand at the first header byte
    // again.
    file.seek(100, Stream::SORIGIN_BEGIN);
    ASSERT_TRUE(dictionary.open(&file, false));
    EXPECT_EQ("xyz", stored(dictionary, "a"));
}

TEST(PackedStreamDictionary, GetStreamIsBufferedUnlessTheBufferSizeIsZero) {
    MemoryStream file("file", 16);
    VeskTest::setBytes(file, VeskTest::bytesOf(EXAMPLE));
    PackedStreamDictionary buffered;
    ASSERT_TRUE(buffered.open(&file, false));
    std::unique_ptr<Stream> a(buffered.getStream("a"));
    ASSERT_NE(nullptr, dynamic_cast<IO::BufferedStream*>(a.get()));
    EXPECT_EQ(3u, a->getLength());
    EXPECT_TRUE(a->getName() == "a");
    buffered.close();

    file.seek(0, Stream::SORIGIN_BEGIN);
    // The second argument is the buffer size; with 0 the section of the file is handed out without
    // a buffer around it.
    PackedStreamDictionary direct(false, 0);
    ASSERT_TRUE(direct.open(&file, false));
    std::unique_ptr<Stream> first(direct.getStream("a"));
    std::unique_ptr<Stream> second(direct.getStream("a"));
    ASSERT_NE(nullptr, dynamic_cast<IO::SectionedStream*>(first.get()));
    // Two streams over one file, read in turn, each deliver their own bytes in order.
    EXPECT_EQ("x", VeskTest::readString(*first, 1));
    // Each stream keeps its own position. The first has read "x", yet the second still begins at
    // "x", and the first then goes on with "yz". Both later reads ask for 5 bytes and get only
    // what is left of their section, without running into the table.
    EXPECT_EQ("xy", VeskTest::readString(*second, 2));
    EXPECT_EQ("yz", VeskTest::readString(*first, 5));
    EXPECT_EQ("z", VeskTest::readString(*second, 5));
}

TEST(PackedStreamDictionary, AddStreamCopiesWholeChunksUntilAShortRead) {
    // Copying asks for 65536 bytes at a time and stops at the first read that delivers fewer. A
    // source of exactly 65536 bytes therefore needs a second read, which returns nothing, and one
    // of 131077 bytes ends with a third read of 5 bytes.
    struct Case {
        uint64_t size;
        std::vector<uint64_t> reads;
    } const cases[] = {
        {0, {65536}},
        {65536, {65536, 65536}},
        {65536 * 2 + 5, {65536, 65536, 65536}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.size);
        VeskTest::RecordingStream source(c.size);
        // The modulo keeps the seek inside the source: position 0 for the empty one, 7 for the
        // others.
        source.seek(7 % (c.size + 1), Stream::SORIGIN_BEGIN);  // the copy starts at 0 anyway
        // Forgets earlier reads so that only those of addStream are compared.
        source.reads.clear();
        MemoryStream file("file", 4096);
        PackedStreamDictionary dictionary;
        ASSERT_TRUE(dictionary.open(&file, true));
        ASSERT_TRUE(dictionary.addStream(&source, "s"));
        EXPECT_EQ(c.reads, source.reads);
        // The dictionary is still open for writing here; an added stream can be read before close.
        std::unique_ptr<Stream> copy(dictionary.getStream("s"));
        EXPECT_EQ(VeskTest::patternBytes(0, c.size), readAll(copy.get()));
    }
}

TEST(PackedStreamDictionary, AdditionsAreRefusedWithAnError) {
    std::string const longest(4096, 'n');
    MemoryStream file("file", 64);
    PackedStreamDictionary dictionary;
    ASSERT_TRUE(dictionary.open(&file, true));
    // A name of 4096 characters is the longest accepted; one more is refused below.
    add(dictionary, longest.c_str(), "1");
    add(dictionary, "a", "2");

    LogCapture log;
    Source source("3");
    EXPECT_FALSE(dictionary.addStream(&source.stream, (longest + "n").c_str()));
    EXPECT_FALSE(dictionary.addStream(&source.stream, "a"));
    dictionary.close();
    // After close there is no underlying stream to write to, and this is logged as a refusal too.
    EXPECT_FALSE(dictionary.addStream(&source.stream, "c"));
    ASSERT_EQ(3u, log.entries.size());
    EXPECT_EQ("Stream name exceeds the maximum name length of the dictionary of 4096", log.entries[0].message);
    EXPECT_EQ("Dictionary contains already a stream with name: a", log.entries[1].message);
    EXPECT_EQ("Method addStream requires that the underlying stream is writable", log.entries[2].message);
    for (LogCapture::Entry const& entry : log.entries) {
        EXPECT_EQ(Debug::LT_ERROR, entry.type);
        EXPECT_EQ(ADD_FUNCTION, entry.function);
    }

    file.seek(0, Stream::SORIGIN_BEGIN);
    ASSERT_TRUE(dictionary.open(&file, false));
    // The refused additions have not disturbed the entries stored before them.
    EXPECT_EQ("1", stored(dictionary, longest.c_str()));
}

TEST(PackedStreamDictionary, EmptyStreamGetsANewDictionaryIfWritable) {
    VeskTest::RestrictedStream writable(true, true, true);
    PackedStreamDictionary created;
    // No new dictionary is asked for, but an empty stream that can be written gets one anyway.
    EXPECT_TRUE(created.open(&writable, false));
    EXPECT_TRUE(created.canWrite());
    // open writes the whole header at once: 1 + 4 + 8 + 8 = 21 bytes.
    EXPECT_EQ(21u, writable.getLength());

    // The flags stand for reading, writing and seeking, in that order.
    VeskTest::RestrictedStream readOnly(true, false, true);
    PackedStreamDictionary refused;
    LogCapture log;
    EXPECT_FALSE(refused.open(&readOnly, false));
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("Underlying stream for packed dictionary must be writable if createNew enabled", log.entries[0].message);
    EXPECT_TRUE(refused.isClosed());
}

TEST(PackedStreamDictionary, UnsuitableOrDamagedStreamsFailToOpen) {
    // Replaces bytes in place without changing the length, so each case damages a single field.
    auto patched = [](size_t at, std::string const& bytes) {
        std::string content = EXAMPLE;
        content.replace(at, bytes.size(), bytes);
        return content;
    };
    // Zeroes one 8-byte header field: the table position at offset 5 or the data end at offset 13.
    std::string const zero8(8, '\0');
    ASSERT_EQ(70u, EXAMPLE.size());
    // Offsets in the example: version 1 to 4, table position 5 to 12, data end 13 to 20, data 21
    // to 23, entry count 24 to 27, then for "a" the name length 28 to 31, the name 32, start 33 to
    // 40 and end 41 to 48. Table position 0x47 is 71, past the 70 bytes, and 0x14 is 20, inside
    // the header. Data end 0x19 is 25, behind the table position 24. Name length 0x1001 is one
    // above the limit of 4096, and 0x30 would run from 32 to 80, past the end.
    struct Case {
        bool canRead, canSeek;
        std::string content;
        char const* error;
        bool asserts;
    } const cases[] = {
        {false, true, EXAMPLE, "Underlying stream for packed dictionary must be readable", false},
        {true, false, EXAMPLE, "Underlying stream for packed dictionary must be seekable", false},
        {true, true, patched(0, "\x12"), "Stream does not contain a PackedStreamDictionary", false},
        {true, true, EXAMPLE.substr(0, 9), "Stream is corrupted, the PackedStreamDictionary header is incomplete", true},
        {true, true, patched(4, "\x02"), "Version mismatch for PackedStreamDictionary, expected: 1 found: 2", false},
        {true, true, patched(5, zero8), "Invalid table index position, stream corrupted or not closed properly!", false},
        {true, true, patched(12, "\x47"), "Invalid table index position, stream corrupted or not closed properly!", false},
        {true, true, patched(12, "\x14"), "Invalid table index position, stream corrupted or not closed properly!", false},
        {true, true, patched(13, zero8), "Invalid data end position, stream corrupted or not closed properly!", false},
        {true, true, patched(20, "\x19"), "Invalid data end position, stream corrupted or not closed properly!", false},
        {true, true, patched(24, fromHex("00000100")), "Stream is corrupted, the table of the PackedStreamDictionary is not valid", false},
        {true, true, patched(28, fromHex("00001001")), "Stream is corrupted, the table of the PackedStreamDictionary is not valid", false},
        {true, true, patched(28, fromHex("00000030")), "Stream is corrupted, the table of the PackedStreamDictionary is not valid", false},
        // Entry "a": start before the data, start behind its end, end behind the data end.
        {true, true, patched(40, "\x14"), "Stream is corrupted, the table of the PackedStreamDictionary is not valid", false},
        {true, true, patched(40, "\x19"), "Stream is corrupted, the table of the PackedStreamDictionary is not valid", false},
        {true, true, patched(48, "\x19"), "Stream is corrupted, the table of the PackedStreamDictionary is not valid", false},
        {true, true, EXAMPLE.substr(0, 69), "Stream is corrupted, the table of the PackedStreamDictionary is not valid", false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.error);
        VeskTest::RestrictedStream stream(c.canRead, false, c.canSeek);
        VeskTest::setBytes(stream.inner(), VeskTest::bytesOf(c.content));
        PackedStreamDictionary dictionary;
        LogCapture log;
        EXPECT_FALSE(dictionary.open(&stream, false));
        // One failure logs one error, so a damaged field is not reported again by later checks.
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ(Debug::LT_ERROR, log.entries[0].type);
        EXPECT_EQ(c.error, log.entries[0].message);
        EXPECT_EQ(OPEN_FUNCTION, log.entries[0].function);
        // Only the cut header also raises an assertion, because the read itself comes up short. It
        // is taken here so that it does not stay pending.
        if (c.asserts) {
            EXPECT_EQ("success\nError Message: Cannot read from stream, stream corrupted?", VeskTest::takeSingleAssertion());
        }
        // A failed open leaves the object closed and without entries, as if it had not been
        // opened.
        EXPECT_TRUE(dictionary.isClosed());
        EXPECT_TRUE(dictionary.isEmpty());
    }

    PackedStreamDictionary dictionary;
    // A null stream is reported by an assertion and a false result, not by an exception.
    EXPECT_FALSE(dictionary.open(nullptr, false));
    EXPECT_EQ("underlyingStream\nError Message: Stream cannot be NULL", VeskTest::takeSingleAssertion());
}

TEST(PackedStreamDictionary, EveryTruncationFailsToOpen) {
    // Starts at 1 because a writable stream of length 0 is not damaged: open would create a new
    // dictionary in it. The last cut leaves 69 of the 70 bytes.
    for (size_t cut = 1; cut < EXAMPLE.size(); ++cut) {
        SCOPED_TRACE(cut);
        MemoryStream file("file", 16);
        VeskTest::setBytes(file, VeskTest::bytesOf(EXAMPLE.substr(0, cut)));
        PackedStreamDictionary dictionary;
        // Captures the expected error messages; their text is not compared here.
        LogCapture quiet;
        EXPECT_FALSE(dictionary.open(&file, false));
        // Some cuts also raise assertions; they are dropped so that none carries over into the
        // next round.
        VeskTest::takeAssertions();
    }
}
