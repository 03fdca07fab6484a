
#include "path/astar/navmeshastarmap.h"

namespace VESK {
namespace Map {
namespace Path {

NavMeshAStarMap::NavMeshAStarMap(NavMeshContainer const* navMesh) : mNavMesh(navMesh) {}

NavMeshAStarMap::~NavMeshAStarMap() {}

}  // namespace Path
}  // namespace Map
}  // namespace VESK
