#ifndef VESK_COMMON_GEOM_AABB3D_H
#define VESK_COMMON_GEOM_AABB3D_H

#include <vesk/common/math/vec3.h>

namespace VESK {
namespace Common {
namespace Geom {

/// An axis-aligned 3D box: the minimum corner, then the maximum corner (each a Vec3 with its
/// fourth component 0). The box is valid when mMin is not greater than mMax in any
/// component; nothing here enforces it.
template <class T>
struct AABB3D {
    Math::Vec3<T> mMin;
    Math::Vec3<T> mMax;

    AABB3D() {}
    AABB3D(Math::Vec3<T> const& minimum, Math::Vec3<T> const& maximum) : mMin(minimum), mMax(maximum) {}
};

}  // namespace Geom
}  // namespace Common
}  // namespace VESK

#endif
