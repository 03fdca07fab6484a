#include <vesk/common/debug/callstack.h>

namespace VESK {
namespace Common {
namespace Debug {

void captureCallStack(CallStack& callStack) {
    callStack.clear();
}

BasicString<char> formatCallStack(unsigned int option, CallStack const& callStack) {
    BasicString<char> text;
    if (option == 0) {
        return text;
    }
    for (CallStack::const_iterator it = callStack.begin(); it != callStack.end(); ++it) {
        bool written = false;
        if ((option & CSLO_MODULE) != 0) {
            text += it->moduleName;
            written = true;
        }
        if ((option & CSLO_FILELINE) != 0) {
            if (written) {
                text += ", ";
            }
            text += it->fileName;
            text += " (";
            text += BasicString<char>(static_cast<unsigned int>(it->line));
            text += ")";
            written = true;
        }
        if ((option & CSLO_FUNCTION) != 0) {
            if (written) {
                text += ": ";
            }
            text += it->functionName;
        }
        text += "\n   ";
    }
    return text;
}

}  // namespace Debug
}  // namespace Common
}  // namespace VESK
