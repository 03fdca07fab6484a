#ifndef VESK_MAP_PATH_NARROWCROSSING_H
#define VESK_MAP_PATH_NARROWCROSSING_H

#include <vesk/map/api.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include <cstdint>

namespace VESK {
namespace Map {

class NavMeshContainer;

namespace Path {

/// Whether the way out of node `node` through its polygon edge `edge` is a gap narrower than
/// `width` (metres, in the mesh plane): the edge is shorter than that and both of its ends lie
/// on the mesh's border, a wall or a drop at each, so that no way round the edge's ends widens
/// the gap. An end lies on the border when some node around it has a side without a
/// neighbour there; the nodes around an end are found across their links, in this sector and
/// the loaded ones beside it. A gap split among several edges side by side counts as none of
/// them narrow: the answer errs toward wide. False for an edge without a neighbour, an id or
/// edge the mesh does not hold, or a width not above 0. Reads the mesh only; the mesh must not
/// change meanwhile.
VESKMAP_API bool isNarrowCrossing(NavMeshContainer const& mesh, GlobalNodeID node, uint32_t edge, float width);

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
