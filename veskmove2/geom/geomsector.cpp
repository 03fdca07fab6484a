/*
 * A circular sector: a centre, a radius and an opening of mHalfAngle radians to either side of
 * mDirection. The inside test first rejects by distance, then compares the flattened offset with
 * the two edge rays. Vectors given for turning are first reduced to an angle for the current
 * movement up axis.
 */
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/geom/geomsector.h>
#include <vesk/veskmove2/upaxis.h>

#include <cmath>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

GeomSector::GeomSector() : Geom(SECTOR), mRadius(0.0f), mHalfAngle(0.0f), mDirection(0.0f) {}

GeomSector::GeomSector(Vec3<float> const& center, float radius, float halfAngle, float direction)
    : Geom(SECTOR), mCenter(center), mRadius(radius), mHalfAngle(halfAngle), mDirection(direction) {}

GeomSector::GeomSector(GeomSector const& other) = default;

GeomSector::~GeomSector() = default;

Geom* GeomSector::clone() const {
    return Common::Memory::checkedNew(new (getAllocatorOrTemp())
                                          GeomSector(mCenter, mRadius, mHalfAngle, mDirection));
}

bool GeomSector::isInside(Vec3<float> const& point) const {
    Vec3<float> const offset = point - mCenter;
    // The distance is taken before the up axis is dropped, so height counts here but not in the
    // angle test below.
    if (offset.lengthSquared() > mRadius * mRadius) {
        return false;
    }
    Vec2<float> d = dropUpAxis(offset, getMovementUpAxis());
    d.normalize();
    // The sign of each cross product below tells on which side of an edge ray the point lies. With
    // direction 0 and half angle 0.5, the offset (1, 0) gives about -0.48 for the upper ray and
    // 0.48 for the lower, so it is inside; (0, 1) gives about 0.88 for the upper ray and is
    // outside.
    float const lower = mDirection - mHalfAngle;
    float const upper = mDirection + mHalfAngle;
    // Clockwise of (or on) the upper ray and anticlockwise of (or on) the lower one.
    return d.mY * std::cos(upper) - d.mX * std::sin(upper) <= 0.0f &&
           d.mY * std::cos(lower) - d.mX * std::sin(lower) >= 0.0f;
}

bool GeomSector::translate(Vec3<float> const& offset) {
    mCenter += offset;
    return true;
}

bool GeomSector::rotate(Vec3<float> const& direction) {
    // The vector is read as a turn, so one at angle 0.5 adds 0.5 to the direction, where
    // setDirection would make 0.5 the direction itself. The sum is not brought back into one turn,
    // which sine and cosine do not need.
    mDirection += getDirectionAngle(direction, getMovementUpAxis());
    return true;
}

void GeomSector::getCenter(Vec3<float>& center) const { center = mCenter; }

float GeomSector::getRadius() const { return mRadius; }

void GeomSector::setCenter(Vec3<float> const& center) { mCenter = center; }

bool GeomSector::setDirection(Vec3<float> const& direction) {
    mDirection = getDirectionAngle(direction, getMovementUpAxis());
    return true;
}

bool GeomSector::initFromXML(Common::Parser::XML::XMLNodeElements* element) {
    element->getNextVec3f(mCenter, "center");
    element->getNextFloat32(mRadius, "radius");
    element->getNextFloat32(mHalfAngle, "half_angle");
    element->getNextFloat32(mDirection, "direction");
    return true;
}

}  // namespace VeskMove2
}  // namespace VESK
