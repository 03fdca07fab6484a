#ifndef VESK_COMMON_LIBRARY_H
#define VESK_COMMON_LIBRARY_H

#include <vesk/common/api.h>
#include <vesk/common/libraryhold.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

namespace VESK {
namespace Common {

namespace Debug {
class LogReporter;
}

/// Library-wide services that the kit libraries use: the allocators made at start and the
/// library's log reporter. Interface::initLibrary calls init, and the last closeLibrary
/// calls close, or, while kit objects still hold the library (hold), the release of the
/// last hold does. The getters may be called from any thread while the library is started
/// or held and return empty pointers (a null reporter) otherwise.
class VESKCOMMON_API Library {
public:
    /// Makes one thread-safe "FreeList" allocator over `parent` (its memory and its chunks
    /// come from there) and makes it the debug, exception, string and temporary allocator;
    /// then the log manager and the reporter "Common". Not thread-safe.
    static void init(SharedPtr<Memory::Allocator> const& parent);
    /// Undoes init: removes the reporter, destroys the log manager, empties the four
    /// allocator pointers (the last of them destroys the free-list allocator).
    static void close();

    /// Assertion texts, the log manager and exception call-stack lists.
    static SharedPtr<Memory::Allocator> const& getDebugAlloc();
    /// Every thrown exception.
    static SharedPtr<Memory::Allocator> const& getExceptionAlloc();
    /// Every BasicString.
    static SharedPtr<Memory::Allocator> const& getStringAlloc();
    /// Counter blocks of SimpleReferenceCount pointers.
    static SharedPtr<Memory::Allocator> const& getTempAlloc();

    /// The reporter named "Common"; null before init and after close.
    static Debug::LogReporter* getLogReporter();

    /// Counted holds of kit objects that a host may keep past the last closeLibrary (taken
    /// through a LibraryHold member, libraryhold.h): while one is left, that close keeps
    /// the services above for them, and the release of the last hold after it calls close.
    /// A start while holds of the last one are left carries on with its services (its
    /// memory callback is ignored, as for a nested start). Any thread may hold and release
    /// while the library is started.
    static void hold();
    static void release();
};

/// The hold of veskcommon's services (libraryhold.h).
typedef LibraryHold<&Library::hold, &Library::release> CommonLibraryHold;

}  // namespace Common
}  // namespace VESK

#endif
