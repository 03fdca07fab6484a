/*
 * Checks the datatype serializers by writing values into an in-memory stream and then comparing
 * the item bytes as hexadecimal text or reading them back. stored() turns a writer callback into a
 * finished little-endian stream, itemsOf() cuts out its items, and Reader opens a copy for input;
 * itemsOfValue() and readFrom() join these steps with the serializer of one type. Sample supplies
 * the values for the round trip over the built-in datatypes. Later tests write streams by hand
 * with wrong names, wrong types or an overlarge count, to pin down what the target holds after a
 * report or an exception.
 */
#include "common/reflection/support/builtintypes.h"
#include "common/reflection/support/testreflectionlayer.h"
#include "support/caughtexception.h"
#include "support/countingallocator.h"
#include "support/teststreams.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypeserializer.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/common/serialize/serializeexception.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <type_traits>

using namespace VESK::Common;
using namespace VESK::Common::Reflection::Datatype;
using Memory::MemoryStream;
using Platform::Endian;
using Serialize::BinarySerializeStorage;
using Serialize::SerializeStorage;
using VeskTest::Bytes;

namespace {

// Gets the storage already open for output; stored() also closes it, so a writer only adds items.
typedef std::function<void(SerializeStorage&)> Writer;

// With both features an item starts with a one-byte type tag and a four-byte name index, the
// layout that the expected hexadecimal strings below spell out.
uint32_t const NAMES_AND_TAGS = BinarySerializeStorage::FEAT_NAMES | BinarySerializeStorage::FEAT_STREAMIDS;

// A finished little-endian stream of what `write` stored.
Bytes stored(Writer const& write, uint32_t features = NAMES_AND_TAGS) {
    // 64 does not limit the stream: one test below sends 65537 items through it.
    MemoryStream stream("out", 64);
    BinarySerializeStorage storage(SerializeStorage::SMODE_OUTPUT, Endian::ENDIAN_LITTLE);
    storage.setFeatures(features);
    EXPECT_TRUE(storage.open(&stream));
    write(storage);
    // The bytes are taken after close(), so that the copy is the finished stream, including the
    // table position that itemsOf() looks up.
    storage.close();
    return VeskTest::bytesOf(stream);
}

// The items of a stored stream (between the header and the name tables) in hexadecimal.
std::string itemsOf(Bytes const& bytes) {
    // The header keeps the position of the name tables as 64 bits at offset 6, so the stream must
    // have at least 14 bytes. memcpy avoids an unaligned read; since it takes the bytes as they
    // are, the host has to be little-endian like the stream.
    uint64_t tablePosition = 0;
    std::memcpy(&tablePosition, &bytes[6], sizeof(tablePosition));
    std::string text;
    for (uint64_t i = BinarySerializeStorage::HEADER_SIZE; i < tablePosition; ++i) {
        // Two digits and the terminating zero; a byte of 10 becomes "0a" with its leading zero.
        char digits[3];
        std::snprintf(digits, sizeof(digits), "%02x", bytes[i]);
        text += digits;
    }
    return text;
}

// An input storage over a copy of a stored stream.
struct Reader {
    explicit Reader(Bytes const& bytes)
        : stream("in", 64), storage(SerializeStorage::SMODE_INPUT, Endian::ENDIAN_LITTLE) {
        VeskTest::setBytes(stream, bytes);
        EXPECT_TRUE(storage.open(&stream));
    }
    // Declared before the storage, so it is constructed first and destroyed last: the storage
    // never outlives the stream it was opened on.
    MemoryStream stream;
    BinarySerializeStorage storage;
};

// Keeps only the items, so that expectations do not depend on the header or the name tables.
template <class T>
std::string itemsOfValue(T const& value) {
    return itemsOf(stored([&](SerializeStorage& s) { DatatypeSerializer<T>::writeValue(&s, value); }));
}

// Reads from the start of the stream with a fresh storage on each call. Exceptions of the
// serializer reach the caller, and because `value` is a reference, a test can see what a failed
// read left in it.
template <class T>
void readFrom(Bytes const& bytes, T& value) {
    Reader reader(bytes);
    DatatypeSerializer<T>::readValue(&reader.storage, value);
}

// A value of T that differs from the default: -7, true, a few characters; containers hold
// such a value, a default one and the value again.
template <class T>
struct Sample {
    static T make() {
        if constexpr (std::is_same<T, bool>::value) {
            return true;
        } else {
            // For unsigned types the cast wraps, so an 8-bit one gets 249 and its high bits are
            // tested too.
            return static_cast<T>(-7);
        }
    }
};
// The components differ from each other, (-7, 3) here and (1, -7, 3) for three of them when C is
// signed, so swapped components would break the equality check.
template <class C>
struct Sample<Math::Vec2<C>> {
    static Math::Vec2<C> make() { return Math::Vec2<C>(Sample<C>::make(), C(3)); }
};
template <class C>
struct Sample<Math::Vec3<C>> {
    static Math::Vec3<C> make() { return Math::Vec3<C>(C(1), Sample<C>::make(), C(3)); }
};
template <>
struct Sample<BasicString<char>> {
    // A byte above 127 between two ASCII characters; the y ends the escape because it is not a
    // hexadecimal digit.
    static BasicString<char> make() { return BasicString<char>("x\xE4y"); }
};
template <>
struct Sample<BasicString<wchar_t>> {
    // The last character lies beyond 16 bits: it takes two units where wchar_t has 16 bits and one
    // where it has 32.
    static BasicString<wchar_t> make() { return BasicString<wchar_t>(L"x\u00E4\U0001F600"); }
};
template <class E>
struct Sample<Container::Vector<E>> {
    static Container::Vector<E> make() {
        Container::Vector<E> value(Library::getTempAlloc());
        value.push_back(Sample<E>::make());
        value.push_back(E());
        value.push_back(Sample<E>::make());
        return value;
    }
};

// Name indices as little-endian bytes. Names are numbered from 0 in the order of first use and a
// repeated name keeps its number, so all elements of a container carry NAME_Y after the count took
// NAME_X.
std::string const NAME_X = "00000000";
std::string const NAME_Y = "01000000";
std::string const NAME_Z = "02000000";

}  // namespace

TEST(DatatypeSerializer, StoresTheItemsOfEachValueAndNothingElse) {
    Container::Vector<short> shorts(Library::getTempAlloc());
    shorts.push_back(1);
    shorts.push_back(2);
    Container::Vector<bool> bits(Library::getTempAlloc());
    bits.push_back(true);
    bits.push_back(false);
    // An expected item is tag, name index, then the value in little-endian order. Vec2i32 (3, -1)
    // becomes 03000000 under the first name and ffffffff under the second, both tagged 07. A
    // container starts with its count, tagged 06, and goes on with one item per element. A string
    // puts a two-byte length before its characters: 0200 and 6162 for "ab".
    struct Case {
        char const* what;
        std::string items;
        std::string expected;
    } const cases[] = {
        {"Vec2i32", itemsOfValue(Math::Vec2<int>(3, -1)), "07" + NAME_X + "03000000" "07" + NAME_Y + "ffffffff"},
        {"Container[Integer16]", itemsOfValue(shorts), "06" + NAME_X + "02000000" "05" + NAME_Y + "0100" "05" +
                                                           NAME_Y + "0200"},
        {"Vec3f", itemsOfValue(Math::Vec3<float>(1, 2, 3)),
         "0a" + NAME_X + "0000803f" "0a" + NAME_Y + "00000040" "0a" + NAME_Z + "00004040"},
        {"Container[Boolean]", itemsOfValue(bits),
         "06" + NAME_X + "02000000" "01" + NAME_Y + "01" "01" + NAME_Y + "00"},
        {"empty Container[Float]", itemsOfValue(Container::Vector<float>(Library::getTempAlloc())),
         "06" + NAME_X + "00000000"},
        {"Boolean", itemsOfValue(true), "01" + NAME_X + "01"},
        {"UnsignedInteger64", itemsOfValue(uint64_t(1)), "08" + NAME_X + "0100000000000000"},
        {"String", itemsOfValue(BasicString<char>("ab")), "0c" + NAME_X + "0200" "6162"},
    };
    for (Case const& c : cases) {
        EXPECT_EQ(c.expected, c.items) << c.what;
    }
}

TEST(DatatypeSerializer, EveryBuiltInDatatypeReadsBackWhatItWrote) {
    VeskTest::TestReflectionLayer layer;
    VeskTest::forEachBuiltInType([&](auto type, unsigned int id, char const* name) {
        // `type` only carries the C++ type into the lambda. T must be the type that `id` stands
        // for, as the datatype object works on untyped pointers to it.
        typedef typename decltype(type)::Type T;
        SCOPED_TRACE(name);
        T written = Sample<T>::make();
        // Through the datatype objects, which forward to the serializers.
        DatatypeBase* datatype = layer.manager->getDatatype(DatatypeID(id));
        Bytes bytes = stored([&](SerializeStorage& s) { datatype->writeValue(&written, &s); });
        // The value comes from layer.allocator and goes back to it through the same datatype. The
        // checks in between are EXPECTs, which do not leave the lambda early, so deleteValue() is
        // still reached after a mismatch.
        void* read = datatype->createDefaultValue(layer.allocator);
        Reader reader(bytes);
        datatype->readValue(read, &reader.storage);
        EXPECT_TRUE(written == *static_cast<T*>(read));
        EXPECT_EQ(0, reader.storage.peekNextItemType());  // everything written was read
        datatype->deleteValue(read, layer.allocator);
    });
}

TEST(DatatypeSerializer, TheFourthVec3ComponentIsNeitherStoredNorRead) {
    Math::Vec3<double> written(1, 2, 3);
    // Different values on both sides tell the outcomes apart: 5 in the result would mean that mW
    // travelled through the stream, 7 that reading left it alone.
    written.mW = 5;
    Math::Vec3<double> read;
    read.mW = 7;
    readFrom(stored([&](SerializeStorage& s) { DatatypeSerializer<Math::Vec3<double>>::writeValue(&s, written); }),
             read);
    // This equality has to hold while mW is 7, so it says nothing about mW, which gets its own
    // check.
    EXPECT_EQ(Math::Vec3<double>(1, 2, 3), read);
    EXPECT_EQ(7.0, read.mW);
}

TEST(DatatypeSerializer, AContainerTakesTheStoredNumberOfElements) {
    Container::Vector<bool> tenBits(10, true, Library::getTempAlloc());
    tenBits[3] = false;
    // The target starts with 40 elements and must shrink to 10; the single false at index 3 shows
    // that positions are kept.
    Container::Vector<bool> read(40, false, Library::getTempAlloc());
    readFrom(stored([&](SerializeStorage& s) { DatatypeSerializer<Container::Vector<bool>>::writeValue(&s, tenBits); }),
             read);
    EXPECT_TRUE(tenBits == read);

    typedef Container::Vector<BasicString<char>> Strings;
    // A stored count of 0 has to remove the three strings already there.
    Strings strings(3, "old", Library::getTempAlloc());
    Strings none(Library::getTempAlloc());
    readFrom(stored([&](SerializeStorage& s) { DatatypeSerializer<Strings>::writeValue(&s, none); }), strings);
    EXPECT_TRUE(strings.empty());
}

TEST(DatatypeSerializer, ANameMismatchIsReportedAndTheValueReadStays) {
    // A report is the failed condition followed by this prefix, the name found and the name
    // expected.
    std::string const prefix = "\nError Message: Serialization error: attribute with type: \"";
    // Each case stores items of the right type with one wrong name, so only the name check fails
    // and reading goes on to deliver the stored number. The names cover a plain value, a vector
    // component, a container's count and a container's element.
    struct Case {
        Writer write;
        std::function<std::string(Bytes const&)> read;  ///< answers what was read
        std::string report;
        std::string value;
    } const cases[] = {
        {[](SerializeStorage& s) { s.write("x", 5); },
         [](Bytes const& bytes) {
             int value = 0;
             readFrom(bytes, value);
             return std::to_string(value);
         },
         "!strcmp(_name,\"value\")" + prefix + "x\"  found, but expected: value in object: GenericValue", "5"},
        {[](SerializeStorage& s) {
             s.write("x", 1u);
             s.write("q", 2u);
         },
         [](Bytes const& bytes) {
             Math::Vec2<unsigned int> value;
             readFrom(bytes, value);
             return std::to_string(value.mX) + "," + std::to_string(value.mY);
         },
         "!strcmp(_name,\"y\")" + prefix + "q\"  found, but expected: y in object: Vec2fValue", "1,2"},
        {[](SerializeStorage& s) {
             s.write("n", 1u);
             s.write("value", true);
         },
         [](Bytes const& bytes) {
             Container::Vector<bool> value(Library::getTempAlloc());
             readFrom(bytes, value);
             return std::to_string(value.size()) + "," + std::to_string(static_cast<int>(value[0]));
         },
         "!strcmp(_name,\"count\")" + prefix + "n\"  found, but expected: count in object: Vector", "1,1"},
        {[](SerializeStorage& s) {
             s.write("count", 1u);
             s.write("bit", true);
         },
         [](Bytes const& bytes) {
             Container::Vector<bool> value(Library::getTempAlloc());
             readFrom(bytes, value);
             return std::to_string(value.size()) + "," + std::to_string(static_cast<int>(value[0]));
         },
         "!strcmp(_name,\"value\")" + prefix + "bit\"  found, but expected: value in object: GenericValue", "1,1"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.report);
        // The read comes first because it raises the assertion that the next line collects.
        EXPECT_EQ(c.value, c.read(stored(c.write)));
        EXPECT_EQ(c.report, VeskTest::takeSingleAssertion());
    }

    // A stream without names gives nothing to check.
    Math::Vec2<unsigned int> value;
    // The items of the second case, whose name "q" was reported above, stored without names: x and
    // y are now filled by position alone.
    Bytes bytes = stored(cases[1].write, BinarySerializeStorage::FEAT_STREAMIDS);
    readFrom(bytes, value);
    EXPECT_EQ(Math::Vec2<unsigned int>(1, 2), value);
}

TEST(DatatypeSerializer, TheStoragesExceptionsPassThrough) {
    // An Integer32 read back as UnsignedInteger32: kinds differ.
    unsigned int value = 9;
    Bytes integer = stored([](SerializeStorage& s) { DatatypeSerializer<int>::writeValue(&s, -1); });
    auto mismatch = VeskTest::caughtException<Serialize::TypeMismatchException>([&] { readFrom(integer, value); });
    // ASSERT, since the next check reads the message through this pointer.
    ASSERT_NE(nullptr, mismatch);
    EXPECT_STREQ("Expected an item of type: 'uint32' but found an item of type: 'int32'",
                 mismatch->mMessage.getCString());
    EXPECT_EQ(9u, value);

    // Components read before the failure keep their new values, the others their old ones.
    Math::Vec3<float> vec(7, 7, 7);
    // 2.0 is a double where a float is expected. x has been taken as 1 by then, while y and z
    // still hold 7.
    Bytes halfVec = stored([](SerializeStorage& s) {
        s.write("x", 1.0f);
        s.write("y", 2.0);
    });
    EXPECT_NE(nullptr, VeskTest::caughtException<Serialize::TypeMismatchException>([&] { readFrom(halfVec, vec); }));
    EXPECT_EQ(Math::Vec3<float>(1, 7, 7), vec);

    // A string the storage cannot hold.
    BasicString<char> longText;
    // The length of a stored string has two bytes, which end at 65535, so 65536 is the first
    // length that does not fit.
    for (int i = 0; i < 65536; ++i) {
        longText += 'a';
    }
    EXPECT_NE(nullptr, VeskTest::caughtException<Exceptions::ArgumentOutOfRangeException>([&] {
        // The exception leaves stored() ahead of its close() call, so no stream is returned and
        // unwinding destroys the storage before its stream.
        stored([&](SerializeStorage& s) { DatatypeSerializer<BasicString<char>>::writeValue(&s, longText); });
    }));
}

TEST(DatatypeSerializer, ADamagedCountRunsIntoTheEndOfTheStreamBeforeItSizesTheContainer) {
    // The count claims 4294967295 elements, but only three follow.
    Bytes huge = stored([](SerializeStorage& s) {
        s.write("count", 0xFFFFFFFFu);
        for (int i = 1; i <= 3; ++i) {
            s.write("value", i);
        }
    });
    // The shared pointer on the next line owns the allocator; the raw pointer is kept to read its
    // records.
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    {
        Container::Vector<int> value(allocator);
        EXPECT_NE(nullptr, VeskTest::caughtException<Serialize::SerializeException>([&] { readFrom(huge, value); }));
        // The container was sized for a first step of 65536 elements, not for the stored count.
        // Reading the fourth element failed, so 1, 2 and 3 are in place and the rest are 0.
        ASSERT_EQ(65536u, value.size());
        EXPECT_EQ(3, value[2]);
        EXPECT_EQ(0, value[3]);
        for (unsigned int size : counting->mAllocSizes) {
            // With a four-byte int the limit is 262144 bytes per request, where the full count
            // would ask for almost 16 GiB at once.
            EXPECT_LE(size, 65536u * sizeof(int));
        }
    }

    // Past the first 65536 elements the container grows by as many again, as they are read.
    Bytes longer = stored([](SerializeStorage& s) {
        s.write("count", 0xFFFFFFFFu);
        // One element more than the first step holds, which forces the second step to 131072. It
        // lands at index 65536 as the last one read, so index 65537 still has the default false.
        for (int i = 0; i < 65537; ++i) {
            s.write("value", true);
        }
    });
    Container::Vector<bool> bits(Library::getTempAlloc());
    EXPECT_NE(nullptr, VeskTest::caughtException<Serialize::SerializeException>([&] { readFrom(longer, bits); }));
    EXPECT_EQ(2u * 65536u, bits.size());
    EXPECT_TRUE(bits[65536]);
    EXPECT_FALSE(bits[65537]);
}
