/*
 * A fan of rays from one centre, spread evenly around a direction and stored as flat unit vectors.
 * setupWiskers computes the rays from direction, half angle and number; setDirection and
 * setHalfAngle change their value and rebuild, while rotateAngle turns the finished rays in place.
 * The length is kept apart from the rays, so changing it needs no rebuild.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/geom/geomwhiskers.h>
#include <vesk/veskmove2/upaxis.h>

#include <cmath>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

GeomWhiskers::GeomWhiskers(Vec3<float> const& center, float direction, float halfAngle, unsigned char number,
                           float length, unsigned char mainUpAxis)
    : GeomWhiskersBase(WHISKERS, center, length, mainUpAxis),
      mDirection(direction),
      mHalfAngle(halfAngle),
      mNumber(number) {
    mWhiskers.resize(number);
    setupWiskers();
}

// Starts without rays and does not call setupWiskers, which asserts a positive number; initFromXML
// can supply the number later.
GeomWhiskers::GeomWhiskers(unsigned char mainUpAxis)
    : GeomWhiskersBase(WHISKERS, Vec3<float>(), 0.0f, mainUpAxis), mDirection(0.0f), mHalfAngle(0.0f), mNumber(0) {}

GeomWhiskers::GeomWhiskers(GeomWhiskers const& other) = default;

GeomWhiskers::~GeomWhiskers() = default;

Geom* GeomWhiskers::clone() const {
    // The constructor computes the clone's rays anew from mDirection, which is why rotateAngle has
    // to keep that value current.
    return Common::Memory::checkedNew(new (getAllocatorOrTemp()) GeomWhiskers(
        mCenter, mDirection, mHalfAngle, mNumber, mLength, mMainUpAxis));
}

void GeomWhiskers::setupWiskers() {
    VESK_ASSERT_COND(mNumber > 0, "mNumber>0", "number of ray's must be positive");
    if (mNumber == 0) {
        return;
    }
    // A list built for another number (initFromXML may have changed it) is sized first, so
    // that it always holds `number` whiskers.
    mWhiskers.resize(mNumber);
    // A single ray goes straight along the direction; the step formula below would divide by zero
    // for it.
    if (mNumber == 1) {
        mWhiskers[0] = Vec2<float>(std::cos(mDirection), std::sin(mDirection));
        return;
    }
    // The outer rays lie on the edges of the fan, which leaves mNumber - 1 gaps. Direction 0, half
    // angle 0.6 and 4 rays give a step of 0.4 and the angles -0.6, -0.2, 0.2 and 0.6.
    float const step = 2.0f * mHalfAngle / static_cast<float>(mNumber - 1);
    for (unsigned int i = 0; i < mNumber; ++i) {
        float const angle = mDirection - mHalfAngle + static_cast<float>(i) * step;
        mWhiskers[i] = Vec2<float>(std::cos(angle), std::sin(angle));
    }
}

unsigned char GeomWhiskers::getWhiskerID(Vec3<float> const&) const {
    VESK_ASSERT_COND(false, "false", "use GeomDataWhiskers");
    return NO_WHISKER;
}

bool GeomWhiskers::isInside(Vec3<float> const& point) const { return getWhiskerID(point) != NO_WHISKER; }

bool GeomWhiskers::rotate(Vec3<float> const& direction) {
    return rotateAngle(getDirectionAngle(direction, mMainUpAxis));
}

bool GeomWhiskers::rotateAngle(float const& angle) {
    mDirection += angle;
    float const c = std::cos(angle);
    float const s = std::sin(angle);
    for (Vec2<float>& whisker : mWhiskers) {
        // Both components are worked out from the old ray before the assignment; updating x first
        // would spoil y. A quarter turn takes (1, 0) to (0, 1).
        whisker = Vec2<float>(whisker.mX * c - whisker.mY * s, whisker.mY * c + whisker.mX * s);
    }
    return true;
}

bool GeomWhiskers::setDirection(Vec3<float> const& direction) {
    mWhiskers.clear();
    mWhiskers.resize(mNumber);
    // The new direction has to be in place before setupWiskers reads it.
    mDirection = getDirectionAngle(direction, mMainUpAxis);
    setupWiskers();
    return true;
}

void GeomWhiskers::setHalfAngle(float const& halfAngle) {
    mHalfAngle = halfAngle;
    setupWiskers();
}

bool GeomWhiskers::initFromXML(Common::Parser::XML::XMLNodeElements* element) {
    element->getNextVec3f(mCenter, "center");
    element->getNextFloat32(mDirection, "direction");
    element->getNextFloat32(mHalfAngle, "halfAngle");
    element->getNextFloat32(mLength, "length");
    unsigned int number = mNumber;
    if (element->getNextUInt32(number, "number")) {
        // Only the low eight bits are kept: 16 stays 16, while 260 becomes 4. The rays take up the
        // values read here when setupWiskers next runs, for example through setHalfAngle.
        mNumber = static_cast<unsigned char>(number & 0xFFu);
    }
    return true;
}

}  // namespace VeskMove2
}  // namespace VESK
