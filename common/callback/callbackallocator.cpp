/*
 * Creates allocator objects in memory obtained from a MemoryCallback and serves their own
 * allocations from the same callback. Operator new runs before the object's members exist and
 * operator delete after they are gone, so the callback pointer travels through OwnerHandoff: new
 * offers it to the constructor, and the destructor offers it to delete. Both offers carry one
 * reference, which the taking side has to release.
 */
#include <vesk/common/callback/callbackallocator.h>

#include "memory/ownerhandoff.h"

namespace VESK {
namespace Common {
namespace Callback {

using Memory::OwnerHandoff::OWNER_MEMORY_CALLBACK;

MemoryCallback::~MemoryCallback() = default;

CallbackAllocator::CallbackAllocator() : Memory::Allocator("Callback") {
    // The callback that gave this object its memory; the handoff reference becomes ours.
    MemoryCallback* callback =
        static_cast<MemoryCallback*>(Memory::OwnerHandoff::takeForConstruction(this, OWNER_MEMORY_CALLBACK));
    if (callback != nullptr) {
        mMemoryCallback = SharedPtr<MemoryCallback>(callback, ADD_REFERENCE);
        callback->releaseReference();  // never the last: mMemoryCallback holds one
    }
}

CallbackAllocator::~CallbackAllocator() {
    if (!mMemoryCallback.isNull()) {
        // Keep the callback alive until operator delete has given the memory back to it.
        mMemoryCallback->addReference();
        Memory::OwnerHandoff::offerForRelease(this, OWNER_MEMORY_CALLBACK, mMemoryCallback.get());
    }
}

void* CallbackAllocator::alloc(unsigned int size) {
    return mMemoryCallback->allocate(size);
}

void CallbackAllocator::free(void* block) {
    mMemoryCallback->free(block);
}

// Because this is noexcept, a null result makes the new expression yield null without running the
// constructor.
void* CallbackAllocator::operator new(std::size_t size, SharedPtr<MemoryCallback> const& callback) noexcept {
    if (callback.isNull()) {
        return nullptr;
    }
    void* block = callback->allocate(static_cast<unsigned int>(size));
    if (block != nullptr) {
        callback->addReference();
        Memory::OwnerHandoff::offerForConstruction(block, size, OWNER_MEMORY_CALLBACK, callback.get());
    }
    return block;
}

namespace {

void giveBack(void* object, MemoryCallback* callback) {
    if (callback == nullptr) {
        return;
    }
    // The block goes back first, because dropping the reference may end the callback's life; a
    // true result marks the last reference.
    callback->free(object);
    if (callback->releaseReference()) {
        delete callback;
    }
}

}  // namespace

// The language calls this form only when the constructor throws after the matching new; no size is
// passed in, hence the 0.
void CallbackAllocator::operator delete(void* object, SharedPtr<MemoryCallback> const&) noexcept {
    giveBack(object, static_cast<MemoryCallback*>(
                         Memory::OwnerHandoff::takeForRelease(object, 0, OWNER_MEMORY_CALLBACK)));
}

void CallbackAllocator::operator delete(void* object, std::size_t size) {
    giveBack(object, static_cast<MemoryCallback*>(
                         Memory::OwnerHandoff::takeForRelease(object, size, OWNER_MEMORY_CALLBACK)));
}

}  // namespace Callback
}  // namespace Common
}  // namespace VESK
