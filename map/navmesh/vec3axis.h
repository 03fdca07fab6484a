#ifndef VESK_MAP_NAVMESH_VEC3AXIS_H
#define VESK_MAP_NAVMESH_VEC3AXIS_H

#include <vesk/common/math/vec3.h>

#include <cstdint>

namespace VESK {
namespace Map {

/// Component `axis` (0 x, 1 y, 2 z) of a vector; the mesh's main up axis picks components
/// this way.
inline float& axisComponent(Common::Math::Vec3<float>& v, uint32_t axis) {
    return axis == 0 ? v.mX : (axis == 1 ? v.mY : v.mZ);
}
inline float axisComponent(Common::Math::Vec3<float> const& v, uint32_t axis) {
    return axis == 0 ? v.mX : (axis == 1 ? v.mY : v.mZ);
}

}  // namespace Map
}  // namespace VESK

#endif
