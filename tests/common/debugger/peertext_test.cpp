#include "debugger/peertext.h"

#include <vesk/common/debugger/clientinfo.h>

#include <gtest/gtest.h>

#include <string>

using namespace VESK::Common;
using Debugger::ClientInfo;

namespace {

std::string shown(BasicString<char> const& text) {
    return std::string(text.getCString(), text.getLength());
}

}  // namespace

// A client's text longer than the bound is cut where no character is split when it reads as
// UTF-8, and at the bound when it does not; both forms of the cut agree.
TEST(PeerText, ACutFallsBeforeTheCharacterTheBoundSplitsWhenTheTextIsUtf8) {
    std::size_t const bound = ClientInfo::MAX_TEXT_BYTES;
    std::string const e = "\xC3\xA9";      // é, two bytes
    std::string const euro = "\xE2\x82\xAC";  // €, three bytes
    std::string const clef = "\xF0\x9D\x84\x9E";  // U+1D11E, four bytes
    struct Case {
        char const* what;
        std::string text;
        std::size_t kept;
    } const cases[] = {
        {"ASCII", std::string(bound + 10, 'a'), bound},
        {"exactly the bound", std::string(bound - 2, 'a') + e, bound},
        {"a two-byte character across the bound", std::string(bound - 1, 'a') + e + "tail", bound - 1},
        {"a three-byte character, its first byte at the bound", std::string(bound - 1, 'a') + euro, bound - 1},
        {"a three-byte character, two bytes before the bound", std::string(bound - 2, 'a') + euro + "b", bound - 2},
        {"a four-byte character across the bound", std::string(bound - 3, 'a') + clef, bound - 3},
        {"the character after the bound ends the text early", std::string(bound - 1, 'a') + "\xE2\x82", bound},
        {"no UTF-8 before the bound", "\xC3" + std::string(bound - 2, 'a') + e, bound},
        {"a character across the bound that is no UTF-8 (overlong)", std::string(bound - 1, 'a') + "\xC0\xAF",
         bound},
        {"a surrogate across the bound", std::string(bound - 1, 'a') + "\xED\xA0\x80", bound},
        {"Latin-1 across the bound", std::string(bound - 1, 'a') + "\xE9" "abc", bound},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const expected = c.text.substr(0, c.kept);
        EXPECT_EQ(expected, shown(Debugger::boundedPeerText(
                                BasicString<char>(c.text.c_str(), static_cast<unsigned int>(c.text.size())))));
        EXPECT_EQ(expected, shown(Debugger::boundedPeerText(c.text.c_str())));
    }
    // Shorter texts stay whole, whatever their bytes.
    EXPECT_EQ("\xC3", shown(Debugger::boundedPeerText("\xC3")));
}

// Host code written against the bound's former name still compiles, and gets the same value.
TEST(PeerText, TheBoundsFormerNameStaysAnAlias) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    EXPECT_EQ(ClientInfo::MAX_TEXT_BYTES, ClientInfo::MAX_ASSERTION_TEXT_BYTES);
#pragma GCC diagnostic pop
}
