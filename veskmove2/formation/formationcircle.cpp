/*
 * Places the slots of a formation evenly on a circle around the origin. The radius is -1 until
 * initFromXML has read one, so that call has to come before slots are built.
 */
#include <vesk/common/math/angle.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/formation/formationcircle.h>

#include <vesk/common/parser/xml/xmltreereader.h>

#include <cmath>

namespace VESK {
namespace VeskMove2 {

using Common::Parser::XML::XMLTreeReader::readRequired;

using Common::Math::Vec2;

namespace {


}  // namespace

FormationCircle::FormationCircle() : mRadius(-1.0f) {}

FormationCircle::~FormationCircle() = default;

bool FormationCircle::getSlotPosition(unsigned int slot, unsigned int count, Vec2<float>& out) {
    // Slot 0 lies on the positive x axis and the others follow at equal angles: slot 1 of 4 is a
    // quarter turn on, at (0, radius). A count of 0 is taken as 1 to avoid dividing by zero.
    float const angle = static_cast<float>(slot) * Common::Math::TWO_PI / static_cast<float>(count == 0 ? 1u : count);
    out = Vec2<float>(mRadius * std::cos(angle), mRadius * std::sin(angle));
    return true;
}

bool FormationCircle::buildSlots(Common::Container::Vector<FormationSlot>& slots, unsigned int count) {
    if (slots.size() == count) {
        return true;
    }
    // Each angle depends on the count, so the kept slots move too. Clearing their types keeps
    // ANY_TYPE from piling up.
    slots.resize(count);
    for (unsigned int i = 0; i < count; ++i) {
        getSlotPosition(i, count, slots[i].mPosition);
        slots[i].mAllowedTypes.clear();
        slots[i].mAllowedTypes.push_back(FormationSlot::ANY_TYPE);
    }
    return true;
}

void FormationCircle::getCenter(unsigned int, Vec2<float>& out) { out = Vec2<float>(); }

bool FormationCircle::isCircular() { return true; }

bool FormationCircle::initFromXML(Common::Parser::XML::XMLNodeElements* element) {
    return readRequired(element, "radius", mRadius);
}

}  // namespace VeskMove2
}  // namespace VESK
