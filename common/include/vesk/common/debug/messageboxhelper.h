#ifndef VESK_COMMON_DEBUG_MESSAGEBOXHELPER_H
#define VESK_COMMON_DEBUG_MESSAGEBOXHELPER_H

#include <vesk/common/api.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {
namespace Debug {

/// Icons of MessageBoxHelper; any other type shows no icon.
enum MessageBoxType { MBT_NONE = 0, MBT_WARNING = 1, MBT_ERROR = 2 };

/// Answers of MessageBoxHelper.
enum MessageBoxResult { MBR_OK = 0, MBR_YES = 1, MBR_NO = 2, MBR_CANCEL = 3 };

/// Buttons a message box shower may report; ANSWER_FAILED when it could not show the box.
enum MessageBoxAnswer {
    ANSWER_FAILED = 0,
    ANSWER_OK,
    ANSWER_CANCEL,
    ANSWER_ABORT,
    ANSWER_RETRY,
    ANSWER_IGNORE,
    ANSWER_YES,
    ANSWER_NO
};

/// Shows a modal box with one OK button and answers the button pressed. The default writes
/// the caption and the text to stderr and answers OK; a host that wants a window installs
/// its own with setMessageBoxShower.
typedef MessageBoxAnswer (*MessageBoxShower)(char const* caption, char const* text, int type);

/// Installs `shower` (null restores the default). Not locked: call it during start-up.
VESKCOMMON_API void setMessageBoxShower(MessageBoxShower shower);

/// Shows `text` under `caption` with the icon of `type` and maps the answer: OK 0, Yes 1,
/// No 2, Cancel 3. Any other answer raises "Some buttons have been defined, which have no
/// assigned returnvalue" and yields 3. Blocks the calling thread until the box closes.
VESKCOMMON_API int MessageBoxHelper(BasicString<char> const& caption, BasicString<char> const& text, int type);

}  // namespace Debug
}  // namespace Common
}  // namespace VESK

#endif
