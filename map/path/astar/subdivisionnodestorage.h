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
#include <limits>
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
/// A block also holds its positions four points side by side, and its new records a NaN g:
/// a walk with a screen (the search's cost of moves, four at a time) compares four records'
/// g with what a move would give them at once, and visits only those it may change.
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
          mSlotChunks(allocator),
          mLaneChunks(allocator),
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
        NoScreen screen;
        walk(key, visit, screen);
    }

    /// The same walk, but leaving out the successors that `screen` shows a search has nothing
    /// to do for: those already reached at most as dearly as the screen reaches them. The
    /// screen answers
    ///   `bool begin(Key const& successor)`: called before the first successor it is asked
    ///       about, with a key of the node whose points the walk visits; false: no screening
    ///       in this walk (every successor is visited);
    ///   `__m128 reach(PointLanes const& positions) const`: for four successors' positions,
    ///       the g a search would reach each with.
    /// A successor is visited when its record is new, or when its lane of reach is not at least
    /// its record's g (a NaN on either side included); the others may be left out. Successors
    /// of an edge linked since the node's block was made are all visited. As records' g only
    /// ever gets lower during a search, a visit that lowers others leaves nothing to redo. A
    /// visit that takes a sixth argument gets its lane of reach there when the screen was used
    /// (begin answered true), and is called with five otherwise.
    template <class Visit, class Screen>
    void forEachSuccessor(Key const& key, Visit&& visit, Screen& screen) {
        walk(key, visit, screen);
    }

    /// Drops every record and block.
    void clear() {
        for (Block const& block : mBlocks) {
            mBuckets[block.mBucket].mBlock = NO_BLOCK;
        }
        mBlocks.clear();
        mEdgeStarts.clear();
        mSlotChunks.clear();
        mLaneChunks.clear();
        mLastNode = GlobalNodeID::INVALID_NODEID;
        mLastBlock = NO_BLOCK;
        mOthers.clear();
        mHasOthers = false;
    }

private:
    static constexpr uint32_t NO_BLOCK = 0xFFFFFFFFu;
    static constexpr uint32_t MIN_BUCKETS = 64;
    /// Slots after a block's last, read (never visited) by a screened walk four slots at a time.
    static constexpr uint32_t PADDING = 3;
    /// Points a screened walk screens before it visits them: the bits of one mask.
    static constexpr uint32_t BATCH_POINTS = 64;
    /// Items per chunk; a block that needs more gets a chunk of its own size.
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
    /// The positions of four points of a block side by side, a component per array, as a
    /// screen reads them, and the edge and point that name each in its key, so that a walk
    /// names a point without working out where its edge ends.
    struct PositionLanes {
        PositionLanes() {}

        static PositionLanes origin() {
            PositionLanes lanes;
            for (uint32_t lane = 0; lane < 4; ++lane) {
                lanes.mX[lane] = lanes.mY[lane] = lanes.mZ[lane] = 0.0f;
                lanes.mEdge[lane] = lanes.mPoint[lane] = 0;
            }
            return lanes;
        }
        /// Writes point `index` of a block whose fours start at `block`: its position, and
        /// its edge and its point on that edge.
        static void set(PositionLanes* block, uint32_t index, Common::Math::Vec3<float> const& position,
                        uint32_t edge, uint32_t point) {
            PositionLanes& lanes = block[index / 4];
            lanes.mX[index % 4] = position.mX;
            lanes.mY[index % 4] = position.mY;
            lanes.mZ[index % 4] = position.mZ;
            lanes.mEdge[index % 4] = static_cast<uint16_t>(edge);
            lanes.mPoint[index % 4] = static_cast<uint16_t>(point);
        }

        float mX[4];
        float mY[4];
        float mZ[4];
        uint16_t mEdge[4];
        uint16_t mPoint[4];
    };
    /// The records of one node's points.
    struct Block {
        GlobalNodeID mNode;
        uint32_t mBucket;      ///< where the node's bucket is
        uint32_t mEdgeStarts;  ///< index in mEdgeStarts: mNumEdges + 1 slot indices, edge e from the e-th on
        uint32_t mNumEdges;
        Slot* mSlots;
        PositionLanes const* mLanes;  ///< the block's points by four, in the order of its slots
    };
    struct Bucket {
        GlobalNodeID mNode;
        uint32_t mBlock;  ///< NO_BLOCK: empty
    };
    /// Items side by side that keep their address until clear(), which keeps the memory.
    /// Chunks never grow beyond the capacity they were made with. Items are made by their
    /// default constructor, which for a slot and four positions writes nothing: the caller does.
    template <class Item>
    class Chunks {
    public:
        explicit Chunks(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
            : mAllocator(allocator), mList(allocator), mCurrent(mList.end()) {}

        /// `count` items side by side.
        Item* allocate(uint32_t count) {
            while (mCurrent != mList.end() && mCurrent->capacity() - mCurrent->size() < count) {
                ++mCurrent;
            }
            if (mCurrent == mList.end()) {
                mList.emplace_back(mAllocator);
                mCurrent = --mList.end();
                mCurrent->reserve(std::max(count, CHUNK_SIZE));
            }
            size_t at = mCurrent->size();
            mCurrent->resize(at + count);
            return &(*mCurrent)[at];
        }

        void clear() {
            for (Common::Container::Vector<Item>& chunk : mList) {
                chunk.clear();
            }
            mCurrent = mList.begin();
        }

    private:
        Common::SharedPtr<Common::Memory::Allocator> mAllocator;
        Common::Container::List<Common::Container::Vector<Item>> mList;
        typename Common::Container::List<Common::Container::Vector<Item>>::iterator mCurrent;
    };

    /// The screen of an unscreened walk.
    struct NoScreen {};

    template <class Visit, class Screen>
    void walk(Key const& key, Visit& visit, Screen& screen) {
        constexpr bool SCREENED = !std::is_same<Screen, NoScreen>::value;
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
        // only indices into the growing tables are kept; the slots and lanes do not move.
        uint32_t blockIndex = findBlock(next, *sector);
        Slot* slots = mBlocks[blockIndex].mSlots;
        PositionLanes const* lanes = mBlocks[blockIndex].mLanes;
        uint32_t edgeStarts = mBlocks[blockIndex].mEdgeStarts;
        uint32_t blockEdges = mBlocks[blockIndex].mNumEdges;
        NavMeshNode const& node = sector->getNode(next.getNodeIndex());
        uint32_t numEdges = std::min<uint32_t>(node.mNumEdges, SubdivisionKey::NONE);
        // One key and one link for all successors, each visit changing only its point: a
        // visit that passes over its successor, as most do, then costs no more stores.
        Key successor(next, 0, 0);
        Link link{key, 0, 0};
        if (!isAsMade(node, numEdges, edgeStarts, blockEdges)) {
            walkRelinked(*sector, key, visit, successor, link, slots, numEdges, edgeStarts, blockEdges);
            return;
        }
        if constexpr (SCREENED) {
            if (!screen.begin(successor)) {
                NoScreen none;
                walkBlock(visit, none, successor, link, slots, lanes, edgeStarts, blockEdges);
                return;
            }
        }
        walkBlock(visit, screen, successor, link, slots, lanes, edgeStarts, blockEdges);
    }

    /// The walk of a block whose node is linked as when it was made: its points four at a
    /// time, across its edges, each named by its lanes. A screened walk screens a batch of fours
    /// before it visits any of them: the screen has no branches then, so the fours' square
    /// roots overlap instead of each waiting behind the visits before it. Screening early
    /// leaves out no more than screening late would, as g only ever falls during a search
    /// (see the screened forEachSuccessor).
    template <class Visit, class Screen>
    __attribute__((always_inline)) void walkBlock(Visit& visit, Screen& screen, Key& successor, Link& link,
                                                  Slot* slots, PositionLanes const* lanes, uint32_t edgeStarts,
                                                  uint32_t blockEdges) {
        constexpr bool SCREENED = !std::is_same<Screen, NoScreen>::value;
        uint32_t total = mEdgeStarts[edgeStarts + blockEdges];
        for (uint32_t batch = 0; batch < total; batch += BATCH_POINTS, lanes += BATCH_POINTS / 4) {
            uint32_t inBatch = std::min(total - batch, BATCH_POINTS);
            uint64_t visits = inBatch == 64 ? ~uint64_t{0} : (uint64_t{1} << inBatch) - 1;
            alignas(16) float reach[BATCH_POINTS];
            if constexpr (SCREENED) {
                uint64_t screened = 0;
                for (uint32_t group = 0; 4 * group < inBatch; ++group) {
                    screened |= uint64_t{screenGroup(screen, lanes[group], slots + batch + 4 * group,
                                                     reach + 4 * group)}
                                << (4 * group);
                }
                visits &= screened;
            }
            for (; visits != 0; visits &= visits - 1) {
                uint32_t offset = static_cast<uint32_t>(__builtin_ctzll(visits));
                uint32_t index = batch + offset;
                PositionLanes const& four = lanes[offset / 4];
                successor.mEdge = four.mEdge[offset % 4];
                successor.mPoint = four.mPoint[offset % 4];
                link.mOwnEdge = successor.mEdge;
                link.mOwnPoint = successor.mPoint;
                if constexpr (SCREENED) {
                    visitSlot(visit, successor, slots[index], link, reach[offset]);
                } else {
                    visitSlot(visit, successor, slots[index], link);
                }
            }
        }
    }

    /// Whether the node's edges are linked as when its block was made: the block then holds
    /// the points of exactly its linked edges.
    bool isAsMade(NavMeshNode const& node, uint32_t numEdges, uint32_t edgeStarts, uint32_t blockEdges) const {
        if (numEdges != blockEdges) {
            return false;
        }
        uint32_t const* starts = &mEdgeStarts[edgeStarts];
        bool asMade = true;
        for (uint32_t edge = 0; edge < numEdges; ++edge) {
            asMade &= node.mEdges[edge].mNeighbour.isValid() == (starts[edge] != starts[edge + 1]);
        }
        return asMade;
    }

    /// The walk of a node whose links changed since its block was made, edge by edge: the
    /// points of an edge unlinked since are passed over, those of an edge linked since come
    /// from the hash storage. Unscreened: the lanes cover the block's edges only.
    template <class Visit>
    void walkRelinked(NavMeshSector const& sector, Key const& key, Visit& visit, Key& successor, Link& link,
                      Slot* slots, uint32_t numEdges, uint32_t edgeStarts, uint32_t blockEdges) {
        NavMeshNode const& node = sector.getNode(successor.mNode.getNodeIndex());
        for (uint32_t edge = 0; edge < numEdges; ++edge) {
            if (!node.mEdges[edge].mNeighbour.isValid()) {
                continue;
            }
            uint32_t start = edge < blockEdges ? mEdgeStarts[edgeStarts + edge] : 0;
            uint32_t end = edge < blockEdges ? mEdgeStarts[edgeStarts + edge + 1] : 0;
            if (start == end) {
                visitUnlisted(sector, successor.mNode, edge, key, visit);
                continue;
            }
            successor.mEdge = static_cast<uint16_t>(edge);
            link.mOwnEdge = static_cast<uint16_t>(edge);
            for (uint32_t point = 0; point < end - start; ++point) {
                successor.mPoint = static_cast<uint16_t>(point);
                link.mOwnPoint = static_cast<uint16_t>(point);
                visitSlot(visit, successor, slots[start + point], link);
            }
        }
    }

    /// Bit i set: the i-th of the four slots from `group` on is to be visited (see the
    /// screened forEachSuccessor); the bits of slots past the block's last are undefined.
    /// `reachLanes` (16-byte aligned) gets the screen's four lanes.
    template <class Screen>
    static uint32_t screenGroup(Screen const& screen, PositionLanes const& positions, Slot const* group,
                                float* reachLanes) {
        __m128 reach = screen.reach(PointLanes{_mm_loadu_ps(positions.mX), _mm_loadu_ps(positions.mY),
                                               _mm_loadu_ps(positions.mZ)});
        _mm_store_ps(reachLanes, reach);
        // Past the block's last slot lies its padding.
        __m128 g = _mm_setr_ps(group[0].mRecord.mG, group[1].mRecord.mG, group[2].mRecord.mG, group[3].mRecord.mG);
        // New records hold a NaN g, so "not at least" takes them in too.
        return static_cast<uint32_t>(_mm_movemask_ps(_mm_cmpnge_ps(reach, g)));
    }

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
        uint32_t used = total > 0 ? total : 1;
        Slot* slots = mSlotChunks.allocate(used + PADDING);
        for (uint32_t slot = used; slot < used + PADDING; ++slot) {
            new (&slots[slot].mRecord) Record;
            makeNew(slots[slot].mRecord);
        }
        // The last four's lanes past the block's end hold the origin.
        uint32_t groups = (total + 3) / 4;
        PositionLanes* lanes = groups > 0 ? mLaneChunks.allocate(groups) : nullptr;
        if (groups > 0) {
            lanes[groups - 1] = PositionLanes::origin();
        }
        if (total == 0) {
            new (&slots[0].mRecord) Record;
            makeNew(slots[0].mRecord);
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
                uint32_t inGroup = std::min<uint32_t>(4, count - point);
                for (uint32_t lane = 0; lane < inGroup; ++lane) {
                    Slot& slot = slots[start + point + lane];
                    // Made here, where their stores fold into the writes that follow.
                    new (&slot.mRecord) Record;
                    makeNew(slot.mRecord);
                    new (&slot.mPosition) Common::Math::Vec3<float>;
                    _mm_storeu_ps(&slot.mPosition.mX, positions[lane]);
                    slot.mHeuristic = heuristics[lane];
                    PositionLanes::set(lanes, start + point + lane, slot.mPosition, edge, point + lane);
                }
            }
        }
        mBlocks.push_back(Block{id, bucket, edgeStarts, numEdges, slots, lanes});
        return static_cast<uint32_t>(mBlocks.size() - 1);
    }

    /// A block's record as the search first meets it: unreached, with a NaN g, which a
    /// screened walk takes for "not reached at most as dearly" without reading the state.
    static void makeNew(Record& record) {
        record.setUnreached();
        record.mG = std::numeric_limits<float>::quiet_NaN();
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

    /// A visit of a screened walk that takes a sixth argument gets its lane of the screen's reach.
    template <class Visit>
    __attribute__((always_inline)) static void visitSlot(Visit& visit, Key const& key, Slot& slot, Link const& link,
                                                         float reach) {
        if constexpr (std::is_invocable<Visit&, Key const&, Common::Math::Vec3<float> const&, Link const&, Record*,
                                        float, float>::value) {
            visit(key, slot.mPosition, link, &slot.mRecord, slot.mHeuristic, reach);
        } else {
            visitSlot(visit, key, slot, link);
        }
    }

    template <class Visit>
    __attribute__((always_inline)) static void visitSlot(Visit& visit, Key const& key, Slot& slot, Link const& link) {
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
    Chunks<Slot> mSlotChunks;
    Chunks<PositionLanes> mLaneChunks;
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
