#include "memory/scratchallocatorset.h"

#include "memory/mapallocator.h"
#include "memory/scratchallocator.h"

namespace VESK {
namespace Map {

using Common::SharedPtr;
using Common::Memory::Allocator;
using Common::Threading::SpinLockGuard;

namespace {
constexpr uint32_t NO_SLOT = UINT32_MAX;
}

ScratchAllocatorSet::ScratchAllocatorSet(SharedPtr<Allocator> const& parent, uint32_t count)
    : mAllocators(parent), mFree(parent) {
    count = count == 0 ? 1 : count;
    mAllocators.reserve(count);
    mFree.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        mAllocators.push_back(SharedPtr<Allocator>(checkedNew(new (parent) ScratchAllocator(parent))));
        mFree.push_back(count - 1 - i);
    }
}

ScratchAllocatorSet::~ScratchAllocatorSet() = default;

ScratchAllocatorSet::Lease::Lease(ScratchAllocatorSet* set, SharedPtr<Allocator> const& fallback)
    : mSet(set), mSlot(NO_SLOT), mAllocator(fallback) {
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
    if (mSlot == NO_SLOT) {
        return;
    }
    static_cast<ScratchAllocator*>(mAllocator.get())->reset();
    SpinLockGuard guard(mSet->mLock);
    // Never grows: the slot came out of this list.
    mSet->mFree.push_back(mSlot);
}

}  // namespace Map
}  // namespace VESK
