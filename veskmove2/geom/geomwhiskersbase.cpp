/*
 * Shared part of the whisker shapes: centre, length, up axis and the list of flat ray directions
 * that derived classes fill. Moving the shape touches only the centre, because the rays are
 * directions relative to it, and the length doubles as the radius.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/veskmove2/geom/geomwhiskersbase.h>
#include <vesk/veskmove2/upaxis.h>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec3;

GeomWhiskersBase::GeomWhiskersBase(Type type, Vec3<float> const& center, float length, unsigned char mainUpAxis)
    : Geom(type), mMainUpAxis(mainUpAxis), mCenter(center), mLength(length), mWhiskers(getAllocatorOrTemp()) {}

GeomWhiskersBase::GeomWhiskersBase(GeomWhiskersBase const& other) = default;

GeomWhiskersBase::~GeomWhiskersBase() = default;

bool GeomWhiskersBase::translate(Vec3<float> const& offset) {
    mCenter += offset;
    return true;
}

void GeomWhiskersBase::getCenter(Vec3<float>& center) const { center = mCenter; }

float GeomWhiskersBase::getRadius() const { return mLength; }

void GeomWhiskersBase::setCenter(Vec3<float> const& center) { mCenter = center; }

float GeomWhiskersBase::getLength() const { return mLength; }

void GeomWhiskersBase::setLength(float length) { mLength = length; }

Vec3<float> GeomWhiskersBase::getWhiskerDirection(unsigned char const& whiskerID) const {
    VESK_ASSERT_COND(whiskerID < mWhiskers.size(), "whiskerID < mWhiskers.size()", "no such whisker");
    // Keeps the index below in range when the assertion lets execution go on.
    if (whiskerID >= mWhiskers.size()) {
        return Vec3<float>();
    }
    // The stored ray has two components, and the one along the up axis is filled with 0. The
    // result is a direction only, not scaled by mLength.
    return liftToUpAxis(mWhiskers[whiskerID], mMainUpAxis, 0.0f);
}

}  // namespace VeskMove2
}  // namespace VESK
