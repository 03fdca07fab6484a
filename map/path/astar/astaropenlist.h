#ifndef VESK_MAP_PATH_ASTAR_ASTAROPENLIST_H
#define VESK_MAP_PATH_ASTAR_ASTAROPENLIST_H

#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

#include "path/astar/slottable.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace VESK {
namespace Map {
namespace Path {

/// The open list of an A* search: the reached records that wait to be expanded, best (lowest
/// f) first. Two lists keep them:
///
/// - the window, a doubly linked list sorted by ascending f, whose head is the next record
///   to expand;
/// - the overflow, unsorted, in order of arrival, kept in arrays (see Overflow) so that a
///   refill reads it front to back instead of following links.
///
/// A record enters the window only when it beats the window's worst record; all others are
/// appended to the overflow at constant cost. When the window runs empty it is refilled
/// with the (up to) WINDOW_SIZE best records of the overflow, so the overflow is looked at
/// only once per WINDOW_SIZE expansions. Records of equal f leave in the order they came as
/// long as they meet in the window; the order among equal f from one refill is not fixed.
/// While the window is known to be in ascending order (the usual case: only refresh can
/// disturb it) the place where a record is sorted in is found by narrowing an array of the
/// window's f, which finds the same place as a walk from the head.
///
/// Holds pointers only; the records belong to the search's storage and must stay where they
/// are while listed, and a record is listed at most once. `Record` needs a float member mF
/// and a uint32_t member mOpenSlot, which the list owns: it notes there where the record is
/// listed, so that update() finds a record without searching. Any value is safe in a record
/// that is not listed (the list checks the slot it names). The list keeps a copy of each
/// listed record's f beside its pointer, so that a refill reads the overflow without visiting
/// the records: whoever changes the f of a listed record tells the list (update, or refresh
/// for a record that keeps its place). Memory from the allocator given at construction;
/// clear() keeps it for the next search. Not locked.
template <class Record>
class AStarOpenList {
public:
    /// The number of records a refill moves into the window.
    static constexpr uint32_t WINDOW_SIZE = 50;

    explicit AStarOpenList(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mWindow(allocator, WINDOW_TAG), mOverflow(allocator), mIndex(allocator) {
        mWindow.mSlots.reserve(WINDOW_SIZE);
    }

    /// Enters `record`: sorted into the window (after records of equal f) when the window is
    /// not empty and its worst f is greater than the record's, else at the overflow's end.
    /// Always inline, as update(): the search's successor walk, which calls both, is too large
    /// for the compiler to inline them by itself, and their common cases are a few instructions.
    __attribute__((always_inline)) void push(Record* record) {
        if (mWindow.mTailF > record->mF) {
            insertSorted(record);
        } else {
            mOverflow.pushBack(record, record->mF);
        }
    }

    /// Removes and answers the best record, refilling the window first when it is empty;
    /// null when the list is empty.
    Record* pop() {
        if (mWindow.mHead == NONE) {
            refill();
            if (mWindow.mHead == NONE) {
                return nullptr;
            }
        }
        int32_t head = mWindow.mHead;
        Record* record = mWindow.mSlots.get(static_cast<uint32_t>(head)).mRecord;
        mWindow.erase(head);
        if (mWindowAscending) {
            mIndex.erase(mIndex.mStart);
        }
        return record;
    }

    /// Moves the WINDOW_SIZE records of smallest f (or all, when fewer) from the overflow
    /// into the empty window, in ascending order. Nothing while the window holds records.
    void refill() {
        if (mWindow.mHead != NONE || mOverflow.mLive == 0) {
            return;
        }
        // The window is not linked while it is filled: the records are only added to its
        // table, and linked once sorted. Link order would have put the first record at the
        // tail and each next one at the head, so the mirror takes them in reverse.
        int32_t ids[WINDOW_SIZE];
        uint32_t count = 0;
        int32_t maximum = NONE;
        while (count < WINDOW_SIZE && mOverflow.mLive != 0) {
            int32_t id = moveOverflowHeadToWindow();
            ids[count++] = id;
            // The window's largest f, the first of equal largest f winning.
            if (maximum == NONE || f(mWindow, id) > f(mWindow, maximum)) {
                maximum = id;
            }
        }
        // Each further overflow record better than the window's worst trades places with it.
        // The window's f values are mirrored in a small array (see WindowMirror), so that the
        // next worst is found without walking the list and its records.
        WindowMirror mirror;
        for (uint32_t k = count; k-- > 0;) {
            mirror.add(ids[k], f(mWindow, ids[k]), ids[k] == maximum);
        }
        mirror.order();
        // The overflow in its order: the front stack from the top down, then the main array.
        // Displaced records go on top of the front stack, above the part still to be read.
        // The newcomer takes the worst's slot, the one that freeing it and adding would give.
        float worst = mirror.mWorst.mF;
        auto displace = [&](Record* record, float recordF) {
            Element& element = mWindow.at(maximum);
            mOverflow.pushFront(element.mRecord, worst);
            element.mRecord = record;
            element.mF = recordF;
            record->mOpenSlot = WINDOW_TAG | static_cast<uint32_t>(maximum);
            mirror.replaceWorst(maximum, recordF);
            maximum = mirror.mWorst.mId;
            worst = mirror.mWorst.mF;
        };
        for (size_t index = mOverflow.mFront.size(); index-- > 0;) {
            // displace pushes onto the stack and may move its memory: index it afresh each time.
            OverflowEntry const& entry = mOverflow.mFront[index];
            if (worst > entry.mF && entry.mRecord != nullptr) {
                Record* record = entry.mRecord;
                float recordF = entry.mF;
                mOverflow.erase(Place{true, index});
                displace(record, recordF);
            }
        }
        // The main array in blocks: one whose smallest f does not beat the worst cannot
        // displace anything (the worst only falls), so it is passed over unread. A block that
        // is read gets its smallest f anew from the records it still holds. Holes have an f
        // that beats nothing, so that the f are read without the records.
        size_t size = mOverflow.mMainRecord.size();
        for (size_t block = mOverflow.mBegin / Overflow::BLOCK; block * Overflow::BLOCK < size; ++block) {
            if (!(worst > mOverflow.mBlockMinimum[block])) {
                continue;
            }
            size_t begin = std::max(mOverflow.mBegin, block * Overflow::BLOCK);
            size_t end = std::min(size, (block + 1) * Overflow::BLOCK);
            mOverflow.mBlockMinimum[block] = mOverflow.takeBelow(worst, begin, end, [&](size_t index) {
                Record* record = mOverflow.mMainRecord[index];
                float recordF = mOverflow.mMainF[index];
                mOverflow.erase(Place{false, index});
                displace(record, recordF);
            });
        }
        mOverflow.tidy();
        arrangeWindow(ids[0]);
    }

    /// Moves `record`, whose f was just lowered, to its new place. A record in the window is
    /// sorted in again (or goes to the overflow's end when it no longer beats the window's
    /// worst); one in the overflow enters the window when it now beats the window's worst.
    /// A record that is not listed is left alone.
    __attribute__((always_inline)) void update(Record* record) {
        // Most lowered records wait in the overflow's main array and stay there: that case
        // inline, the others out of line.
        uint32_t note = record->mOpenSlot;
        uint32_t index = note & SLOT_MASK;
        if ((note & ~SLOT_MASK) == OVERFLOW_TAG && index < mOverflow.mMainRecord.size() &&
            mOverflow.mMainRecord[index] == record &&
            !(record->mF < mWindow.mTailF)) {
            mOverflow.mMainF[index] = record->mF;
            mOverflow.lowerMinimum(index, record->mF);
            return;
        }
        moveLowered(record);
    }

    /// Takes note of the changed f of `record`, which keeps its place in the list (a record
    /// whose f a search lowered without reordering). A record that is not listed is left
    /// alone.
    void refresh(Record const* record) {
        int32_t id = mWindow.find(record);
        if (id != NONE) {
            Element& element = mWindow.at(id);
            size_t at = mWindowAscending ? mIndex.find(id, element.mF) : 0;
            element.mF = record->mF;
            if (id == mWindow.mTail) {
                mWindow.mTailF = element.mF;
            }
            mWindowAscending = mWindowAscending &&
                               (element.mPrevious == NONE || f(mWindow, element.mPrevious) <= element.mF) &&
                               (element.mNext == NONE || element.mF <= f(mWindow, element.mNext));
            if (mWindowAscending && at < mIndex.size()) {
                mIndex.set(at, id, element.mF);
            } else {
                mWindowAscending = false;
            }
            return;
        }
        Place place;
        mOverflow.setF(record, place);
    }

    /// Empties both lists; their tables keep their size.
    void clear() {
        mWindow.clear();
        mOverflow.clear();
        mIndex.clear();
        mWindowAscending = true;
    }

    bool empty() const { return mWindow.mSlots.getCount() == 0 && mOverflow.mLive == 0; }
    uint32_t getWindowCount() const { return mWindow.mSlots.getCount(); }
    uint32_t getOverflowCount() const { return mOverflow.mLive; }

private:
    static constexpr int32_t NONE = -1;
    /// LinkedList::mTailF of an empty list.
    static constexpr float NO_TAIL_F = std::numeric_limits<float>::quiet_NaN();
    /// A record's mOpenSlot holds its window slot id, or its index in the overflow's main
    /// array or front stack, tagged in the top two bits.
    static constexpr uint32_t WINDOW_TAG = 0;
    static constexpr uint32_t OVERFLOW_TAG = 0x80000000u;
    static constexpr uint32_t FRONT_TAG = 0x40000000u;
    static constexpr uint32_t SLOT_MASK = 0x3FFFFFFFu;

    struct Element {
        Record* mRecord;
        float mF;  ///< the record's f, kept equal to it (see the class comment)
        int32_t mPrevious;
        int32_t mNext;
    };

    /// A doubly linked list of elements kept in a slot table.
    struct LinkedList {
        LinkedList(Common::SharedPtr<Common::Memory::Allocator> const& allocator, uint32_t tag)
            : mSlots(allocator), mHead(NONE), mTail(NONE), mTailF(NO_TAIL_F), mTag(tag) {}

        /// A slot for `record`, whose f is `f`, not yet linked; the record notes it.
        int32_t add(Record* record, float f) {
            uint32_t id = mSlots.add(Element{record, f, NONE, NONE});
            record->mOpenSlot = mTag | id;
            return static_cast<int32_t>(id);
        }

        /// Links slot `id` in before slot `before`, or at the tail when `before` is NONE.
        void linkBefore(int32_t id, int32_t before) {
            Element& element = at(id);
            element.mNext = before;
            element.mPrevious = before != NONE ? at(before).mPrevious : mTail;
            if (element.mPrevious != NONE) {
                at(element.mPrevious).mNext = id;
            } else {
                mHead = id;
            }
            if (before != NONE) {
                at(before).mPrevious = id;
            } else {
                mTail = id;
                mTailF = element.mF;
            }
        }

        /// Unlinks slot `id` and frees it.
        void erase(int32_t id) {
            unlink(id);
            mSlots.remove(static_cast<uint32_t>(id));
        }

        /// Takes slot `id` out of the links; it stays used.
        void unlink(int32_t id) {
            Element const& element = at(id);
            if (element.mPrevious != NONE) {
                at(element.mPrevious).mNext = element.mNext;
            } else {
                mHead = element.mNext;
            }
            if (element.mNext != NONE) {
                at(element.mNext).mPrevious = element.mPrevious;
            } else {
                mTail = element.mPrevious;
                mTailF = element.mPrevious != NONE ? at(element.mPrevious).mF : NO_TAIL_F;
            }
        }

        /// The slot of `record`, or NONE when the record is not in this list.
        int32_t find(Record const* record) const {
            uint32_t note = record->mOpenSlot;
            uint32_t id = note & SLOT_MASK;
            if ((note & ~SLOT_MASK) != mTag || !mSlots.isValidID(id) || mSlots.get(id).mRecord != record) {
                return NONE;
            }
            return static_cast<int32_t>(id);
        }

        void clear() {
            mSlots.clear();
            mHead = NONE;
            mTail = NONE;
            mTailF = NO_TAIL_F;
        }

        Element& at(int32_t id) { return mSlots.get(static_cast<uint32_t>(id)); }
        Element const& at(int32_t id) const { return mSlots.get(static_cast<uint32_t>(id)); }

        AStar::SlotTable<Element> mSlots;
        int32_t mHead;
        int32_t mTail;
        /// The tail's f, kept beside it because every push and update compares with it; NaN
        /// while the list is empty, so that no f beats it then (`mTailF > f` is false) just as
        /// none beats a tail whose f is NaN.
        float mTailF;
        uint32_t mTag;  ///< WINDOW_TAG or OVERFLOW_TAG
    };

    static float f(LinkedList const& list, int32_t id) { return list.at(id).mF; }

    /// update() for a record in the window or the front stack, or one that now beats the
    /// window's worst.
    __attribute__((noinline)) void moveLowered(Record* record) {
        int32_t id = mWindow.find(record);
        if (id != NONE) {
            if (mWindowAscending) {
                size_t at;
                size_t to;
                mIndex.locate(id, f(mWindow, id), record->mF, at, to);
                if (at < mIndex.size() && moveUp(id, at, to, record->mF)) {
                    return;
                }
                mWindowAscending = at < mIndex.size();
                mIndex.erase(at);
            }
            mWindow.erase(id);
            push(record);
            return;
        }
        Place place;
        if (!mOverflow.setF(record, place)) {
            return;
        }
        if (!(record->mF < mWindow.mTailF)) {
            return;
        }
        insertSorted(record);
        mOverflow.erase(place);
    }

    /// Sorts `record` into the (not empty) window before the first element of greater f.
    /// The callers only sort in a record that beats the window's tail, so its f is not NaN.
    void insertSorted(Record* record) {
        float recordF = record->mF;
        if (mWindowAscending) {
            // In an ascending window the first element of greater f is found by narrowing the index.
            size_t at = mIndex.upperBound(recordF);
            int32_t before = at < mIndex.size() ? mIndex.getId(at) : NONE;
            // The allocations first, so that running out of memory leaves window and index alike.
            mIndex.makeRoom();
            int32_t id = mWindow.add(record, recordF);
            mWindow.linkBefore(id, before);
            mIndex.insert(at, id, recordF);
            return;
        }
        int32_t before = mWindow.mHead;
        while (before != NONE && !(f(mWindow, before) > recordF)) {
            before = mWindow.at(before).mNext;
        }
        mWindow.linkBefore(mWindow.add(record, recordF), before);
    }

    /// Sorts slot `id`, at position `at` of the ascending window's index, in again after its
    /// record's f fell to `newF`, when it stays in the window: the place is the one that
    /// taking it out and sorting it in would give, but the slot keeps its id (which freeing
    /// and taking a slot would give back too) and the index moves only the positions between
    /// the old place and the new one. `to`: the index's upperBound(newF). False, with nothing
    /// changed, when the record leaves the window or its f did not fall.
    bool moveUp(int32_t id, size_t at, size_t to, float newF) {
        Element& element = mWindow.at(id);
        if (!(newF < element.mF)) {
            return false;
        }
        float tailF = mWindow.mTailF;
        if (mWindow.mTail == id) {
            tailF = element.mPrevious != NONE ? f(mWindow, element.mPrevious) : NO_TAIL_F;
        }
        if (!(tailF > newF)) {
            return false;
        }
        // The positions from `at` on all hold f of at least the old f, above newF: `to` is
        // at most `at`.
        element.mF = newF;
        if (id == mWindow.mTail) {
            mWindow.mTailF = newF;
        }
        if (to < at) {
            mWindow.unlink(id);
            mWindow.linkBefore(id, mIndex.getId(to));
            mIndex.shiftUp(to, at);
        }
        mIndex.set(to, id, newF);
        return true;
    }

    /// Links the window filled by refill, whose records are in its table only, in ascending
    /// order of f, and indexes it. A single record is its slot `onlyId`. More are moved into
    /// slots 0 .. count - 1 (compact()) and put in the order that sorting the compacted table
    /// by f with std::sort gives: sorting small keys in the table's order makes the same
    /// comparisons, so it gives the same order among equal f, at a fraction of the moves.
    void arrangeWindow(int32_t onlyId) {
        uint32_t count = mWindow.mSlots.getCount();
        mWindowAscending = false;  // until the index is complete
        if (count < 2) {
            mWindow.linkBefore(onlyId, NONE);
            mWindowAscending = indexWindow();
            return;
        }
        mWindow.mSlots.compact();
        struct Key {
            float mF;
            uint32_t mSlot;
        };
        // The links are written anew, so only each slot's record is kept beside the keys.
        Key keys[WINDOW_SIZE];
        Record* records[WINDOW_SIZE];
        for (uint32_t slot = 0; slot < count; ++slot) {
            Element const& element = mWindow.at(static_cast<int32_t>(slot));
            keys[slot] = Key{element.mF, slot};
            records[slot] = element.mRecord;
        }
        if (!sortDistinct(keys, count)) {
            std::sort(keys, keys + count, [](Key const& a, Key const& b) { return a.mF < b.mF; });
        }
        bool ascending = true;
        for (int32_t id = 0; id < static_cast<int32_t>(count); ++id) {
            Record* record = records[keys[id].mSlot];
            mWindow.at(id) = Element{record, keys[id].mF, id - 1, id + 1 < static_cast<int32_t>(count) ? id + 1 : NONE};
            record->mOpenSlot = WINDOW_TAG | static_cast<uint32_t>(id);
            // Sorted by f, so only a NaN breaks the ascent.
            ascending = ascending && (id == 0 || keys[id - 1].mF <= keys[id].mF);
        }
        mWindow.mHead = 0;
        mWindow.mTail = static_cast<int32_t>(count) - 1;
        mWindow.mTailF = f(mWindow, mWindow.mTail);
        mIndex.clear();
        if (!ascending) {
            return;
        }
        for (uint32_t id = 0; id < count; ++id) {
            mIndex.pushBack(static_cast<int32_t>(id), keys[id].mF);
        }
        mWindowAscending = true;
    }

    /// Sorts `keys` (mF then mSlot, `count` of them, at most WINDOW_SIZE) by f when no two f
    /// are equal (-0 and +0 are) and none is NaN: then there is only one such order, which
    /// std::sort gives too, and each key's place is the count of f below its own, counted
    /// four keys at a time without a branch on the f. False, the keys left as they are, when
    /// an f repeats or is NaN, where only std::sort says which order the ties take.
    template <class Key>
    static bool sortDistinct(Key* keys, uint32_t count) {
#if defined(__SSE2__)
        // NaN in the lanes past the last key: below and equal to nothing, and counted for nothing.
        alignas(16) float values[WINDOW_SIZE + 3];
        for (uint32_t key = 0; key < count; ++key) {
            values[key] = keys[key].mF;
        }
        for (uint32_t lane = count; lane < count + 3; ++lane) {
            values[lane] = std::numeric_limits<float>::quiet_NaN();
        }
        alignas(16) int32_t below[WINDOW_SIZE + 3];
        alignas(16) int32_t equal[WINDOW_SIZE + 3];
        for (uint32_t first = 0; first < count; first += 4) {
            __m128 mine = _mm_load_ps(values + first);
            __m128i belowLanes = _mm_setzero_si128();
            __m128i equalLanes = _mm_setzero_si128();
            for (uint32_t other = 0; other < count; ++other) {
                __m128 value = _mm_set1_ps(values[other]);
                belowLanes = _mm_sub_epi32(belowLanes, _mm_castps_si128(_mm_cmplt_ps(value, mine)));
                equalLanes = _mm_sub_epi32(equalLanes, _mm_castps_si128(_mm_cmpeq_ps(value, mine)));
            }
            _mm_store_si128(reinterpret_cast<__m128i*>(below + first), belowLanes);
            _mm_store_si128(reinterpret_cast<__m128i*>(equal + first), equalLanes);
        }
        bool distinct = true;
        for (uint32_t key = 0; key < count; ++key) {
            distinct = distinct && equal[key] == 1;
        }
        if (!distinct) {
            return false;
        }
        // Each f equals only itself, so the counts below are 0 .. count - 1, each once.
        Key sorted[WINDOW_SIZE];
        for (uint32_t key = 0; key < count; ++key) {
            sorted[below[key]] = keys[key];
        }
        std::copy(sorted, sorted + count, keys);
        return true;
#else
        (void)keys;
        (void)count;
        return false;
#endif
    }

    /// Fills the index with the window in link order; false, leaving the index unused, when
    /// an f is greater than the next one's (or NaN, with two or more).
    bool indexWindow() {
        mIndex.clear();
        for (int32_t id = mWindow.mHead; id != NONE; id = mWindow.at(id).mNext) {
            int32_t next = mWindow.at(id).mNext;
            if (next != NONE && !(f(mWindow, id) <= f(mWindow, next))) {
                mIndex.clear();
                return false;
            }
            mIndex.pushBack(id, f(mWindow, id));
        }
        return true;
    }

    /// The overflow's first record, taken from it and added (not linked) to the window.
    int32_t moveOverflowHeadToWindow() {
        Place head = mOverflow.first();
        int32_t id = mWindow.add(mOverflow.getRecord(head), mOverflow.getF(head));
        mOverflow.erase(head);
        return id;
    }

    /// The window's slots and their f during a refill (at most WINDOW_SIZE): the worst one
    /// apart, the others in an array. After the first, the worst is the record of largest f,
    /// of equal ones the first in the window's link order, where a record that came in later
    /// counts as later than all before it. The array is a heap in that order, so that taking
    /// the worst out and a new record in costs a few steps instead of a pass; a window with a
    /// NaN f, which has no place in that order, keeps the array in link order and finds the
    /// worst by a pass from the front, the first of the largest f as each is compared with
    /// the one found so far.
    struct WindowMirror {
        struct Entry {
            /// f and link order (later records after all earlier ones) in one number for
            /// IsBefore: the f's bits turned so that they compare as the f do (-0 taken as
            /// +0), then the order the other way round. Meaningless for NaN, which the heap
            /// never holds.
            uint64_t mRank;
            float mF;
            int32_t mId;
        };

        /// The next slot of the window in link order; `worst`: the window's worst to start with.
        void add(int32_t id, float f, bool worst) {
            Entry entry = makeEntry(f, id);
            if (worst) {
                mWorst = entry;
            } else {
                mEntries[mCount++] = entry;
            }
            mLinear = mLinear || f != f;
        }
        /// Ready for replaceWorst once every slot was added. The ranks all differ, so the
        /// worst taken at each step does not depend on how the heap is laid out; it is built
        /// by sinking each parent from the last one up, which stops early on a window that
        /// comes in nearly heap order (a refill mostly starts from the records the last one
        /// put back, and they reach the mirror worst first).
        void order() {
            if (!mLinear) {
                for (uint32_t parent = mCount / 2; parent-- > 0;) {
                    sink(parent, mEntries[parent]);
                }
            }
        }
        /// The worst leaves the window, slot `id` of f `f` joins it at its tail, and the new
        /// worst is taken apart.
        void replaceWorst(int32_t id, float f) {
            Entry entry = makeEntry(f, id);
            if (!mLinear) {
                // The new worst is the heap's top or the new record itself; in the first case
                // the new record takes the top's place and sinks to where it belongs.
                if (mCount == 0 || IsBefore()(mEntries[0], entry)) {
                    mWorst = entry;
                    return;
                }
                mWorst = mEntries[0];
                sinkFromTop(entry);
                return;
            }
            mEntries[mCount++] = entry;
            uint32_t worst = 0;
            for (uint32_t i = 1; i < mCount; ++i) {
                if (mEntries[i].mF > mEntries[worst].mF) {
                    worst = i;
                }
            }
            mWorst = mEntries[worst];
            std::copy(mEntries + worst + 1, mEntries + mCount, mEntries + worst);
            --mCount;
        }
        /// Puts `entry` at heap position `hole` or, while a child is worse, below it.
        void sink(uint32_t hole, Entry entry) {
            for (uint32_t child = 2 * hole + 1; child < mCount; child = 2 * hole + 1) {
                if (child + 1 < mCount && IsBefore()(mEntries[child], mEntries[child + 1])) {
                    ++child;
                }
                if (!IsBefore()(entry, mEntries[child])) {
                    break;
                }
                mEntries[hole] = mEntries[child];
                hole = child;
            }
            mEntries[hole] = entry;
        }
        /// sink(0, `entry`) by another path to the same place: the hole goes down the worse
        /// child all the way, without a comparison with `entry` that could stop it, and
        /// `entry` then rises from there past the parents that are better than it. The
        /// ranks fall along that path and all differ, so both stop between the same two
        /// entries. A newcomer is mostly better than most of the window and rises at most
        /// a step or two, where sink would test and stop at an unpredictable depth.
        void sinkFromTop(Entry entry) {
            uint32_t hole = 0;
            for (uint32_t child = 1; child < mCount; child = 2 * hole + 1) {
                child += static_cast<uint32_t>(child + 1 < mCount && IsBefore()(mEntries[child], mEntries[child + 1]));
                mEntries[hole] = mEntries[child];
                hole = child;
            }
            while (hole > 0) {
                uint32_t parent = (hole - 1) / 2;
                if (!IsBefore()(mEntries[parent], entry)) {
                    break;
                }
                mEntries[hole] = mEntries[parent];
                hole = parent;
            }
            mEntries[hole] = entry;
        }
        /// Whether `a` is better than `b`: it stays in the window longer, having the smaller
        /// f or, of equal f, the later order. One comparison of the ranks.
        struct IsBefore {
            bool operator()(Entry const& a, Entry const& b) const { return a.mRank < b.mRank; }
        };
        Entry makeEntry(float f, int32_t id) {
            uint32_t order = mNextOrder++;
            uint32_t bits;
            float positive = f + 0.0f;  // -0 becomes +0
            std::memcpy(&bits, &positive, sizeof(bits));
            bits = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
            return Entry{(static_cast<uint64_t>(bits) << 32) | (0xFFFFFFFFu - order), f, id};
        }

        Entry mEntries[WINDOW_SIZE];
        uint32_t mCount = 0;  ///< entries in mEntries
        Entry mWorst{0, 0.0f, NONE};
        uint32_t mNextOrder = 0;
        bool mLinear = false;
    };

    struct OverflowEntry {
        Record* mRecord;  ///< null: taken out
        float mF;         ///< the record's f, kept equal to it (see the class comment)
    };

    /// Where a record waits in the overflow: on the front stack or in the main array.
    struct Place {
        bool mFront;
        size_t mIndex;
    };

    /// The overflow's records in order: first the front stack read from its top down (the
    /// records a refill put back, the last one first), then the main array from mBegin on
    /// (the records in order of arrival). A record taken out leaves a hole (null) where it
    /// was, so that the others keep their index and need no new note; tidy() closes the holes
    /// once they outnumber the records. The main array keeps its records and their f in two
    /// arrays, so that a refill reads the f alone, and a hole's f is HOLE_F, which beats
    /// nothing. It is cut into blocks of BLOCK entries, each with a bound on its smallest f,
    /// so that a refill reads only the blocks that may hold a record better than the
    /// window's worst.
    struct Overflow {
        explicit Overflow(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
            : mFront(allocator), mMainRecord(allocator), mMainF(allocator), mTidyRecord(allocator),
              mTidyF(allocator), mBlockMinimum(allocator), mBegin(0), mLive(0), mHoles(0) {}

        void pushBack(Record* record, float f) {
            size_t index = mMainRecord.size();
            record->mOpenSlot = OVERFLOW_TAG | static_cast<uint32_t>(index);
            // The bound and the room in both arrays first: running out of memory then leaves
            // at most a bound too many.
            if (mBlockMinimum.size() == index / BLOCK) {
                mBlockMinimum.push_back(NO_MINIMUM);
            }
            if (index == mMainRecord.capacity() || index == mMainF.capacity()) {
                growMain();
            }
            mMainRecord.push_back(record);
            mMainF.push_back(f);
            lowerMinimum(index, f);
            ++mLive;
        }
        /// Room for more records in both main arrays. Out of line, so that pushBack stays small.
        __attribute__((noinline)) void growMain() {
            size_t size = mMainRecord.size();
            mMainRecord.reserve(size + size / 2 + BLOCK);
            mMainF.reserve(size + size / 2 + BLOCK);
        }
        /// Takes note of the f of `record` and answers its place; false, with nothing
        /// changed, when the record is not in the overflow.
        bool setF(Record const* record, Place& place) {
            if (!find(record, place)) {
                return false;
            }
            if (place.mFront) {
                mFront[place.mIndex].mF = record->mF;
            } else {
                mMainF[place.mIndex] = record->mF;
                lowerMinimum(place.mIndex, record->mF);
            }
            return true;
        }
        /// Takes note of f at main array position `index`. A bound that is too low only costs
        /// a block read; NaN, which beats nothing, leaves it alone.
        void lowerMinimum(size_t index, float f) {
            // Stored whether it changes or not: a branch on it would be a guess.
            float& minimum = mBlockMinimum[index / BLOCK];
            minimum = f < minimum ? f : minimum;
        }
        void pushFront(Record* record, float f) {
            record->mOpenSlot = FRONT_TAG | static_cast<uint32_t>(mFront.size());
            mFront.push_back(OverflowEntry{record, f});
            ++mLive;
        }
        /// The place of `record`; false when the record is not in the overflow.
        bool find(Record const* record, Place& place) const {
            uint32_t note = record->mOpenSlot;
            size_t index = note & SLOT_MASK;
            if ((note & ~SLOT_MASK) == OVERFLOW_TAG) {
                place = Place{false, index};
                return index < mMainRecord.size() && mMainRecord[index] == record;
            }
            if ((note & ~SLOT_MASK) == FRONT_TAG) {
                place = Place{true, index};
                return index < mFront.size() && mFront[index].mRecord == record;
            }
            return false;
        }
        Record* getRecord(Place place) const {
            return place.mFront ? mFront[place.mIndex].mRecord : mMainRecord[place.mIndex];
        }
        float getF(Place place) const { return place.mFront ? mFront[place.mIndex].mF : mMainF[place.mIndex]; }
        /// The first record's place; the overflow must not be empty. Drops the holes before it.
        Place first() {
            while (!mFront.empty() && mFront.back().mRecord == nullptr) {
                mFront.pop_back();
                --mHoles;
            }
            if (!mFront.empty()) {
                return Place{true, mFront.size() - 1};
            }
            while (mMainRecord[mBegin] == nullptr) {
                ++mBegin;
                --mHoles;
            }
            return Place{false, mBegin};
        }
        /// Takes the record at `place` out, leaving a hole.
        void erase(Place place) {
            if (place.mFront) {
                mFront[place.mIndex].mRecord = nullptr;
            } else {
                mMainRecord[place.mIndex] = nullptr;
                mMainF[place.mIndex] = HOLE_F;
            }
            --mLive;
            ++mHoles;
        }
        /// Reads the main array's positions `begin` .. `end` - 1 once, in order: each record
        /// whose f is below `worst` when its turn comes goes to `take(index)`, which takes it
        /// out (leaving a hole) and may lower `worst`. Answers the smallest f left there, NaN
        /// left out; NO_MINIMUM when there is none. Four f at a time.
        template <class Take>
        float takeBelow(float const& worst, size_t begin, size_t end, Take take) {
            float const* f = mMainF.data();
            float minimum = NO_MINIMUM;
            size_t index = begin;
#if defined(__SSE2__)
            // minps answers its second operand when the first is NaN, so a NaN never enters.
            __m128 lanes = _mm_set1_ps(NO_MINIMUM);
            __m128 bound = _mm_set1_ps(worst);
            for (; index + 4 <= end; index += 4) {
                __m128 group = _mm_loadu_ps(f + index);
                unsigned below = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(bound, group)));
                if (below != 0) {
                    // Lane by lane from the first below the worst, which falls with each take.
                    do {
                        unsigned lane = static_cast<unsigned>(__builtin_ctz(below));
                        take(index + lane);
                        bound = _mm_set1_ps(worst);
                        below = static_cast<unsigned>(_mm_movemask_ps(_mm_cmpgt_ps(bound, _mm_loadu_ps(f + index)))) &
                                (~0u << (lane + 1));
                    } while (below != 0);
                    group = _mm_loadu_ps(f + index);
                }
                lanes = _mm_min_ps(group, lanes);
            }
            float lane[4];
            _mm_storeu_ps(lane, lanes);
            for (float value : lane) {
                minimum = value < minimum ? value : minimum;
            }
#endif
            for (; index < end; ++index) {
                if (worst > f[index]) {
                    take(index);
                }
                if (f[index] < minimum) {
                    minimum = f[index];
                }
            }
            return minimum;
        }
        /// Closes the holes when they outnumber the records: every record moves to the main
        /// array, in order, and notes its new index.
        void tidy() {
            if (mLive == 0) {
                clear();
                return;
            }
            if (mHoles <= mLive + MIN_HOLES) {
                return;
            }
            // Room for the bounds and the records before anything moves, so that running out
            // of memory leaves the overflow as it was.
            mBlockMinimum.reserve(mLive / BLOCK + 1);
            mTidyRecord.reserve(mLive);
            mTidyF.reserve(mLive);
            for (size_t index = mFront.size(); index-- > 0;) {
                if (mFront[index].mRecord != nullptr) {
                    mTidyRecord.push_back(mFront[index].mRecord);
                    mTidyF.push_back(mFront[index].mF);
                }
            }
            mFront.clear();
            for (size_t index = mBegin; index < mMainRecord.size(); ++index) {
                if (mMainRecord[index] != nullptr) {
                    mTidyRecord.push_back(mMainRecord[index]);
                    mTidyF.push_back(mMainF[index]);
                }
            }
            mMainRecord.swap(mTidyRecord);
            mMainF.swap(mTidyF);
            mTidyRecord.clear();
            mTidyF.clear();
            mBlockMinimum.clear();
            for (uint32_t to = 0; to < mMainRecord.size(); ++to) {
                if (to % BLOCK == 0) {
                    mBlockMinimum.push_back(NO_MINIMUM);
                }
                lowerMinimum(to, mMainF[to]);
                mMainRecord[to]->mOpenSlot = OVERFLOW_TAG | to;
            }
            mBegin = 0;
            mHoles = 0;
        }
        void clear() {
            mFront.clear();
            mMainRecord.clear();
            mMainF.clear();
            mBlockMinimum.clear();
            mBegin = 0;
            mLive = 0;
            mHoles = 0;
        }

        /// Holes tolerated beyond the record count, so that a small overflow is not tidied
        /// at every refill.
        static constexpr uint32_t MIN_HOLES = 256;
        /// Main array entries per block.
        static constexpr size_t BLOCK = 32;
        /// The bound of a block without records: no f is below it.
        static constexpr float NO_MINIMUM = std::numeric_limits<float>::infinity();
        /// The f of a hole in the main array: below no worst, and no block's smallest.
        static constexpr float HOLE_F = std::numeric_limits<float>::infinity();

        Common::Container::Vector<OverflowEntry> mFront;
        Common::Container::Vector<Record*> mMainRecord;  ///< null: a hole
        Common::Container::Vector<float> mMainF;         ///< the f of mMainRecord's records
        Common::Container::Vector<Record*> mTidyRecord;  ///< tidy's second buffers, kept for their memory
        Common::Container::Vector<float> mTidyF;
        /// Per block of the main array, at most the smallest f of its records (not NaN).
        Common::Container::Vector<float> mBlockMinimum;
        size_t mBegin;   ///< the main array's entries before it are all holes
        uint32_t mLive;  ///< records in the overflow
        uint32_t mHoles; ///< holes in the front stack and in the main array from mBegin on
    };

    /// The f and slot ids of an ascending window in link order (from mStart on), so that
    /// sorting in finds its place by narrowing instead of walking the list. Each f beside its
    /// id, so that sorting in and taking out move one array.
    struct WindowIndex {
        struct Position {
            float mF;
            int32_t mId;
        };

        explicit WindowIndex(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
            : mPositions(allocator), mStart(0) {}

        size_t size() const { return mPositions.size(); }
        float getF(size_t at) const { return mPositions[at].mF; }
        int32_t getId(size_t at) const { return mPositions[at].mId; }
        void set(size_t at, int32_t id, float f) { mPositions[at] = Position{f, id}; }

        /// The position of the first f greater than `f`, or the end.
        size_t upperBound(float f) const {
            return partitionPoint([f](float listed) { return !(f < listed); });
        }
        /// The position of slot `id`, whose f is `f` (the end, after an assertion, when the
        /// index does not hold it).
        size_t find(int32_t id, float f) const {
            return seek(id, partitionPoint([f](float listed) { return listed < f; }));
        }
        /// find(id, f) in `at` and upperBound(newF) in `to` at once: the two narrowings step
        /// side by side, so that the probes of neither wait for those of the other.
        void locate(int32_t id, float f, float newF, size_t& at, size_t& to) const {
            auto isBelow = [f](float listed) { return listed < f; };
            auto isNotAbove = [newF](float listed) { return !(newF < listed); };
            Narrowing<decltype(isBelow)> below(isBelow);
            Narrowing<decltype(isNotAbove)> notAbove(isNotAbove);
            narrow(below, notAbove);
            at = seek(id, below.mAnswer);
            to = notAbove.mAnswer;
        }
        /// Out of line, so that seek, which the open list runs for every lowered f, stays small.
        __attribute__((noinline, cold)) static void reportLost(int32_t id) {
            VESK_ASSERT_COND(false, "at < mId.size()", "The window index lost slot " << id);
        }
        /// The position of slot `id` from `at` on, past the positions of equal f before it
        /// (the end, after an assertion, when the index does not hold it).
        size_t seek(int32_t id, size_t at) const {
            while (at < mPositions.size() && mPositions[at].mId != id) {
                ++at;
            }
            if (at >= mPositions.size()) {
                reportLost(id);
            }
            return at;
        }
        /// The first position from mStart on whose f is not `inFront`, those that are all
        /// coming first (what std::partition_point answers).
        template <class InFront>
        __attribute__((always_inline)) size_t partitionPoint(InFront inFront) const {
            Narrowing<InFront> narrowing(inFront);
            narrow(narrowing);
            return narrowing.mAnswer;
        }
        /// One search for a partition point (see partitionPoint) over `count` positions from
        /// `first` on, stepped by narrow(), which can step several side by side. Without
        /// branches on the f: where the new place falls is not predictable.
        template <class InFront>
        struct Narrowing {
            explicit Narrowing(InFront inFront) : mInFront(inFront) {}

            /// Leaves a power of two, `left`, positions to narrow, by one probe.
            void start(Position const* first, size_t count, size_t left) {
                mBase = left != count && mInFront(first[count - left].mF) ? first + (count - left) : first;
            }
            /// The answer lies in mBase .. mBase + PARTS `part`: the PARTS - 1 probes do not
            /// wait for each other, and the ones in front are a prefix of them, so their count
            /// says which part holds it.
            template <size_t PARTS>
            void step(size_t part) {
                size_t ahead = 0;
                for (size_t probe = 1; probe < PARTS; ++probe) {
                    ahead += static_cast<size_t>(mInFront(mBase[probe * part].mF));
                }
                mBase += ahead * part;
            }
            /// The answer lies in mBase .. mBase + 1: its index, `first` being position `start`.
            void finish(Position const* first, size_t start) {
                mAnswer = start + static_cast<size_t>(mBase - first) + (mInFront(mBase->mF) ? 1 : 0);
            }

            InFront mInFront;
            Position const* mBase = nullptr;
            size_t mAnswer = 0;
        };
        /// Runs the narrowings, each over the positions from mStart on, and leaves each one's
        /// answer in its mAnswer.
        template <class... InFront>
        __attribute__((always_inline)) void narrow(Narrowing<InFront>&... narrowings) const {
            size_t end = mPositions.size();
            if (end <= mStart) {
                ((narrowings.mAnswer = end), ...);
                return;
            }
            // Eighths while a power of two of at least eight positions is left, so that each
            // step's part is a shift; a quarter or a half ends a power that three does not divide.
            Position const* first = mPositions.data() + mStart;
            size_t count = end - mStart;
            size_t left = size_t{1} << (63 - __builtin_clzll(static_cast<unsigned long long>(count)));
            (narrowings.start(first, count, left), ...);
            for (; left >= 8; left >>= 3) {
                (narrowings.template step<8>(left >> 3), ...);
            }
            if (left == 4) {
                (narrowings.template step<4>(1), ...);
            } else if (left == 2) {
                (narrowings.template step<2>(1), ...);
            }
            (narrowings.finish(first, mStart), ...);
        }
        /// Room for one more position, so that insert allocates nothing.
        void makeRoom() {
            if (mPositions.size() == mPositions.capacity()) {
                mPositions.reserve(2 * mPositions.size() + MIN_DROPPED);
            }
        }
        /// Puts a position before position `at`. When the dropped head part has room and the
        /// positions before `at` are fewer than those after it, those before move one down
        /// into it instead, so that an insert near the head moves few bytes.
        void insert(size_t at, int32_t id, float f) {
            if (mStart != 0 && at - mStart < mPositions.size() - at) {
                std::move(mPositions.begin() + mStart, mPositions.begin() + at, mPositions.begin() + mStart - 1);
                --mStart;
                mPositions[at - 1] = Position{f, id};
                return;
            }
            mPositions.insert(mPositions.begin() + at, Position{f, id});
        }
        void pushBack(int32_t id, float f) { mPositions.push_back(Position{f, id}); }
        /// Moves positions `to` .. `at` - 1 one up, over position `at`.
        void shiftUp(size_t to, size_t at) {
            std::move_backward(mPositions.begin() + to, mPositions.begin() + at, mPositions.begin() + at + 1);
        }
        /// Drops position `at`; the head is dropped by moving the start, and the dropped
        /// part before it is given back once it is as long as the rest.
        void erase(size_t at) {
            if (at >= mPositions.size()) {
                return;
            }
            if (at != mStart) {
                mPositions.erase(mPositions.begin() + at);
                return;
            }
            ++mStart;
            if (mStart >= MIN_DROPPED && 2 * mStart >= mPositions.size()) {
                mPositions.erase(mPositions.begin(), mPositions.begin() + mStart);
                mStart = 0;
            }
        }
        void clear() {
            mPositions.clear();
            mStart = 0;
        }

        /// Dropped head positions kept before they are given back, so that popping does not
        /// move the index each time.
        static constexpr size_t MIN_DROPPED = 64;

        Common::Container::Vector<Position> mPositions;
        size_t mStart;
    };

    LinkedList mWindow;
    Overflow mOverflow;
    WindowIndex mIndex;
    /// The window's f ascend from head to tail (each at most the next), and mIndex holds
    /// them. Only refill, clear and refresh set it; sorting in and erasing keep an ascending
    /// window ascending. While it is false mIndex is not kept.
    bool mWindowAscending = true;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
