#ifndef VESK_COMMON_GEOM_AABB2D_H
#define VESK_COMMON_GEOM_AABB2D_H

#include <vesk/common/math/vec2.h>

namespace VESK {
namespace Common {
namespace Geom {

/// An axis-aligned 2D box: the minimum corner, then the maximum corner. The box is valid
/// when mMin is not greater than mMax in either component; nothing here enforces it.
template <class T>
struct AABB2D {
    Math::Vec2<T> mMin;
    Math::Vec2<T> mMax;

    AABB2D() {}
    AABB2D(Math::Vec2<T> const& minimum, Math::Vec2<T> const& maximum) : mMin(minimum), mMax(maximum) {}
};

}  // namespace Geom
}  // namespace Common
}  // namespace VESK

#endif
