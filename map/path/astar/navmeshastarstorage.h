#ifndef VESK_MAP_PATH_ASTAR_NAVMESHASTARSTORAGE_H
#define VESK_MAP_PATH_ASTAR_NAVMESHASTARSTORAGE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "path/astar/astarstoragebase.h"

#include <algorithm>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {

/// The node storage of the midpoint search, whose search nodes are the mesh nodes: per
/// sector a fixed table of records and of 2-bit states (new, open, closed), indexed by the
/// node index. The tables are made once, by init, and a new search only clears the states,
/// so searching allocates nothing. A record's contents mean something only once its node
/// has been opened in the current search; its state alone tells.
///
/// The tables cover the sectors, and node counts, that init saw. Re-run init(container)
/// before a search when sectors may have been loaded or replaced since: it only ever
/// enlarges tables. Ids outside the tables (covers() false) must not be used.
///
/// `GoalEdgeCost` is the search's cost policy; the storage only carries its type. Memory
/// from the allocator given at construction. Not locked.
template <class Map, class GoalEdgeCost>
class NavMeshAStarStorage : public AStar::AStarStorageBase<Map, GlobalNodeID> {
    typedef AStar::AStarStorageBase<Map, GlobalNodeID> Base;

public:
    typedef GoalEdgeCost GoalEdgeCostType;
    typedef typename Base::Record Record;

    /// No sector tables yet.
    NavMeshAStarStorage(Map const* map, Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : Base(map, allocator), mSectorTables(allocator), mTouchedSectors(allocator), mNumSectors(0) {}

    /// One table per sector slot of `container`, sized for the nodes of the sector loaded
    /// there (0 for a slot without a sector).
    void init(NavMeshContainer const* container) {
        mNumSectors = container->getNumSectors();
        while (mSectorTables.size() < mNumSectors) {
            mSectorTables.emplace_back(this->mAllocator);
        }
        // Each sector is listed at most once per search: setState never allocates.
        mTouchedSectors.reserve(mSectorTables.size());
        for (uint32_t sectorID = 0; sectorID < mNumSectors; ++sectorID) {
            NavMeshSector const* sector = container->getSector(sectorID);
            init(sectorID, sector != nullptr ? sector->getNumNodes() : 0);
        }
    }

    /// Sizes the table of `sectorID` for `numNodes` nodes, keeping larger arrays. A sector
    /// beyond the slots init(container) set up raises "sectorID < mNumSectors" and is left
    /// alone.
    void init(uint32_t sectorID, uint32_t numNodes) {
        VESK_ASSERT_COND(sectorID < mNumSectors, "sectorID < mNumSectors",
                         "sectorID out of range, did you call init(numSectors) ?");
        if (sectorID >= mNumSectors) {
            return;
        }
        SectorTable& table = mSectorTables[sectorID];
        if (numNodes > table.mRecords.size()) {
            table.mRecords.resize(numNodes);
            table.mStates.resize((numNodes + 3) / 4);
        }
        table.mNumNodes = numNodes;
    }

    /// Whether `id` names a node the tables hold.
    bool covers(GlobalNodeID id) const {
        return id.getSectorID() < mNumSectors && id.getNodeIndex() < mSectorTables[id.getSectorID()].mNumNodes;
    }

    Record* getRecord(GlobalNodeID id) { return &mSectorTables[id.getSectorID()].mRecords[id.getNodeIndex()]; }

    /// The AStarNodeState of node `id`.
    uint32_t getState(GlobalNodeID id) const {
        uint32_t index = id.getNodeIndex();
        return (mSectorTables[id.getSectorID()].mStates[index / 4] >> (2 * (index % 4))) & 3u;
    }
    void setState(GlobalNodeID id, uint32_t state) {
        uint32_t index = id.getNodeIndex();
        SectorTable& table = mSectorTables[id.getSectorID()];
        if (!table.mTouched) {
            table.mTouched = true;
            mTouchedSectors.push_back(id.getSectorID());
        }
        uint8_t& bits = table.mStates[index / 4];
        uint32_t shift = 2 * (index % 4);
        bits = static_cast<uint8_t>((bits & ~(3u << shift)) | ((state & 3u) << shift));
    }

    /// The same, for a caller that has the node's record at hand (the state is not in it).
    uint32_t getState(GlobalNodeID id, Record const*) const { return getState(id); }
    void setState(GlobalNodeID id, Record*, uint32_t state) { setState(id, state); }

    /// Ready for a new search: every node new, the open list, stack and start table empty.
    /// Only the sectors whose states the last search set are cleared: on a mesh of thousands
    /// of sectors, clearing them all cost more than a short search.
    void reset() {
        for (uint32_t sectorID : mTouchedSectors) {
            SectorTable& table = mSectorTables[sectorID];
            // Every state the search set lies below the table's node count then, and init
            // only grows the arrays (with new states), so these bytes hold all it set.
            std::fill(table.mStates.begin(), table.mStates.end(), uint8_t(0));
            table.mTouched = false;
        }
        mTouchedSectors.clear();
        this->resetSearch();
    }

    uint32_t getNumSectors() const { return mNumSectors; }
    /// The node count the table of `sectorID` was last sized for.
    uint32_t getNumNodes(uint32_t sectorID) const { return mSectorTables[sectorID].mNumNodes; }

private:
    struct SectorTable {
        explicit SectorTable(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
            : mStates(allocator), mRecords(allocator), mNumNodes(0), mTouched(false) {}

        Common::Container::Vector<uint8_t> mStates;  ///< 2 bits per node, node i at bits 2 (i mod 4) of byte i / 4
        Common::Container::Vector<Record> mRecords;
        uint32_t mNumNodes;
        bool mTouched;  ///< a state was set since the last reset (listed in mTouchedSectors)
    };

    Common::Container::Vector<SectorTable> mSectorTables;
    Common::Container::Vector<uint32_t> mTouchedSectors;  ///< sectors with states set since the last reset
    uint32_t mNumSectors;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
