#ifndef VESK_TESTS_MAP_SUPPORT_DECOMPOSITIONS_H
#define VESK_TESTS_MAP_SUPPORT_DECOMPOSITIONS_H

// What the convex decompositions are checked with: their pieces as text, random voxel
// outlines to cut, and the properties every cut must have.

#include <vesk/common/math/vec3.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace VeskTest {

/// Per polygon of `set` from `first` on, its vertex ids, each followed by "-" for an edge
/// without neighbour or ">" and the neighbour; polygons joined by " | ".
std::string pieces(VESK::Map::Build::IndexedSurfacePolygonSet const& set, std::size_t first = 0);

/// The outlines of a random cell pattern (seed `seed`: size, density, surfaces and main
/// axis) traced by the octree, with bridged holes; for even seeds thinned by a connector
/// pass and the reducer as the sector task does. `up` receives the main axis's vector.
VESK::Map::Build::IndexedSurfacePolygonSet randomVoxelOutlines(unsigned seed, VESK::Common::Math::Vec3<float>& up);

/// Checks, as test failures, that the pieces of `out` from `firstPiece` on cut polygon
/// `polygonIndex` of `in` (whose vertices they use): more than one piece unless the polygon
/// is convex, each convex in the mirrored plane of `up` with the polygon's height class and
/// surface type, their areas summing to the polygon's, every cut edge named from both sides,
/// and every outline edge in exactly one piece. A corner may turn the wrong way by
/// `turnTolerance` (twice the area of the corner's triangle), for corners that lie on the
/// cube grid only up to their float steps.
void expectPiecesCoverPolygon(VESK::Map::Build::IndexedSurfacePolygonSet const& in, uint32_t polygonIndex,
                              VESK::Map::Build::IndexedSurfacePolygonSet const& out, uint32_t firstPiece,
                              VESK::Common::Math::Vec3<float> const& up, double turnTolerance = 0.0);

/// The summed length of the cuts between the pieces of `out` from `firstPiece` on, measured
/// on the vertices of `vertices`.
double cutLength(VESK::Map::Build::IndexedSurfacePolygonSet const& vertices,
                 VESK::Map::Build::IndexedSurfacePolygonSet const& out, uint32_t firstPiece);

}  // namespace VeskTest

#endif
