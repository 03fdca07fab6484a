#include <vesk/voiceclient/ui/dialogresponder.h>
#include <vesk/voiceclient/ui/uifiledialog.h>

namespace VESK {
namespace VoiceClient {

bool UiFileDialog::execute() {
    return getDialogResponder()->answerFileDialog(*this);
}

}  // namespace VoiceClient
}  // namespace VESK
