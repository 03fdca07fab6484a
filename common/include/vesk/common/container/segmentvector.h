#ifndef VESK_COMMON_CONTAINER_SEGMENTVECTOR_H
#define VESK_COMMON_CONTAINER_SEGMENTVECTOR_H

#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/allocator.h>

#include <cstdint>
#include <new>

namespace VESK {
namespace Common {
namespace Container {

/// An indexed sequence that grows in segments of N entries and never moves an entry once it
/// is placed: a pointer or reference to an entry stays valid until clear() or destruction.
/// Tables that others point into (the name tables of the binary serialize storage, whose
/// lookups hold pointers to the stored texts) keep their entries here.
///
/// Entry i lives in segment i / N at place i % N. Each segment is one block of N entries
/// from the allocator given at construction; the list of segments comes from the same
/// allocator, which the vector keeps alive. An allocator that has no memory left makes
/// push_back throw std::bad_alloc, as the kit's other containers do.
///
/// Not thread-safe.
template <class T, uint32_t N = 1024>
class SegmentVector {
    static_assert(N > 0, "a segment holds at least one entry");
    static_assert(static_cast<uint64_t>(N) * sizeof(T) <= 0xFFFFFFFFu,
                  "a segment must fit one allocation of the kit's 32-bit allocators");

public:
    /// Entries per segment.
    static constexpr uint32_t SEGMENT_SIZE = N;

    explicit SegmentVector(SharedPtr<Memory::Allocator> const& allocator)
        : mSize(0), mCapacity(0), mSegments(allocator) {}
    ~SegmentVector() { clear(); }

    SegmentVector(SegmentVector const&) = delete;
    SegmentVector& operator=(SegmentVector const&) = delete;

    /// Appends a copy of `value` at index size(). Adds a segment when the last one is full.
    void push_back(T const& value) {
        if (mSize == mCapacity) {
            addSegment();
        }
        new (mSegments[mSize / N] + mSize % N) T(value);
        ++mSize;
    }

    /// The entry at `index`. An index not below size() is a programming error: it raises the
    /// assertion "index out of range" and yields a default-made scratch entry of the calling
    /// thread, which is not part of the vector.
    T& operator[](uint32_t index) {
        if (!checkIndex(index)) {
            return outOfRangeEntry();
        }
        return mSegments[index / N][index % N];
    }
    T const& operator[](uint32_t index) const {
        if (!checkIndex(index)) {
            return outOfRangeEntry();
        }
        return mSegments[index / N][index % N];
    }

    /// Number of entries.
    uint32_t size() const { return mSize; }

    /// Destroys every entry and gives every segment back to the allocator.
    void clear() {
        for (uint32_t i = 0; i < mSize; ++i) {
            mSegments[i / N][i % N].~T();
        }
        Memory::Allocator* allocator = mSegments.get_allocator().getAllocator().get();
        for (T* segment : mSegments) {
            allocator->free(segment);
        }
        mSegments.clear();
        mSize = 0;
        mCapacity = 0;
    }

private:
    __attribute__((noinline)) void addSegment() {
        if (mCapacity > UINT32_MAX - N) {
            throw std::bad_alloc();
        }
        Memory::Allocator* allocator = mSegments.get_allocator().getAllocator().get();
        void* block = allocator->alloc(static_cast<unsigned int>(N * sizeof(T)));
        if (block == nullptr) {
            throw std::bad_alloc();
        }
        try {
            mSegments.push_back(static_cast<T*>(block));
        } catch (...) {
            allocator->free(block);
            throw;
        }
        mCapacity += N;
    }

    // Every access passes here (the octree looks up nodes millions of times per sector), so
    // the check must stay one compare and branch: the assertion text is built out of line.
    bool checkIndex(uint32_t index) const {
        if (__builtin_expect(index < mSize, 1)) {
            return true;
        }
        reportOutOfRange();
        return false;
    }

    __attribute__((noinline, cold)) static void reportOutOfRange() {
        VESK_ASSERT_COND(false, "index < mSize", "index out of range");
    }

    __attribute__((noinline, cold)) static T& outOfRangeEntry() {
        static thread_local T scratch;
        scratch = T();
        return scratch;
    }

    uint32_t mSize;
    uint32_t mCapacity;
    Vector<T*> mSegments;
};

}  // namespace Container
}  // namespace Common
}  // namespace VESK

#endif
