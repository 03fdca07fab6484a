#ifndef VESK_MAP_PATH_PATHSEARCH_H
#define VESK_MAP_PATH_PATHSEARCH_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>
#include <vesk/map/mapmemorypool.h>

namespace VESK {
namespace Map {

class NavMeshContainer;

namespace Path {

class PathSearchInstance;

/// A path-search strategy bound to one mesh. It makes the instances that run requests;
/// several instances of one strategy may run at once (each on one thread at a time), since
/// the strategy and the mesh are only read while they search. The strategy must outlive its
/// instances, and the mesh the strategy.
class VESKMAP_API PathSearch : public MapMemoryManaged {
public:
    explicit PathSearch(NavMeshContainer const* navMesh);
    ~PathSearch() override;

    PathSearch(PathSearch const&) = delete;
    PathSearch& operator=(PathSearch const&) = delete;

    /// A new instance made from `allocator`; the caller owns it and deletes it before the
    /// strategy.
    virtual PathSearchInstance* createInstance(Common::SharedPtr<Common::Memory::Allocator> const& allocator) = 0;
    /// The strategy's name: "Midpoint", "PolyEdge" or "Subdivision".
    virtual char const* getName() const = 0;

    NavMeshContainer const* getNavMeshContainer() const { return mNavMesh; }

private:
    NavMeshContainer const* mNavMesh;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
