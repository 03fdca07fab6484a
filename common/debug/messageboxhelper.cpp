/*
 * Shows a message box through a replaceable function and translates its answer into the MBR_
 * result the callers work with; until another function is set, the text goes to stderr and the
 * result is MBR_OK.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/messageboxhelper.h>

#include <cstdio>

namespace VESK {
namespace Common {
namespace Debug {

namespace {

// No windows here: the default box is a block of text on stderr, acknowledged at once.
MessageBoxAnswer showOnStderr(char const* caption, char const* text, int type) {
    // A type other than warning or error is labelled "Message".
    char const* kind = type == MBT_WARNING ? "Warning" : (type == MBT_ERROR ? "Error" : "Message");
    std::fprintf(stderr, "[%s] %s\n%s\n", kind, caption, text);
    std::fflush(stderr);
    return ANSWER_OK;
}

MessageBoxShower gShower = &showOnStderr;

}  // namespace

// Null brings the stderr box back, so gShower can be called without a check.
void setMessageBoxShower(MessageBoxShower shower) {
    gShower = shower != nullptr ? shower : &showOnStderr;
}

int MessageBoxHelper(BasicString<char> const& caption, BasicString<char> const& text, int type) {
    switch (gShower(caption.getCString(), text.getCString(), type)) {
        case ANSWER_OK:
            return MBR_OK;
        case ANSWER_YES:
            return MBR_YES;
        case ANSWER_NO:
            return MBR_NO;
        case ANSWER_CANCEL:
            return MBR_CANCEL;
        default:
            // An answer outside the four known ones raises an assertion and then counts as a
            // cancel.
            VESK_ASSERT_ALWAYS("Some buttons have been defined, which have no assigned returnvalue");
            return MBR_CANCEL;
    }
}

}  // namespace Debug
}  // namespace Common
}  // namespace VESK
