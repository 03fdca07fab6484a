/*
 * Gives MessageReader truncated, mistyped and oversized input and checks the result, the target
 * and the report. In the main test each case pairs hex bytes with a function that reads them and
 * turns result and target into one text, such as "false keep". Targets start with a recognisable
 * value, so it shows whether a failed read changed them. Most damage is reported through
 * assertions, a wrong or missing type code through log records instead, which a LogCapture
 * collects.
 */
#include "support/logcapture.h"
#include "support/teststreams.h"
#include "support/testsupport.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagereader.h>

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Network::Message;
using Memory::MemoryStream;
using VeskTest::hexBytes;

namespace {

std::string const ASSERTED = "\nError Message: ";

// What a read left behind: its result and the target as text.
std::string outcome(bool ok, std::string const& target) { return (ok ? "true " : "false ") + target; }

// Passes the length, so a zero byte inside the string does not cut the text short.
std::string text(BasicString<char> const& s) { return std::string(s.getCString(), s.getLength()); }

// Lists the units as decimal numbers, so lone surrogates can be compared too: 0xD83D becomes
// 55357.
std::string text(BasicString<wchar_t> const& s) {
    std::string units;
    for (unsigned int i = 0; i < s.getLength(); ++i) {
        units += (i == 0 ? "" : ",") + std::to_string(static_cast<uint32_t>(s.getCString()[i]));
    }
    return units;
}

std::string text(int value) { return std::to_string(value); }
std::string text(unsigned int value) { return std::to_string(value); }

// Has to stand below the overloads for int and unsigned int: argument-dependent lookup finds
// nothing for built-in types, so just those declared above are seen.
template <class E>
std::string text(Container::Vector<E> const& values) {
    std::string list = "[";
    for (size_t i = 0; i < values.size(); ++i) {
        list += (i == 0 ? "" : ",") + text(values[i]);
    }
    return list + "]";
}

// Reads a T into a target that holds `before`.
template <class T>
std::function<std::string(MessageReader&)> reads(T before) {
    // Captures a copy, so each call starts from a fresh target and the lambda does not depend on
    // the argument's lifetime.
    return [before](MessageReader& reader) {
        T target = before;
        bool ok = reader.read(target);
        return outcome(ok, text(target));
    };
}

// One element, 99, shown as "[99]" as long as a failed read leaves the vector alone.
Container::Vector<int> intsKeep() { return Container::Vector<int>(1, 99, Library::getTempAlloc()); }
Container::Vector<BasicString<char>> stringsKeep() {
    return Container::Vector<BasicString<char>>(1, "keep", Library::getTempAlloc());
}

}  // namespace

TEST(MessageReader, DamagedValuesFailWithTheirErrorAndLeaveTheTarget) {
    struct Case {
        char const* name;
        char const* bytes;
        std::function<std::string(MessageReader&)> read;
        char const* outcome;
        // In the order they are raised. An empty list means that the read must fail or succeed
        // without an assertion.
        std::vector<std::string> assertions;
    };
    // Counts are never trusted beyond the bytes that follow: 0B 00 00 00 05 61 62 63 asks for 5
    // characters and fails after 3. The wide case has two whole units and half a third, so it
    // fails after 2. Array elements are numbered from 0, so (2) is the third. The surrogate case
    // succeeds, because a low half before a high half is no pair and both stay single units. 87 is
    // the array form of 07 and so does not match a plain unsigned int.
    Case const cases[] = {
        {"short uint", "07 01 02", reads(7u), "false 7", {}},
        {"missing string count", "0B 00 00", reads(BasicString<char>("keep")), "false keep",
         {ASSERTED + "number of children of an array/String couldn't be extracted from the stream"}},
        {"short string", "0B 00 00 00 05 61 62 63", reads(BasicString<char>("keep")), "false keep",
         {"retVal" + ASSERTED + "Couldn't read one BChar after 3 of needed 5"}},
        {"string count beyond any stream", "0B FF FF FF FF 61", reads(BasicString<char>("keep")), "false keep",
         {"retVal" + ASSERTED + "Couldn't read one BChar after 1 of needed 4294967295"}},
        {"short wide string", "0C 00 00 00 03 00 61 00 62 00", reads(BasicString<wchar_t>(L"k")), "false 107",
         {"retVal" + ASSERTED + "Couldn't read one WChar after 2 of needed 3"}},
        {"surrogates out of order stay apart", "0C 00 00 00 02 DC 00 D8 3D", reads(BasicString<wchar_t>()),
         "true 56320,55357", {}},
        {"missing array count", "83 00", reads(intsKeep()), "false [99]",
         {ASSERTED + "Couldn't read the size of the vector"}},
        {"short array", "83 00 00 00 03 00 00 00 01 00 00 00 02", reads(intsKeep()), "false [99]",
         {ASSERTED + "Can't read the (2)th element from stream"}},
        {"array count beyond any stream", "83 FF FF FF FF", reads(intsKeep()), "false [99]",
         {ASSERTED + "Can't read the (0)th element from stream"}},
        {"short string element", "8B 00 00 00 02 00 00 00 01 61 00 00 00 04 62", reads(stringsKeep()),
         "false [keep]",
         {"retVal" + ASSERTED + "Couldn't read one BChar after 1 of needed 4",
          ASSERTED + "Can't read the (1)th element from stream"}},
        {"array code for a scalar", "87 00 00 00 01", reads(5u), "false 5", {}},
        {"void* named by the stream", "07 00 00 00 2A",
         [](MessageReader& reader) {
             // Code 07 in the stream makes the reader store an unsigned int through the pointer,
             // so the target must be one: 0x2A is 42.
             unsigned int target = 0;
             bool ok = reader.read(static_cast<void*>(&target));
             return outcome(ok, text(target));
         },
         "true 42", {}},
        {"void* with an unused code", "0D 00",
         [](MessageReader& reader) { return outcome(reader.read(static_cast<void*>(nullptr)), ""); }, "false ",
         {ASSERTED + "Tried to read not supported StreamIDs variable (13)"}},
        {"void* without a code", "",
         [](MessageReader& reader) { return outcome(reader.read(static_cast<void*>(nullptr)), ""); }, "false ",
         {ASSERTED + "couldn't read the type out of the stream"}},
        {"block beyond the end", "85 00 00 00 05 AA BB",
         [](MessageReader& reader) {
             // The code and count take 5 of the 7 bytes, so 2 remain where 5 are asked for.
             // Nothing is copied, not even those 2.
             MemoryStream copy("copy", 16);
             bool ok = reader.readStream(&copy);
             return outcome(ok, VeskTest::hexText(VeskTest::bytesOf(copy)));
         },
         "false ",
         {ASSERTED + "Tried to copy more data (5) from stream to another stream than is available from current "
                     "position (5) to end (7)"}},
        {"block without its count", "85 00 00",
         [](MessageReader& reader) {
             MemoryStream copy("copy", 16);
             return outcome(reader.readStream(&copy), "");
         },
         "false ", {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryStream stream("stream", 4);
        VeskTest::setBytes(stream, hexBytes(c.bytes));
        MessageReader reader(&stream, true);
        EXPECT_EQ(c.outcome, c.read(reader));
        // Collected in each round, so reports of one case cannot be counted for the next.
        EXPECT_EQ(c.assertions, VeskTest::takeAssertions());
    }
}

TEST(MessageReader, AShortVectorKeepsTheComponentsReadBeforeTheShortage) {
    MemoryStream stream("stream", 4);
    // The code, 1.0f, 2.0f and a single byte of the third component.
    VeskTest::setBytes(stream, hexBytes("14 3F 80 00 00 40 00 00 00 40"));
    MessageReader reader(&stream, true);
    Math::Vec3<float> target(7, 7, 7);
    EXPECT_FALSE(reader.read(target));
    // Components are stored one by one, unlike strings and arrays, whose targets stay untouched
    // when the read fails.
    EXPECT_EQ(Math::Vec3<float>(1, 2, 7), target);
}

TEST(MessageReader, AWrongOrMissingCodeIsALogRecordAndTheCodeStaysConsumed) {
    MemoryStream stream("stream", 4);
    // The stream holds an INT32 (03), while the target below asks for a UINT32 (07).
    VeskTest::setBytes(stream, hexBytes("03 00 00 00 01"));
    VeskTest::LogCapture log;
    MessageReader reader(&stream, true);
    unsigned int target = 5;
    EXPECT_FALSE(reader.read(target));
    EXPECT_EQ(5u, target);
    // Just the code byte was taken. The four value bytes are still there, but a second typed read
    // would take the first of them for a code.
    EXPECT_EQ(1u, stream.getPosition());

    // Reopening empties the stream, so the next reader does not even find a code.
    stream.open();
    MessageReader empty(&stream, true);
    EXPECT_TRUE(empty.isFinished());
    EXPECT_FALSE(empty.read(target));

    // ASSERT rather than EXPECT, since the lines below index both entries.
    ASSERT_EQ(2u, log.entries.size());
    EXPECT_EQ(
        "MessageReader verification found wrong type: expected(STREAM_TYPE_UINT32) found(STREAM_TYPE_INT32)",
        log.entries[0].message);
    EXPECT_EQ("Type couldn't be verified by MessageReader: couldn't read the type out of the stream",
              log.entries[1].message);
    for (auto const& entry : log.entries) {
        EXPECT_EQ(4u, entry.type);
        EXPECT_EQ("VESK::Common::Network::Message::MessageReader::verifyGivenType", entry.function);
    }
}

TEST(MessageReader, VoidReadsNeedCodes) {
    MemoryStream stream("stream", 4);
    VeskTest::setBytes(stream, hexBytes("00 00 00 2A"));
    MessageReader reader(&stream, false);
    unsigned int target = 0;
    // Neither the stream nor the caller names the type, so the reader cannot know what to store.
    EXPECT_FALSE(reader.read(static_cast<void*>(&target)));
    EXPECT_EQ(ASSERTED + "Read void* only supported if useType enabled", VeskTest::takeSingleAssertion());
    // The refused read took no bytes. Here the caller names the type, and false says that no code
    // stands in the stream.
    EXPECT_TRUE(reader.readForceUseType(&target, STREAM_TYPE_UINT32, false));
    EXPECT_EQ(42u, target);
}
