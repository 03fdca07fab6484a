#ifndef VESK_VESKMOVE2_UPAXIS_H
#define VESK_VESKMOVE2_UPAXIS_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>

namespace VESK {
namespace VeskMove2 {

/// The main up axis of a mesh whose up direction is `up`: the index (0 x, 1 y, 2 z) of its
/// largest absolute component, ties going to the later axis, so (1, 1, 0) gives 1 and
/// (1, 0, 1) gives 2. The same axis as Map::NavMeshContainer::getMainAxis. The mesh's
/// horizontal plane is made of the two other axes in increasing order: (y, z) for 0,
/// (x, z) for 1, (x, y) for 2 (dropUpAxis).
VESKMOVE2_API unsigned char getMainUpAxis(Common::Math::Vec3<float> const& up);

/// The main up axis while there is no movement core or the core has no mesh: z.
constexpr unsigned char DEFAULT_MOVEMENT_UP_AXIS = 2;

/// The two horizontal coordinates of `point` for main up axis `axis`: (y, z) for 0,
/// (x, z) for 1, (x, y) for 2, (0, 0) for any other value.
VESKMOVE2_API Common::Math::Vec2<float> dropUpAxis(Common::Math::Vec3<float> const& point, unsigned char axis);

/// `horizontal`, given in the horizontal pair of up axis `axis`, lifted into 3D with
/// `height` on the up axis: axis 0 gives (height, x, y), 1 gives (x, height, y), 2 gives
/// (x, y, height); any other axis gives (0, 0, 0). The fourth component is 0.
VESKMOVE2_API Common::Math::Vec3<float> liftToUpAxis(Common::Math::Vec2<float> const& horizontal, unsigned char axis,
                                                     float height);

/// The angle of the horizontal direction `direction` in radians, in [-π, π]: acos of its
/// normalised first component, negated when the second is below 0. A zero direction, and
/// one with a NaN component, count as zero and give π/2.
VESKMOVE2_API float getPlaneAngle(Common::Math::Vec2<float> const& direction);

/// The angle (getPlaneAngle) of the horizontal pair of `direction` for up axis `axis`, so a
/// vertical or zero direction gives π/2.
VESKMOVE2_API float getDirectionAngle(Common::Math::Vec3<float> const& direction, unsigned char axis);

/// The main up axis of the movement core's mesh as the core last published it; 2 (z up)
/// (DEFAULT_MOVEMENT_UP_AXIS) while there is no core or the core has no mesh, so that
/// shapes and sensing records work before the movement starts.
VESKMOVE2_API unsigned char getMovementUpAxis();

/// Makes `axis` the answer of getMovementUpAxis. Called by the movement core only (not by a
/// core configured beside the instance): with its mesh's axis at set-up, with
/// DEFAULT_MOVEMENT_UP_AXIS at tear-down. The value is kept in
/// this level so that shapes and helpers need not reach up to the core to learn it.
VESKMOVE2_API void publishMovementUpAxis(unsigned char axis);

}  // namespace VeskMove2
}  // namespace VESK

#endif
