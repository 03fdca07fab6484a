#ifndef VESK_TESTS_MAP_SUPPORT_POLYGONSETS_H
#define VESK_TESTS_MAP_SUPPORT_POLYGONSETS_H

// Polygon sets of the mesh build's polygon stages (connector, reducer, decompositions),
// written out by hand and described as text.

#include <vesk/common/container/list.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>
#include <vesk/map/build/outlinepolygon.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace VeskTest {

/// An empty set on the map library's allocator.
VESK::Map::Build::IndexedSurfacePolygonSet newPolygonSet();

/// Appends a polygon with its own copies of `corners`, every edge without neighbour, and
/// answers its index.
uint32_t addPolygon(VESK::Map::Build::IndexedSurfacePolygonSet& set,
                    std::vector<VESK::Common::Math::Vec3<float>> const& corners, uint32_t heightClass = 0,
                    uint16_t surfaceTypeID = 0);

/// The corners of the rectangle [x0, x1] x [y0, y1] at height z, counter-clockwise seen
/// from +z, from (x0, y0): edge 0 is the side y = y0, 1 the side x = x1, 2 the side y = y1,
/// 3 the side x = x0.
std::vector<VESK::Common::Math::Vec3<float>> square(float x0, float y0, float x1, float y1, float z = 0.0f);

/// The points (x, y, z) for the pairs (x, y) of `xy`, in order.
std::vector<VESK::Common::Math::Vec3<float>> corners(std::vector<std::pair<float, float>> const& xy, float z = 0.0f);

/// The corners (x, y) of a comb of `teeth` teeth, counter-clockwise from (0, 0): a strip
/// 1 high and 2 * teeth - 1 wide, with teeth 1 wide and 10 high at the even x, the gaps
/// between them 1 wide, each gap a pair of reflex corners; 4 * teeth entries.
///
///     +-+ +-+     +-+
///     | | | | ... | |
///     | +-+ +-   -+ |
///     +-------------+
std::vector<std::pair<float, float>> comb(int teeth);

/// Appends one polygon per outline, as the sector task converts them: each outline vertex
/// its own vertex; a bridge vertex's edge gets its index in the outline as mNeighbourID,
/// every other edge INVALID_NODEID.
void addOutlines(VESK::Map::Build::IndexedSurfacePolygonSet& set,
                 VESK::Common::Container::List<VESK::Map::Build::OutlinePolygon> const& outlines);

/// Per polygon its entries as "(x,y,z)n", n the neighbour of the edge that starts there or
/// "-" for none; polygons joined by " | ".
std::string shape(VESK::Map::Build::IndexedSurfacePolygonSet const& set);

/// The same for polygon `index` alone.
std::string shape(VESK::Map::Build::IndexedSurfacePolygonSet const& set, uint32_t index);

}  // namespace VeskTest

#endif
