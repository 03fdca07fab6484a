#ifndef VESK_COMMON_SINGLETON_H
#define VESK_COMMON_SINGLETON_H

#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/memorymanaged.h>

#include <utility>

namespace VESK {
namespace Common {

/// One instance of T, made from an allocator on request. T derives from Singleton<T>.
///
/// mInstance is a template static: a singleton used from several libraries must be
/// instantiated once, explicitly, in its owning library, and declared `extern template`
/// beside T. Not thread-safe: create and destroy during start-up and shut-down.
template <class T>
class VESKCOMMON_API Singleton : public Memory::MemoryManaged {
public:
    /// Makes the instance from `allocator`, passing `args` to T's constructor. A second call
    /// raises "there is already an instance of this singleton object" and changes nothing.
    template <class... Args>
    static void createInstance(SharedPtr<Memory::Allocator> const& allocator, Args&&... args) {
        if (mInstance != nullptr) {
            VESK_ASSERT_ALWAYS("there is already an instance of this singleton object");
            return;
        }
        mInstance = new (allocator) T(std::forward<Args>(args)...);
    }

    static T* getInstance() { return mInstance; }

    /// Deletes the instance (null is fine) and forgets it.
    static void destroyInstance() {
        T* instance = mInstance;
        mInstance = nullptr;
        delete instance;
    }

protected:
    Singleton() {}
    ~Singleton() override {}

    /// Makes `instance` (null: none) the instance without making or deleting anything, and
    /// answers the one it replaces, which the caller keeps. For a T that builds its
    /// successor while the current instance is still in use, and must stand it in as the
    /// instance meanwhile.
    static T* exchangeInstance(T* instance) {
        T* previous = mInstance;
        mInstance = instance;
        return previous;
    }

private:
    static T* mInstance;
};

template <class T>
T* Singleton<T>::mInstance = nullptr;

}  // namespace Common
}  // namespace VESK

#endif
