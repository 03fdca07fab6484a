/*
 * Checks base64Encode() and base64Decode() against known pairs, by a round trip, and with lenient
 * and malformed input. Text that is not base64 decodes to an empty result.
 */
#include "platform/base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::VoiceClient;

namespace {

std::string decodedText(std::string const& text) {
    std::vector<unsigned char> const bytes = base64Decode(text);
    return std::string(bytes.begin(), bytes.end());
}

}  // namespace

TEST(base64, EncodesAndDecodesTheStandardVectors) {
    struct Case {
        std::string plain;
        std::string encoded;
    };
    // Lengths 0 to 6 cover each remainder modulo 3 at least twice, and with it padding of none,
    // one and two characters.
    Case const cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                          {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}};
    for (Case const& c : cases) {
        SCOPED_TRACE(c.plain);
        EXPECT_EQ(c.encoded, base64Encode(c.plain.data(), c.plain.size()));
        EXPECT_EQ(c.plain, decodedText(c.encoded));
    }
}

TEST(base64, RoundTripsEveryByteValue) {
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 256; ++i) {
        // 256 bytes are 85 groups of three and one byte over, so the text is 344 characters long
        // and ends in "==".
        bytes.push_back(static_cast<unsigned char>(255 - i));
    }
    std::string const text = base64Encode(bytes.data(), bytes.size());
    EXPECT_EQ(std::string::npos, text.find_first_not_of(
                                     "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="));
    EXPECT_EQ(bytes, base64Decode(text));
}

TEST(base64, AcceptsMissingPaddingAndSkipsBlanksAndLineBreaks) {
    // Padding may be missing in whole or in part, but never exceed what the group lacks.
    EXPECT_EQ("f", decodedText("Zg"));
    EXPECT_EQ("f", decodedText("Zg="));
    EXPECT_EQ("fo", decodedText("Zm8"));
    EXPECT_EQ("foobar", decodedText(" Zm9v\r\n\tYmFy \n"));
    EXPECT_EQ("fooba", decodedText("Zm9v YmE"));
}

TEST(base64, RefusesTextsThatAreNotBase64) {
    char const* const refused[] = {
        "Zm9v!mFy",  // outside the alphabet
        "Zm9v-_==",  // the URL-safe alphabet is not ours
        "Z",         // a dangling single character
        "Zm9vY",
        "Zg===",     // more padding than the group lacks
        "Zm9v=",
        "Zm=9v",     // padding inside the text
        "=",
        "Zm9v\xC3\xA4",
    };
    for (char const* text : refused) {
        SCOPED_TRACE(text);
        // An empty result is also what "" decodes to, so it alone does not tell a refusal from
        // empty input.
        EXPECT_TRUE(base64Decode(text).empty());
    }
}
