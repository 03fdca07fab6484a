/*
 * Lays slots out row by row from the origin, with mSpacing between columns and rows and
 * mMaxEntitiesPerRow places in a row. initFromXML has to supply the spacing, which starts at -1,
 * while the row length has a default. A slot's place depends on its index and not on the number of
 * slots, so buildSlots can leave existing slots alone when the count changes.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/veskmove2/formation/formationrectangle.h>

#include <vesk/common/parser/xml/xmltreereader.h>

#include <algorithm>

namespace VESK {
namespace VeskMove2 {

using Common::Parser::XML::XMLTreeReader::readRequired;

using Common::Math::Vec2;

FormationRectangle::FormationRectangle()
    : mSpacing(-1.0f, -1.0f), mMaxEntitiesPerRow(DEFAULT_ENTITIES_PER_ROW) {}

FormationRectangle::~FormationRectangle() = default;

bool FormationRectangle::getSlotPosition(unsigned int slot, unsigned int, Vec2<float>& out) {
    if (slot == 0) {
        return false;
    }
    // Slots are numbered from 1 here but from 0 in buildSlots. With 4 places in a row, slot 6 has
    // index 5 and lands in column 1 of row 1.
    unsigned int const index = slot - 1;
    out = Vec2<float>(static_cast<float>(index % mMaxEntitiesPerRow) * mSpacing.mX,
                      static_cast<float>(index / mMaxEntitiesPerRow) * mSpacing.mY);
    return true;
}

bool FormationRectangle::buildSlots(Common::Container::Vector<FormationSlot>& slots, unsigned int count) {
    unsigned int const kept = static_cast<unsigned int>(slots.size());
    if (count == kept) {
        return true;
    }
    slots.resize(count);
    // Only new slots are filled; kept ones already have their position and ANY_TYPE. When the
    // count shrinks the loop does not run.
    for (unsigned int i = kept; i < count; ++i) {
        slots[i].mPosition = Vec2<float>(static_cast<float>(i % mMaxEntitiesPerRow) * mSpacing.mX,
                                         static_cast<float>(i / mMaxEntitiesPerRow) * mSpacing.mY);
        slots[i].mAllowedTypes.push_back(FormationSlot::ANY_TYPE);
    }
    return true;
}

void FormationRectangle::getCenter(unsigned int count, Vec2<float>& out) {
    if (count == 0) {
        // The centre of one member: a later rebuild adds slot positions to it.
        out = Vec2<float>();
        return;
    }
    // The centre is half the way to the last column and row: 6 members at 4 in a row reach column
    // 3 and row 1, which gives 1.5 and 0.5 spacings.
    unsigned int const lastColumn = std::min<unsigned int>(count, mMaxEntitiesPerRow) - 1u;
    unsigned int const lastRow = (count - 1u) / mMaxEntitiesPerRow;
    out = Vec2<float>(static_cast<float>(lastColumn) * 0.5f * mSpacing.mX,
                      static_cast<float>(lastRow) * 0.5f * mSpacing.mY);
}

bool FormationRectangle::isCircular() { return false; }

bool FormationRectangle::initFromXML(Common::Parser::XML::XMLNodeElements* element) {
    if (!readRequired(element, "spacing", mSpacing)) {
        return false;
    }
    unsigned int perRow = 0;
    if (element->getNextUInt32(perRow, "max_entities_per_row")) {
        // Only the low 8 bits are kept; a row of 0 places would divide by zero in every slot.
        uint8_t const stored = static_cast<uint8_t>(perRow & 0xFFu);
        VESK_ASSERT_COND(stored > 0, "mMaxEntitiesPerRow > 0", "max_entities_per_row must lie between 1 and 255");
        // A value of 256 is cut to 0 and leaves the former row length in place.
        if (stored > 0) {
            mMaxEntitiesPerRow = stored;
        }
    }
    return true;
}

}  // namespace VeskMove2
}  // namespace VESK
