/*
 * Fills the dialogs for saving and loading a session with fixed sample texts: each constructor
 * adds its own captions and inputs and then calls the shared helper for the two buttons.
 */
#include "forms/sessiondialogs.h"

namespace VESK {
namespace VoiceClient {

namespace {

char const* const DESCRIPTION = "Beschreibung zur 1. Besprechung";
char const* const SESSION = "Besprechung 1";

void addLabel(UiForm& form, char const* name, char const* caption) { form.addControl(UI_LABEL, name).setText(caption); }

void addButtons(UiForm& form) {
    UiControl& ok = form.addControl(UI_BUTTON, "OKBtn");
    ok.setText("OK");
    // The modal results tell the caller which button ended the dialog: UI_MR_OK for OKBtn,
    // UI_MR_CANCEL for AbortBtn.
    ok.setModalResult(UI_MR_OK);
    UiControl& abort = form.addControl(UI_BUTTON, "AbortBtn");
    abort.setText("Abort");
    abort.setModalResult(UI_MR_CANCEL);
}

}  // namespace

TsaveDialog::TsaveDialog() : UiForm("saveDialog", "1") {
    addLabel(*this, "Label1", "Bezeichnung");
    addControl(UI_EDIT, "Edit1").setText(SESSION);
    addLabel(*this, "Label2", "Beschreibung");
    addControl(UI_MEMO, "Memo1").setText(DESCRIPTION);
    addButtons(*this);
}

TloadDialog::TloadDialog() : UiForm("loadDialog", "Lade Session") {
    // The two escaped bytes are "ü" in UTF-8, so the caption does not depend on the encoding of
    // the source file.
    addLabel(*this, "Label1", "Verf\xC3\xBC"
                              "gbare Sessions:");
    UiControl& list = addControl(UI_LIST_BOX, "ListBox1");
    list.setItems({SESSION});
    addLabel(*this, "Label2", "Beschreibung:");
    addControl(UI_MEMO, "Memo1").setText(DESCRIPTION);
    addButtons(*this);
}

}  // namespace VoiceClient
}  // namespace VESK
