/*
 * An axis-aligned box held as two integer corners, though callers may move and place it with
 * floats. Float input is cut to whole numbers before it reaches the corners, and both corners move
 * by the same wrapped offset, which keeps the size unchanged. Radius and recentring build on the
 * unsigned corner differences. Requests to rotate or set a direction answer false, as the box
 * stores no orientation.
 */
#include <vesk/common/memory/checkednew.h>
#include <vesk/veskmove2/geom/geomaabb.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec3;

namespace {

/// `value` cut toward zero, held at the ends of the int range; NaN gives 0.
int truncated(double value) {
    // Without this test NaN would come out as the largest int, because std::min(high, NaN) returns
    // its first argument.
    if (std::isnan(value)) {
        return 0;
    }
    double const low = std::numeric_limits<int>::min();
    double const high = std::numeric_limits<int>::max();
    // The clamp is done in double, which holds both int limits exactly, so the cast is in range:
    // 2.9 gives 2, -2.9 gives -2 and 1e12 gives 2147483647.
    return static_cast<int>(std::max(low, std::min(high, std::trunc(value))));
}

/// a + b wrapping around as 32-bit numbers.
int wrappedSum(int a, int b) { return static_cast<int>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }

/// upper − lower as an unsigned 32-bit difference.
unsigned int extent(int lower, int upper) { return static_cast<uint32_t>(upper) - static_cast<uint32_t>(lower); }

float middle(int lower, int upper) {
    // Adding in double avoids int overflow and keeps the half: corners 1 and 4 give 2.5.
    return static_cast<float>((static_cast<double>(lower) + static_cast<double>(upper)) * 0.5);
}

}  // namespace

GeomAABB::GeomAABB() : Geom(AABB) {}

GeomAABB::GeomAABB(Vec3<int> lowerLeft, Vec3<int> upperRight)
    : Geom(AABB), mLowerLeft(lowerLeft), mUpperRight(upperRight) {}

GeomAABB::GeomAABB(GeomAABB const& other) = default;

GeomAABB::~GeomAABB() = default;

Geom* GeomAABB::clone() const {
    return Common::Memory::checkedNew(new (getAllocatorOrTemp()) GeomAABB(mLowerLeft, mUpperRight));
}

bool GeomAABB::isInside(Vec3<float> const& point) const {
    // The edges count as inside. The z component is not tested, so a point over the x/y area
    // passes with any z value.
    return static_cast<float>(mLowerLeft.mX) <= point.mX && point.mX <= static_cast<float>(mUpperRight.mX) &&
           static_cast<float>(mLowerLeft.mY) <= point.mY && point.mY <= static_cast<float>(mUpperRight.mY);
}

bool GeomAABB::translate(Vec3<float> const& offset) {
    // Each component loses its fraction on its own, so an offset of (1.9, -0.5, 0) moves the box
    // by (1, 0, 0).
    return translate(Vec3<int>(truncated(offset.mX), truncated(offset.mY), truncated(offset.mZ)));
}

bool GeomAABB::translate(Vec3<int> const& offset) {
    mLowerLeft = Vec3<int>(wrappedSum(mLowerLeft.mX, offset.mX), wrappedSum(mLowerLeft.mY, offset.mY),
                           wrappedSum(mLowerLeft.mZ, offset.mZ));
    mUpperRight = Vec3<int>(wrappedSum(mUpperRight.mX, offset.mX), wrappedSum(mUpperRight.mY, offset.mY),
                            wrappedSum(mUpperRight.mZ, offset.mZ));
    return true;
}

bool GeomAABB::rotate(Vec3<float> const&) { return false; }

void GeomAABB::getCenter(Vec3<float>& center) const {
    center = Vec3<float>(middle(mLowerLeft.mX, mUpperRight.mX), middle(mLowerLeft.mY, mUpperRight.mY),
                         middle(mLowerLeft.mZ, mUpperRight.mZ));
}

// Half the longer of the x and y sides, with z left out: a box of 10 by 4 gives 5. A circle of
// this radius does not reach the corners of that box, which lie about 5.39 from its centre.
float GeomAABB::getRadius() const { return static_cast<float>(std::max(getXSize(), getYSize())) * 0.5f; }

void GeomAABB::setCenter(Vec3<float> const& center) {
    // The size has to be read before mLowerLeft changes, because the upper corner is rebuilt from
    // it.
    Vec3<unsigned int> const size(getXSize(), getYSize(), getZSize());
    // Only the lower corner is cut to whole numbers; the upper one is lower plus size, so the size
    // survives exactly. Centre 5 with size 3 gives 3.5, cut to 3, and an upper corner of 6, after
    // which getCenter answers 4.5.
    mLowerLeft = Vec3<int>(truncated(center.mX - size.mX * 0.5), truncated(center.mY - size.mY * 0.5),
                           truncated(center.mZ - size.mZ * 0.5));
    mUpperRight = Vec3<int>(wrappedSum(mLowerLeft.mX, static_cast<int>(size.mX)),
                            wrappedSum(mLowerLeft.mY, static_cast<int>(size.mY)),
                            wrappedSum(mLowerLeft.mZ, static_cast<int>(size.mZ)));
}

bool GeomAABB::setDirection(Vec3<float> const&) { return false; }

bool GeomAABB::initFromXML(Common::Parser::XML::XMLNodeElements*) { return false; }

unsigned int GeomAABB::getXSize() const { return extent(mLowerLeft.mX, mUpperRight.mX); }

unsigned int GeomAABB::getYSize() const { return extent(mLowerLeft.mY, mUpperRight.mY); }

unsigned int GeomAABB::getZSize() const { return extent(mLowerLeft.mZ, mUpperRight.mZ); }

Vec3<int> GeomAABB::getLowerLeft() const { return mLowerLeft; }

Vec3<int> GeomAABB::getUpperRight() const { return mUpperRight; }

}  // namespace VeskMove2
}  // namespace VESK
