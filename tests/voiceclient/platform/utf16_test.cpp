/*
 * Checks the conversion between UTF-8 and UTF-16 in both directions, and that malformed input
 * gives replacement characters instead of an error.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace VESK::VoiceClient;

TEST(Utf16, ConvertsBothWaysWithSurrogatePairs) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // The last case lies beyond U+FFFF, so its four UTF-8 bytes become two UTF-16 units.
    for (Case const& c : std::vector<Case>{{"", u""},
                                           {"Radu says: hi", u"Radu says: hi"},
                                           {"Alle h\xC3\xB6ren", u"Alle h\u00F6ren"},
                                           {"\xE2\x82\xAC", u"\u20AC"},
                                           {"\xF0\x9F\x98\x80", u"\U0001F600"}}) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(c.utf16, utf16FromUtf8(c.utf8));
        EXPECT_EQ(c.utf8, utf8FromUtf16(c.utf16));
    }
}

TEST(Utf16, ReplacesWhatIsNotWellFormed) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    // Bytes that cannot form a character are replaced one by one, so the three bytes of an encoded
    // surrogate give three marks. "b" is a separate literal because it would otherwise be read as
    // part of the hexadecimal escape.
    for (Case const& c : std::vector<Case>{{"a\x80" "b", u"a\uFFFDb"},           // stray continuation
                                           {"\xC3", u"\uFFFD"},                   // cut short
                                           {"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong
                                           {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // a surrogate
                                           {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"}}) {
        SCOPED_TRACE(c.utf8);
        EXPECT_EQ(c.utf16, utf16FromUtf8(c.utf8));
    }
    // A surrogate without its partner becomes U+FFFD, EF BF BD in UTF-8, and its neighbour is
    // kept.
    EXPECT_EQ("\xEF\xBF\xBD" "x", utf8FromUtf16(std::u16string(u"\xD800x")));
    EXPECT_EQ("x\xEF\xBF\xBD", utf8FromUtf16(std::u16string(u"x\xDC00")));
}
