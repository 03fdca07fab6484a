#ifndef VESK_COMMON_INTERFACE_H
#define VESK_COMMON_INTERFACE_H

#include <vesk/common/api.h>
#include <vesk/common/callback/assertcallback.h>
#include <vesk/common/callback/memorycallback.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

namespace VESK {
namespace Common {

namespace Debug {
class LogReporter;
}

/// The host's entry to veskcommon. Start the library with initLibrary before anything else
/// of the kit is used, and close it as often as it was started. Start, close and
/// setAssertCallback are not locked: call them from one thread while no other thread uses
/// the kit. The getters may be called from any thread while the library is started.
class VESKCOMMON_API Interface {
public:
    /// Counted start. The first call makes the global allocator: a thread-safe allocator
    /// named "Callback" over `memoryCallback` (whose memory also holds the allocator object),
    /// or one named "Default" over the run-time heap when the pointer is empty; then the
    /// library allocators, the log manager and the reporter "Common". Nested calls only
    /// count and ignore their callback, and so does a first call while kit objects of the
    /// last start are still held (see closeLibrary): it carries on with that start's
    /// allocators, which those objects' memory goes back to.
    static void initLibrary(SharedPtr<Callback::MemoryCallback> const& memoryCallback =
                                SharedPtr<Callback::MemoryCallback>());
    /// Counted stop; the last one undoes the start and empties getGlobalAllocator. Kit
    /// objects that the host may keep past it (a DatatypeManager, a FunctionRegistrar, a
    /// FunctionDeclarationManager, and those of the other libraries) hold the library's
    /// allocators and reporter for their destruction: then the release of the last of them
    /// undoes the start, and the host may destroy them after this call. Closing more often
    /// than starting raises "Deinit is called to often for: Common".
    static void closeLibrary();

    /// The global allocator; empty before the first start and after the last close.
    static SharedPtr<Memory::Allocator> const& getGlobalAllocator();
    /// The reporter named "Common" (as Library::getLogReporter).
    static Debug::LogReporter* getLogReporter();

    /// Makes `callback` the sink of every assertion; an empty pointer restores the default
    /// on the next getAssertCallback. Independent of start and close.
    static void setAssertCallback(SharedPtr<Callback::AssertCallback> const& callback);
    /// The assertion sink; installs the default callback (stderr) when none is set, so it
    /// is never empty on return.
    static SharedPtr<Callback::AssertCallback> const& getAssertCallback();
};

}  // namespace Common
}  // namespace VESK

#endif
