/*
 * Checks that lowering changes ASCII letters alone, under two locales, and carries on past an
 * embedded zero.
 */
#include <vesk/common/utility/lowercase.h>

#include <gtest/gtest.h>

#include <clocale>
#include <string>

using namespace VESK::Common;

TEST(LowerCase, LowersOnlyAsciiLettersWhateverTheLocale) {
    // Copied into a string because a later setlocale call may overwrite the returned buffer.
    std::string previous = std::setlocale(LC_CTYPE, nullptr);
    for (char const* locale : {"C", "C.UTF-8"}) {
        if (std::setlocale(LC_CTYPE, locale) == nullptr) {
            continue;
        }
        // Includes the neighbours of both letter ranges, such as @ and [.
        BasicString<char> lowered = toLowerCase("AZaz@[`{09 VoID \xC4\xD6\xDC\xC9");
        EXPECT_STREQ("azaz@[`{09 void \xC4\xD6\xDC\xC9", lowered.getCString()) << locale;
    }
    std::setlocale(LC_CTYPE, previous.c_str());

    BasicString<char> withZero("A\0B", 3);
    BasicString<char> lowered = toLowerCase(withZero);
    ASSERT_EQ(3u, lowered.getLength());
    EXPECT_EQ('b', lowered[2]);
    EXPECT_STREQ("", toLowerCase(BasicString<char>()).getCString());
}
