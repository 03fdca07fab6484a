#include <vesk/common/debug/callstack.h>
#include <vesk/common/library.h>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>

#include <cstdlib>
#include <cstring>

namespace VESK {
namespace Common {
namespace Debug {

namespace {

// Most stacks fit here; deeper ones are walked again into a larger buffer.
constexpr int INLINE_FRAMES = 128;
// Bounds the retries on a runaway recursion; its innermost frames are the ones that matter.
constexpr int MAX_FRAMES = 1 << 16;

// The symbol that holds `address` and the base name of its module. Only symbols in a
// module's dynamic table are found: functions with hidden visibility, static functions and
// executables linked without exported symbols give an empty name.
CallStackEntry describeFrame(void* returnAddress) {
    CallStackEntry entry;
    // A return address may point just past the function that made the call (when the call
    // was its last instruction): look up the call instruction itself.
    void const* address = static_cast<char const*>(returnAddress) - 1;
    Dl_info info;
    if (dladdr(address, &info) == 0) {
        return entry;
    }
    if (info.dli_fname != nullptr) {
        char const* slash = std::strrchr(info.dli_fname, '/');
        entry.moduleName = slash != nullptr ? slash + 1 : info.dli_fname;
    }
    if (info.dli_sname != nullptr) {
        int status = 0;
        char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
        entry.functionName = (status == 0 && demangled != nullptr) ? demangled : info.dli_sname;
        std::free(demangled);
    }
    return entry;
}

// Appends the frames from the one that returns to `caller` on, innermost first. The
// frames before it belong to the walk itself: captureCallStack, this library's helpers, and
// whatever a sanitizer puts around backtrace.
void appendFrames(CallStack& callStack, void* const* frames, int count, void const* caller) {
    int first = 0;
    while (first < count && frames[first] != caller) {
        ++first;
    }
    if (first == count) {
        first = 1;  // the caller is not on the walked stack: drop captureCallStack's own frame
    }
    for (int i = first; i < count; ++i) {
        callStack.push_back(describeFrame(frames[i]));
    }
}

// A frame buffer from the debug allocator, returned however the capture ends.
class FrameBuffer {
public:
    FrameBuffer(SharedPtr<Memory::Allocator> const& allocator, int capacity)
        : mAllocator(allocator),
          mFrames(static_cast<void**>(allocator->alloc(static_cast<unsigned int>(capacity * sizeof(void*))))) {}
    ~FrameBuffer() {
        if (mFrames != nullptr) {
            mAllocator->free(mFrames);
        }
    }
    FrameBuffer(FrameBuffer const&) = delete;
    FrameBuffer& operator=(FrameBuffer const&) = delete;

    void** get() const { return mFrames; }

private:
    SharedPtr<Memory::Allocator> mAllocator;
    void** mFrames;
};

// Walks a stack deeper than the inline buffer into ever larger buffers; false when no
// memory was available for one.
bool captureDeepStack(CallStack& callStack, void const* caller) {
    SharedPtr<Memory::Allocator> const& allocator = Library::getDebugAlloc();
    if (allocator.isNull()) {
        return false;
    }
    for (int capacity = INLINE_FRAMES * 2;; capacity *= 2) {
        FrameBuffer buffer(allocator, capacity);
        if (buffer.get() == nullptr) {
            return false;
        }
        int count = backtrace(buffer.get(), capacity);
        if (count < capacity || capacity >= MAX_FRAMES) {
            appendFrames(callStack, buffer.get(), count, caller);
            return true;
        }
    }
}

}  // namespace

// Not inlined, so that its return address is its caller's frame.
__attribute__((noinline)) void captureCallStack(CallStack& callStack) {
    void const* caller = __builtin_return_address(0);
    callStack.clear();
    void* frames[INLINE_FRAMES];
    int count = backtrace(frames, INLINE_FRAMES);
    if (count == INLINE_FRAMES && captureDeepStack(callStack, caller)) {
        return;
    }
    // Without memory for a deeper walk the innermost frames are better than none.
    appendFrames(callStack, frames, count, caller);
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
