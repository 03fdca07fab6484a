/*
 * Checks the byte layout of two records: the wave format and the format exchange record. Both
 * write their numbers least significant byte first, and the tests compare whole byte arrays before
 * reading them back. The exchange record has a short form of 20 bytes and a full form of 154, and
 * the reader picks between them by the length it is given.
 */
#include "audio/waveformat.h"
#include "pipes/formatexchangerecord.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::VoiceClient;
using Bytes = std::vector<uint8_t>;

TEST(WaveFormat, RecordsAreWrittenByteByByte) {
    // 8000 is 0x1F40, and the 16000 bytes a second are 0x3E80, each with its low byte first. The
    // block of 2 bytes and the 16 bits close the record.
    EXPECT_EQ((Bytes{1, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x80, 0x3E, 0, 0, 2, 0, 16, 0}),
              WaveFormat::pcm(8000, 16, 1).toBytes());
    EXPECT_EQ((Bytes{1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0}),
              WaveFormat::pcm(44100, 16, 2).toBytes());
    // GSM 6.10: 49, 1, 8000, 1625, 65, 0, extra 2: 320.
    EXPECT_EQ((Bytes{49, 0, 1, 0, 0x40, 0x1F, 0, 0, 0x59, 0x06, 0, 0, 65, 0, 0, 0, 2, 0, 0x40, 0x01}),
              WaveFormat::gsm610().toBytes());
}

TEST(WaveFormat, ReadsWhatItWritesAndRefusesShortRecords) {
    for (WaveFormat const& format : {WaveFormat::pcm(8000, 8, 1), WaveFormat::gsm610()}) {
        Bytes const bytes = format.toBytes();
        WaveFormat read;
        ASSERT_TRUE(WaveFormat::fromBytes(bytes.data(), bytes.size(), read));
        EXPECT_EQ(format, read);
        // The odd values serve as a marker: a refused record must leave the output object as it
        // was.
        WaveFormat untouched = WaveFormat::pcm(1, 1, 1);
        EXPECT_FALSE(WaveFormat::fromBytes(bytes.data(), bytes.size() - 1, untouched));
        EXPECT_EQ(WaveFormat::pcm(1, 1, 1), untouched);
    }
    // A PCM record may be followed by an extraSize field that is ignored.
    Bytes pcm = WaveFormat::pcm(16000, 16, 1).toBytes();
    // Taken as a length, these two bytes would ask for 65535 more bytes than the record has.
    pcm.insert(pcm.end(), {0xFF, 0xFF});
    WaveFormat read;
    ASSERT_TRUE(WaveFormat::fromBytes(pcm.data(), pcm.size(), read));
    EXPECT_TRUE(read.extra.empty());
}

TEST(WaveFormat, SupportedPcmIsBoundedInRateBitsAndChannels) {
    // The limits themselves are accepted, and the values one step outside the rate range are
    // refused.
    EXPECT_TRUE(WaveFormat::isSupportedPcm(1000, 8, 1));
    EXPECT_TRUE(WaveFormat::isSupportedPcm(192000, 16, 2));
    EXPECT_FALSE(WaveFormat::isSupportedPcm(999, 16, 1));
    EXPECT_FALSE(WaveFormat::isSupportedPcm(192001, 16, 1));
    EXPECT_FALSE(WaveFormat::isSupportedPcm(8000, 24, 1));
    EXPECT_FALSE(WaveFormat::isSupportedPcm(8000, 16, 0));
    EXPECT_FALSE(WaveFormat::isSupportedPcm(8000, 16, 3));
}

TEST(FormatExchangeRecord, ShortAndFullFormsByteForByte) {
    FormatExchangeRecord record;
    record.formatTag = 49;
    record.samplesPerSec = 8000;
    record.bitsPerSample = 16;
    record.numChannels = 1;
    record.driverMode = unacdm_openH323plugin;
    record.driverLibrary = "libx.so";
    // The driver mode and library are set but do not appear here, because the full flag is still
    // off.
    Bytes const shortForm{49, 0, 0, 0, 0x40, 0x1F, 0, 0, 16, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(shortForm, record.toBytes());

    record.full = true;
    Bytes full = shortForm;
    // The driver mode starts at 20 and the library name at 24, which leaves 130 bytes for the name
    // and its closing zero.
    full.resize(154, 0);
    full[20] = 3;
    std::string const library = "libx.so";
    std::copy(library.begin(), library.end(), full.begin() + 24);
    EXPECT_EQ(full, record.toBytes());

    FormatExchangeRecord read;
    ASSERT_TRUE(FormatExchangeRecord::fromBytes(full.data(), full.size(), read));
    EXPECT_TRUE(read.full);
    EXPECT_EQ(3, read.driverMode);
    EXPECT_EQ("libx.so", read.driverLibrary);
    // One byte short of the full form is read as the short form. The object is reused, so the
    // driver mode of 0 also shows that the earlier 3 was cleared.
    ASSERT_TRUE(FormatExchangeRecord::fromBytes(full.data(), 153, read));
    EXPECT_FALSE(read.full);
    EXPECT_EQ(0, read.driverMode);
    EXPECT_EQ(49u, read.formatTag);
    // Below 20 bytes not even the short form fits.
    EXPECT_FALSE(FormatExchangeRecord::fromBytes(full.data(), 19, read));
}

TEST(FormatExchangeRecord, LibraryNamesStayWithinTheirRoom) {
    FormatExchangeRecord record;
    record.full = true;
    record.driverLibrary = std::string(200, 'a');
    Bytes bytes = record.toBytes();
    ASSERT_EQ(154u, bytes.size());
    EXPECT_EQ(0, bytes[153]);  // 129 characters and the zero
    FormatExchangeRecord read;
    ASSERT_TRUE(FormatExchangeRecord::fromBytes(bytes.data(), bytes.size(), read));
    EXPECT_EQ(std::string(129, 'a'), read.driverLibrary);

    // A name without its zero is cut to the room, never read past it.
    std::fill(bytes.begin() + 24, bytes.end(), 'b');
    // All 130 bytes of the name are now 'b' with no zero among them, yet the result keeps 129
    // characters, the same limit as in writing.
    ASSERT_TRUE(FormatExchangeRecord::fromBytes(bytes.data(), bytes.size(), read));
    EXPECT_EQ(std::string(129, 'b'), read.driverLibrary);
}
