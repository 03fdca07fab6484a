#include <vesk/veskmove2/upaxis.h>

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

}  // namespace VeskMove2
}  // namespace VESK
