#ifndef VESK_VOICECLIENT_UI_UIFONT_H
#define VESK_VOICECLIENT_UI_UIFONT_H

#include <string>

namespace VESK {
namespace VoiceClient {

/// Style flags of a UiFont, combined with |.
enum UiFontStyle : unsigned {
    UI_FONT_BOLD = 1,
    UI_FONT_ITALIC = 2,
    UI_FONT_UNDERLINE = 4,
    UI_FONT_STRIKEOUT = 8,
};

/// The font a control shows its text in. The headless window runtime draws nothing: it keeps
/// the font for the host that draws the window. The default value is the host's own default
/// font: no face named, size 0, no style.
struct UiFont {
    /// The face, e.g. "DejaVu Sans"; "" for the host's default face.
    std::string name;
    /// Points; 0 for the host's default size.
    int size = 0;
    /// UiFontStyle flags.
    unsigned style = 0;

    bool operator==(UiFont const& other) const {
        return name == other.name && size == other.size && style == other.style;
    }
    bool operator!=(UiFont const& other) const { return !(*this == other); }
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
