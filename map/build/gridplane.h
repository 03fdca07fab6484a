#ifndef VESK_MAP_BUILD_GRIDPLANE_H
#define VESK_MAP_BUILD_GRIDPLANE_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>

#include "navmesh/vec3axis.h"

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// The plane the sector grid lies in: the two coordinates besides the configuration's
/// vertical component, in ascending order (vertical 0 keeps (y, z), 1 keeps (x, z), 2 keeps
/// (x, y)). A SectorGridInfo's corner and every rectangle the build tests against cells are
/// in these coordinates.
struct GridPlane {
    explicit GridPlane(int32_t vertical)
        : mFirst(vertical == 0 ? 1u : 0u),
          mSecond(vertical == 2 ? 1u : 2u),
          mVertical(static_cast<uint32_t>(vertical)) {}

    Common::Math::Vec2<float> project(Common::Math::Vec3<float> const& p) const {
        return Common::Math::Vec2<float>(axisComponent(p, mFirst), axisComponent(p, mSecond));
    }

    uint32_t mFirst;
    uint32_t mSecond;
    uint32_t mVertical;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
