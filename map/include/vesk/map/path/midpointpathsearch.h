#ifndef VESK_MAP_PATH_MIDPOINTPATHSEARCH_H
#define VESK_MAP_PATH_MIDPOINTPATHSEARCH_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>
#include <vesk/map/path/pathsearch.h>

namespace VESK {
namespace Map {
namespace Path {

class MidpointAStarMap;

/// The midpoint strategy ("Midpoint"): searches over the mesh nodes themselves, each node
/// standing at its middle point, and returns a path from the start position through the
/// midpoint of every polygon edge it crosses to the goal position (MidpointAStarMap,
/// MidpointAStarGoal). Its instances keep per-sector tables of records and 2-bit states,
/// sized for the loaded sectors when an instance is made and enlarged, if sectors were
/// loaded since, before each search; a search sees only the sectors loaded when it was set
/// up.
///
/// A request whose configuration asks for straight paths (SearchConfig::setStraightPaths)
/// runs on a search of its own over the same nodes: a node stands where the way to it
/// crosses into it, on the crossed edge where the line from the node before to the goal
/// meets it (or that edge's end nearest the line), and each move is priced at the surface of
/// the node it runs in (the step into the next node still decides whether it may be made).
/// Through middle points a large node is dear to cross near its edge, its middle lying far
/// off the line, and the search went round it: on rolling ground the straightened paths ran
/// about 13 % longer than they need. A node, once expanded, keeps the way it was reached by
/// (a cheaper way found later would move it and every node after it again). The path
/// returned runs through edge midpoints as ever, then is straightened; the instance makes
/// the second search's tables on its first such request. A request that keeps the
/// straightening for its caller (SearchRequest::setCorridorForStraightening) runs on the same
/// search, with or without the configuration's switch, and gets that path through edge
/// midpoints unstraightened: a mover that pulls paths tight with its own clearance (the
/// movement library's PathManager, with each body's radius) walks the same short corridor.
///
/// See PathSearch for ownership and threads.
class VESKMAP_API MidpointPathSearch : public PathSearch {
public:
    /// A strategy for `navMesh`, which must outlive it; its search map comes from the map
    /// allocator (std::bad_alloc when there is none).
    explicit MidpointPathSearch(NavMeshContainer const* navMesh);
    ~MidpointPathSearch() override;

    /// A new instance made from `allocator` (the map allocator when it is empty); null when
    /// there is no memory for it.
    PathSearchInstance* createInstance(Common::SharedPtr<Common::Memory::Allocator> const& allocator) override;
    /// "Midpoint".
    char const* getName() const override;

    MidpointAStarMap const* getMap() const { return mMap; }

private:
    MidpointAStarMap* mMap;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
