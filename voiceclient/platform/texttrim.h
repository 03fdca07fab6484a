#ifndef VESK_VOICECLIENT_PLATFORM_TEXTTRIM_H
#define VESK_VOICECLIENT_PLATFORM_TEXTTRIM_H

#include <string>

namespace VESK {
namespace VoiceClient {

/// Blanks, tabs, line breaks and the other control codes (every byte of code 32 or less,
/// compared unsigned) count as blanks in names, numbers and file names.
inline bool isBlankCode(char c) {
    return static_cast<unsigned char>(c) <= 32;
}

/// `text` without the blanks at both ends.
inline std::string trimBlanks(std::string const& text) {
    std::size_t begin = 0;
    std::size_t end = text.size();
    while (begin < end && isBlankCode(text[begin])) {
        ++begin;
    }
    while (end > begin && isBlankCode(text[end - 1])) {
        --end;
    }
    return text.substr(begin, end - begin);
}

}  // namespace VoiceClient
}  // namespace VESK

#endif
