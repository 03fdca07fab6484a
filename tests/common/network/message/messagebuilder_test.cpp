/*
 * Writes values with MessageBuilder, compares the stream's bytes as hex text and reads them back
 * with MessageReader. A typed stream carries a one-byte code before each value, an untyped one
 * holds the bare value, so builder and reader must be given the same useTypes. One test pins exact
 * bytes for chosen values, another sends a sample of each built-in type through both the typed
 * overloads and the pointer-and-code calls. The rest cover raw blocks copied from another stream
 * and codes that stand for no type.
 */
#include "common/reflection/support/builtintypes.h"
#include "support/teststreams.h"
#include "support/testsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/network/message/messagereader.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <functional>
#include <string>

using namespace VESK::Common;
using namespace VESK::Common::Network::Message;
using Memory::MemoryStream;
using VeskTest::hexBytes;
using VeskTest::hexText;

namespace {

template <class E>
Container::Vector<E> vectorOf(std::initializer_list<E> elements) {
    Container::Vector<E> values(Library::getTempAlloc());
    for (E const& e : elements) {
        values.push_back(e);
    }
    return values;
}

// A value of each type that differs from its default in every component and byte order.
void makeSample(bool& v) { v = true; }
void makeSample(char& v) { v = -100; }
void makeSample(short& v) { v = -12345; }
void makeSample(int& v) { v = INT_MIN + 7; }
// Gives the bytes 80 00 00 01 02 03 04 05, so that a swapped or lost half shows.
void makeSample(int64_t& v) { v = INT64_MIN + 0x0102030405; }
void makeSample(unsigned char& v) { v = 0xC3; }
void makeSample(unsigned short& v) { v = 0xFEDC; }
void makeSample(unsigned int& v) { v = 0x89ABCDEF; }
void makeSample(uint64_t& v) { v = 0xF0E1D2C3B4A59687u; }
void makeSample(float& v) { v = -FLT_MAX / 3; }
void makeSample(double& v) { v = DBL_MIN * 5; }
// Strings longer than the reader's stack buffer, with a zero byte and a lone surrogate.
void makeSample(BasicString<char>& v) {
    // The explicit length 3 keeps the zero byte and the z after it; append would otherwise stop at
    // the zero. The text is 103 characters long.
    std::string text = std::string(100, 'q').append("\xFF\0z", 3);
    v = BasicString<char>(text.c_str(), static_cast<unsigned int>(text.size()));
}
// U+10FFFF takes two units where wchar_t has 16 bits, while 0xD800 has no partner and must still
// come back unchanged.
void makeSample(BasicString<wchar_t>& v) { v = (std::wstring(100, L'q') + L"\u00E9\U0010FFFF\xD800x").c_str(); }
template <class C>
void makeSample(Math::Vec2<C>& v) {
    // X takes the sample of the component type and the others small distinct values, so swapped
    // components show. For an unsigned type the -1 below wraps to the largest value.
    makeSample(v.mX);
    v.mY = static_cast<C>(3);
}
template <class C>
void makeSample(Math::Vec3<C>& v) {
    makeSample(v.mX);
    v.mY = static_cast<C>(3);
    v.mZ = static_cast<C>(-1);
}
template <class E>
void makeSample(Container::Vector<E>& v) {
    // A default element goes before the sample, so a vector of strings holds an empty string
    // followed by a long one.
    E element = E();
    v.push_back(element);
    makeSample(element);
    v.push_back(element);
}

// One value written, its exact bytes, and the same value read back from those bytes.
struct Case {
    char const* name;
    // Given to builder and reader alike; when set, the bytes start with the type code.
    bool useTypes;
    std::function<void(MessageBuilder&)> write;
    char const* bytes;
    // True if the read succeeds and yields the value that was written.
    std::function<bool(MessageReader&)> readsBack;
};

// T is deduced and decides the code, which is why the table casts: static_cast<char>(-1) is
// written as 01 FF, while a plain -1 would be an int, 03 FF FF FF FF.
template <class T>
Case valueCase(char const* name, bool useTypes, T const& value, char const* bytes) {
    // Both lambdas hold copies, since they run long after the temporaries in the table are gone.
    return Case{name, useTypes, [value](MessageBuilder& builder) { builder.write(value); }, bytes,
                [value](MessageReader& reader) {
                    T read = VeskTest::freshValue<T>();
                    return reader.read(read) && read == value;
                }};
}

}  // namespace

TEST(MessageBuilder, WritesTheExactBytesThatTheReaderTakesBack) {
    // An array's code is its element's plus 0x80, so strings (0B) become 8B. After the count of 2
    // each element has its own length but no code: 00 00 00 01 61, then 00 00 00 00.
    Container::Vector<BasicString<char>> strings = vectorOf<BasicString<char>>({"a", ""});
    Case const cases[] = {
        valueCase("uint typed", true, 0x01020304u, "07 01 02 03 04"),
        valueCase("uint untyped", false, 0x01020304u, "01 02 03 04"),
        valueCase("negative int", true, -2, "03 FF FF FF FE"),
        valueCase("char", true, static_cast<char>(-1), "01 FF"),
        valueCase("int64", true, static_cast<int64_t>(-0x0102030405060708), "04 FE FD FC FB FA F9 F8 F8"),
        valueCase("uint16", true, static_cast<unsigned short>(0xBEEF), "06 BE EF"),
        valueCase("bool", true, true, "00 01"),
        valueCase("string", true, BasicString<char>("abc"), "0B 00 00 00 03 61 62 63"),
        valueCase("empty string", true, BasicString<char>(), "0B 00 00 00 00"),
        valueCase("wide string", true, BasicString<wchar_t>(L"ab"), "0C 00 00 00 02 00 61 00 62"),
        valueCase("surrogate pair", true, BasicString<wchar_t>(L"\U0001F600"), "0C 00 00 00 02 D8 3D DE 00"),
        valueCase("double", true, 1.0, "0A 3F F0 00 00 00 00 00 00"),
        valueCase("float", true, 1.0f, "09 3F 80 00 00"),
        valueCase("vec3f", true, Math::Vec3<float>(1, 2, 3), "14 3F 80 00 00 40 00 00 00 40 40 00 00"),
        valueCase("vec2i untyped", false, Math::Vec2<int>(-1, 2), "FF FF FF FF 00 00 00 02"),
        valueCase("bools", true, vectorOf<bool>({true, false, true}), "80 00 00 00 03 01 00 01"),
        valueCase("no ints", true, Container::Vector<int>(Library::getTempAlloc()), "83 00 00 00 00"),
        valueCase("strings keep their counts", true, strings, "8B 00 00 00 02 00 00 00 01 61 00 00 00 00"),
        Case{"code", true, [](MessageBuilder& b) { b.write(STREAM_TYPE_VEC_3_FLOAT32); }, "05 14",
             [](MessageReader& r) {
                 // Starts at another code, so a read that stored nothing would fail the
                 // comparison.
                 StreamIDs code = STREAM_TYPE_BOOL;
                 return r.read(code) && code == STREAM_TYPE_VEC_3_FLOAT32;
             }},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream("stream", 16);
        MessageBuilder builder(&stream, c.useTypes);
        c.write(builder);
        EXPECT_EQ(c.bytes, hexText(VeskTest::bytesOf(stream)));

        // Reads from the expected bytes, not the written ones, so a builder error cannot hide a
        // matching reader error.
        VeskTest::setBytes(stream, hexBytes(c.bytes));
        MessageReader reader(&stream, c.useTypes);
        EXPECT_TRUE(c.readsBack(reader));
        // Shows that the reader took the whole value and left no byte over.
        EXPECT_TRUE(reader.isFinished());
    }
}

TEST(MessageBuilder, EveryValueTypeRoundTripsWithAndWithoutCodes) {
    VeskTest::forEachBuiltInType([&](auto type, unsigned int, char const* name) {
        // The first argument is a tag that just carries the type.
        typedef typename decltype(type)::Type T;
        T value = VeskTest::freshValue<T>();
        makeSample(value);
        for (bool useTypes : {true, false}) {
            SCOPED_TRACE(std::string(name) + (useTypes ? " typed" : " untyped"));
            // The string samples need far more than 16 bytes, so the stream has to grow as well.
            MemoryStream stream("stream", 16);
            MessageBuilder builder(&stream, useTypes);
            builder.write(value);
            builder.write(&value, StreamType<T>::ID);  // the same value through its code
            // There is no seek back after writing: a new reader starts at the beginning of the
            // stream.
            MessageReader reader(&stream, useTypes);
            T typed = VeskTest::freshValue<T>();
            T untyped = VeskTest::freshValue<T>();
            EXPECT_TRUE(reader.read(typed));
            // In a typed stream the code tells what the pointer points to; in an untyped one the
            // caller has to name it.
            EXPECT_TRUE(useTypes ? reader.read(&untyped) : reader.read(&untyped, StreamType<T>::ID));
            EXPECT_TRUE(reader.isFinished());
            // Compared by their bytes: a string's == stops at its first zero.
            MemoryStream again("again", 16);
            // Same order and form as the first stream, so the two hex texts must be equal.
            MessageBuilder(&again, useTypes).write(typed);
            MessageBuilder(&again, useTypes).write(untyped);
            EXPECT_EQ(hexText(VeskTest::bytesOf(stream)), hexText(VeskTest::bytesOf(again)));
            EXPECT_TRUE(typed == value);
        }
    });
}

TEST(MessageBuilder, WritesABlockAsAByteArrayOrBare) {
    MemoryStream source("source", 16);
    source.write(hexBytes("AA BB CC DD").data(), 4);
    for (bool withoutHeader : {false, true}) {
        SCOPED_TRACE(withoutHeader);
        // The copy starts at the source's current position, which the write left at the end.
        // Position 1 skips AA.
        source.seek(1, IO::Stream::SORIGIN_BEGIN);
        MemoryStream stream("stream", 16);
        MessageBuilder(&stream, true).writeStream(&source, 3, withoutHeader);
        // 85 marks an array of bytes and is followed by the count, 3.
        EXPECT_EQ(withoutHeader ? "BB CC DD" : "85 00 00 00 03 BB CC DD", hexText(VeskTest::bytesOf(stream)));
        // The bare block has no count, so readStream could not tell where it ends.
        if (!withoutHeader) {
            MemoryStream copy("copy", 16);
            MessageReader reader(&stream, true);
            EXPECT_TRUE(reader.readStream(&copy));
            EXPECT_EQ("BB CC DD", hexText(VeskTest::bytesOf(copy)));
        }
    }
}

TEST(MessageBuilder, ABlockOf32BitsOrMoreKeepsItsLow32Bits) {
    MemoryStream source("source", 16);
    source.write(hexBytes("AA BB CC").data(), 3);
    source.seek(0, IO::Stream::SORIGIN_BEGIN);
    MemoryStream stream("stream", 16);
    // 0x100000003 is 2^32 + 3. The assertion reports it but the write goes on with the low 32
    // bits, a count of 3 followed by three bytes. The builder is untyped, so no 85 comes first.
    MessageBuilder(&stream, false).writeStream(&source, 0x100000003u, false);
    EXPECT_EQ("numBytes < V_MAX_UINT32\nError Message: Tried to write from a stream too many bytes: numBytes > "
              "V_MAX_UINT32",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ("00 00 00 03 AA BB CC", hexText(VeskTest::bytesOf(stream)));
}

TEST(MessageBuilder, AnUnusedCodeWritesNothing) {
    MemoryStream stream("stream", 16);
    MessageBuilder builder(&stream, true);
    int value = 1;
    builder.write(&value, static_cast<StreamIDs>(13));
    EXPECT_EQ("\nError Message: Tried to write not supported StreamIDs variable (13)", VeskTest::takeSingleAssertion());
    // The false leaves out the code although the builder is typed. That the stream then holds just
    // these four bytes proves that the refused write added nothing.
    builder.writeForceUseType(&value, STREAM_TYPE_INT32, false);
    EXPECT_EQ("00 00 00 01", hexText(VeskTest::bytesOf(stream)));
}
