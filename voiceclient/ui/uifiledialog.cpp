/*
 * Leaves the whole dialog to the responder and returns its answer.
 */
#include "ui/dialogresponder.h"
#include "ui/uifiledialog.h"

namespace VESK {
namespace VoiceClient {

bool UiFileDialog::execute() {
    return getDialogResponder()->answerFileDialog(*this);
}

}  // namespace VoiceClient
}  // namespace VESK
