#ifndef VESK_MAP_PATH_ASTAR_SLOTTABLE_H
#define VESK_MAP_PATH_ASTAR_SLOTTABLE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

#include <algorithm>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {
namespace AStar {

/// A table of elements addressed by slot id, for the open list's linked lists: adding takes
/// a free slot (the most recently freed first, never-used ones in ascending order), removing
/// frees it, and slot ids stay put while their element lives. When no slot is free the table
/// grows to floor(capacity x 1.5) + 1 slots. clear() and compact() keep the table's size, so
/// a table reused from search to search stops allocating once it is large enough.
/// Not Container::IDVector: compact() moves elements to other slots,
/// whereas IDVector IDs go to hosts and peers and never move.
///
/// Memory from the allocator given at construction. Not locked.
template <class T>
class SlotTable {
public:
    explicit SlotTable(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mSlots(allocator), mCount(0), mFreeHead(0), mTouched(0) {}

    /// Grows the table to at least `capacity` slots (the new ones free).
    void reserve(uint32_t capacity) {
        if (capacity > getCapacity()) {
            grow(capacity);
        }
    }

    /// Stores `element` in a free slot, growing the table when there is none, and answers
    /// the slot id.
    uint32_t add(T const& element) {
        if (mFreeHead == getCapacity()) {
            grow(static_cast<uint32_t>(getCapacity() * 1.5) + 1);
        }
        uint32_t id = mFreeHead;
        Slot& slot = mSlots[id];
        mFreeHead = slot.mNextFree;
        slot.mFree = 0;
        slot.mElement = element;
        ++mCount;
        mTouched = std::max(mTouched, id + 1);
        return id;
    }

    /// Frees slot `id`. A slot that is free or beyond the table raises the assertion
    /// "isValidID(id)" and changes nothing.
    void remove(uint32_t id) {
        if (!isValidID(id)) {
            reportInvalidRemove(id);
            return;
        }
        mSlots[id].mFree = 1;
        mSlots[id].mNextFree = mFreeHead;
        mFreeHead = id;
        --mCount;
    }

    /// Every slot free, chained in index order; the table keeps its size.
    void clear() {
        for (uint32_t i = 0; i < mTouched; ++i) {
            mSlots[i].mFree = 1;
            mSlots[i].mNextFree = i + 1;
        }
        mCount = 0;
        mFreeHead = 0;
        mTouched = 0;
    }

    /// Moves the elements into slots 0 .. getCount() - 1 (each free slot there receives the
    /// element of the highest used slot); the slots after them are free, in index order.
    void compact() {
        uint32_t high = mTouched;
        for (uint32_t low = 0; low < mCount; ++low) {
            if (!mSlots[low].mFree) {
                continue;
            }
            do {
                --high;
            } while (mSlots[high].mFree);
            mSlots[low] = mSlots[high];
            mSlots[high].mFree = 1;
        }
        for (uint32_t i = mCount; i < mTouched; ++i) {
            mSlots[i].mFree = 1;
            mSlots[i].mNextFree = i + 1;
        }
        mFreeHead = mCount;
        mTouched = mCount;
    }

    bool isValidID(uint32_t id) const { return id < getCapacity() && !mSlots[id].mFree; }
    /// The element of a used slot.
    T& get(uint32_t id) { return mSlots[id].mElement; }
    T const& get(uint32_t id) const { return mSlots[id].mElement; }

    uint32_t getCount() const { return mCount; }
    uint32_t getCapacity() const { return static_cast<uint32_t>(mSlots.size()); }
    /// The lowest used slot, or the capacity when none is used.
    /// Looked for when asked, so that adding and removing, which the open list does at every
    /// step, keep no note of it.
    uint32_t getFirstValidID() const {
        uint32_t capacity = getCapacity();
        uint32_t id = 0;
        while (id < capacity && mSlots[id].mFree) {
            ++id;
        }
        return id;
    }
    /// The lowest used slot above `id`, or the capacity.
    uint32_t nextValidID(uint32_t id) const {
        uint32_t capacity = getCapacity();
        for (++id; id < capacity; ++id) {
            if (!mSlots[id].mFree) {
                return id;
            }
        }
        return capacity;
    }

private:
    struct Slot {
        uint32_t mFree;      ///< 1 while the slot is free
        uint32_t mNextFree;  ///< free slots: the next free slot; the chain ends at the capacity
        T mElement;
    };

    /// Out of line, so that remove, which the open list calls at every step, stays small.
    __attribute__((noinline, cold)) static void reportInvalidRemove(uint32_t id) {
        VESK_ASSERT_COND(false, "isValidID(id)",
                         "Element with id '" << id << "' cannot be removed since it is invalid");
    }

    /// Out of line: rare, and it would keep add, which the open list calls at every step,
    /// from being inlined.
    __attribute__((noinline)) void grow(uint32_t capacity) {
        // The chain of free slots ends at the old capacity, which is the first new slot.
        uint32_t oldCapacity = getCapacity();
        mSlots.resize(capacity);
        for (uint32_t i = oldCapacity; i < capacity; ++i) {
            mSlots[i].mFree = 1;
            mSlots[i].mNextFree = i + 1;
        }
    }

    Common::Container::Vector<Slot> mSlots;
    uint32_t mCount;
    uint32_t mFreeHead;
    /// Slots from here on have never been used since the last clear or compact: free, each
    /// chained to the next, so that those two need not write them again.
    uint32_t mTouched;
};

}  // namespace AStar
}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
