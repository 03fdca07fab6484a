#ifndef VESK_COMMON_DEBUG_CALLSTACK_H
#define VESK_COMMON_DEBUG_CALLSTACK_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debug {

/// One frame of a captured call stack. Fields the system cannot tell stay empty (and the
/// line 0).
struct CallStackEntry {
    BasicString<char> functionName;
    BasicString<char> fileName;
    uint32_t line = 0;
    BasicString<char> moduleName;
};

typedef Container::List<CallStackEntry> CallStack;

/// Selects what formatCallStack lists for each frame; the bits combine.
enum CallStackListingOption {
    CSLO_NONE = 0,      ///< no call-stack section at all
    CSLO_FUNCTION = 1,  ///< the function name
    CSLO_FILELINE = 2,  ///< the source file and line
    CSLO_MODULE = 8     ///< the module name
};

/// Fills `callStack` (emptied first) with the calling thread's stack, innermost frame first,
/// starting with the caller of captureCallStack. Each frame names its module (the base name of
/// the file the loader opened, such as "libveskcommon.so.1", the library's SONAME) and its
/// function, demangled, when the module exports the function's symbol; functions with hidden
/// visibility and executables linked without exported symbols give an empty name. The source file and line are not known here and
/// stay empty and 0. Costs a stack walk and one symbol lookup per frame; no file access.
/// Callable from any thread; walks only the calling thread.
VESKCOMMON_API void captureCallStack(CallStack& callStack);

/// The listing of the exception report: per frame, the module, ", " file " (" line ")",
/// ": " function (each as `option` selects), then "\n   ". Empty for option 0 or no frames.
VESKCOMMON_API BasicString<char> formatCallStack(unsigned int option, CallStack const& callStack);

}  // namespace Debug
}  // namespace Common
}  // namespace VESK

#endif
