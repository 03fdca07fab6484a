#ifndef VESK_COMMON_DEBUGGER_PEERTEXT_H
#define VESK_COMMON_DEBUGGER_PEERTEXT_H

#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

/// The most bytes of a text that came from a debugging client (a name it asked for, its
/// computer or user name) that an assertion shows: the first bytes tell what was asked, and
/// a client that sends a name of megabytes must not make the host print megabytes.
constexpr uint32_t MAX_SHOWN_PEER_TEXT_BYTES = 256;

/// The first MAX_SHOWN_PEER_TEXT_BYTES bytes of `text` ([in]); the whole text when shorter.
inline BasicString<char> shownPeerText(BasicString<char> const& text) {
    return text.getLength() <= MAX_SHOWN_PEER_TEXT_BYTES ? text : text.substr(0, MAX_SHOWN_PEER_TEXT_BYTES);
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
