#ifndef VESK_VOICECLIENT_FORMS_SESSIONDIALOGS_H
#define VESK_VOICECLIENT_FORMS_SESSIONDIALOGS_H

#include "api.h"
#include "ui/uiform.h"

namespace VESK {
namespace VoiceClient {

/// The dialog that names a training session to save (caption "1"): "Bezeichnung" over the edit
/// `Edit1` ("Besprechung 1"), "Beschreibung" over the memo `Memo1` ("Beschreibung zur 1.
/// Besprechung"), and the buttons `OKBtn` ("OK") and `AbortBtn` ("Abort"). Its choices are not
/// read: the host gets a fixed folder whatever the user does (vcGetSessionFileName()).
/// Threads: as UiForm.
class TOLVARVOICE_API TsaveDialog : public UiForm {
public:
    TsaveDialog();
};

/// The dialog that picks a training session to load (caption "Lade Session"):
/// "Verfügbare Sessions:" over the list `ListBox1` ("Besprechung 1"), "Beschreibung:" over the
/// memo `Memo1`, and the buttons `OKBtn` and `AbortBtn`. Its choices are not read either.
/// Threads: as UiForm.
class TOLVARVOICE_API TloadDialog : public UiForm {
public:
    TloadDialog();
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
