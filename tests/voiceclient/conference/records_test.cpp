// The conference records byte by byte, the room name and key made from what a user typed, the
// room reply, chat text and the meter scale.

#include "conference/chattext.h"
#include "conference/joinrecord.h"
#include "conference/playeventrecord.h"
#include "conference/playerinforecord.h"
#include "conference/recordhead.h"
#include "conference/rolenamerecord.h"
#include "conference/roomeventrecord.h"
#include "conference/roomreply.h"
#include "conference/unaconfclientclass.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace VESK::VoiceClient;

namespace {

using Bytes = std::vector<uint8_t>;

/// A field expected at `offset`: `width` bytes, little-endian `value` (for 8 bytes, a double's bits).
struct Field {
    std::size_t offset;
    std::size_t width;
    uint64_t value;
};

// Copies the bits with memcpy because reading a double through an integer pointer is undefined.
// The result goes into Field::value, which expectLayout takes apart from the lowest byte up.
uint64_t bitsOf(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

/// The head every record starts with in these tests: tag 0x11223344, room "lobby", key -2.
RecordHead testHead() {
    RecordHead head;
    head.recordTag = 0x11223344;
    head.roomName = "lobby";
    head.roomKey = -2;
    return head;
}

// The number for the name is "lobby" with its first letter in the lowest byte: 0x6C 'l', 0x6F 'o',
// 0x62 'b', 0x62 'b', 0x79 'y'. The name area runs from 4 to 259, and the key -2 follows as
// 0xFFFFFFFE in two's complement. Each call returns a new vector, so a test can append the fields
// of its own record.
std::vector<Field> headFields() {
    return {{0, 4, 0x11223344}, {4, 5, 0x7962626F6CULL}, {260, 4, 0xFFFFFFFEu}};
}

/// Checks that `record` has `size` bytes, the `fields`, and zeros everywhere else.
void expectLayout(Bytes const& record, std::size_t size, std::vector<Field> const& fields) {
    // A failed ASSERT leaves only this helper, not the calling test. It has to stop here, since
    // the loops below index the record up to `size`.
    ASSERT_EQ(size, record.size());
    std::vector<bool> covered(size, false);
    for (Field const& field : fields) {
        SCOPED_TRACE("offset " + std::to_string(field.offset));
        ASSERT_LE(field.offset + field.width, size);
        for (std::size_t i = 0; i < field.width; ++i) {
            // Shifting a 64-bit value by 64 or more is undefined, so bytes past the eighth are
            // expected to be zero instead of being computed.
            uint8_t const expected = i < 8 ? static_cast<uint8_t>(field.value >> (8 * i)) : 0;
            EXPECT_EQ(expected, record[field.offset + i]) << "byte " << i;
            covered[field.offset + i] = true;
        }
    }
    // Checking the bytes outside the fields finds a value written at a wrong offset and gaps that
    // were left unfilled.
    for (std::size_t i = 0; i < size; ++i) {
        if (!covered[i]) {
            EXPECT_EQ(0, record[i]) << "at " << i;
        }
    }
}

}  // namespace

TEST(ConferenceRecords, HeadHoldsTagNameAndKeyAndNothingElse) {
    // The buffer starts as 0xEE so that writeTo has to write the zeros after the name itself. In a
    // buffer of zeros, skipped bytes would go unnoticed.
    Bytes record(RecordHead::BYTES, 0xEE);
    testHead().writeTo(record.data());
    expectLayout(record, RecordHead::BYTES, headFields());

    RecordHead fresh;
    EXPECT_EQ(0, fresh.recordTag);
}

TEST(ConferenceRecords, HeadCutsTheRoomNameSoItsZeroFits) {
    RecordHead head;
    head.roomName = std::string(300, 'x');
    Bytes record(RecordHead::BYTES, 0xEE);
    head.writeTo(record.data());
    // The name area has 256 bytes from offset 4: 255 letters fill 4 to 258 and the zero takes 259,
    // just before the key at 260. Of the 300 letters, 45 are dropped.
    EXPECT_EQ(std::string(255, 'x'), std::string(record.begin() + 4, record.begin() + 259));
    EXPECT_EQ(0, record[259]);
}

TEST(ConferenceRecords, JoinRecordCarriesThePlayerNumberAt532) {
    JoinRecord join;
    join.head = testHead();
    join.playerNr = -7;
    std::vector<Field> fields = headFields();
    // -7 is 0xFFFFFFF9 in two's complement. Apart from the head and this field, the 668 bytes must
    // be zero.
    fields.push_back({532, 4, 0xFFFFFFF9u});
    expectLayout(join.toBytes(), 668, fields);
}

TEST(ConferenceRecords, PlayerInfoRecordPutsEveryFieldAtItsOffset) {
    PlayerInfoRecord info;
    info.head = testHead();
    info.seat = 1;
    info.playerNr = 2;
    info.persId = 3;
    info.voiceMode = 4;
    info.p_status = 5;
    info.posX = 1.5;
    info.posY = -2.25;
    info.posZ = 100;
    info.heading = 359.75;
    info.dataExtra2 = 6;
    info.dataExtra1 = 7;
    info.recordMode = PlayerInfoRecord::MODE_RECORD;
    info.recordAction = 8;
    info.reviewMode = PlayerInfoRecord::MODE_REPLAY;
    info.reviewAction = 9;
    info.tickCount = 10;
    info.fadePlayBack = 11;
    info.soundOf = -12;
    std::vector<Field> fields = headFields();
    // The offsets are not continuous: 320 to 323, 344 to 351, 356 to 359 and 364 to 399 belong to
    // no field and must be zero. dataExtra2 at 316 comes before dataExtra1 at 324. The 1 at 328 is
    // MODE_RECORD and the 2 at 336 is MODE_REPLAY.
    std::vector<Field> const table = {
        {264, 4, 1},  {268, 4, 2},  {272, 4, 3},  {276, 4, 4},  {280, 4, 5},
        {284, 8, bitsOf(1.5)},      {292, 8, bitsOf(-2.25)},    {300, 8, bitsOf(100)},
        {308, 8, bitsOf(359.75)},   {316, 4, 6},  {324, 4, 7},  {328, 4, 1},
        {332, 4, 8},  {336, 4, 2},  {340, 4, 9},  {352, 4, 10}, {360, 4, 11},
        {400, 4, 0xFFFFFFF4u},
    };
    fields.insert(fields.end(), table.begin(), table.end());
    expectLayout(info.toBytes(), 404, fields);
}

TEST(ConferenceRecords, PlayEventRecordPutsItsElevenValuesFrom288) {
    PlayEventRecord event;
    event.head = testHead();
    std::vector<Field> fields = headFields();
    // Each value gets a number of its own, so two swapped values would show. The last one, i = 10,
    // lies at 288 + 40 = 328 and ends at 332, the size of the record. The bytes between the head
    // and 288 must stay zero.
    for (std::size_t i = 0; i < PlayEventRecord::VALUE_COUNT; ++i) {
        event.values[i] = static_cast<int32_t>(100 + i);
        fields.push_back({288 + 4 * i, 4, 100 + i});
    }
    expectLayout(event.toBytes(), 332, fields);
}

TEST(ConferenceRecords, TextRecordsKeepAtMostThirtyBytesAndTheirZero) {
    struct Case {
        std::string text;
        std::string kept;
    };
    for (Case const& c : std::vector<Case>{{"Alarm", "Alarm"},
                                           {std::string(30, 'a'), std::string(30, 'a')},
                                           {std::string(40, 'b'), std::string(30, 'b')},
                                           {"", ""}}) {
        SCOPED_TRACE(c.text);
        RoomEventRecord event;
        event.head = testHead();
        event.text = c.text;
        RoleNameRecord role;
        role.head = testHead();
        role.text = c.text;
        std::vector<Field> fields = headFields();
        // The text starts at 272, so thirty bytes end at 301 and the zero at 302 is the last of
        // the 303 bytes. The zero is not listed as a field, but expectLayout demands it like every
        // other uncovered byte. Both record types must give the same layout.
        for (std::size_t i = 0; i < c.kept.size(); ++i) {
            fields.push_back({272 + i, 1, static_cast<uint8_t>(c.kept[i])});
        }
        expectLayout(event.toBytes(), 303, fields);
        expectLayout(role.toBytes(), 303, fields);
    }
}

TEST(ConferenceRecords, RoomNamesAreTrimmedLowerCasedAndCut) {
    struct Case {
        std::string typed;
        std::string name;
    };
    // Trimming comes before cutting: a blank, 260 letters and a blank give 255 letters, while
    // cutting first would leave only 254 after the trim. Control characters at the ends are
    // trimmed like blanks. The literal "\x01\x1F" is closed before "ABC" because A, B and C are
    // hex digits and would otherwise join the escape.
    for (Case const& c : std::vector<Case>{{"  Lobby Two \t", "lobby two"},
                                           {"\x01\x1F" "ABC\x20", "abc"},
                                           {"\xC4rger", "\xC4rger"},  // bytes above 127 stay
                                           {"74", "74"},
                                           {"   ", ""},
                                           {std::string(300, 'Q'), std::string(255, 'q')},
                                           {" " + std::string(260, 'r') + " ", std::string(255, 'r')}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(c.name, normalizeRoomName(c.typed));
    }
}

TEST(ConferenceRecords, RoomKeysAreNumbersOrTheCrcOfWhatWasTyped) {
    struct Case {
        std::string typed;
        int32_t key;
    };
    // Blanks around a number are ignored and a leading $ makes it hexadecimal, so "$10" is 16.
    // Text that is not taken as a number gives its CRC as a signed 32-bit value, which is why
    // 0xA35D171A, above the largest int32_t, needs the cast and is negative.
    for (Case const& c : std::vector<Case>{{"5283", 5283},
                                           {" 12 ", 12},
                                           {"$10", 16},
                                           {"-1", -808273963},  // the CRC of "-1", not -1
                                           {"", -1},            // the CRC of nothing
                                           {"secret", static_cast<int32_t>(0xA35D171Au)}}) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(c.key, roomKeyFromText(c.typed));
    }
    // forRoom applies both conversions, the one for the name and the one for the key, and leaves
    // the tag at its default of 0.
    RecordHead const head = RecordHead::forRoom(" Lobby ", " 12 ");
    EXPECT_EQ("lobby", head.roomName);
    EXPECT_EQ(12, head.roomKey);
    EXPECT_EQ(0, head.recordTag);
}

TEST(ConferenceRecords, RoomReplyIsReadOnlyFromExactly276Bytes) {
    Bytes bytes(RoomReply::BYTES, 0);
    // Writes a 32-bit value with its lowest byte first, whatever the byte order of the machine
    // running the test.
    auto put = [&bytes](std::size_t at, uint32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
        }
    };
    put(0, 0xDEADBEEF);
    put(4, RoomReply::ACTION_ENTER);
    put(8, static_cast<uint32_t>(-4));
    // Only the seven letters are copied. The zero that ends the name is already there because the
    // buffer was created with zeros.
    std::memcpy(&bytes[12], "room 74", 7);
    put(268, 3);
    put(272, 12);
    RoomReply reply;
    ASSERT_TRUE(RoomReply::fromBytes(bytes.data(), bytes.size(), reply));
    EXPECT_EQ(1, reply.action);
    EXPECT_EQ(-4, reply.result);
    EXPECT_EQ("room 74", reply.roomName);
    EXPECT_EQ(3, reply.seat);
    EXPECT_EQ(12, reply.playerNr);

    // A name without its zero is read within its 256 bytes, never into the seat.
    std::memset(&bytes[12], 'n', 256);
    // The name now fills 12 to 267 without a zero, and the next byte is the seat at 268. Reading
    // up to a zero would run on into the seat's bytes.
    ASSERT_TRUE(RoomReply::fromBytes(bytes.data(), bytes.size(), reply));
    EXPECT_EQ(std::string(256, 'n'), reply.roomName);
    EXPECT_EQ(3, reply.seat);

    // A reply of the wrong length must leave the output as it was, and the preset seat of 99 shows
    // that. One byte too few and one too many are both refused, as is null with length 0.
    RoomReply untouched;
    untouched.seat = 99;
    EXPECT_FALSE(RoomReply::fromBytes(bytes.data(), 275, untouched));
    EXPECT_FALSE(RoomReply::fromBytes(bytes.data(), 277, untouched));
    EXPECT_FALSE(RoomReply::fromBytes(nullptr, 0, untouched));
    EXPECT_EQ(99, untouched.seat);
}

TEST(ConferenceRecords, ChatTextIsUtf16LittleEndianWithoutTerminator) {
    // U+1F600 does not fit in one UTF-16 unit and becomes the pair D83D DE00, so its bytes are 3D
    // D8 00 DE. The five characters therefore take six units, or twelve bytes.
    std::u16string const text = u"Hi \u00E4\U0001F600";
    Bytes const bytes = chatTextToBytes(text);
    EXPECT_EQ((Bytes{'H', 0, 'i', 0, ' ', 0, 0xE4, 0, 0x3D, 0xD8, 0x00, 0xDE}), bytes);
    EXPECT_EQ(text, chatTextFromBytes(bytes.data(), bytes.size()));
    // Five bytes hold "H", "i" and the low half of the blank. The half unit is dropped.
    EXPECT_EQ(u"Hi", chatTextFromBytes(bytes.data(), 5));  // a last odd byte is ignored
    EXPECT_EQ(u"", chatTextFromBytes(nullptr, 0));
}

TEST(ConferenceRecords, MeterLevelsFollowTheLogarithmicScaleUpTo300) {
    struct Case {
        int volume;
        int level;
    };
    // The levels fit 100 * log10(volume / 32), rounded and held between 0 and 300, so ten times
    // the volume adds 100: 32 gives 0, 320 gives 100 and 3200 gives 200. For 1000 the logarithm of
    // 31.25 is about 1.495, which gives 149. Volumes below 32 would come out negative, and zero
    // has no logarithm; both give 0.
    for (Case const& c : std::vector<Case>{{-1, 0},
                                           {0, 0},
                                           {31, 0},
                                           {32, 0},
                                           {33, 1},
                                           {320, 100},
                                           {1000, 149},
                                           {3200, 200},
                                           {32370, 300},
                                           {32371, 300},  // would round to 301
                                           {32767, 300},
                                           {32768, 300},
                                           {100000, 300}}) {
        SCOPED_TRACE(c.volume);
        EXPECT_EQ(c.level, unaConfClientClass::levelOfVolume(c.volume));
    }
}
