#ifndef VESK_COMMON_MEMORY_SHAREDPTR_H
#define VESK_COMMON_MEMORY_SHAREDPTR_H

#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/referencecounted.h>
#include <vesk/common/threading/spinlock.h>

#include <cstddef>

namespace VESK {
namespace Common {

namespace Threading {
class SpinLock;
}
namespace Memory {
class Allocator;
}
namespace Callback {
class MemoryCallback;
class AssertCallback;
class FileIOCallback;
class MathCallback;
}  // namespace Callback

/// Count policy: the count lives in a separate ReferenceCounter block taken from the
/// library's temporary allocator; it changes atomically. Needs the common library to be
/// started.
struct SimpleReferenceCount {
    template <class T>
    static void adopt(T*, ReferenceCounter*& counter) {
        counter = ReferenceCounter::create();
    }
    template <class T>
    static void addReference(T*, ReferenceCounter* counter) {
        counter->mCount.fetch_add(1, std::memory_order_relaxed);
    }
    /// True when this was the last reference; the counter block is then already freed.
    template <class T>
    static bool release(T*, ReferenceCounter*& counter) {
        // Acquire and release: the holder that frees sees every other holder's writes.
        if (counter->mCount.fetch_sub(1, std::memory_order_acq_rel) > 1) {
            return false;
        }
        ReferenceCounter::destroy(counter);
        counter = nullptr;
        return true;
    }
};

/// Count policy: the count lives in the object's ReferenceCounted part and changes
/// atomically. The template arguments name the counted base, the counter type and the
/// count's offset.
template <class Base = ReferenceCounted, class Counter = ReferenceCounter, int CountOffset = 4>
struct MemberReferenceCount {
    template <class T>
    static void adopt(T* object, ReferenceCounter*&) {
        static_cast<Base*>(object)->setReferenceCount(1);
    }
    template <class T>
    static void addReference(T* object, ReferenceCounter*) {
        static_cast<Base*>(object)->addReference();
    }
    template <class T>
    static bool release(T* object, ReferenceCounter*&) {
        return static_cast<Base*>(object)->releaseReference();
    }
};

/// Count policy: the count lives in the object's LockedReferenceCounted part and every
/// change is atomic. Safe for holders on several threads.
template <class Base = LockedReferenceCounted, class Counter = ReferenceCounter,
          class Lock = Threading::SpinLock, int CountOffset = 4, int LockOffset = 8>
struct LockedMemberReferenceCount {
    template <class T>
    static void adopt(T* object, ReferenceCounter*&) {
        static_cast<Base*>(object)->setReferenceCount(1);
    }
    template <class T>
    static void addReference(T* object, ReferenceCounter*) {
        static_cast<Base*>(object)->addReference();
    }
    template <class T>
    static bool release(T* object, ReferenceCounter*&) {
        return static_cast<Base*>(object)->releaseReference();
    }
};

/// Object policy: at count 0 the object is deleted through its virtual destructor.
struct StandartObjectPolicy {
    template <class T>
    static void destroy(T* object) {
        delete object;
    }
};

/// The count policy a SharedPtr<T> uses when none is named: allocators are counted under
/// their lock, the host callbacks in the object, everything else in a separate block.
template <class T>
struct SharedPtrDefaultPolicy {
    typedef SimpleReferenceCount type;
};
template <>
struct SharedPtrDefaultPolicy<Memory::Allocator> {
    typedef LockedMemberReferenceCount<> type;
};
template <>
struct SharedPtrDefaultPolicy<Callback::MemoryCallback> {
    typedef MemberReferenceCount<> type;
};
template <>
struct SharedPtrDefaultPolicy<Callback::AssertCallback> {
    typedef MemberReferenceCount<> type;
};
template <>
struct SharedPtrDefaultPolicy<Callback::FileIOCallback> {
    typedef MemberReferenceCount<> type;
};
template <>
struct SharedPtrDefaultPolicy<Callback::MathCallback> {
    typedef MemberReferenceCount<> type;
};

/// Tag of the SharedPtr constructor that joins the holders of an object already counted.
enum AddReferenceTag { ADD_REFERENCE };

/// The reference-counted pointer of the kit. Where the count lives is chosen by the count
/// policy, what happens at count 0 by the object policy (StandartObjectPolicy deletes).
///
/// Threads: every count policy changes its count atomically, so copies of one pointer held
/// by several threads may be made and released at once. One SharedPtr variable is never
/// safe for concurrent assignment, nor for a copy made while another thread assigns it.
template <class T, class CountPolicy = typename SharedPtrDefaultPolicy<T>::type,
          class ObjectPolicy = StandartObjectPolicy>
class SharedPtr {
public:
    SharedPtr() : mCounter(nullptr), mPtr(nullptr) {}

    /// Takes `object` into its first SharedPtr: a new counter block (simple policy) or the
    /// object's count set to 1 (member policies). Null gives the empty pointer.
    explicit SharedPtr(T* object) : mCounter(nullptr), mPtr(nullptr) {
        if (object != nullptr) {
            CountPolicy::adopt(object, mCounter);
            mPtr = object;
        }
    }

    /// Joins the holders of `object`, which already lives under a member count policy:
    /// adds one to its count instead of setting it.
    SharedPtr(T* object, AddReferenceTag) : mCounter(nullptr), mPtr(object) {
        if (mPtr != nullptr) {
            CountPolicy::addReference(mPtr, mCounter);
        }
    }

    SharedPtr(SharedPtr const& other) : mCounter(other.mCounter), mPtr(other.mPtr) {
        if (mPtr != nullptr) {
            CountPolicy::addReference(mPtr, mCounter);
        }
    }

    /// Conversion from a pointer to a derived class sharing the same count.
    template <class U>
    SharedPtr(SharedPtr<U, CountPolicy, ObjectPolicy> const& other)
        : mCounter(other.getCounter()), mPtr(other.get()) {
        if (mPtr != nullptr) {
            CountPolicy::addReference(mPtr, mCounter);
        }
    }

    ~SharedPtr() { release(); }

    SharedPtr& operator=(SharedPtr const& other) {
        if (other.mPtr == mPtr) {
            return *this;
        }
        release();
        mCounter = other.mCounter;
        mPtr = other.mPtr;
        if (mPtr != nullptr) {
            CountPolicy::addReference(mPtr, mCounter);
        }
        return *this;
    }

    /// Raw-pointer assignment: releases the held object and takes `object` as in the raw
    /// constructor. Assigning the pointer already held is refused with an assertion.
    SharedPtr& operator=(T* object) {
        VESK_ASSERT_COND(object != this->mPtr || this->mPtr == nullptr,
                         "ptr != this->mPtr || this->mPtr == NULL",
                         "No shared pointer should pointer to ptr yet");
        if (object != nullptr && object == mPtr) {
            return *this;
        }
        release();
        if (object != nullptr) {
            CountPolicy::adopt(object, mCounter);
            mPtr = object;
        }
        return *this;
    }

    /// Releases the held object and leaves the pointer empty.
    void reset() { release(); }

    T* operator->() const { return mPtr; }
    T& operator*() const { return *mPtr; }
    T* get() const { return mPtr; }
    bool isNull() const { return mPtr == nullptr; }
    explicit operator bool() const { return mPtr != nullptr; }

    ReferenceCounter* getCounter() const { return mCounter; }

    friend bool operator==(SharedPtr const& a, SharedPtr const& b) { return a.mPtr == b.mPtr; }
    friend bool operator!=(SharedPtr const& a, SharedPtr const& b) { return a.mPtr != b.mPtr; }

private:
    void release() {
        if (mPtr == nullptr) {
            return;
        }
        T* object = mPtr;
        mPtr = nullptr;
        if (CountPolicy::release(object, mCounter)) {
            ObjectPolicy::destroy(object);
        }
        mCounter = nullptr;
    }

    ReferenceCounter* mCounter;  ///< used by SimpleReferenceCount only
    T* mPtr;
};

}  // namespace Common
}  // namespace VESK

#endif
