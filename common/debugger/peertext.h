#ifndef VESK_COMMON_DEBUGGER_PEERTEXT_H
#define VESK_COMMON_DEBUGGER_PEERTEXT_H

#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/utility/basicstring.h>

#include <cstring>

namespace VESK {
namespace Common {
namespace Debugger {

/// The first ClientInfo::MAX_TEXT_BYTES bytes of `text` ([in]), a text that came from a
/// debugging client (its computer or user name, a name it asked for); the whole text when
/// shorter. What the server keeps, logs, asserts or sends back of such a text is this, so that
/// a client that sends a name of megabytes costs the host no more than a short one. The cut
/// falls on a byte: the protocol's strings are bytes of no stated encoding.
inline BasicString<char> boundedPeerText(BasicString<char> const& text) {
    return text.getLength() <= ClientInfo::MAX_TEXT_BYTES ? text : text.substr(0, ClientInfo::MAX_TEXT_BYTES);
}

/// boundedPeerText of the zero-terminated `text` ([in]), which is read no further than the cut.
inline BasicString<char> boundedPeerText(char const* text) {
    return BasicString<char>(text, static_cast<unsigned int>(::strnlen(text, ClientInfo::MAX_TEXT_BYTES)));
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
