#ifndef VESK_COMMON_DEBUGGER_PEERTEXT_H
#define VESK_COMMON_DEBUGGER_PEERTEXT_H

#include <vesk/common/api.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/utility/basicstring.h>

#include <cstring>

namespace VESK {
namespace Common {
namespace Debugger {

/// Where a text of `length` bytes at `text` ([in], length above ClientInfo::MAX_TEXT_BYTES)
/// is cut: before the character that spans the MAX_TEXT_BYTES-th byte when the text is
/// UTF-8 as far as it is read (the first MAX_TEXT_BYTES bytes and the rest of the character
/// the bound falls in), else at MAX_TEXT_BYTES, a byte. Reads at most 3 bytes past the bound.
VESKCOMMON_API unsigned int peerTextCut(char const* text, unsigned int length);

/// The first ClientInfo::MAX_TEXT_BYTES bytes of `text` ([in]), a text that came from a
/// debugging client (its computer or user name, a name it asked for); the whole text when
/// shorter. What the server keeps, logs, asserts or sends back of such a text is this, so that
/// a client that sends a name of megabytes costs the host no more than a short one. The
/// protocol's strings are bytes of no stated encoding: a text that reads as UTF-8 is cut
/// before the character the bound falls in, so that no part of a character is stored, logged
/// or quoted; any other text is cut at the bound (peerTextCut).
inline BasicString<char> boundedPeerText(BasicString<char> const& text) {
    return text.getLength() <= ClientInfo::MAX_TEXT_BYTES
               ? text
               : text.substr(0, peerTextCut(text.getCString(), text.getLength()));
}

/// boundedPeerText of the zero-terminated `text` ([in]), which is read no further than the
/// cut and the rest of the character there (3 bytes).
inline BasicString<char> boundedPeerText(char const* text) {
    unsigned int const length = static_cast<unsigned int>(::strnlen(text, ClientInfo::MAX_TEXT_BYTES + 3));
    return BasicString<char>(text, length <= ClientInfo::MAX_TEXT_BYTES ? length : peerTextCut(text, length));
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
