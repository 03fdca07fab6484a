/*
 * A fan whose rays are the cell directions of an InverseMotionSlice, in cell order, so whisker i
 * belongs to cell i. The directions are copied out of the slice, so after the slice has changed,
 * update has to run before the rays follow. The slice itself is only referred to and not deleted
 * here, so it must outlive the fan and its clones.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/geom/utility.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/geom/geomwhiskersinversedirection.h>
#include <vesk/veskmove2/inversemotionslice.h>
#include <vesk/veskmove2/upaxis.h>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

bool notImplemented(char const* message) {
    VESK_ASSERT_COND(false, "false", message);
    return false;
}

}  // namespace

GeomWhiskersInverseDirection::GeomWhiskersInverseDirection(Vec3<float> const& center, float length,
                                                           InverseMotionSlice const* slice, unsigned char mainUpAxis)
    : GeomWhiskersBase(WHISKERS_INVERSE_DIRECTION, center, length, mainUpAxis), mNumber(0), mSlice(slice) {
    VESK_ASSERT_COND(slice != nullptr, "slice != NULL", "the whiskers need a motion slice");
    // A null slice leaves the number at 0, which agrees with the empty ray list that setupWiskers
    // then produces.
    if (slice != nullptr) {
        mNumber = InverseMotionSlice::NUM_SLICES;
    }
    setupWiskers();
}

GeomWhiskersInverseDirection::GeomWhiskersInverseDirection(GeomWhiskersInverseDirection const& other) = default;

GeomWhiskersInverseDirection::~GeomWhiskersInverseDirection() = default;

Geom* GeomWhiskersInverseDirection::clone() const {
    // The clone refers to the same slice and reads its rays from it afresh, so it has the slice's
    // current directions even when this fan has not been updated since the last change.
    return Common::Memory::checkedNew(new (getAllocatorOrTemp())
                                          GeomWhiskersInverseDirection(mCenter, mLength, mSlice, mMainUpAxis));
}

void GeomWhiskersInverseDirection::setupWiskers() {
    // Clearing comes first so that a repeated call replaces the rays instead of appending a second
    // set, and so that a fan without a slice ends up empty.
    mWhiskers.clear();
    if (mSlice == nullptr) {
        return;
    }
    for (MotionSliceCell const& cell : mSlice->mSlices) {
        mWhiskers.push_back(cell.direction);
    }
}

void GeomWhiskersInverseDirection::update() { setupWiskers(); }

unsigned char GeomWhiskersInverseDirection::getWhiskerID(Vec3<float> const& point) const {
    VESK_ASSERT_COND(false, "false", "dont use this");
    unsigned char const axis = getMovementUpAxis();
    // Centre and point are flattened along the same axis, so the test below compares them in one
    // plane.
    Vec2<float> const center = dropUpAxis(mCenter, axis);
    Vec2<float> const target = dropUpAxis(point, axis);
    // The first ray in cell order that is close enough wins, so near the centre, where the
    // segments meet, the lowest index is answered. The bound on i keeps a found index from being
    // mistaken for NO_WHISKER.
    for (unsigned int i = 0; i < mWhiskers.size() && i < NO_WHISKER; ++i) {
        // The length is applied only here: centre (2, 1), ray (0, 1) and length 5 give a segment
        // ending at (2, 6). A changed length therefore counts at once, without a rebuild.
        Vec2<float> const end = center + mWhiskers[i] * mLength;
        if (Common::Geom::Utility::IsPointOnLine2D(center, end, target, ON_WHISKER_DISTANCE)) {
            return static_cast<unsigned char>(i);
        }
    }
    return NO_WHISKER;
}

bool GeomWhiskersInverseDirection::isInside(Vec3<float> const&) const { return notImplemented("not impl!"); }

bool GeomWhiskersInverseDirection::rotate(Vec3<float> const&) { return notImplemented("not impl.!"); }

bool GeomWhiskersInverseDirection::setDirection(Vec3<float> const&) { return notImplemented("not impl.!"); }

bool GeomWhiskersInverseDirection::rotateAngle(float const&) { return notImplemented("not impl.!"); }

// Only centre and length are read, as the rays and their number come from the slice.
bool GeomWhiskersInverseDirection::initFromXML(Common::Parser::XML::XMLNodeElements* element) {
    element->getNextVec3f(mCenter, "center");
    element->getNextFloat32(mLength, "length");
    return true;
}

}  // namespace VeskMove2
}  // namespace VESK
