/*
 * Checks writing and reading of WAV files against byte layouts. The writer puts down a 44-byte
 * header first and fills in the sizes when it closes, and the reader gives out audio in whole
 * blocks. The parser is also called directly on bytes in memory, where single header fields are
 * damaged to see that each is checked against the real length.
 */
#include "audio/wavefilereader.h"
#include "audio/wavefilewriter.h"
#include "voiceclient/support/audiotest.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <functional>
#include <string>

using namespace VESK::VoiceClient;
using VoiceTest::Bytes;

namespace {

WaveFormat const MONO = WaveFormat::pcm(8000, 16, 1);

// Writes the value least significant byte first, as RIFF stores its sizes: 0xFFFFFFF0 becomes F0
// FF FF FF. The four bytes must already exist in the file.
void put32(Bytes& file, std::size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        file[at + i] = static_cast<uint8_t>(value >> (8 * i));
    }
}

bool parses(Bytes const& file, WaveFileReader::Layout& layout) {
    return WaveFileReader::parse(file.data(), file.size(), layout);
}

}  // namespace

TEST(WaveFileWriter, WritesTheHeaderAndPatchesTheSizesAtClose) {
    VeskTest::TempDirectory folder;
    std::string const path = folder / "out.wav";
    WaveFileWriter writer;
    ASSERT_TRUE(writer.create(path, MONO));
    Bytes const data{1, 2, 3, 4, 5, 6};
    // Two appends of 4 and 2 bytes must add up in the size written at close.
    ASSERT_TRUE(writer.append(data.data(), 4));
    ASSERT_TRUE(writer.append(data.data() + 4, 2));
    Bytes const unpatched = VoiceTest::readFileBytes(path);
    // The header takes 44 bytes and the audio 6, and all of it is in the file before the writer
    // closes.
    ASSERT_EQ(50u, unpatched.size());
    EXPECT_EQ(Bytes(4, 0), Bytes(unpatched.begin() + 40, unpatched.begin() + 44));  // data size still 0
    ASSERT_TRUE(writer.close());
    EXPECT_EQ(VoiceTest::wavFile(MONO, data), VoiceTest::readFileBytes(path));

    struct stat status {};
    ASSERT_EQ(0, ::stat(path.c_str(), &status));
    // Just the owner may read or write the recording.
    EXPECT_EQ(0600u, status.st_mode & 0777);
    // A closed writer takes no more data.
    EXPECT_FALSE(writer.append(data.data(), 2));
    EXPECT_FALSE(writer.create(path, WaveFormat::gsm610()));  // PCM only
    EXPECT_FALSE(writer.create(folder / "missing/out.wav", MONO));
}

TEST(WaveFileReader, ReadsTheAudioOfAFileInWholeBlocks) {
    VeskTest::TempDirectory folder;
    Bytes data(1001);
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<uint8_t>(i);
    }
    VoiceTest::writeFileBytes(folder / "in.wav", VoiceTest::wavFile(MONO, data));
    WaveFileReader reader;
    ASSERT_TRUE(reader.open(folder / "in.wav"));
    EXPECT_EQ(MONO, reader.getFormat());
    EXPECT_EQ(1000u, reader.getDataBytes());  // the odd last byte is half a block

    Bytes read(640);
    EXPECT_EQ(640u, reader.read(read.data(), 640));
    EXPECT_EQ(Bytes(data.begin(), data.begin() + 640), read);
    // A request too small for one 2-byte block returns nothing and does not move the position, so
    // the next read still finds the 360 bytes left of 1000.
    EXPECT_EQ(0u, reader.read(read.data(), 1));  // less than a block
    EXPECT_EQ(360u, reader.read(read.data(), 640));
    EXPECT_EQ(0u, reader.read(read.data(), 640));
    // A failed open also leaves the file opened before it closed.
    EXPECT_FALSE(reader.open(folder / "missing.wav"));
    EXPECT_FALSE(reader.isOpen());
}

TEST(WaveFileReader, SkipsOtherChunksAndTheirPadding) {
    Bytes file = VoiceTest::wavFile(MONO, Bytes{9, 8, 7, 6});
    // A 3-byte "LIST" chunk (padded to 4) between "fmt " and "data".
    Bytes const list{'L', 'I', 'S', 'T', 3, 0, 0, 0, 'a', 'b', 'c', 0};
    // The RIFF header takes 12 bytes and the fmt chunk 8 + 16, so offset 36 is where the data
    // chunk begins.
    file.insert(file.begin() + 36, list.begin(), list.end());
    // The RIFF size leaves out its own tag and size field: 60 bytes in the file give 52. Without
    // this update the added chunk would push the data past the declared end.
    put32(file, 4, static_cast<uint32_t>(file.size() - 8));
    WaveFileReader::Layout layout;
    ASSERT_TRUE(parses(file, layout));
    // The audio starts at 44 in a plain file and moves on by the 12 bytes inserted.
    EXPECT_EQ(56u, layout.dataOffset);
    EXPECT_EQ(4u, layout.dataBytes);
}

TEST(WaveFileReader, DamagedFilesDoNotOpen) {
    Bytes const good = VoiceTest::wavFile(MONO, Bytes(64, 1));
    struct Case {
        char const* name;
        std::function<void(Bytes&)> damage;
    };
    // The file has 108 bytes with a RIFF size of 100 and a data size of 64, so the value 65 is
    // just one too many. The sizes near 4 GiB would wrap around if they were added to an offset in
    // 32 bits.
    Case const cases[] = {
        {"not RIFF", [](Bytes& f) { f[0] = 'X'; }},
        {"not WAVE", [](Bytes& f) { f[8] = 'X'; }},
        {"RIFF size past the file", [](Bytes& f) { put32(f, 4, static_cast<uint32_t>(f.size())); }},
        {"RIFF size below its own header", [](Bytes& f) { put32(f, 4, 3); }},
        {"fmt size past the RIFF", [](Bytes& f) { put32(f, 16, 0xFFFFFFF0u); }},
        {"fmt shorter than a record", [](Bytes& f) { put32(f, 16, 14); }},
        {"data size past the file", [](Bytes& f) { put32(f, 40, 65); }},
        {"data size at 4 GiB", [](Bytes& f) { put32(f, 40, 0xFFFFFFFFu); }},
        {"block alignment 0", [](Bytes& f) { f[32] = 0; }},
        {"data before fmt", [](Bytes& f) { std::memcpy(&f[12], "data", 4); }},
        {"no data chunk", [](Bytes& f) { std::memcpy(&f[36], "junk", 4); }},
        {"coded record without its extra bytes",
         [](Bytes& f) {
             f[20] = 49;  // not PCM: needs an 18-byte record
         }},
    };
    WaveFileReader::Layout layout;
    // The undamaged file must parse first, or the refusals below would prove nothing about the
    // damage.
    ASSERT_TRUE(parses(good, layout));
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case damages a fresh copy, so faults do not pile up.
        Bytes damaged = good;
        c.damage(damaged);
        EXPECT_FALSE(parses(damaged, layout));
    }
    // Every truncation of the header.
    for (std::size_t size = 0; size < 44; ++size) {
        EXPECT_FALSE(WaveFileReader::parse(good.data(), size, layout)) << size;
    }
}
