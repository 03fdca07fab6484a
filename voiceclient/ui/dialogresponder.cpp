/*
 * Keeps one process-wide responder and passes dialogs on to it. Each dialog fetches the responder
 * again through getDialogResponder(), so a replacement counts from the next dialog on, while the
 * returned pointer keeps the old one alive until its answer is done. The base class answers
 * without waiting for anyone, so a host that installs nothing still gets a result.
 */
#include "codecs/acmcodecregistry.h"
#include "ui/dialogresponder.h"
#include "ui/installed.h"
#include "ui/uiform.h"

#include <cstdio>

namespace VESK {
namespace VoiceClient {

namespace {

Installed<DialogResponder> gResponder;

}  // namespace

DialogResponder::~DialogResponder() = default;

int DialogResponder::answerMessageBox(std::string const& caption, std::string const& text) {
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
    return UI_ID_OK;
}

void DialogResponder::answerModalForm(UiForm&) {}

bool DialogResponder::answerFileDialog(UiFileDialog&) {
    return false;
}

bool DialogResponder::answerFormatChooser(std::string const&, std::vector<AcmFormatChoice> const&, WaveFormat&) {
    return false;
}

bool DialogResponder::answerFontDialog(UiFont&) {
    return false;
}

void setDialogResponder(std::shared_ptr<DialogResponder> responder) {
    gResponder.set(std::move(responder));
}

std::shared_ptr<DialogResponder> getDialogResponder() {
    return gResponder.get();
}

int showMessageBox(std::string const& caption, std::string const& text) {
    return getDialogResponder()->answerMessageBox(caption, text);
}

// The responder works on the caller's `format` itself, so a change it makes before a Cancel stays.
bool chooseFormat(std::string const& title, WaveFormat& format) {
    return getDialogResponder()->answerFormatChooser(title, AcmCodecRegistry::instance().getFormats(), format);
}

bool chooseFont(UiFont& font) {
    // The responder works on a copy, so that a Cancel leaves the caller's font as it was even
    // when the responder changed it before cancelling.
    UiFont chosen = font;
    if (!getDialogResponder()->answerFontDialog(chosen)) {
        return false;
    }
    font = chosen;
    return true;
}

}  // namespace VoiceClient
}  // namespace VESK
