#include "debug/assertfilter.h"

#include <vesk/common/callback/callbackallocator.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logmanager.h>
#include <vesk/common/initcounter.h>
#include <vesk/common/interface.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/defaultallocator.h>
#include <vesk/common/memory/freelistallocator.h>
#include <vesk/common/memory/threadsafeallocwrapper.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <new>

namespace VESK {
namespace Common {

namespace {

// The library's static objects, constructed at load in this order and destroyed at unload
// in the reverse order; the counter's unload assertion relies on that order.
SharedPtr<Memory::Allocator> gGlobalAllocator;
InitCounter gCommonCounter("Common");
SharedPtr<Callback::AssertCallback> gAssertCallback;

// Destroyed just before gAssertCallback: assertions raised later during unload (the
// counter's) must not store a new callback into a destroyed pointer.
struct AssertSinkGuard {
    bool alive = true;
    ~AssertSinkGuard() { alive = false; }
} gAssertSink;

SharedPtr<Memory::Allocator> gDebugAllocator;
SharedPtr<Memory::Allocator> gExceptionAllocator;
SharedPtr<Memory::Allocator> gStringAllocator;
SharedPtr<Memory::Allocator> gTempAllocator;

Debug::LogReporter* gLogReporter = nullptr;

// Holds of kit objects that may outlive the host's last close (Library::hold). The services
// exist from the start-up until the host has closed and no hold is left; gHostStarted is
// whether the host's starts are outstanding.
std::atomic<int32_t> gCommonHolds{0};
std::atomic<bool> gServicesUp{false};
std::atomic<bool> gHostStarted{false};
// The global allocator of the running services, also after the host's last close.
SharedPtr<Memory::Allocator> gServicesGlobalAllocator;

// Undoes the start-up once the host has closed and nothing holds the library any more.
void endServices() {
    Library::close();
    gServicesGlobalAllocator.reset();
    gServicesUp = false;
}

typedef Memory::ThreadSafeAllocWrapper<Memory::DefaultAllocator, 4000> DefaultGlobalAllocator;
typedef Memory::ThreadSafeAllocWrapper<Callback::CallbackAllocator, 4000> CallbackGlobalAllocator;
typedef Memory::ThreadSafeAllocWrapper<Memory::FreeListAllocator, 4000> LibraryAllocator;

}  // namespace

// --- InitCounter ---------------------------------------------------------------------------

InitCounter::InitCounter(char const* name) : mInitCount(0) {
    std::memset(mName, 0, sizeof(mName));
    if (name != nullptr) {
        std::strncpy(mName, name, MAX_NAME_LENGTH);
    }
}

InitCounter::~InitCounter() {
    VESK_ASSERT(mInitCount == 0, mName << " still has " << mInitCount << " initialisations left! ");
}

int32_t InitCounter::increment() {
    return ++mInitCount;
}

int32_t InitCounter::decrement() {
    VESK_ASSERT_COND(mInitCount != 0, "mInitCount > 0", "Deinit is called to often for: " << mName);
    return --mInitCount;
}

// --- ReferenceCounter ----------------------------------------------------------------------

ReferenceCounter* ReferenceCounter::create() {
    SharedPtr<Memory::Allocator> const& allocator = Library::getTempAlloc();
    VESK_ASSERT(!allocator.isNull(), "The common library is not started: no allocator for a reference counter");
    void* memory = allocator.isNull() ? nullptr : allocator->alloc(sizeof(ReferenceCounter));
    if (memory == nullptr) {
        throw std::bad_alloc();
    }
    Memory::Allocator::addReferenceTo(allocator.get());
    return new (memory) ReferenceCounter{1, allocator.get()};
}

void ReferenceCounter::destroy(ReferenceCounter* counter) {
    Memory::Allocator* allocator = counter->mAllocator;
    counter->~ReferenceCounter();
    allocator->free(counter);
    Memory::Allocator::releaseReferenceTo(allocator);
}

// --- Library -------------------------------------------------------------------------------

void Library::init(SharedPtr<Memory::Allocator> const& parent) {
    SharedPtr<Memory::Allocator> freeList(new (parent) LibraryAllocator(parent));
    gDebugAllocator = freeList;
    gExceptionAllocator = freeList;
    gStringAllocator = freeList;
    gTempAllocator = freeList;
    Singleton<Debug::LogManager>::createInstance(gDebugAllocator);
    gLogReporter = Debug::LogManager::getInstance()->createLogReporter("Common");
}

void Library::close() {
    if (Debug::LogManager::getInstance() != nullptr) {
        Debug::LogManager::getInstance()->removeLogReporter(gLogReporter);
    }
    gLogReporter = nullptr;
    Singleton<Debug::LogManager>::destroyInstance();
    gDebugAllocator.reset();
    gExceptionAllocator.reset();
    gStringAllocator.reset();
    gTempAllocator.reset();
}

SharedPtr<Memory::Allocator> const& Library::getDebugAlloc() { return gDebugAllocator; }
SharedPtr<Memory::Allocator> const& Library::getExceptionAlloc() { return gExceptionAllocator; }
SharedPtr<Memory::Allocator> const& Library::getStringAlloc() { return gStringAllocator; }
SharedPtr<Memory::Allocator> const& Library::getTempAlloc() { return gTempAllocator; }
Debug::LogReporter* Library::getLogReporter() { return gLogReporter; }

void Library::hold() {
    ++gCommonHolds;
}

void Library::release() {
    if (--gCommonHolds == 0 && gServicesUp && !gHostStarted) {
        endServices();
    }
}

// --- Interface -----------------------------------------------------------------------------

void Interface::initLibrary(SharedPtr<Callback::MemoryCallback> const& memoryCallback) {
    if (static_cast<uint32_t>(gCommonCounter.increment()) > 1) {
        return;
    }
    if (gServicesUp && gCommonHolds > 0) {
        // Objects of the last start still hold its services: this start carries on with them
        // and their global allocator, so that what those objects return goes back where it
        // came from.
        gGlobalAllocator = gServicesGlobalAllocator;
        gHostStarted = true;
        return;
    }
    Memory::Allocator* global = nullptr;
    if (!memoryCallback.isNull()) {
        global = new (memoryCallback) CallbackGlobalAllocator();
    } else {
        global = new DefaultGlobalAllocator();
    }
    VESK_ASSERT(global != nullptr, "The memory callback gave no memory for the global allocator");
    if (global == nullptr) {
        gCommonCounter.mInitCount = 0;
        return;
    }
    gGlobalAllocator = global;
    gServicesGlobalAllocator = gGlobalAllocator;
    Library::init(gGlobalAllocator);
    gServicesUp = true;
    gHostStarted = true;
}

void Interface::closeLibrary() {
    gCommonCounter.decrement();
    if (gCommonCounter.mInitCount != 0) {
        return;
    }
    gHostStarted = false;
    gGlobalAllocator.reset();
    if (gCommonHolds == 0) {
        endServices();
    }
}

SharedPtr<Memory::Allocator> const& Interface::getGlobalAllocator() { return gGlobalAllocator; }

Debug::LogReporter* Interface::getLogReporter() { return Library::getLogReporter(); }

void Interface::setAssertCallback(SharedPtr<Callback::AssertCallback> const& callback) {
    gAssertCallback = callback;
}

SharedPtr<Callback::AssertCallback> const& Interface::getAssertCallback() {
    if (gAssertCallback.isNull()) {
        gAssertCallback = new Callback::AssertCallback();
    }
    return gAssertCallback;
}

namespace Debug {

void ShowAssertMessage(char const* message, char const* file, unsigned int line) {
    if (!isAssertShown(message, file, line)) {
        return;
    }
    if (!gAssertSink.alive) {
        // Unloading: the callback pointer is gone; report the way the default callback does.
        Callback::AssertCallback fallback;
        fallback.showAssert(message, file, line);
        return;
    }
    Interface::getAssertCallback()->showAssert(message, file, line);
}

}  // namespace Debug

}  // namespace Common
}  // namespace VESK
