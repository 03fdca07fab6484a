#ifndef VESK_COMMON_CONTAINER_IDVECTOR_H
#define VESK_COMMON_CONTAINER_IDVECTOR_H

#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/outofmemoryexception.h>
#include <vesk/common/memory/sharedptr.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

namespace VESK {
namespace Common {
namespace Container {

/// A table that hands out small 32-bit IDs for elements and finds an element again by its ID.
/// An ID is the element's slot and stays the same while the element lives; IDs go to hosts
/// and peers, so elements never move to other slots.
///
///     IDVector<Module*> modules(allocator);
///     uint32_t id = modules.add(module);         // 0, 1, 2, ... the last freed first
///     if (modules.isValidID(id)) { modules.get(id)->...; }
///     for (auto it = modules.begin(); it != modules.end(); ++it) { it.getID(); *it; }
///     modules.remove(id);                        // the pointee is not deleted
///
/// Free slots form a list, last freed first; IDs never used come in ascending order. When no
/// slot is free, the table grows to floor(capacity x 1.5) + 1 slots (1, 2, 4, 7, 11, 17, ...)
/// and copies its slots; references to elements are valid until the next add.
///
/// Two slot forms, chosen by T:
/// - a pointer type: one machine word per slot. A free slot holds the address of the next
///   free word (the word after the last slot ends the list) and is known by lying inside the
///   table; any other value is an element, so a stored null pointer is a live element. The
///   table never deletes what its elements point to.
/// - any other type (a record): each slot holds an explicit state (SLOT_LIVE 0, SLOT_FREE 1),
///   the next free ID while it is free, and the element while it is live. Elements are
///   constructed in add and destroyed in remove and clear.
///
/// The table comes from the allocator given at construction, which the table keeps alive.
/// An allocator without memory, or a table that would outgrow 32-bit IDs or one 32-bit
/// allocation, makes add (and allocateID) throw Memory::OutOfMemoryException; the table is
/// then unchanged. Not locked: the owner guards it or keeps it on one thread.
template <class T>
class IDVector {
    static constexpr bool POINTER_SLOTS = std::is_pointer<T>::value;

    struct RecordSlot {
        int32_t mState;     ///< SLOT_LIVE or SLOT_FREE
        uint32_t mNextFree; ///< while free: the next free ID (the capacity ends the list)
        alignas(T) unsigned char mElement[sizeof(T)];  ///< while live: the element
    };
    typedef typename std::conditional<POINTER_SLOTS, uintptr_t, RecordSlot>::type Slot;
    static_assert(POINTER_SLOTS || std::is_nothrow_move_constructible<T>::value,
                  "growth moves record elements and must not fail half-way");

public:
    /// The state of a record slot that holds an element.
    static constexpr int32_t SLOT_LIVE = 0;
    /// The state of a free record slot.
    static constexpr int32_t SLOT_FREE = 1;

    /// Pointers come back by value, records by reference.
    typedef typename std::conditional<POINTER_SLOTS, T, T&>::type Reference;
    typedef typename std::conditional<POINTER_SLOTS, T, T const&>::type ConstReference;

    /// Walks the live elements in ascending ID order. It keeps the table and an ID and reads
    /// the table afresh at each step, so the element it stands on may be removed before it
    /// steps on.
    class const_iterator {
    public:
        const_iterator(IDVector const* table, uint32_t id) : mTable(table), mID(id) {}
        ConstReference operator*() const { return mTable->get(mID); }
        const_iterator& operator++() {
            mID = mTable->nextValidID(mID);
            return *this;
        }
        bool operator==(const_iterator const& other) const { return mTable == other.mTable && mID == other.mID; }
        bool operator!=(const_iterator const& other) const { return !(*this == other); }
        /// The ID of the element it stands on; the capacity at the end.
        uint32_t getID() const { return mID; }

    private:
        IDVector const* mTable;
        uint32_t mID;
    };
    typedef const_iterator iterator;

    /// An empty table (capacity 0, the first ID will be 0); allocates nothing yet.
    explicit IDVector(SharedPtr<Memory::Allocator> const& allocator)
        : mSlots(nullptr), mCapacity(0), mAllocator(allocator), mSize(0), mFreeHead(0), mFirstValid(0) {}
    /// Destroys the record elements and frees the table; pointees are not deleted.
    ~IDVector() { clear(); }

    IDVector(IDVector const&) = delete;
    IDVector& operator=(IDVector const&) = delete;

    /// Whether `id` is below the capacity and its slot holds an element.
    bool isValidID(uint32_t id) const { return id < mCapacity && !isFree(id); }

    /// The element of `id`, which must be valid (the caller checks isValidID first).
    Reference get(uint32_t id) { return element(id); }
    ConstReference get(uint32_t id) const { return const_cast<IDVector*>(this)->element(id); }

    /// Takes a free slot (growing the table when none is free) and answers its ID. The slot
    /// is then off the free list but neither live nor counted: the caller fills it at once
    /// with set. Memory::OutOfMemoryException as described above.
    uint32_t allocateID() {
        if (mFreeHead == mCapacity) {
            grow();
        }
        uint32_t const id = mFreeHead;
        mFreeHead = nextFree(id);
        return id;
    }

    /// Fills the slot `id` that allocateID handed out with `element` and counts it.
    void set(uint32_t id, T const& element) {
        if constexpr (POINTER_SLOTS) {
            mSlots[id] = reinterpret_cast<uintptr_t>(element);
        } else {
            new (mSlots[id].mElement) T(element);
            mSlots[id].mState = SLOT_LIVE;
        }
        ++mSize;
        if (id < mFirstValid) {
            mFirstValid = id;
        }
    }

    /// Stores `element` in a free slot and answers its ID (the last freed first, else the
    /// lowest never used). Memory::OutOfMemoryException as described above.
    uint32_t add(T const& element) {
        uint32_t const id = allocateID();
        set(id, element);
        return id;
    }

    /// Frees the slot of `id` (a record element is destroyed; a pointee is not deleted) and
    /// puts it at the head of the free list. An ID that is not valid raises the assertion
    /// "isValidID(id)" / "Element with id '<id>' cannot be removed since it is invalid" and
    /// changes nothing.
    void remove(uint32_t id) {
        VESK_ASSERT(isValidID(id), "Element with id '" << id << "' cannot be removed since it is invalid");
        if (!isValidID(id)) {
            return;
        }
        if constexpr (!POINTER_SLOTS) {
            reinterpret_cast<T*>(mSlots[id].mElement)->~T();
            mSlots[id].mState = SLOT_FREE;
        }
        link(id, mFreeHead);
        mFreeHead = id;
        --mSize;
        if (id == mFirstValid) {
            mFirstValid = nextValidID(id);
        }
    }

    /// The lowest valid ID above `id`, or the capacity when there is none.
    uint32_t nextValidID(uint32_t id) const {
        for (uint32_t next = id + 1; id < mCapacity && next < mCapacity; ++next) {
            if (!isFree(next)) {
                return next;
            }
        }
        return mCapacity;
    }

    /// The number of elements.
    uint32_t size() const { return mSize; }
    /// The number of slots, live and free; the end of iteration.
    uint32_t getCapacity() const { return mCapacity; }
    /// The lowest valid ID, or the capacity when the table is empty.
    uint32_t getFirstValidID() const { return mFirstValid; }

    const_iterator begin() const { return const_iterator(this, mFirstValid); }
    const_iterator end() const { return const_iterator(this, mCapacity); }

    /// Destroys the record elements and frees the table: the table is empty again and the
    /// next ID is 0. Pointees are not deleted.
    void clear() {
        if constexpr (!POINTER_SLOTS) {
            for (uint32_t id = 0; id < mCapacity; ++id) {
                if (mSlots[id].mState == SLOT_LIVE) {
                    reinterpret_cast<T*>(mSlots[id].mElement)->~T();
                }
            }
        }
        if (mSlots != nullptr) {
            mAllocator->free(mSlots);
        }
        mSlots = nullptr;
        mCapacity = 0;
        mSize = 0;
        mFreeHead = 0;
        mFirstValid = 0;
    }

    /// Exchanges the contents (and allocators) of two tables.
    void swap(IDVector& other) {
        std::swap(mSlots, other.mSlots);
        std::swap(mCapacity, other.mCapacity);
        std::swap(mAllocator, other.mAllocator);
        std::swap(mSize, other.mSize);
        std::swap(mFreeHead, other.mFreeHead);
        std::swap(mFirstValid, other.mFirstValid);
    }

private:
    Reference element(uint32_t id) {
        if constexpr (POINTER_SLOTS) {
            return reinterpret_cast<T>(mSlots[id]);
        } else {
            return *std::launder(reinterpret_cast<T*>(mSlots[id].mElement));
        }
    }

    bool isFree(uint32_t id) const {
        if constexpr (POINTER_SLOTS) {
            // A link points at a word of this table, the end word included.
            uintptr_t const word = mSlots[id];
            return word >= reinterpret_cast<uintptr_t>(mSlots) &&
                   word <= reinterpret_cast<uintptr_t>(mSlots + mCapacity);
        } else {
            return mSlots[id].mState != SLOT_LIVE;
        }
    }

    /// Makes free slot `id` point at `next` (an ID, or the capacity for the end of the list).
    void link(uint32_t id, uint32_t next) {
        if constexpr (POINTER_SLOTS) {
            mSlots[id] = reinterpret_cast<uintptr_t>(mSlots + next);
        } else {
            mSlots[id].mNextFree = next;
        }
    }

    uint32_t nextFree(uint32_t id) const {
        if constexpr (POINTER_SLOTS) {
            return static_cast<uint32_t>((mSlots[id] - reinterpret_cast<uintptr_t>(mSlots)) / sizeof(Slot));
        } else {
            return mSlots[id].mNextFree;
        }
    }

    /// Grows a full table to floor(capacity x 1.5) + 1 slots, threading the new slots onto the
    /// free list in ascending order.
    void grow() {
        double const wanted = static_cast<double>(mCapacity) * 1.5 + 1.0;
        // One word more than the slots ends the free list; everything must fit one 32-bit
        // allocation and the IDs 32 bits.
        if (wanted + 1.0 > static_cast<double>(UINT32_MAX) / sizeof(Slot)) {
            throw new Memory::OutOfMemoryException("No Memory available");
        }
        uint32_t const capacity = static_cast<uint32_t>(wanted);
        unsigned int const bytes = static_cast<unsigned int>((capacity + 1) * sizeof(Slot));
        Slot* slots = static_cast<Slot*>(Memory::checkedAlloc(mAllocator, bytes));
        // Every old slot is live (growth happens only when none is free): pointers and
        // records copy as they are, record elements by moving them.
        if constexpr (POINTER_SLOTS) {
            if (mCapacity > 0) {
                std::memcpy(slots, mSlots, mCapacity * sizeof(Slot));
            }
        } else {
            for (uint32_t id = 0; id < mCapacity; ++id) {
                T* old = reinterpret_cast<T*>(mSlots[id].mElement);
                new (slots[id].mElement) T(std::move(*old));
                old->~T();
                slots[id].mState = SLOT_LIVE;
            }
        }
        if (mSlots != nullptr) {
            mAllocator->free(mSlots);
        }
        mSlots = slots;
        for (uint32_t id = mCapacity; id <= capacity; ++id) {
            if constexpr (!POINTER_SLOTS) {
                mSlots[id].mState = SLOT_FREE;
            }
            link(id, id < capacity ? id + 1 : capacity);  // the end word links to itself
        }
        if (mFirstValid == mCapacity) {
            mFirstValid = capacity;
        }
        mCapacity = capacity;
    }

    Slot* mSlots;  ///< capacity + 1 slots (the last one ends the free list); null while empty
    uint32_t mCapacity;
    SharedPtr<Memory::Allocator> mAllocator;
    uint32_t mSize;
    uint32_t mFreeHead;    ///< the first free ID; the capacity when none is free
    uint32_t mFirstValid;  ///< the lowest live ID; the capacity when none is live
};

}  // namespace Container
}  // namespace Common
}  // namespace VESK

#endif
