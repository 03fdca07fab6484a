#ifndef VESK_MAP_PATH_ASTAR_HASHMAPNODESTORAGE_H
#define VESK_MAP_PATH_ASTAR_HASHMAPNODESTORAGE_H

#include <vesk/common/container/list.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

#include "path/astar/astarnoderecord.h"

#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {
namespace AStar {

/// The records of the search nodes a search has reached, found by key (`Map::Key`, which
/// has an mNode member) in a hash map that hashes on the key's node id. Only reached search
/// nodes get records, so it suits searches over many potential nodes (points on polygon
/// edges). The last key looked up is cached: the repeated lookups of one key that a search
/// makes while expanding cost one comparison.
///
/// Records keep their address until clear(). clear() keeps the memory for the next search.
/// Memory from the allocator given at construction. Not locked.
template <class Map>
class HashMapNodeStorage {
public:
    typedef typename Map::Key Key;
    typedef AStarNodeRecord<Key> Record;

    explicit HashMapNodeStorage(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mAllocator(allocator),
          mBuckets(allocator),
          mChunks(allocator),
          mCurrentChunk(mChunks.end()),
          mNumRecords(0),
          mShift(32),
          mLastRecord(nullptr),
          mLastKey(Key::invalid()) {}

    /// The record of `key`; a key met for the first time gets a new record with no parent,
    /// no own part and state new (f and g undefined).
    Record* record(Key const& key) {
        // Small enough to inline: a search asks for the record it just met, for its state,
        // several times over.
        return key == mLastKey ? mLastRecord : lookUp(key);
    }

    /// Drops every record and the cache.
    void clear() {
        for (Bucket& bucket : mBuckets) {
            bucket.mRecord = nullptr;
        }
        for (Common::Container::Vector<Record>& chunk : mChunks) {
            chunk.clear();
        }
        mCurrentChunk = mChunks.begin();
        mNumRecords = 0;
        mLastRecord = nullptr;
        mLastKey = Key::invalid();
    }

    /// The number of records.
    uint32_t getNumRecords() const { return mNumRecords; }

private:
    static constexpr uint32_t MIN_BUCKETS = 256;
    static constexpr uint32_t CHUNK_SIZE = 256;

    struct Bucket {
        Key mKey;
        Record* mRecord;  ///< null: empty
    };
    typedef Common::Container::List<Common::Container::Vector<Record>> ChunkList;

    /// record() past the cache: finds or makes the record and caches it.
    Record* lookUp(Key const& key) {
        if (mNumRecords + 1 > mBuckets.size() / 2) {
            rehash(mBuckets.empty() ? MIN_BUCKETS : static_cast<uint32_t>(mBuckets.size() * 2));
        }
        uint32_t mask = static_cast<uint32_t>(mBuckets.size()) - 1;
        uint32_t index = bucketOf(key);
        while (mBuckets[index].mRecord != nullptr && !(mBuckets[index].mKey == key)) {
            index = (index + 1) & mask;
        }
        Bucket& bucket = mBuckets[index];
        if (bucket.mRecord == nullptr) {
            bucket.mKey = key;
            bucket.mRecord = newRecord();
            bucket.mRecord->setUnreached();
            ++mNumRecords;
        }
        mLastKey = key;
        mLastRecord = bucket.mRecord;
        return bucket.mRecord;
    }

    /// The node spread over the bucket index (Fibonacci hashing: the top bits of the node id
    /// times 2^64 / golden ratio), so that neighbouring nodes do not pile up in one run of
    /// buckets, plus the key's place inside its node, so that the keys of one node, which a
    /// search visits together, share a few cache lines.
    uint32_t bucketOf(Key const& key) const {
        uint64_t node = static_cast<uint64_t>(static_cast<uint32_t>(key.mNode)) << 32;
        uint32_t mask = static_cast<uint32_t>(mBuckets.size()) - 1;
        return (static_cast<uint32_t>((node * 0x9E3779B97F4A7C15ull) >> (mShift + 32)) + placeInNode(key)) & mask;
    }

    static uint32_t placeInNode(PolyEdgeKey const& key) { return static_cast<uint32_t>(key.mEdge); }
    /// Up to 16 points of an edge side by side; more overlap the next edge's and probe on.
    static uint32_t placeInNode(SubdivisionKey const& key) {
        return (static_cast<uint32_t>(key.mEdge) << 4) + key.mPoint;
    }
    template <class AnyKey>
    static uint32_t placeInNode(AnyKey const&) {
        return 0;
    }

    /// Moves the records to a table of `numBuckets` (a power of two) buckets.
    void rehash(uint32_t numBuckets) {
        Common::Container::Vector<Bucket> old(numBuckets, Bucket{Key::invalid(), nullptr}, mAllocator);
        old.swap(mBuckets);
        mShift = 32;
        for (uint32_t size = numBuckets; size > 1; size /= 2) {
            --mShift;
        }
        uint32_t mask = numBuckets - 1;
        for (Bucket const& bucket : old) {
            if (bucket.mRecord != nullptr) {
                uint32_t index = bucketOf(bucket.mKey);
                while (mBuckets[index].mRecord != nullptr) {
                    index = (index + 1) & mask;
                }
                mBuckets[index] = bucket;
            }
        }
    }

    /// Room for one more record. Records live in chunks of fixed capacity that never grow
    /// beyond it, so their addresses stay put.
    Record* newRecord() {
        if (mCurrentChunk != mChunks.end() && mCurrentChunk->size() == CHUNK_SIZE) {
            ++mCurrentChunk;
        }
        if (mCurrentChunk == mChunks.end()) {
            mChunks.emplace_back(mAllocator);
            mCurrentChunk = --mChunks.end();
            mCurrentChunk->reserve(CHUNK_SIZE);
        }
        mCurrentChunk->emplace_back();
        return &mCurrentChunk->back();
    }

    Common::SharedPtr<Common::Memory::Allocator> mAllocator;
    Common::Container::Vector<Bucket> mBuckets;  ///< open addressing, a power of two, at most half full
    ChunkList mChunks;
    typename ChunkList::iterator mCurrentChunk;  ///< the chunk new records go to
    uint32_t mNumRecords;
    uint32_t mShift;  ///< 32 - log2(bucket count)
    Record* mLastRecord;
    Key mLastKey;
};

}  // namespace AStar
}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
