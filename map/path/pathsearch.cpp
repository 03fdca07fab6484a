#include <vesk/map/path/pathsearch.h>

namespace VESK {
namespace Map {
namespace Path {

PathSearch::PathSearch(NavMeshContainer const* navMesh) : mNavMesh(navMesh) {}

PathSearch::~PathSearch() {}

}  // namespace Path
}  // namespace Map
}  // namespace VESK
