/*
 * Lends a fixed number of scratch allocators, each to one Lease at a time. A lease takes a slot
 * number from mFree under mLock, and its destructor resets the allocator and puts the number back.
 * Leases of a thread also chain through mOuter, so that current() finds the innermost one; they
 * must therefore end in the reverse order of their start.
 */
#include "memory/scratchallocatorset.h"

#include "memory/mapallocator.h"
#include "memory/scratchallocator.h"

#include <algorithm>

namespace VESK {
namespace Map {

using Common::SharedPtr;
using Common::Memory::Allocator;
using Common::Threading::SpinLockGuard;

namespace {
constexpr uint32_t NO_SLOT = UINT32_MAX;
thread_local ScratchAllocatorSet::Lease const* tInnermost = nullptr;
SharedPtr<Allocator> const gNoAllocator;
}  // namespace

ScratchAllocatorSet::ScratchAllocatorSet(SharedPtr<Allocator> const& parent, uint32_t count)
    : mAllocators(parent), mFree(parent) {
    count = count == 0 ? 1 : count;
    mAllocators.reserve(count);
    mFree.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        mAllocators.push_back(SharedPtr<Allocator>(checkedNew(new (parent) ScratchAllocator(parent))));
        // Filled downwards, as slots are taken from the back: a count of 3 stores 2, 1, 0, and
        // slot 0 is lent first.
        mFree.push_back(count - 1 - i);
    }
}

ScratchAllocatorSet::~ScratchAllocatorSet() = default;

// Does not wait for a slot: with no set or none free, the lease hands out `fallback` and keeps
// NO_SLOT.
ScratchAllocatorSet::Lease::Lease(ScratchAllocatorSet* set, SharedPtr<Allocator> const& fallback)
    : mSet(set), mSlot(NO_SLOT), mAllocator(fallback), mOuter(tInnermost) {
    tInnermost = this;
    if (set == nullptr) {
        return;
    }
    SpinLockGuard guard(set->mLock);
    if (!set->mFree.empty()) {
        mSlot = set->mFree.back();
        set->mFree.pop_back();
        mAllocator = set->mAllocators[mSlot];
    }
}

ScratchAllocatorSet::Lease::~Lease() {
    tInnermost = mOuter;
    if (mSlot == NO_SLOT) {
        return;
    }
    // Reset while the slot is still this lease's; once it is back in the list, another thread may
    // take it.
    static_cast<ScratchAllocator*>(mAllocator.get())->reset();
    SpinLockGuard guard(mSet->mLock);
    // Never grows: the slot came out of this list.
    mSet->mFree.push_back(mSlot);
}

// The reference points into the lease, so it must not be kept past the lease's end.
SharedPtr<Allocator> const& ScratchAllocatorSet::Lease::current() {
    return tInnermost != nullptr ? tInnermost->mAllocator : gNoAllocator;
}

uint64_t ScratchAllocatorSet::releaseUnusedMemory(uint32_t slot) {
    {
        // Taken out of the free list like a lease, so that the release runs without the lock
        // and the slot cannot be lent meanwhile.
        SpinLockGuard guard(mLock);
        auto const position = std::find(mFree.begin(), mFree.end(), slot);
        if (position == mFree.end()) {
            return 0;
        }
        mFree.erase(position);
    }
    uint64_t const released = mAllocators[slot]->releaseUnusedMemory();
    SpinLockGuard guard(mLock);
    mFree.push_back(slot);
    return released;
}

}  // namespace Map
}  // namespace VESK
