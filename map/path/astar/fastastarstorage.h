#ifndef VESK_MAP_PATH_ASTAR_FASTASTARSTORAGE_H
#define VESK_MAP_PATH_ASTAR_FASTASTARSTORAGE_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

#include "path/astar/astarstoragebase.h"

#include <cstdint>
#include <utility>

namespace VESK {
namespace Map {
namespace Path {
namespace AStar {

/// The node storage of the searches over points on polygon edges (poly-edge and
/// subdivision): records by key from `NodeStorage` (a HashMapNodeStorage), each holding its
/// own state, plus the open list, improvement stack and start table of the current search.
/// A new search clears the records; the memory stays for the next one.
///
/// `GoalEdgeCost` is the search's cost policy; the storage only carries its type. Memory
/// from the allocator given at construction. Not locked.
template <class Map, class GoalEdgeCost, class NodeStorage>
class FastAStarStorage : public AStarStorageBase<Map, typename Map::Key> {
    typedef AStarStorageBase<Map, typename Map::Key> Base;

public:
    typedef GoalEdgeCost GoalEdgeCostType;
    typedef typename Map::Key Key;
    typedef typename Base::Record Record;

    FastAStarStorage(Map const* map, Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : Base(map, allocator), mNodeStorage(makeNodeStorage<NodeStorage>(map, allocator, 0)) {}

    /// The record of `key`, made (state new) when the key is met for the first time.
    Record* getRecord(Key const& key) { return mNodeStorage.record(key); }
    /// The AStarNodeState of `key` (new for a key not met yet).
    uint32_t getState(Key const& key) { return mNodeStorage.record(key)->mState; }
    void setState(Key const& key, uint32_t state) { mNodeStorage.record(key)->mState = state; }
    /// The same for `record`, the record of `key` at hand: no lookup.
    uint32_t getState(Key const&, Record const* record) const { return record->mState; }
    void setState(Key const&, Record* record, uint32_t state) { record->mState = state; }

    /// Ready for a new search: no records, the open list, stack and start table empty.
    void reset() {
        mNodeStorage.clear();
        this->resetSearch();
    }

    NodeStorage& getNodeStorage() { return mNodeStorage; }

    /// Where the node storage walks the successors of a key itself (with their records at
    /// hand), visit(key, position, link, record) for each; see AStarSearch.
    template <class Visit, class Nodes = NodeStorage>
    auto forEachSuccessor(Key const& key, Visit&& visit)
        -> decltype(std::declval<Nodes&>().forEachSuccessor(key, visit)) {
        return static_cast<Nodes&>(mNodeStorage).forEachSuccessor(key, visit);
    }

    /// Where the node storage can leave out successors a screen shows nothing to do for
    /// (see AStarSearch), the same walk through `screen`.
    template <class Visit, class Screen, class Nodes = NodeStorage>
    auto forEachSuccessor(Key const& key, Visit&& visit, Screen& screen)
        -> decltype(std::declval<Nodes&>().forEachSuccessor(key, visit, screen)) {
        return static_cast<Nodes&>(mNodeStorage).forEachSuccessor(key, visit, screen);
    }

    /// Where the node storage keeps positions beside its records: the position of `key`,
    /// whose record is `record`, or null when it does not hold it.
    template <class Nodes = NodeStorage>
    auto findPosition(Key const& key, Record const* record)
        -> decltype(std::declval<Nodes&>().findPosition(key, record)) {
        return static_cast<Nodes&>(mNodeStorage).findPosition(key, record);
    }

private:
    /// A node storage that needs the map gets it.
    template <class AnyStorage>
    static auto makeNodeStorage(Map const* map, Common::SharedPtr<Common::Memory::Allocator> const& allocator, int)
        -> decltype(AnyStorage(map, allocator)) {
        return AnyStorage(map, allocator);
    }
    template <class AnyStorage>
    static AnyStorage makeNodeStorage(Map const*, Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                                      long) {
        return AnyStorage(allocator);
    }

    NodeStorage mNodeStorage;
};

}  // namespace AStar
}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
