#ifndef VESK_MAP_BUILD_SECTORGATHERAREA_H
#define VESK_MAP_BUILD_SECTORGATHERAREA_H

#include <vesk/common/math/vec3.h>
#include <vesk/map/navmesh/sectorgridinfo.h>

#include "build/gridplane.h"
#include "navmesh/vec3axis.h"

#include <algorithm>

namespace VESK {
namespace Map {
namespace Build {

/// The rule that decides which triangles a sector task reads, shared by the task and by the
/// index that lists them beforehand: both must take the same float steps, or a triangle on
/// a cell's border could go to one and not the other.

/// The cell is grown by this much on all sides before triangles are tested against it.
constexpr float GATHER_MARGIN = 0.0001f;

/// A closed rectangle in the sector plane (GridPlane's two axes).
struct PlaneRect {
    float mMinFirst;
    float mMinSecond;
    float mMaxFirst;
    float mMaxSecond;

    // Inclusive: rectangles that only touch meet.
    bool meets(PlaneRect const& other) const {
        return mMaxFirst >= other.mMinFirst && mMinFirst <= other.mMaxFirst && mMaxSecond >= other.mMinSecond &&
               mMinSecond <= other.mMaxSecond;
    }
};

/// The plane rectangle of the box from `min` to `max`.
inline PlaneRect rectOf(Common::Math::Vec3<float> const& min, Common::Math::Vec3<float> const& max,
                        GridPlane const& axes) {
    return PlaneRect{axisComponent(min, axes.mFirst), axisComponent(min, axes.mSecond), axisComponent(max, axes.mFirst),
                     axisComponent(max, axes.mSecond)};
}

inline Common::Math::Vec3<float> lowerOf(Common::Math::Vec3<float> const& a, Common::Math::Vec3<float> const& b) {
    return Common::Math::Vec3<float>(std::min(a.mX, b.mX), std::min(a.mY, b.mY), std::min(a.mZ, b.mZ));
}

inline Common::Math::Vec3<float> upperOf(Common::Math::Vec3<float> const& a, Common::Math::Vec3<float> const& b) {
    return Common::Math::Vec3<float>(std::max(a.mX, b.mX), std::max(a.mY, b.mY), std::max(a.mZ, b.mZ));
}

/// The lowest and highest corner of a triangle, each coordinate on its own.
inline void triangleBox(Common::Math::Vec3<float> const corners[3], Common::Math::Vec3<float>& min,
                        Common::Math::Vec3<float>& max) {
    min = lowerOf(lowerOf(corners[0], corners[1]), corners[2]);
    max = upperOf(upperOf(corners[0], corners[1]), corners[2]);
}

/// The cell of `cell`, whichever way its edge length points.
inline PlaneRect cellRectOf(SectorGridInfo const& cell) {
    float const minX = cell.mMinX;
    float const minY = cell.mMinY;
    float const maxX = cell.mMinX + cell.mEdgeLength;
    float const maxY = cell.mMinY + cell.mEdgeLength;
    return PlaneRect{std::min(minX, maxX), std::min(minY, maxY), std::max(minX, maxX), std::max(minY, maxY)};
}

/// The area a sector task gathers from: its cell grown by GATHER_MARGIN.
inline PlaneRect gatherAreaOf(SectorGridInfo const& cell) {
    PlaneRect const rect = cellRectOf(cell);
    return PlaneRect{rect.mMinFirst - GATHER_MARGIN, rect.mMinSecond - GATHER_MARGIN, rect.mMaxFirst + GATHER_MARGIN,
                     rect.mMaxSecond + GATHER_MARGIN};
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
