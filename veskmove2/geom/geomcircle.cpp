/*
 * A circle given by centre and radius, both of which can be changed directly or read from XML. The
 * inside test uses the whole three-component offset from the centre. Rotating or setting a
 * direction reports success and changes nothing, since a circle looks the same from each side.
 */
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/geom/geomcircle.h>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec3;

GeomCircle::GeomCircle() : Geom(CIRCLE), mRadius(0.0f) {}

GeomCircle::GeomCircle(Vec3<float> const& center, float radius) : Geom(CIRCLE), mCenter(center), mRadius(radius) {}

GeomCircle::GeomCircle(GeomCircle const& other) = default;

GeomCircle::~GeomCircle() = default;

Geom* GeomCircle::clone() const {
    return Common::Memory::checkedNew(new (getAllocatorOrTemp()) GeomCircle(mCenter, mRadius));
}

bool GeomCircle::isInside(Vec3<float> const& point) const {
    // Comparing squares saves a square root, and a point on the rim counts as inside: with radius
    // 5, an offset of (3, 4, 0) gives 25 <= 25.
    return (point - mCenter).lengthSquared() <= mRadius * mRadius;
}

bool GeomCircle::translate(Vec3<float> const& offset) {
    mCenter += offset;
    return true;
}

bool GeomCircle::rotate(Vec3<float> const&) { return true; }

void GeomCircle::getCenter(Vec3<float>& center) const { center = mCenter; }

float GeomCircle::getRadius() const { return mRadius; }

void GeomCircle::setCenter(Vec3<float> const& center) { mCenter = center; }

bool GeomCircle::setDirection(Vec3<float> const&) { return true; }

bool GeomCircle::initFromXML(Common::Parser::XML::XMLNodeElements* element) {
    element->getNextFloat32(mRadius, "radius");
    element->getNextVec3f(mCenter, "center");
    return true;
}

void GeomCircle::setRadius(float radius) { mRadius = radius; }

}  // namespace VeskMove2
}  // namespace VESK
