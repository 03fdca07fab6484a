#ifndef VESK_COMMON_MEMORY_ALLOCATORCAPTURED_H
#define VESK_COMMON_MEMORY_ALLOCATORCAPTURED_H

#include <vesk/common/api.h>

#include <cstddef>

namespace VESK {
namespace Common {
namespace Memory {

/// Base of objects the library cannot have made from one of its allocators (the host's
/// callback objects, the default callbacks): the object carries the function that frees its
/// memory, so the code that made it also frees it, whichever library deletes it.
///
/// Whoever makes the object sets the free function (the constructor's argument, or
/// setFreeFunction before the object is handed over). The default is the run-time heap's
/// operator delete, matching a plain `new`. Must be the first base of the derived class.
class VESKCOMMON_API AllocatorCaptured {
public:
    typedef void (*FreeFunction)(void*);

    AllocatorCaptured();
    explicit AllocatorCaptured(FreeFunction freeFunction);
    AllocatorCaptured(AllocatorCaptured const&);
    AllocatorCaptured& operator=(AllocatorCaptured const&) { return *this; }
    virtual ~AllocatorCaptured();

    void setFreeFunction(FreeFunction freeFunction) { mFreeFunction = freeFunction; }
    FreeFunction getFreeFunction() const { return mFreeFunction; }

    static void* operator new(std::size_t size);
    /// The deleting destructor hands the memory to the object's free function.
    static void operator delete(void* object, std::size_t size);

    /// Frees with the run-time heap's operator delete; the default free function.
    static void freeWithRuntimeHeap(void* object);

private:
    FreeFunction mFreeFunction;
};

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
