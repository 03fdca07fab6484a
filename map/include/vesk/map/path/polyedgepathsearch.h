#ifndef VESK_MAP_PATH_POLYEDGEPATHSEARCH_H
#define VESK_MAP_PATH_POLYEDGEPATHSEARCH_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>
#include <vesk/map/path/pathsearch.h>

namespace VESK {
namespace Map {
namespace Path {

class PolyEdgeAStarMap;

/// The poly-edge strategy ("PolyEdge"): searches over the midpoints of polygon edges, and
/// returns a path from the start position through the edge midpoints the search went by to
/// the goal position (PolyEdgeAStarMap, NavMeshAStarGoal). Its instances keep records only
/// for the search nodes a search reaches, in a hash map.
///
/// See PathSearch for ownership and threads.
class VESKMAP_API PolyEdgePathSearch : public PathSearch {
public:
    /// A strategy for `navMesh`, which must outlive it; its search map comes from the map
    /// allocator (std::bad_alloc when there is none).
    explicit PolyEdgePathSearch(NavMeshContainer const* navMesh);
    ~PolyEdgePathSearch() override;

    /// A new instance made from `allocator` (the map allocator when it is empty); null when
    /// there is no memory for it.
    PathSearchInstance* createInstance(Common::SharedPtr<Common::Memory::Allocator> const& allocator) override;
    /// "PolyEdge".
    char const* getName() const override;

    PolyEdgeAStarMap const* getMap() const { return mMap; }

private:
    PolyEdgeAStarMap* mMap;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
