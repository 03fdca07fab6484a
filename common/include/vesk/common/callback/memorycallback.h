#ifndef VESK_COMMON_CALLBACK_MEMORYCALLBACK_H
#define VESK_COMMON_CALLBACK_MEMORYCALLBACK_H

#include <vesk/common/api.h>
#include <vesk/common/memory/allocatorcaptured.h>
#include <vesk/common/memory/referencecounted.h>
#include <vesk/common/memory/sharedptr.h>

namespace VESK {
namespace Common {
namespace Callback {

/// The host's memory, implemented by a host that wants the kit to allocate through it and
/// handed to Interface::initLibrary. Every allocation of the library allocator named
/// "Callback" is forwarded here. Must be callable from any thread.
///
/// Counted in the object (SharedPtr<MemoryCallback> uses MemberReferenceCount, an atomic
/// count: pointers may be copied and released on several threads at once); freed through its
/// AllocatorCaptured free function when the last reference goes.
class VESKCOMMON_API MemoryCallback : public Memory::AllocatorCaptured, public ReferenceCounted {
public:
    ~MemoryCallback() override;

    /// A block of `size` bytes, or null.
    virtual void* allocate(unsigned int size) = 0;
    virtual void free(void* block) = 0;
};

}  // namespace Callback
}  // namespace Common
}  // namespace VESK

#endif
