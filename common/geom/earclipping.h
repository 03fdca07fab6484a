#ifndef VESK_COMMON_GEOM_EARCLIPPING_H
#define VESK_COMMON_GEOM_EARCLIPPING_H

// Triangulation of large faces that need not be convex, in time that grows with the square
// of the corner count at most (the mesh generator's faces beyond its smallest-perimeter size).

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Geom {

/// Triangulates the polygon whose corners are vertices[polygon[0]], vertices[polygon[1]],
/// ... (in order; `polygon` in, at least three entries, each below the size of `vertices`:
/// the caller checks) by clipping ears, and appends three entries of `polygon` per triangle
/// to `out` (n - 2 triangles for n corners), each running in the polygon's own direction.
///
/// The corners are projected onto the coordinate plane that the polygon's (Newell) normal is
/// most nearly perpendicular to. An ear is a convex corner whose triangle holds no reflex
/// corner (nor one on its sides): for a simple polygon that is enough to keep every triangle
/// inside, and the triangles then cover the polygon exactly once. A polygon that is not
/// simple in that projection (crossing sides, all corners on a line) still gets n - 2
/// triangles, which then may overlap: where no ear is left, the first convex corner found,
/// else any corner, is clipped.
///
/// Time O(n * r) for r reflex corners, at most O(n^2); memory O(n) from `out`'s allocator,
/// taken once per call.
void clipEars(Container::Vector<Math::Vec3<float>> const& vertices, Container::Vector<uint32_t> const& polygon,
              Container::Vector<uint32_t>& out);

}  // namespace Geom
}  // namespace Common
}  // namespace VESK

#endif
