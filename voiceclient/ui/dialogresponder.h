#ifndef VESK_VOICECLIENT_UI_DIALOGRESPONDER_H
#define VESK_VOICECLIENT_UI_DIALOGRESPONDER_H

#include "api.h"
#include "audio/waveformat.h"
#include "codecs/acmdriver.h"
#include "ui/uifont.h"

#include <memory>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

class UiFileDialog;
class UiForm;

/// Answers of a message box.
enum UiDialogAnswer {
    UI_ID_OK = 1,
    UI_ID_CANCEL = 2,
};

/// Who answers the modal dialogs of the headless window runtime: message boxes, modal forms,
/// file dialogs, the audio format chooser and the font dialog. No window system shows them; the responder that
/// the host installs (setDialogResponder()) answers each at once, on the thread that showed it.
/// This base class is the default responder:
///
/// - a message box writes "<caption>: <text>" and a line break to stderr and answers UI_ID_OK;
/// - a modal form, a file dialog, the format chooser and the font dialog are cancelled.
///
/// A host or test derives from it to answer otherwise:
///
///     class AnswerOk : public DialogResponder {
///         void answerModalForm(UiForm& form) override { form.findControl("c_button_ok")->click(); }
///     };
///     setDialogResponder(std::make_shared<AnswerOk>());
///
/// Threads: the answers run on the thread that shows the dialog; a responder used by several
/// windows must be thread-safe.
class TOLVARVOICE_API DialogResponder {
public:
    DialogResponder() = default;
    virtual ~DialogResponder();

    DialogResponder(DialogResponder const&) = delete;
    DialogResponder& operator=(DialogResponder const&) = delete;

    /// A message box titled `caption` saying `text`. Returns the answer (UiDialogAnswer).
    virtual int answerMessageBox(std::string const& caption, std::string const& text);
    /// `form` is shown modally: the responder may change and click its controls; the form's
    /// modal result when it returns is the dialog's (none counts as UI_MR_CANCEL).
    virtual void answerModalForm(UiForm& form);
    /// `dialog` is shown: the responder may set its file name. Returns true for OK.
    virtual bool answerFileDialog(UiFileDialog& dialog);
    /// The format chooser titled `title` offers `choices`, starting from `format`; the responder
    /// sets `format` to the chosen one. Returns true for OK.
    virtual bool answerFormatChooser(std::string const& title, std::vector<AcmFormatChoice> const& choices,
                                     WaveFormat& format);
    /// The font dialog offers `font` at first; the responder sets `font` to the chosen one.
    /// Returns true for OK.
    virtual bool answerFontDialog(UiFont& font);
};

/// Installs `responder` for every dialog shown from now on; null installs the default.
TOLVARVOICE_API void setDialogResponder(std::shared_ptr<DialogResponder> responder);
/// The installed responder (the default until one is installed); never null.
TOLVARVOICE_API std::shared_ptr<DialogResponder> getDialogResponder();

/// Shows a message box titled `caption` saying `text`. Returns the responder's answer.
TOLVARVOICE_API int showMessageBox(std::string const& caption, std::string const& text);
/// Shows the audio format chooser titled `title` on the codec registry's formats, starting from
/// `format`, which receives the choice. Returns true for OK.
TOLVARVOICE_API bool chooseFormat(std::string const& title, WaveFormat& format);
/// Shows the font dialog starting from `font`, which receives the choice. Returns true for OK;
/// on Cancel `font` is left as it was.
TOLVARVOICE_API bool chooseFont(UiFont& font);

}  // namespace VoiceClient
}  // namespace VESK

#endif
