/*
 * Tests the shared pointer under its three ways of counting: in a separate counter block, in the
 * object, and in the object through the locked variant. Small types count their destructions in
 * one global, which the tests that use it set to zero first. The checks then ask for no deletion
 * while a holder is left and exactly one after the last release, first on one thread and then on
 * four at once.
 */
#include "support/testsupport.h"

#include <vesk/common/library.h>
#include <vesk/common/memory/sharedptr.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

using namespace VESK::Common;

namespace {

// Atomic because the thread that drops the last reference runs the destructor, and under a wrong
// count that could be any of them.
std::atomic<int> gDeleted(0);

// Has no count of its own, so it can be used only with the policy that keeps the count outside the
// object.
struct Plain {
    virtual ~Plain() { ++gDeleted; }
};

struct Counted : ReferenceCounted {
    ~Counted() override { ++gDeleted; }
};

struct LockedCounted : LockedReferenceCounted {
    ~LockedCounted() override { ++gDeleted; }
};

// Runs the shared life-cycle checks for one count policy.
template <class T, class Policy>
void checkLifeCycle() {
    gDeleted = 0;
    typedef SharedPtr<T, Policy> Ptr;
    Ptr a(new T());
    {
        Ptr b(a);
        Ptr c;
        c = b;
        // a, b and c share one object here. Gaining or losing a reference in either of these
        // assignments would show later as a missing or an early deletion.
        c = c;  // self-assignment changes nothing
        c = a;  // same object: no change either
    }
    EXPECT_EQ(0, gDeleted.load());
    Ptr d(a);
    a = Ptr();  // releasing one of two copies keeps the object
    EXPECT_EQ(0, gDeleted.load());
    EXPECT_TRUE(a.isNull());
    d.reset();
    EXPECT_EQ(1, gDeleted.load());
    EXPECT_TRUE(d.isNull());
}

}  // namespace

TEST(SharedPtr, EveryPolicyDeletesExactlyOnceOnTheLastRelease) {
    checkLifeCycle<Plain, SimpleReferenceCount>();
    checkLifeCycle<Counted, MemberReferenceCount<>>();
    checkLifeCycle<LockedCounted, LockedMemberReferenceCount<>>();
}

TEST(SharedPtr, MemberCountFollowsTheHolders) {
    Counted* object = new Counted();
    SharedPtr<Counted, MemberReferenceCount<>> a(object);
    EXPECT_EQ(1, object->getReferenceCount());
    SharedPtr<Counted, MemberReferenceCount<>> b(a);
    EXPECT_EQ(2, object->getReferenceCount());
    // Building from a raw pointer normally makes the first holder. ADD_REFERENCE joins an object
    // that already has holders, so the count goes from 2 to 3.
    SharedPtr<Counted, MemberReferenceCount<>> joined(object, ADD_REFERENCE);
    EXPECT_EQ(3, object->getReferenceCount());
}

TEST(SharedPtr, SimpleCounterBlockComesFromTheTemporaryAllocator) {
    // Each counter block holds a reference to the allocator it came from.
    gDeleted = 0;
    // Others hold the temporary allocator too, so the test compares with the count before instead
    // of a fixed number.
    int before = Library::getTempAlloc()->getReferenceCount();
    {
        SharedPtr<Plain> p(new Plain());
        EXPECT_EQ(before + 1, Library::getTempAlloc()->getReferenceCount());
    }
    EXPECT_EQ(before, Library::getTempAlloc()->getReferenceCount());
    EXPECT_EQ(1, gDeleted.load());
}

TEST(SharedPtr, RawAssignmentOfTheHeldPointerIsRefused) {
    LockedCounted* object = new LockedCounted();
    SharedPtr<LockedCounted, LockedMemberReferenceCount<>> a(object);
    SharedPtr<LockedCounted, LockedMemberReferenceCount<>> b(a);
    // The refused assignment changes nothing: a keeps the object and the count stays at 2.
    // Assigning null below is allowed and releases a's share, which leaves b as the one holder.
    a = object;
    EXPECT_EQ("ptr != this->mPtr || this->mPtr == NULL\nError Message: No shared pointer should pointer to ptr yet",
              VeskTest::takeSingleAssertion());
    EXPECT_EQ(2, object->getReferenceCount());
    a = static_cast<LockedCounted*>(nullptr);
    EXPECT_TRUE(a.isNull());
    EXPECT_EQ(1, object->getReferenceCount());
}

// The host callbacks are counted in the object or in a counter block: a host's threads copy
// and release their pointers at once (saving files through one file callback).
template <class T, class Policy>
void copyOnManyThreads() {
    gDeleted = 0;
    SharedPtr<T, Policy> shared(new T());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        // Capturing by value gives each thread its own reference, so the object cannot go away
        // while a thread is still copying.
        threads.emplace_back([shared] {
            // Each round adds two references and drops two, 80000 rounds over the four threads. An
            // update lost between threads would delete the object too early or never.
            for (int i = 0; i < 20000; ++i) {
                SharedPtr<T, Policy> copy(shared);
                SharedPtr<T, Policy> other;
                other = copy;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(0, gDeleted.load());
    shared.reset();
    EXPECT_EQ(1, gDeleted.load());
}

TEST(SharedPtr, MemberAndBlockCountsSurviveCopiesOnManyThreads) {
    copyOnManyThreads<Counted, MemberReferenceCount<>>();
    copyOnManyThreads<Plain, SimpleReferenceCount>();
}

TEST(SharedPtr, LockedCountSurvivesCopiesOnManyThreads) {
    gDeleted = 0;
    SharedPtr<LockedCounted, LockedMemberReferenceCount<>> shared(new LockedCounted());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([shared] {
            for (int i = 0; i < 20000; ++i) {
                SharedPtr<LockedCounted, LockedMemberReferenceCount<>> copy(shared);
                SharedPtr<LockedCounted, LockedMemberReferenceCount<>> other;
                other = copy;
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    // With the threads joined, their captured copies are gone and shared is the one holder left.
    // Any other number means that an update was lost.
    EXPECT_EQ(1, shared->getReferenceCount());
    shared.reset();
    EXPECT_EQ(1, gDeleted.load());
}
