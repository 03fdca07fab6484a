#ifndef VESK_MAP_PATH_ASTAR_ASTARSTORAGEBASE_H
#define VESK_MAP_PATH_ASTAR_ASTARSTORAGEBASE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>

#include "path/astar/astarimprovementstack.h"
#include "path/astar/astarnoderecord.h"
#include "path/astar/astaropenlist.h"

namespace VESK {
namespace Map {
namespace Path {
namespace AStar {

/// What the node storages of the A* searches share: the open list, the improvement stack
/// and the start table of the current search, the search map and the allocator all of them
/// take their memory from. A storage belongs to one search instance and is reused for every
/// search it runs; nothing in it is shared, and nothing is locked.
template <class Map, class Key>
class AStarStorageBase {
public:
    typedef Key KeyType;
    typedef AStarNodeRecord<Key> Record;

    /// One start record of the current search and its key (a start record's key does not
    /// follow from its parent link).
    struct StartEntry {
        Record* mRecord;
        Key mKey;
    };
    typedef Common::Container::Vector<StartEntry> StartTable;

    AStarOpenList<Record>& getOpenList() { return mOpenList; }
    AStarImprovementStack<Key>& getImprovementStack() { return mImprovementStack; }
    StartTable& getStartTable() { return mStartTable; }
    /// The key of `record` when it is a start record of the current search, else null.
    Key const* findStartKey(Record const* record) const {
        for (StartEntry const& entry : mStartTable) {
            if (entry.mRecord == record) {
                return &entry.mKey;
            }
        }
        return nullptr;
    }

    Map const* getMap() const { return mMap; }
    Common::SharedPtr<Common::Memory::Allocator> const& getAllocator() const { return mAllocator; }

protected:
    AStarStorageBase(Map const* map, Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mAllocator(allocator),
          mMap(map),
          mOpenList(allocator),
          mImprovementStack(allocator),
          mStartTable(allocator) {}

    /// Forgets the current search's open list, stack and start table.
    void resetSearch() {
        mOpenList.clear();
        mImprovementStack.clear();
        mStartTable.clear();
    }

    Common::SharedPtr<Common::Memory::Allocator> mAllocator;
    Map const* mMap;
    AStarOpenList<Record> mOpenList;
    AStarImprovementStack<Key> mImprovementStack;
    StartTable mStartTable;
};

}  // namespace AStar
}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
