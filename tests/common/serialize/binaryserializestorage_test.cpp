/*
 * Checks the byte format and the error behaviour of BinarySerializeStorage by writing items to
 * streams in memory, comparing or altering the bytes, and reading them back. Many tests get their
 * bytes from written(), which opens, fills and closes an output storage, and pass them to a
 * Reader, which opens an input storage over a copy. Closing matters on that path: it stores the
 * name tables and their position, without which a reader refuses the stream. Several corrupt
 * inputs overwrite single bytes of the small example object, so a change to the format or the
 * example moves their offsets.
 */
#include "support/countingallocator.h"
#include "support/kitexception.h"
#include "support/logcapture.h"
#include "support/recordingstream.h"
#include "support/teststreams.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/common/serialize/serializeexception.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

using namespace VESK::Common;
using Memory::MemoryStream;
using Platform::Endian;
using Serialize::BinarySerializeStorage;
using Serialize::SerializeStorage;
using VeskTest::Bytes;
using VeskTest::bytesOf;
using VeskTest::hexBytes;
using VeskTest::LogCapture;
using VeskTest::thrownMessage;

namespace {

typedef std::function<void(SerializeStorage&)> Writer;

// Log entries carry the function they came from, and the tests compare it with this text, so
// renaming or moving open() means changing it here.
char const* const OPEN_FUNCTION = "VESK::Common::Serialize::BinarySerializeStorage::open";
// What a new storage has switched on without a call to setFeatures(). The value is 3, the last
// header field in the worked example.
uint32_t const DEFAULT_FEATURES = BinarySerializeStorage::FEAT_NAMES | BinarySerializeStorage::FEAT_STREAMIDS;

// Makes a null name comparable and printable: std::string must not be built from a null pointer,
// and a storage without FEAT_NAMES hands out null names.
std::string str(char const* text) { return text == nullptr ? "<null>" : text; }

// A class "a" of type and class "T", version 1, holding the uint32 item "x" = 5.
void writeExample(SerializeStorage& storage) {
    storage.writeClassEnter("a", "T", "T", 1);
    // The suffix picks the unsigned overload; a plain 5 would store an int32 item, which a read
    // into a uint32_t refuses.
    storage.write("x", 5u);
    storage.writeClassExit();
}

// Gives the complete stream that `body` produces. Features are set before open() because an open
// storage refuses the change, and the bytes are taken after close() because the tables and their
// position are in place only then.
Bytes written(Endian::Endiness order, uint32_t features, Writer const& body) {
    // Declared before the storage so that it outlives it: if `body` throws, the storage's
    // destructor still closes onto this stream.
    MemoryStream stream("out", 64);
    BinarySerializeStorage storage(SerializeStorage::SMODE_OUTPUT, order);
    storage.setFeatures(features);
    EXPECT_TRUE(storage.open(&stream));
    body(storage);
    storage.close();
    return bytesOf(stream);
}

// A reader over a copy of `bytes`, opened unless told otherwise.
struct Reader {
    // The byte order given to the storage does not decide how the bytes are read. Big-endian
    // streams go through the same Reader, since the header names their order.
    explicit Reader(Bytes const& bytes, bool open = true)
        : stream("in", 64), storage(SerializeStorage::SMODE_INPUT, Endian::ENDIAN_LITTLE), opened(false) {
        // The bytes have to be there before open(), which checks the header and the tables at
        // once.
        VeskTest::setBytes(stream, bytes);
        opened = open && storage.open(&stream);
    }
    // Must stay in front of `storage`, so that it is destroyed after the storage that is bound to
    // it.
    MemoryStream stream;
    BinarySerializeStorage storage;
    // False when open() refused the stream and also when it was not called.
    bool opened;
};

// A failed ASSERT leaves this helper only; the calling test goes on.
void expectExampleReadsBack(Reader& reader) {
    ASSERT_TRUE(reader.opened);
    char const *name, *type, *className;
    uint32_t version = 0;
    reader.storage.readClassEnter(name, type, className, version);
    EXPECT_EQ("a", str(name));
    EXPECT_EQ("T", str(type));
    EXPECT_EQ("T", str(className));
    EXPECT_EQ(1u, version);
    uint32_t x = 0;
    reader.storage.read(name, x);
    EXPECT_EQ("x", str(name));
    EXPECT_EQ(5u, x);
    reader.storage.readClassExit();
    // Behind the class exit the tables begin, and there peek answers 0 for no further item.
    EXPECT_EQ(0, reader.storage.peekNextItemType());
}

}  // namespace

// The header has 18 bytes: a mark, the byte order, the version 3, the table position and the
// features. The position 0x2D is 45: 18 header bytes, 17 for the class enter (type byte, three
// name indexes, version), 9 for the item and 1 for the class exit. Then come the instance names a
// and x and the type name T, each table led by its count and each name by a 16-bit length.
TEST(BinarySerializeStorage, WorkedExampleIsByteExactInBothByteOrders) {
    struct Case {
        Endian::Endiness order;
        char const* bytes;
        // Null where open() should log nothing. The expectations hold on a little-endian system,
        // where the big-endian stream is the one that needs swapping.
        char const* warning;
    } const cases[] = {
        {Endian::ENDIAN_LITTLE,
         "12 01 03000000 2D00000000000000 03000000"
         "0E 00000000 00000000 00000000 01000000  06 01000000 05000000  0F"
         "02000000 0100 61 0100 78 01000000 0100 54",
         nullptr},
        {Endian::ENDIAN_BIG,
         "12 02 00000003 000000000000002D 00000003"
         "0E 00000000 00000000 00000000 00000001  06 00000001 00000005  0F"
         "00000002 0001 61 0001 78 00000001 0001 54",
         "PERFORMANCE WARNING: Stream stored has not the same endiness as the current system, byte swapping enabled !"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.order);
        Bytes bytes = written(c.order, DEFAULT_FEATURES, writeExample);
        EXPECT_EQ(hexBytes(c.bytes), bytes);

        // Starts after the writing, so that the entries counted below come from the reader.
        LogCapture log;
        Reader reader(bytes);
        expectExampleReadsBack(reader);
        if (c.warning == nullptr) {
            EXPECT_TRUE(log.entries.empty());
        } else {
            ASSERT_EQ(1u, log.entries.size());
            EXPECT_EQ(Debug::LT_WARNING, log.entries[0].type);
            EXPECT_EQ(c.warning, log.entries[0].message);
            EXPECT_EQ(OPEN_FUNCTION, log.entries[0].function);
        }
    }
}

TEST(BinarySerializeStorage, DestructionClosesTheStream) {
    MemoryStream stream("out", 64);
    {
        // There is no close() in this block. Leaving it has to store the tables and fill in their
        // position, or the bytes would differ from those of written().
        BinarySerializeStorage storage(SerializeStorage::SMODE_OUTPUT, Endian::ENDIAN_LITTLE);
        ASSERT_TRUE(storage.open(&stream));
        writeExample(storage);
    }
    EXPECT_EQ(written(Endian::ENDIAN_LITTLE, DEFAULT_FEATURES, writeExample), bytesOf(stream));
}

TEST(BinarySerializeStorage, WithoutFeaturesItemsAreBareValues) {
    // Class enter: type, class and version only; the item: its 4 value bytes; the class exit
    // takes no byte; no instance names are stored.
    Bytes bytes = written(Endian::ENDIAN_LITTLE, 0, writeExample);
    // The table position 0x22 is 34: 18 header bytes, 12 for the class enter and 4 for the value.
    // The instance name table is just a count of 0, and the type names are stored as usual.
    EXPECT_EQ(hexBytes("12 01 03000000 2200000000000000 00000000"
                  "00000000 00000000 01000000  05000000"
                  "00000000 01000000 0100 54"),
              bytes);

    Reader reader(bytes);
    ASSERT_TRUE(reader.opened);
    // Starts as a non-null text, so the null expected below must have come from the read.
    char const *name = "", *type, *className;
    uint32_t version;
    reader.storage.readClassEnter(name, type, className, version);
    EXPECT_EQ(nullptr, name);
    EXPECT_EQ("T", str(className));
    uint32_t x = 0;
    name = "";
    reader.storage.read(name, x);
    EXPECT_EQ(nullptr, name);
    EXPECT_EQ(5u, x);
    reader.storage.readClassExit();
}

TEST(BinarySerializeStorage, EveryItemTypeRoundTripsInEveryByteOrderAndFeatureSet) {
    // Ordinary comparison cannot check these two: negative zero equals 0.0f and NaN differs even
    // from itself. The reads below therefore use signbit and isnan.
    float const negativeZero = -0.0f;
    double const nan = std::numeric_limits<double>::quiet_NaN();
    // The bytes FF and 80 are not valid UTF-8, so they come back only if the text is stored byte
    // for byte.
    BasicString<char> const text("name\xff\x80");
    // U+1F600 lies above U+FFFF and takes two 16-bit units in the stream, so the reader has to
    // join them again.
    BasicString<wchar_t> const wide(L"A\u00e9\U0001F600z");
    Writer body = [&](SerializeStorage& s) {
        s.writeClassEnter("outer", "Base", "Derived", 7);
        s.write("w", wide);
        s.write("s", text);
        s.write("d", nan);
        s.write("f", negativeZero);
        s.write("i64", std::numeric_limits<int64_t>::min());
        s.write("u64", std::numeric_limits<uint64_t>::max());
        s.write("i32", int32_t(-2));
        s.write("u32", uint32_t(0x80000001u));
        s.write("i16", int16_t(-300));
        s.write("u16", uint16_t(0xFFFE));
        s.write("c", char(-5));
        s.write("u8", uint8_t(200));
        s.write("b", true);
        // An empty class inside another one checks that the two exits are kept apart, and the
        // largest version that all 32 bits survive.
        s.writeClassEnter("inner", "Base", "Base", 0xFFFFFFFFu);
        s.writeClassExit();
        s.writeClassExit();
    };
    for (Endian::Endiness order : {Endian::ENDIAN_LITTLE, Endian::ENDIAN_BIG}) {
        // The features are two bits, so counting from 0 to 3 covers each combination of them.
        for (uint32_t features = 0; features <= DEFAULT_FEATURES; ++features) {
            SCOPED_TRACE(::testing::Message() << "order " << order << " features " << features);
            // Takes up the byte swapping warning that open() logs for the big-endian streams.
            LogCapture quiet;
            Reader reader(written(order, features, body));
            ASSERT_TRUE(reader.opened);
            bool named = (features & BinarySerializeStorage::FEAT_NAMES) != 0;
            auto expectName = [&](char const* got, char const* expected) {
                EXPECT_EQ(named ? std::string(expected) : "<null>", str(got));
            };
            // The reads below must follow the order of the writes in `body`: without stream IDs
            // the bytes say nothing about where an item starts or what type it has.
            SerializeStorage& r = reader.storage;
            char const *name, *type, *className;
            uint32_t version;
            r.readClassEnter(name, type, className, version);
            expectName(name, "outer");
            EXPECT_EQ("Base", str(type));
            EXPECT_EQ("Derived", str(className));
            EXPECT_EQ(7u, version);
            BasicString<wchar_t> w;
            r.read(name, w);
            expectName(name, "w");
            EXPECT_TRUE(w == wide);
            BasicString<char> s;
            r.read(name, s);
            EXPECT_TRUE(s == text);
            double d = 0;
            r.read(name, d);
            EXPECT_TRUE(std::isnan(d));
            // Starts at 1, so a read that leaves it alone fails the check.
            float f = 1;
            r.read(name, f);
            EXPECT_TRUE(f == 0.0f && std::signbit(f));
            int64_t i64 = 0;
            r.read(name, i64);
            EXPECT_EQ(std::numeric_limits<int64_t>::min(), i64);
            uint64_t u64 = 0;
            r.read(name, u64);
            EXPECT_EQ(std::numeric_limits<uint64_t>::max(), u64);
            int32_t i32 = 0;
            r.read(name, i32);
            EXPECT_EQ(-2, i32);
            uint32_t u32 = 0;
            r.read(name, u32);
            EXPECT_EQ(0x80000001u, u32);
            int16_t i16 = 0;
            r.read(name, i16);
            EXPECT_EQ(-300, i16);
            uint16_t u16 = 0;
            r.read(name, u16);
            EXPECT_EQ(0xFFFE, u16);
            char c = 0;
            r.read(name, c);
            EXPECT_EQ(-5, c);
            uint8_t u8 = 0;
            r.read(name, u8);
            EXPECT_EQ(200, u8);
            bool b = false;
            r.read(name, b);
            expectName(name, "b");
            EXPECT_TRUE(b);
            r.readClassEnter(name, type, className, version);
            expectName(name, "inner");
            EXPECT_EQ("Base", str(className));
            EXPECT_EQ(0xFFFFFFFFu, version);
            r.readClassExit();
            r.readClassExit();
        }
    }
}

TEST(BinarySerializeStorage, StringsAreLengthAndUnitsWithWideUnitsAlwaysLittleEndian) {
    Bytes wide = written(Endian::ENDIAN_BIG, 0, [](SerializeStorage& s) { s.write(nullptr, BasicString<wchar_t>(L"A\U0001F600")); });
    // Cuts off the 18 header bytes and the two empty tables, which are a 4-byte count apiece. What
    // is left is the count 3 in the stream's big-endian order, then A as 41 00 and U+1F600 as the
    // surrogates D83D and DE00, low byte first.
    EXPECT_EQ(hexBytes("0003 4100 3DD8 00DE"), Bytes(wide.begin() + 18, wide.end() - 8));

    Bytes narrow = written(Endian::ENDIAN_LITTLE, DEFAULT_FEATURES, [](SerializeStorage& s) {
        s.write("e", BasicString<char>());
        // The explicit length takes the zero character into the string; as a plain C string the
        // literal would end after ab.
        s.write("z", BasicString<char>("ab\0c", 4));
    });
    // The first 18 skips the header, the second is the length of both items: 7 bytes for the empty
    // string (type, name index, length) and 11 for the one with four characters.
    EXPECT_EQ(hexBytes("0C 00000000 0000  0C 01000000 0400 61620063"), Bytes(narrow.begin() + 18, narrow.begin() + 18 + 18));

    Reader reader(narrow);
    // Filled beforehand, so reading the empty string has to clear it.
    BasicString<char> value("previous");
    char const* name;
    reader.storage.read(name, value);
    EXPECT_TRUE(value.isEmpty());
    reader.storage.read(name, value);
    EXPECT_EQ(2u, value.getLength());  // cut at the zero character
    EXPECT_TRUE(value == "ab");
}

TEST(BinarySerializeStorage, ReadingAnotherTypeThrowsTypeMismatch) {
    Reader reader(written(Endian::ENDIAN_LITTLE, DEFAULT_FEATURES, [](SerializeStorage& s) { s.write("f", 1.5f); }));
    char const* name;
    // A marker value: the mismatch has to be noticed before the target is written.
    int32_t value = 77;
    try {
        reader.storage.read(name, value);
        FAIL() << "nothing thrown";
    } catch (Serialize::TypeMismatchException* e) {
        EXPECT_STREQ("Expected an item of type: 'int32' but found an item of type: 'float32'", e->mMessage.getCString());
        // The parameters name the found type first and the expected one second, the other way
        // round from the message.
        Exceptions::Exception::ParameterList params = e->getParameters();
        ASSERT_EQ(2u, params.size());
        EXPECT_STREQ("FoundType", params.front().first.getCString());
        EXPECT_STREQ("float32", params.front().second.getCString());
        EXPECT_STREQ("ExpectedType", params.back().first.getCString());
        EXPECT_STREQ("int32", params.back().second.getCString());
        // The exception arrives as a pointer, and whoever catches it frees it.
        delete e;
    }
    EXPECT_EQ(77, value);
}

TEST(BinarySerializeStorage, UnsuitableStreamsFailToOpenWithAnError) {
    Bytes const example = written(Endian::ENDIAN_LITTLE, DEFAULT_FEATURES, writeExample);
    // Offsets in the example: 0 is the mark, 2 to 5 the version, 6 to 13 the table position, and
    // 45 the start of the tables.
    auto withByte = [&](size_t at, uint8_t value) {
        Bytes bytes = example;
        bytes[at] = value;
        return bytes;
    };
    // Sets the low byte of the little-endian position. The other seven bytes are 0, so `low` is
    // the whole position.
    auto withTablePosition = [&](uint8_t low) { return withByte(6, low); };
    Bytes hugeCount = example;
    // Claims 255 names, though only 17 of the 62 bytes are left from here to the end.
    hugeCount[45] = 0xFF;  // the instance name count
    // Tables "a", "x" and "T", "U": the last name of either made the first.
    Bytes const twoTypes = written(Endian::ENDIAN_LITTLE, DEFAULT_FEATURES, [](SerializeStorage& s) {
        s.writeClassEnter("a", "T", "U", 1);
        s.write("x", 5u);
        s.writeClassExit();
    });
    Bytes instanceTwice = twoTypes;
    // The tables take up the last 20 bytes, and the eleventh from the end is the x of the instance
    // names, which then read a and a.
    instanceTwice[twoTypes.size() - 11] = 'a';
    Bytes typeTwice = twoTypes;
    typeTwice.back() = 'T';

    // Byte 5 is the top byte of the version, so FF there gives 0xFF000003, or -16777213 as a
    // signed number. Of the table positions, 0 stands for no table, 5 lies inside the header and
    // 63 beyond the 62 bytes. The copy that is one byte short loses the letter of the type name T.
    struct Case {
        SerializeStorage::SerializeMode mode;
        bool canRead, canWrite, canSeek;
        Bytes content;
        char const* error;
    } const cases[] = {
        {SerializeStorage::SMODE_OUTPUT, true, false, true, {}, "IO stream has to be writable for an output serialize stream"},
        {SerializeStorage::SMODE_OUTPUT, true, true, false, {}, "IO stream has to be seekable for an output serialize stream"},
        {SerializeStorage::SMODE_INPUT, false, true, true, example, "IO stream has to be readable for an input serialize stream"},
        {SerializeStorage::SMODE_INPUT, true, true, false, example, "IO stream has to be seekable for an input serialize stream"},
        {SerializeStorage::SMODE_INPUT, true, true, true, withByte(0, 19), "Wrong stream, this is no BinarySerializeStorage stream !"},
        {SerializeStorage::SMODE_INPUT, true, true, true, {}, "Wrong stream, this is no BinarySerializeStorage stream !"},
        {SerializeStorage::SMODE_INPUT, true, true, true, withByte(2, 2),
         "The input stream has a wrong version for this serialize storage. We found version '2' but expected version '3'"},
        {SerializeStorage::SMODE_INPUT, true, true, true, withByte(5, 0xFF),
         "The input stream has a wrong version for this serialize storage. We found version '-16777213' but expected version '3'"},
        {SerializeStorage::SMODE_INPUT, true, true, true, Bytes(example.begin(), example.begin() + 10),
         "Stream is corrupted, the BinarySerializeStorage header is incomplete"},
        {SerializeStorage::SMODE_INPUT, true, true, true, withTablePosition(0x00),
         "Stream is corrupted, no lookup table stored in the stream"},
        {SerializeStorage::SMODE_INPUT, true, true, true, withTablePosition(0x3F),
         "Stream is corrupted, the lookup table position 63 lies outside the stream of 62 bytes"},
        {SerializeStorage::SMODE_INPUT, true, true, true, withTablePosition(0x05),
         "Stream is corrupted, the lookup table position 5 lies outside the stream of 62 bytes"},
        {SerializeStorage::SMODE_INPUT, true, true, true, hugeCount,
         "Stream is corrupted, the lookup table does not fit into the stream"},
        {SerializeStorage::SMODE_INPUT, true, true, true, Bytes(example.begin(), example.end() - 1),
         "Stream is corrupted, the lookup table does not fit into the stream"},
        {SerializeStorage::SMODE_INPUT, true, true, true, instanceTwice,
         "The stream is corrupted. The instance name lookup table is not valid"},
        {SerializeStorage::SMODE_INPUT, true, true, true, typeTwice,
         "The stream is corrupted. The type name lookup table is not valid"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.error);
        VeskTest::RestrictedStream stream(c.canRead, c.canWrite, c.canSeek);
        // Filled through the inner stream, so that the restrictions under test do not get in the
        // way of the setup.
        VeskTest::setBytes(stream.inner(), c.content);
        BinarySerializeStorage storage(c.mode, Endian::ENDIAN_LITTLE);
        LogCapture log;
        EXPECT_FALSE(storage.open(&stream));
        // A refused open() reports one error and no follow-up messages.
        ASSERT_EQ(1u, log.entries.size());
        EXPECT_EQ(Debug::LT_ERROR, log.entries[0].type);
        EXPECT_EQ(c.error, log.entries[0].message);
        EXPECT_EQ(OPEN_FUNCTION, log.entries[0].function);
        // A failed open() leaves the storage closed. The check suits the output cases too, as they
        // are not open for reading either.
        EXPECT_EQ("The BinarySerializeStorage is not open for reading",
                  thrownMessage<Exceptions::InvalidStateException>([&] { storage.readClassExit(); }));
    }
}

// A reader refuses a table that holds a name twice: the writer stores each name once per
// table, however often it is used, and only then may the names that a stream's size allows
// be bounded.
TEST(BinarySerializeStorage, EveryNameIsStoredOncePerTable) {
    // The names a and x serve for classes and items, and T and U as type and as class name. The
    // string value "a" is item data and adds nothing to a table.
    Bytes const bytes = written(Endian::ENDIAN_LITTLE, DEFAULT_FEATURES, [](SerializeStorage& s) {
        s.writeClassEnter("a", "T", "U", 1);
        s.write("x", 1u);
        s.write("a", 2u);
        s.writeClassEnter("x", "U", "T", 1);
        s.write("x", BasicString<char>("a"));
        s.writeClassExit();
        s.writeClassExit();
    });
    // Two tables of 10 bytes: a count of 4 bytes and two names of 3 bytes. The names stand in the
    // order of their first use.
    EXPECT_EQ(hexBytes("02000000 0100 61 0100 78 02000000 0100 54 0100 55"), Bytes(bytes.end() - 20, bytes.end()));
}

// The tables are read in blocks, up to their end and not a byte further, and held in at most
// 5 times their size while read and twice once read: here 60000 names of two bytes, about as
// short as that many distinct names can be, followed by a megabyte that is no part of the
// stored object.
TEST(BinarySerializeStorage, StoredTablesAreReadInBlocksUpToTheirEndAndHeldInBoundedMemory) {
    Bytes bytes = written(Endian::ENDIAN_BIG, DEFAULT_FEATURES, [](SerializeStorage& s) {
        s.writeClassEnter("", "T", "T", 1);
        for (uint32_t i = 0; i < 60000; ++i) {
            // Counts in base 255 with digits from 1 to 255, which keeps the zero byte that ends a
            // C string out of the names. Item 59999 is 235 * 255 + 74, so its name is EC 4B.
            char const name[3] = {char(1 + i / 255), char(1 + i % 255), 0};
            s.write(name, i);
        }
        s.writeClassExit();
    });
    uint64_t const stored = bytes.size();
    bytes.resize(stored + (1 << 20), 0x55);
    VeskTest::RecordingStream stream;
    VeskTest::setBytes(stream, bytes);
    // Drops whatever was recorded while the stream was filled.
    stream.reads.clear();
    // The raw pointer is kept for the statistics; the SharedPtr below owns the allocator and keeps
    // it alive up to the last check.
    auto* counting = new VeskTest::CountingAllocator();
    SharedPtr<Memory::Allocator> const allocator(counting);
    {
        // Lives in a block of its own, so that the tables and the storage are gone before the
        // final check that no memory is left in use.
        BinarySerializeStorage::StoredTables tables(allocator);
        ASSERT_TRUE(tables.read(stream));
        EXPECT_EQ(stored, tables.getEnd());
        uint64_t asked = 0;
        for (uint64_t read : stream.reads) {
            asked += read;
        }
        // Here 240013 bytes: 4 for the count, 2 for the empty name, 4 for each of the 60000
        // others, and 7 for the type table with T.
        uint64_t const tableBytes = stored - tables.getTablePosition();
        // The sum of the requested sizes would be larger if a part were read twice or a request
        // ran into the padding.
        EXPECT_EQ(BinarySerializeStorage::HEADER_SIZE + tableBytes, asked);
        EXPECT_LE(stream.reads.size(), 16u);  // the header, 4 blocks, then what the tables surely still hold
        EXPECT_LE(counting->peakLiveBytes(), 5 * tableBytes);
        EXPECT_LE(counting->liveBytes(), 2 * tableBytes + 64);
        EXPECT_EQ(60001u, tables.getInstanceNameCount());  // "" first
        EXPECT_EQ(std::string("\x01\x01"), tables.getInstanceName(1));
        // The class's empty name has index 0, so item i has index i + 1 and 60000 is the last
        // valid index.
        EXPECT_EQ(std::string("\xEC\x4B"), tables.getInstanceName(60000));
        EXPECT_EQ("The stream is corrupted. The instance name lookup table is not valid",
                  thrownMessage<Serialize::SerializeException>([&] { tables.getInstanceName(60001); }));

        // The items read with them, from a copy that ends where the tables start.
        MemoryStream items("items", 4096);
        // This copy holds the header and the items alone, so the names have to come from `tables`.
        VeskTest::setBytes(items, Bytes(bytes.begin(), bytes.begin() + static_cast<long>(tables.getTablePosition())));
        LogCapture quiet;
        // Declared after `tables`, so it is destroyed while the tables it was opened with still
        // exist.
        BinarySerializeStorage storage(SerializeStorage::SMODE_INPUT, Endian::ENDIAN_LITTLE);
        ASSERT_TRUE(storage.open(&items, tables));
        char const *name, *type, *className;
        uint32_t version = 0;
        uint32_t value = 0;
        storage.readClassEnter(name, type, className, version);
        storage.read(name, value);
        storage.read(name, value);
        EXPECT_EQ(std::string("\x01\x02"), name);
        EXPECT_EQ(1u, value);
    }
    EXPECT_EQ(0u, counting->liveBytes());
}

TEST(BinarySerializeStorage, StreamNeverClosedIsRefusedWithoutAThrow) {
    MemoryStream stream("unfinished", 64);
    // Stays open until the test ends, so no tables are stored; the bytes are copied as they are at
    // this point.
    BinarySerializeStorage writer(SerializeStorage::SMODE_OUTPUT, Endian::ENDIAN_LITTLE);
    ASSERT_TRUE(writer.open(&stream));
    writeExample(writer);

    // Told not to open, so that the call below runs while the log is being captured.
    Reader reader(bytesOf(stream), false);  // the table position is still 0
    LogCapture log;
    // This used to throw SerializeException, past readers that open outside their try.
    EXPECT_FALSE(reader.storage.open(&reader.stream));
    EXPECT_EQ(std::vector<std::string>{"Stream is corrupted, no lookup table stored in the stream"}, log.messages());
}

TEST(BinarySerializeStorage, ReadNextItemPeekAndPositions) {
    Bytes bytes = written(Endian::ENDIAN_LITTLE, DEFAULT_FEATURES, [](SerializeStorage& s) {
        s.writeClassEnter("outer", "T", "T", 1);
        s.write("a", int16_t(1));
        s.writeClassEnter("inner", "U", "U", 2);
        s.write("s", BasicString<char>("text"));
        s.write("w", BasicString<wchar_t>(L"wide"));
        s.writeClassExit();
        s.writeClassExit();
        s.write("after", 3.0);
        s.write("b", true);
        s.write("c", uint64_t(9));
    });
    Reader reader(bytes);
    SerializeStorage& r = reader.storage;
    char const* name;
    uint32_t type = 0;
    EXPECT_EQ(SerializeStorage::ITEM_CLASS_ENTER, r.peekNextItemType());
    // Peeking again gives the same answer, as it does not move the position.
    EXPECT_EQ(SerializeStorage::ITEM_CLASS_ENTER, r.peekNextItemType());
    r.readNextItem(name, type);  // both classes, whole
    EXPECT_EQ("outer", str(name));
    EXPECT_EQ(uint32_t(SerializeStorage::ITEM_CLASS_ENTER), type);

    // Marks the place behind the outer class, in front of the item "after".
    SharedPtr<SerializeStorage::Position> mark = r.getPosition();
    EXPECT_TRUE(mark->equals(r.getPosition()));
    r.readNextItem(name, type);
    EXPECT_EQ("after", str(name));
    EXPECT_EQ(uint32_t(SerializeStorage::ITEM_FLOAT64), type);
    // Passes over "b"; the next call reaches "c", the last item.
    r.readNextItem(name, type);
    r.readNextItem(name, type);
    EXPECT_EQ("c", str(name));
    EXPECT_FALSE(mark->equals(r.getPosition()));
    EXPECT_EQ(0, r.peekNextItemType());  // nothing left
    EXPECT_EQ("The stream is corrupted. It ends where an item was expected",
              thrownMessage<Serialize::SerializeException>([&] { r.readNextItem(name, type); }));

    // Going back has to work even after the end was reached and a read has thrown.
    r.setPosition(mark);
    double after = 0;
    r.read(name, after);
    EXPECT_EQ(3.0, after);
}

TEST(BinarySerializeStorage, ReadNextItemReportsAClassExitWithTheEmptyName) {
    Reader reader(written(Endian::ENDIAN_LITTLE, DEFAULT_FEATURES, writeExample));
    char const *name, *type, *className;
    uint32_t version, item;
    reader.storage.readClassEnter(name, type, className, version);
    reader.storage.read(name, item);
    uint32_t itemType = 0;
    // Inside a class the exit is an item of its own. It is stored as a bare type byte without a
    // name index, and its name comes back empty, not null.
    reader.storage.readNextItem(name, itemType);
    EXPECT_EQ(uint32_t(SerializeStorage::ITEM_CLASS_EXIT), itemType);
    EXPECT_EQ("", str(name));
}

TEST(BinarySerializeStorage, CorruptItemsThrowSerializeException) {
    Bytes const example = written(Endian::ENDIAN_LITTLE, DEFAULT_FEATURES, writeExample);
    // Offsets in the example: 18 is the type byte of the class, 19 the start of its name index, 27
    // the start of its class name index, and 35 the type byte of "x".
    auto withByte = [&](size_t at, uint8_t value) {
        Bytes bytes = example;
        bytes[at] = value;
        return bytes;
    };
    // Index 2 is one past the instance names a and x, and index 1 is one past the single type
    // name. As a uint64, "x" would take its value from the bytes 40 to 47, while the tables start
    // at 45.
    struct Case {
        Bytes bytes;
        char const* message;
    } const cases[] = {
        {withByte(19, 2), "The stream is corrupted. The instance name lookup table is not valid"},
        {withByte(27, 1), "The stream is corrupted. The type name lookup table is not valid"},
        {withByte(18, 0x7F), "The stream is corrupted. It holds an item of unknown type 127"},
        // The item "x" claims to be a uint64 and so would reach into the name table.
        {withByte(35, SerializeStorage::ITEM_UINT64), "The stream is corrupted. It ends inside an item"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.message);
        Reader reader(c.bytes);
        // The header and the tables are intact, so opening succeeds and the fault shows when the
        // item is read.
        ASSERT_TRUE(reader.opened);
        char const* name;
        uint32_t type;
        // One call also finds the fault in "x", because readNextItem goes through the whole class.
        EXPECT_EQ(c.message, thrownMessage<Serialize::SerializeException>([&] { reader.storage.readNextItem(name, type); }));
    }

    // A reader's class nesting is bounded.
    Bytes deep = written(Endian::ENDIAN_LITTLE, DEFAULT_FEATURES, [](SerializeStorage& s) {
        // The <= gives 1025 nested classes, one more than the limit. None of them is exited, but
        // the reader reports the depth before it could miss an exit.
        for (uint32_t i = 0; i <= BinarySerializeStorage::MAX_CLASS_DEPTH; ++i) {
            s.writeClassEnter("c", "T", "T", 1);
        }
    });
    Reader reader(deep);
    char const* name;
    uint32_t type;
    EXPECT_EQ("The stream is corrupted. Classes are nested deeper than 1024 levels",
              thrownMessage<Serialize::SerializeException>([&] { reader.storage.readNextItem(name, type); }));
}

TEST(BinarySerializeStorage, EveryTruncationIsRefusedCleanly) {
    Bytes const full = written(Endian::ENDIAN_BIG, DEFAULT_FEATURES, [](SerializeStorage& s) {
        s.writeClassEnter("outer", "T", "T", 1);
        s.write("s", BasicString<char>("text"));
        s.write("w", BasicString<wchar_t>(L"wide"));
        s.write("d", 2.5);
        s.writeClassExit();
    });
    // Cut before the table: the header's table position lies beyond the end.
    // Cut inside an item with a table appended behind it: reads stop at the table.
    for (size_t cut = 0; cut < full.size(); ++cut) {
        SCOPED_TRACE(cut);
        LogCapture quiet;
        // The cuts fall in the header, in the items and in the tables, and open() has to refuse
        // them all.
        Reader reader(Bytes(full.begin(), full.begin() + cut));
        EXPECT_FALSE(reader.opened);
    }
    // In big-endian order the low byte of the position comes last, at offset 13. The position is
    // 75 here, so this byte is the whole of it; that stops being true once the items push the
    // tables to 256 or beyond.
    size_t const tablePosition = full[13];
    Bytes const table(full.begin() + tablePosition, full.end());
    // Runs from 18, where no item is left, to 74, where just the byte of the class exit is
    // missing.
    for (size_t cut = 18; cut < tablePosition; ++cut) {
        SCOPED_TRACE(cut);
        Bytes bytes(full.begin(), full.begin() + cut);
        bytes.insert(bytes.end(), table.begin(), table.end());
        // Points the header at the moved tables, so that open() succeeds and the cut has to be
        // found while reading.
        bytes[13] = static_cast<uint8_t>(cut);
        LogCapture quiet;
        Reader reader(bytes);
        ASSERT_TRUE(reader.opened);
        char const* name;
        uint32_t type;
        // The call reads the outer class to its end, so it meets the cut wherever it lies.
        EXPECT_NE("nothing thrown", thrownMessage<Serialize::SerializeException>([&] { reader.storage.readNextItem(name, type); }));
    }
}

TEST(BinarySerializeStorage, OverlongNamesAndValuesThrowBeforeAnythingIsWritten) {
    // Lengths are stored in 16 bits, so 65535 is the largest that fits.
    std::string const longest(65535, 'n');
    std::string const tooLong(65536, 'n');
    MemoryStream stream("out", 4096);
    BinarySerializeStorage storage(SerializeStorage::SMODE_OUTPUT, Endian::ENDIAN_LITTLE);
    ASSERT_TRUE(storage.open(&stream));
    // Taken after open(), so that the comparison below covers the refused writes alone.
    uint64_t length = stream.getLength();

    EXPECT_EQ("name: A name of a BinarySerializeStorage has at most 65535 bytes",
              thrownMessage<Exceptions::ArgumentOutOfRangeException>([&] { storage.write(tooLong.c_str(), 1u); }));
    // The name that is too long is the last of the three, so they all have to be checked before
    // the first byte of the class goes out.
    EXPECT_EQ("className: A name of a BinarySerializeStorage has at most 65535 bytes",
              thrownMessage<Exceptions::ArgumentOutOfRangeException>(
                  [&] { storage.writeClassEnter("c", "T", tooLong.c_str(), 1); }));
    EXPECT_EQ("value: A BString of a BinarySerializeStorage has at most 65535 characters",
              thrownMessage<Exceptions::ArgumentOutOfRangeException>(
                  [&] { storage.write("s", BasicString<char>(tooLong.c_str())); }));
    // Only half as many characters as the limit, but each needs two units, and the limit counts
    // units.
    std::wstring const wideTooLong(32768, L'\U0001F600');  // 65536 units
    EXPECT_EQ("value: A WString of a BinarySerializeStorage has at most 65535 16-bit units",
              thrownMessage<Exceptions::ArgumentOutOfRangeException>(
                  [&] { storage.write("w", BasicString<wchar_t>(wideTooLong.c_str())); }));
    // 0x110000 is the first value past the Unicode range, and no surrogate pair can express it.
    EXPECT_EQ("value: A WString of a BinarySerializeStorage holds no character above U+10FFFF",
              thrownMessage<Exceptions::ArgumentOutOfRangeException>(
                  [&] { storage.write("w", BasicString<wchar_t>(static_cast<wchar_t>(0x110000))); }));
    EXPECT_EQ(length, stream.getLength());

    // The storage is still usable after the refusals, and a length of exactly 65535 is accepted
    // for both a name and a value.
    storage.write(longest.c_str(), BasicString<char>(longest.c_str()));
    storage.close();
    Reader reader(bytesOf(stream));
    char const* name;
    BasicString<char> value;
    reader.storage.read(name, value);
    EXPECT_EQ(longest, str(name));
    EXPECT_EQ(longest, value.getCString());
}

TEST(BinarySerializeStorage, FeaturesOnlyOnAnUnopenedOutputStorage) {
    BinarySerializeStorage input(SerializeStorage::SMODE_INPUT, Endian::ENDIAN_LITTLE);
    // The refused call raises an assertion and returns, and the features stay as they were.
    input.setFeatures(0);
    EXPECT_EQ("this->getSerializeMode() == SMODE_OUTPUT\nError Message: Serializer features can only be set on an output stream",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(DEFAULT_FEATURES, input.getFeatures());

    MemoryStream stream("out", 64);
    BinarySerializeStorage output(SerializeStorage::SMODE_OUTPUT, Endian::ENDIAN_LITTLE);
    ASSERT_TRUE(output.open(&stream));
    // The header and the items must agree on the features, so they are fixed once the stream is
    // open.
    output.setFeatures(0);
    EXPECT_EQ("this->mStream == NULL\nError Message: Serializer features can only be set on an unopened stream",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(DEFAULT_FEATURES, output.getFeatures());
}

TEST(BinarySerializeStorage, PeekWithoutStreamIdsAsserts) {
    // Without type bytes the first item starts directly with its name index, which is 0 for "a".
    Reader reader(written(Endian::ENDIAN_LITTLE, BinarySerializeStorage::FEAT_NAMES, writeExample));
    EXPECT_EQ(0x00, reader.storage.peekNextItemType());  // the low byte of the class's name index
    EXPECT_EQ("HAS_FEAT_STREAMIDS()\nError Message: Needed feature StreamIDs is not enabled for the current stream",
              VeskTest::takeSingleAssertion());
    // Both start with values that the call has to replace, even though it cannot tell the item's
    // type.
    char const* name = "";
    uint32_t type = 99;
    reader.storage.readNextItem(name, type);
    // Takes away the assertion raised by the call above; its text was already checked for
    // peekNextItemType().
    VeskTest::takeSingleAssertion();
    EXPECT_EQ(nullptr, name);
    EXPECT_EQ(0u, type);
}

TEST(BinarySerializeStorage, MisuseThrowsInvalidState) {
    MemoryStream stream("out", 64);
    BinarySerializeStorage storage(SerializeStorage::SMODE_OUTPUT, Endian::ENDIAN_LITTLE);
    EXPECT_EQ("The BinarySerializeStorage is not open for writing",
              thrownMessage<Exceptions::InvalidStateException>([&] { storage.write("x", 1u); }));
    ASSERT_TRUE(storage.open(&stream));
    EXPECT_FALSE(storage.open(&stream));
    EXPECT_EQ("this->mStream == NULL\nError Message: The storage is already bound to a stream",
              VeskTest::takeSingleAssertion());
    char const* name;
    uint32_t value;
    // The storage is open at this point, but for output, so reading is still refused.
    EXPECT_EQ("The BinarySerializeStorage is not open for reading",
              thrownMessage<Exceptions::InvalidStateException>([&] { storage.read(name, value); }));
    storage.close();

    // A closed storage starts afresh on its next stream.
    MemoryStream second("out2", 64);
    ASSERT_TRUE(storage.open(&second));
    writeExample(storage);
    storage.close();
    // Equal bytes show that nothing from the first stream is carried into the second.
    EXPECT_EQ(written(Endian::ENDIAN_LITTLE, DEFAULT_FEATURES, writeExample), bytesOf(second));
}
