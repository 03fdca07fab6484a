#ifndef VESK_MAP_PATH_SUBDIVISIONPATHSEARCH_H
#define VESK_MAP_PATH_SUBDIVISIONPATHSEARCH_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>
#include <vesk/map/path/pathsearch.h>

namespace VESK {
namespace Map {
namespace Path {

class SubdivisionAStarMap;

/// The subdivision strategy ("Subdivision"): as the poly-edge strategy, but over evenly
/// spaced points along the polygon edges, as many per edge as its length allows for the
/// subdivision length (SubdivisionAStarMap), so that paths may cross long edges near their
/// ends. Its instances keep records only for the points a search reaches, in a hash map.
///
/// See PathSearch for ownership and threads.
class VESKMAP_API SubdivisionPathSearch : public PathSearch {
public:
    /// A strategy for `navMesh`, which must outlive it, placing a point per
    /// `subdivisionLength` (positive) of edge; its search map comes from the map allocator
    /// (std::bad_alloc when there is none). The length cannot change afterwards.
    SubdivisionPathSearch(float subdivisionLength, NavMeshContainer const* navMesh);
    ~SubdivisionPathSearch() override;

    /// A new instance made from `allocator` (the map allocator when it is empty); null when
    /// there is no memory for it.
    PathSearchInstance* createInstance(Common::SharedPtr<Common::Memory::Allocator> const& allocator) override;
    /// "Subdivision".
    char const* getName() const override;

    SubdivisionAStarMap const* getMap() const { return mMap; }

private:
    SubdivisionAStarMap* mMap;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
