#ifndef VESK_MAP_PATH_ASTAR_SUBDIVISIONNODESTORAGE_H
#define VESK_MAP_PATH_ASTAR_SUBDIVISIONNODESTORAGE_H

#include <vesk/common/container/list.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "path/astar/astarnoderecord.h"
#include "path/astar/edgepointlanes.h"
#include "path/astar/hashmapnodestorage.h"
#include "path/astar/subdivisionkey.h"
#include "path/subdivisionastarmap.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

namespace VESK {
namespace Map {
namespace Path {
namespace AStar {

/// The records of the subdivision search, kept per mesh node: the first time a search meets a
/// key of node m, every point of m's linked edges gets its record at once, side by side in
/// the search's order (edges in order, points in order), each beside its position. A hash on
/// the node id finds a node's block; a key then costs an index into it. An expansion, which
/// visits every point of one node, so needs one block lookup instead of one per successor,
/// and reads the positions instead of working them out again (the same float operations,
/// SubdivisionAStarMap::getPoint, done once per node and search).
///
/// A block holds the points of the edges that were linked when it was made, or, for a node
/// without linked edges, the one key {node, 0xFFFF, 0xFFFF} at the node's middle point. Any
/// other key (an edge linked since, a node not loaded, an index out of range) gets its record
/// from a HashMapNodeStorage beside the blocks, so every key has exactly one record.
///
/// Each position also keeps its distance to the heuristic target of the current search
/// (setHeuristicTarget), worked out four points at a time when the block is made, so that a
/// search reaching a point for the first time reads its estimate instead of a square root.
///
/// Records keep their address until clear(), which keeps the memory for the next search.
/// The map (which must outlive the storage) gives the point layout and the mesh. Memory from
/// the allocator given at construction. Not locked.
class SubdivisionNodeStorage {
public:
    typedef SubdivisionKey Key;
    typedef AStarNodeRecord<SubdivisionKey> Record;
    typedef SubdivisionAStarMap::Link Link;

    SubdivisionNodeStorage(SubdivisionAStarMap const* map,
                           Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mMap(map),
          mAllocator(allocator),
          mBuckets(allocator),
          mBlocks(allocator),
          mEdgeStarts(allocator),
          mEdgeEnds(allocator),
          mChunks(allocator),
          mCurrentChunk(mChunks.end()),
          mShift(32),
          mLastNode(GlobalNodeID::INVALID_NODEID),
          mLastBlock(NO_BLOCK),
          mOthers(allocator),
          mHasOthers(false) {}

    /// The record of `key`; a key met for the first time has no parent, no own part and
    /// state new (f and g undefined).
    Record* record(Key const& key) {
        if (!(key.mNode == mLastNode)) {
            selectBlock(key.mNode);
        }
        Slot* slot = findSlot(mLastBlock, key);
        if (slot != nullptr) {
            return &slot->mRecord;
        }
        mHasOthers = true;
        return mOthers.record(key);
    }

    /// The position of `key` when `record` is its record in a block (the map's position,
    /// read instead of worked out), else null.
    Common::Math::Vec3<float> const* findPosition(Key const& key, Record const* record) {
        // While every record lies in a block, the record's own slot holds the position: no
        // block lookup (the search asks once per expansion, for a node it has not just walked).
        if (!mHasOthers) {
            return &reinterpret_cast<Slot const*>(record)->mPosition;
        }
        if (!(key.mNode == mLastNode)) {
            selectBlock(key.mNode);
        }
        Slot const* slot = findSlot(mLastBlock, key);
        return slot != nullptr && &slot->mRecord == record ? &slot->mPosition : nullptr;
    }

    /// The point whose distance each position keeps, for the search about to start: set on an
    /// empty storage (after clear(), before the first record), as blocks keep the distance
    /// they were made with. The origin until set.
    void setHeuristicTarget(Common::Math::Vec3<float> const& target) { mTarget = target; }

    /// Calls visit(key, position, link, record) for each successor of `key`, in the order and
    /// with the keys, positions and links of SubdivisionAStarMap::forEachSuccessor; a visit
    /// that takes a fifth argument gets the position's distance to the heuristic target too,
    /// (position - target).length(). The key and link a visit is given are valid during that
    /// visit only.
    template <class Visit>
    void forEachSuccessor(Key const& key, Visit&& visit) {
        if (key.mEdge == SubdivisionKey::NONE) {
            return;
        }
        NavMeshContainer const* mesh = mMap->getNavMesh();
        NavMeshSector const* fromSector = mesh->findLoadedSector(key.mNode);
        if (fromSector == nullptr) {
            return;
        }
        NavMeshNode const& from = fromSector->getNode(key.mNode.getNodeIndex());
        if (key.mEdge >= from.mNumEdges) {
            return;
        }
        GlobalNodeID next = from.mEdges[key.mEdge].mNeighbour;
        NavMeshSector const* sector = mesh->findLoadedSector(next);
        if (sector == nullptr) {
            return;
        }
        // A visit may make blocks (the search passes a saving on through other nodes), so
        // only indices into the growing tables are kept; the slots do not move.
        uint32_t blockIndex = findBlock(next, *sector);
        Slot* slots = mBlocks[blockIndex].mSlots;
        uint32_t edgeStarts = mBlocks[blockIndex].mEdgeStarts;
        uint32_t blockEdges = mBlocks[blockIndex].mNumEdges;
        NavMeshNode const& node = sector->getNode(next.getNodeIndex());
        uint32_t numEdges = std::min<uint32_t>(node.mNumEdges, SubdivisionKey::NONE);
        // One key and one link for all successors, each visit changing only its point: a
        // visit that passes over its successor, as most do, then costs no more stores.
        Key successor(next, 0, 0);
        Link link{key, 0, 0};
        for (uint32_t edge = 0; edge < numEdges; ++edge) {
            if (!node.mEdges[edge].mNeighbour.isValid()) {
                continue;
            }
            uint32_t start = edge < blockEdges ? mEdgeStarts[edgeStarts + edge] : 0;
            uint32_t end = edge < blockEdges ? mEdgeStarts[edgeStarts + edge + 1] : 0;
            if (start == end) {
                visitUnlisted(*sector, next, edge, key, visit);
                continue;
            }
            successor.mEdge = static_cast<uint16_t>(edge);
            link.mOwnEdge = static_cast<uint16_t>(edge);
            Slot* slot = slots + start;
            for (uint32_t point = 0; point < end - start; ++point, ++slot) {
                successor.mPoint = static_cast<uint16_t>(point);
                link.mOwnPoint = static_cast<uint16_t>(point);
                visitSlot(visit, successor, *slot, link);
            }
        }
    }

    /// Drops every record and block.
    void clear() {
        for (Block const& block : mBlocks) {
            mBuckets[block.mBucket].mBlock = NO_BLOCK;
        }
        mBlocks.clear();
        mEdgeStarts.clear();
        for (Common::Container::Vector<Slot>& chunk : mChunks) {
            chunk.clear();
        }
        mCurrentChunk = mChunks.begin();
        mLastNode = GlobalNodeID::INVALID_NODEID;
        mLastBlock = NO_BLOCK;
        mOthers.clear();
        mHasOthers = false;
    }

private:
    static constexpr uint32_t NO_BLOCK = 0xFFFFFFFFu;
    static constexpr uint32_t MIN_BUCKETS = 64;
    /// Slots per chunk; a node with more points gets a chunk of its own size.
    static constexpr uint32_t CHUNK_SIZE = 1024;

    /// A record, the position of its key and that position's distance to the heuristic
    /// target. Made without setting anything, not even the record's parent or the position
    /// (each held in a union of its own, so that their constructors do not run): makeBlock
    /// constructs and writes every slot once, and a chunk's resize then costs no pass over
    /// the new slots.
    struct Slot {
        Slot() {}

        union {
            Record mRecord;
        };
        union {
            Common::Math::Vec3<float> mPosition;
        };
        float mHeuristic;
    };
    static_assert(std::is_trivially_destructible<Record>::value &&
                      std::is_trivially_destructible<Common::Math::Vec3<float>>::value,
                  "a slot's record and position are never destroyed");
    // A block's record is the start of its slot, which findPosition relies on.
    static_assert(std::is_standard_layout<Slot>::value && offsetof(Slot, mRecord) == 0, "record first in its slot");
    /// The records of one node's points.
    struct Block {
        GlobalNodeID mNode;
        uint32_t mBucket;      ///< where the node's bucket is
        uint32_t mEdgeStarts;  ///< index in mEdgeStarts: mNumEdges + 1 slot indices, edge e from the e-th on
        uint32_t mNumEdges;
        Slot* mSlots;
    };
    struct Bucket {
        GlobalNodeID mNode;
        uint32_t mBlock;  ///< NO_BLOCK: empty
    };
    typedef Common::Container::List<Common::Container::Vector<Slot>> ChunkList;

    /// The slot of `key` in block `blockIndex`, or null when the block does not hold it.
    Slot* findSlot(uint32_t blockIndex, Key const& key) {
        if (blockIndex == NO_BLOCK) {
            return nullptr;
        }
        Block const& block = mBlocks[blockIndex];
        if (key.mEdge < block.mNumEdges) {
            uint32_t start = mEdgeStarts[block.mEdgeStarts + key.mEdge];
            uint32_t end = mEdgeStarts[block.mEdgeStarts + key.mEdge + 1];
            return key.mPoint < end - start ? &block.mSlots[start + key.mPoint] : nullptr;
        }
        // A node without linked edges holds its middle point only.
        bool middleOnly = mEdgeStarts[block.mEdgeStarts + block.mNumEdges] == 0;
        return middleOnly && key.mEdge == SubdivisionKey::NONE && key.mPoint == SubdivisionKey::NONE ? block.mSlots
                                                                                                      : nullptr;
    }

    /// Makes the block of `node` the cached one (none for a node that is not loaded).
    void selectBlock(GlobalNodeID node) {
        NavMeshSector const* sector = mMap->getNavMesh()->findLoadedSector(node);
        if (sector != nullptr) {
            findBlock(node, *sector);
        } else {
            mLastNode = node;
            mLastBlock = NO_BLOCK;
        }
    }

    /// The block of `node`, a node of `sector`, made when the node is met for the first time.
    uint32_t findBlock(GlobalNodeID node, NavMeshSector const& sector) {
        if (node == mLastNode && mLastBlock != NO_BLOCK) {
            return mLastBlock;
        }
        // Most lookups find a block made earlier: the table is only grown on the way to a new one.
        uint32_t index = NO_BLOCK;
        if (!mBuckets.empty()) {
            uint32_t mask = static_cast<uint32_t>(mBuckets.size()) - 1;
            index = bucketOf(node);
            while (mBuckets[index].mBlock != NO_BLOCK && !(mBuckets[index].mNode == node)) {
                index = (index + 1) & mask;
            }
        }
        uint32_t block = index != NO_BLOCK ? mBuckets[index].mBlock : NO_BLOCK;
        if (block == NO_BLOCK) {
            block = addBlock(node, sector);
        }
        mLastNode = node;
        mLastBlock = block;
        return block;
    }

    /// Makes the block of `node`, which has none yet, and enters it in the table, grown
    /// first when it would be more than half full. Out of line: taken once per node and search.
    __attribute__((noinline)) uint32_t addBlock(GlobalNodeID node, NavMeshSector const& sector) {
        if (mBlocks.size() + 1 > mBuckets.size() / 2) {
            rehash(mBuckets.empty() ? MIN_BUCKETS : static_cast<uint32_t>(mBuckets.size() * 2));
        }
        uint32_t mask = static_cast<uint32_t>(mBuckets.size()) - 1;
        uint32_t index = bucketOf(node);
        while (mBuckets[index].mBlock != NO_BLOCK) {
            index = (index + 1) & mask;
        }
        mBuckets[index].mNode = node;
        mBuckets[index].mBlock = makeBlock(node, sector, index);
        return mBuckets[index].mBlock;
    }

    /// Fibonacci hashing of the node id: neighbouring nodes land far apart.
    uint32_t bucketOf(GlobalNodeID node) const {
        uint64_t id = static_cast<uint64_t>(static_cast<uint32_t>(node)) << 32;
        return static_cast<uint32_t>((id * 0x9E3779B97F4A7C15ull) >> (mShift + 32));
    }

    void rehash(uint32_t numBuckets) {
        mBuckets.assign(numBuckets, Bucket{GlobalNodeID(GlobalNodeID::INVALID_NODEID), NO_BLOCK});
        mShift = 32;
        for (uint32_t size = numBuckets; size > 1; size /= 2) {
            --mShift;
        }
        uint32_t mask = numBuckets - 1;
        for (uint32_t blockIndex = 0; blockIndex < mBlocks.size(); ++blockIndex) {
            Block& block = mBlocks[blockIndex];
            uint32_t index = bucketOf(block.mNode);
            while (mBuckets[index].mBlock != NO_BLOCK) {
                index = (index + 1) & mask;
            }
            mBuckets[index] = Bucket{block.mNode, blockIndex};
            block.mBucket = index;
        }
    }

    /// The block of every point of the node's linked edges (its middle point when it has
    /// none), each record new, each position as the map gives it. Each edge's ends are read
    /// once and each slot is written once.
    uint32_t makeBlock(GlobalNodeID id, NavMeshSector const& sector, uint32_t bucket) {
        uint32_t nodeIndex = id.getNodeIndex();
        NavMeshNode const& node = sector.getNode(nodeIndex);
        uint32_t numEdges = std::min<uint32_t>(node.mNumEdges, SubdivisionKey::NONE);
        uint32_t edgeStarts = static_cast<uint32_t>(mEdgeStarts.size());
        if (mEdgeEnds.size() < 2 * numEdges) {
            mEdgeEnds.resize(2 * numEdges);
        }
        uint32_t total = 0;
        for (uint32_t edge = 0; edge < numEdges; ++edge) {
            mEdgeStarts.push_back(total);
            if (node.mEdges[edge].mNeighbour.isValid()) {
                Common::Math::Vec3<float>& a = mEdgeEnds[2 * edge];
                Common::Math::Vec3<float>& b = mEdgeEnds[2 * edge + 1];
                sector.getEdgeEndpoints(a, b, nodeIndex, edge);
                total += mMap->getNumPoints(a, b);
            }
        }
        mEdgeStarts.push_back(total);
        Slot* slots = allocate(total > 0 ? total : 1);
        if (total == 0) {
            new (&slots[0].mRecord) Record;
            slots[0].mRecord.setUnreached();
            new (&slots[0].mPosition) Common::Math::Vec3<float>(sector.getNodeMiddlePoint(nodeIndex));
            slots[0].mHeuristic = (slots[0].mPosition - mTarget).length();
        }
        for (uint32_t edge = 0; edge < numEdges; ++edge) {
            uint32_t start = mEdgeStarts[edgeStarts + edge];
            uint32_t count = mEdgeStarts[edgeStarts + edge + 1] - start;
            Common::Math::Vec3<float> const& a = mEdgeEnds[2 * edge];
            Common::Math::Vec3<float> const& b = mEdgeEnds[2 * edge + 1];
            for (uint32_t point = 0; point < count; point += 4) {
                PointLanes points = edgePointLanes(a, b, point, count);
                alignas(16) float heuristics[4];
                _mm_store_ps(heuristics, distanceLanes(mTarget, points));
                __m128 positions[4];
                transposePoints(points, positions);
                uint32_t lanes = std::min<uint32_t>(4, count - point);
                for (uint32_t lane = 0; lane < lanes; ++lane) {
                    Slot& slot = slots[start + point + lane];
                    // Made here, where their stores fold into the writes that follow.
                    new (&slot.mRecord) Record;
                    slot.mRecord.setUnreached();
                    new (&slot.mPosition) Common::Math::Vec3<float>;
                    _mm_storeu_ps(&slot.mPosition.mX, positions[lane]);
                    slot.mHeuristic = heuristics[lane];
                }
            }
        }
        mBlocks.push_back(Block{id, bucket, edgeStarts, numEdges, slots});
        return static_cast<uint32_t>(mBlocks.size() - 1);
    }

    /// `count` slots side by side that keep their address until clear(). Chunks never grow
    /// beyond the capacity they were made with.
    Slot* allocate(uint32_t count) {
        while (mCurrentChunk != mChunks.end() && mCurrentChunk->capacity() - mCurrentChunk->size() < count) {
            ++mCurrentChunk;
        }
        if (mCurrentChunk == mChunks.end()) {
            mChunks.emplace_back(mAllocator);
            mCurrentChunk = --mChunks.end();
            mCurrentChunk->reserve(std::max(count, CHUNK_SIZE));
        }
        // Slots are made without setting their record; the caller writes them.
        size_t at = mCurrentChunk->size();
        mCurrentChunk->resize(at + count);
        return &(*mCurrentChunk)[at];
    }

    /// A linked edge the node's block has no points for (linked since the block was made):
    /// its points worked out as the map does, their records from the hash storage.
    template <class Visit>
    void visitUnlisted(NavMeshSector const& sector, GlobalNodeID next, uint32_t edge, Key const& key, Visit& visit) {
        Common::Math::Vec3<float> a;
        Common::Math::Vec3<float> b;
        sector.getEdgeEndpoints(a, b, next.getNodeIndex(), edge);
        uint32_t numPoints = mMap->getNumPoints(a, b);
        for (uint32_t point = 0; point < numPoints; ++point) {
            Key successor(next, static_cast<uint16_t>(edge), static_cast<uint16_t>(point));
            Common::Math::Vec3<float> position = SubdivisionAStarMap::getPoint(a, b, point, numPoints);
            Link link{key, static_cast<uint16_t>(edge), static_cast<uint16_t>(point)};
            if constexpr (TAKES_HEURISTIC<Visit>) {
                visit(successor, position, link, record(successor), (position - mTarget).length());
            } else {
                visit(successor, position, link, record(successor));
            }
        }
    }

    /// Whether a visit takes the heuristic distance as its fifth argument.
    template <class Visit>
    static constexpr bool TAKES_HEURISTIC =
        std::is_invocable<Visit&, Key const&, Common::Math::Vec3<float> const&, Link const&, Record*, float>::value;

    template <class Visit>
    static void visitSlot(Visit& visit, Key const& key, Slot& slot, Link const& link) {
        if constexpr (TAKES_HEURISTIC<Visit>) {
            visit(key, slot.mPosition, link, &slot.mRecord, slot.mHeuristic);
        } else {
            visit(key, slot.mPosition, link, &slot.mRecord);
        }
    }

    SubdivisionAStarMap const* mMap;
    Common::SharedPtr<Common::Memory::Allocator> mAllocator;
    Common::Container::Vector<Bucket> mBuckets;  ///< open addressing, a power of two, at most half full
    Common::Container::Vector<Block> mBlocks;
    Common::Container::Vector<uint32_t> mEdgeStarts;
    Common::Container::Vector<Common::Math::Vec3<float>> mEdgeEnds;  ///< makeBlock's: each edge's ends, a then b
    ChunkList mChunks;
    typename ChunkList::iterator mCurrentChunk;  ///< the chunk new blocks go to
    uint32_t mShift;                             ///< 32 - log2(bucket count)
    GlobalNodeID mLastNode;                      ///< the node of the cached block
    uint32_t mLastBlock;                         ///< the cached block, NO_BLOCK for none
    HashMapNodeStorage<SubdivisionAStarMap> mOthers;
    bool mHasOthers;  ///< whether mOthers made a record since clear()
    Common::Math::Vec3<float> mTarget;  ///< the heuristic target of the current search
};

}  // namespace AStar
}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
