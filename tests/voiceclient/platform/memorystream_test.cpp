/*
 * Checks a byte queue of fixed capacity: what is written comes out in the same order, and when
 * room runs out the oldest bytes give way to the newest.
 */
#include "platform/memorystream.h"

#include <gtest/gtest.h>

#include <string>

using namespace VESK::VoiceClient;

namespace {

std::string readAll(MemoryStream& stream) {
    std::string text(stream.available(), '\0');
    text.resize(stream.read(&text[0], text.size()));
    return text;
}

void write(MemoryStream& stream, std::string const& text) {
    stream.write(text.data(), text.size());
}

}  // namespace

TEST(MemoryStream, ReadsInWritingOrderAcrossTheRingsEnd) {
    MemoryStream stream(10000);
    std::string expected;
    std::string got;
    // Chunks grow from 700 to 2513 bytes while a round reads at most 2000. At most 5815 bytes are
    // held at once, so nothing is dropped, yet 80325 bytes pass through a capacity of 10000.
    for (int round = 0; round < 50; ++round) {
        std::string const chunk(static_cast<std::size_t>(700 + round * 37), static_cast<char>('a' + round % 26));
        write(stream, chunk);
        expected += chunk;
        char part[2000];
        std::size_t const taken = stream.read(part, sizeof(part));
        got.append(part, taken);
    }
    got += readAll(stream);
    EXPECT_EQ(expected.size(), got.size());
    EXPECT_TRUE(expected == got);
    EXPECT_EQ(0u, stream.available());
    char none;
    EXPECT_EQ(0u, stream.read(&none, 1));
}

TEST(MemoryStream, DropsTheOldestBytesBeyondItsCapacity) {
    MemoryStream stream(8);
    write(stream, "abcde");
    write(stream, "fghij");
    EXPECT_EQ(8u, stream.available());
    // Ten bytes into eight: "ab" is lost.
    EXPECT_EQ("cdefghij", readAll(stream));
    EXPECT_EQ(8u, stream.write("0123456789AB", 12));  // longer than the whole stream
    EXPECT_EQ("456789AB", readAll(stream));
    write(stream, "xy");
    stream.clear();
    EXPECT_EQ(0u, stream.available());
}
