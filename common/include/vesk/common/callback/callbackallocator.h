#ifndef VESK_COMMON_CALLBACK_CALLBACKALLOCATOR_H
#define VESK_COMMON_CALLBACK_CALLBACKALLOCATOR_H

#include <vesk/common/callback/memorycallback.h>
#include <vesk/common/memory/allocator.h>

namespace VESK {
namespace Common {
namespace Callback {

/// The host's MemoryCallback as an allocator, named "Callback". The object itself lives in
/// memory from the callback: make it with `new (callback) ThreadSafeAllocWrapper<...>()`.
/// It holds the callback counted for its whole life. Not thread-safe by itself; the library
/// uses it as ThreadSafeAllocWrapper<CallbackAllocator, 4000>.
class VESKCOMMON_API CallbackAllocator : public Memory::Allocator {
public:
    CallbackAllocator();
    ~CallbackAllocator() override;

    /// The callback's answer, unchanged.
    void* alloc(unsigned int size) override;
    /// Passed to the callback, null included.
    void free(void* block) override;

    /// Memory for the object from `callback`, which is recorded (counted) for the object.
    static void* operator new(std::size_t size, SharedPtr<MemoryCallback> const& callback) noexcept;
    static void operator delete(void* object, SharedPtr<MemoryCallback> const& callback) noexcept;
    static void operator delete(void* object, std::size_t size);

private:
    SharedPtr<MemoryCallback> mMemoryCallback;
};

}  // namespace Callback
}  // namespace Common
}  // namespace VESK

#endif
