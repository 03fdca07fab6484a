/*
 * Checks the checksum against fixed answers, including inputs with zero bytes and with bytes above
 * 0x7F.
 */
#include "platform/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

using VESK::VoiceClient::crc32;

TEST(crc32, MatchesThePeersKnownAnswers) {
    struct Case {
        std::string bytes;
        uint32_t crc;
    };
    Case const cases[] = {
        {"", 0xFFFFFFFFu},
        {"\xFF", 0x00FFFF55u},  // the changed first table entry shows at once
        {"123456789", 0x340BC6D9u},
        {"-1", 0xCFD2B7D5u},
        {std::string(20, '\0'), 0x56294239u},
        {std::string(4, '\xFF'), 0xD4EFD8B6u},
    };
    for (Case const& c : cases) {
        // Some inputs hold unprintable bytes, which PrintToString escapes so that a failing case
        // can be told from the message.
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(c.crc, crc32(c.bytes.data(), c.bytes.size()));
    }
}
