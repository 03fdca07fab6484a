#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/upaxis.h>

#include <algorithm>
#include <cmath>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

unsigned char getMainUpAxis(Vec3<float> const& up) {
    float a = std::fabs(up.mX);
    float b = std::fabs(up.mY);
    float c = std::fabs(up.mZ);
    if (a > b) {
        return c < a ? 0 : 2;
    }
    return c < b ? 1 : 2;
}

Vec3<float> liftToUpAxis(Vec2<float> const& horizontal, unsigned char axis, float height) {
    switch (axis) {
        case 0:
            return Vec3<float>(height, horizontal.mX, horizontal.mY);
        case 1:
            return Vec3<float>(horizontal.mX, height, horizontal.mY);
        case 2:
            return Vec3<float>(horizontal.mX, horizontal.mY, height);
        default:
            return Vec3<float>();
    }
}

float getPlaneAngle(Vec2<float> const& horizontal) {
    Vec2<float> direction = horizontal;
    direction.normalize();
    if (std::isnan(direction.mX) || std::isnan(direction.mY)) {
        direction = Vec2<float>();
    }
    // Rounding can leave a normalised component just beyond 1.
    float const angle = std::acos(std::min(1.0f, std::max(-1.0f, direction.mX)));
    return direction.mY < 0.0f ? -angle : angle;
}

float getDirectionAngle(Vec3<float> const& direction, unsigned char axis) {
    return getPlaneAngle(EntityManager::dropUpAxis(direction, axis));
}

unsigned char getMovementUpAxis() {
    Movement const* core = Movement::getInstance();
    return core == nullptr ? Movement::DEFAULT_UP_AXIS : core->getMainUpAxis();
}

}  // namespace VeskMove2
}  // namespace VESK
