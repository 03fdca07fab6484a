/*
 * Holds a formation whose slot positions are listed in XML rather than computed. initFromXML fills
 * mPositionTable and mCenter from the positions and then adds the types allowed at them, and
 * buildSlots hands out copies of that table. It has to run before buildSlots, since an empty table
 * can serve only a count of 0.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/parser/xml/xmlnodeelements.h>
#include <vesk/common/parser/xml/xmltreereader.h>
#include <vesk/veskmove2/formation/formationuserdefined.h>

#include <algorithm>
#include <cfloat>

namespace VESK {
namespace VeskMove2 {

using Common::Container::Vector;
using Common::Math::Vec2;
using Common::Parser::XML::XMLNodeElements;
namespace XMLTreeReader = Common::Parser::XML::XMLTreeReader;

FormationUserDefined::FormationUserDefined() : mPositionTable(getAllocatorOrTemp()) {}

FormationUserDefined::~FormationUserDefined() = default;

bool FormationUserDefined::getSlotPosition(unsigned int, unsigned int, Vec2<float>&) {
    VESK_ASSERT_COND(false, "false", "obsoleted and disabled");
    return false;
}

bool FormationUserDefined::buildSlots(Vector<FormationSlot>& slots, unsigned int count) {
    if (mPositionTable.size() < count) {
        return false;
    }
    // The slots take the whole table and not just count entries, so the size is compared with the
    // table. With 10 positions and a count of 4 the caller gets 10 slots.
    if (slots.size() != mPositionTable.size()) {
        slots = mPositionTable;
    }
    return true;
}

void FormationUserDefined::getCenter(unsigned int, Vec2<float>& out) { out = mCenter; }

bool FormationUserDefined::isCircular() { return false; }

bool FormationUserDefined::initFromXML(XMLNodeElements* element) {
    XMLNodeElements* table = nullptr;
    if (!XMLTreeReader::ReadNodeElementsReq(table, element, "positiontable")) {
        return false;
    }
    mPositionTable.clear();
    // Starting from the opposite extremes lets the first position set both corners. With no
    // positions they cancel out and the centre is (0, 0).
    Vec2<float> low(FLT_MAX, FLT_MAX);
    Vec2<float> high(-FLT_MAX, -FLT_MAX);
    FormationSlot slot;
    while (table->getNextVec2f(slot.mPosition, "position")) {
        mPositionTable.push_back(slot);
        low = Vec2<float>(std::min(low.mX, slot.mPosition.mX), std::min(low.mY, slot.mPosition.mY));
        high = Vec2<float>(std::max(high.mX, slot.mPosition.mX), std::max(high.mY, slot.mPosition.mY));
    }
    // This is the middle of the bounding box and not the average: x values of 0, 1 and 6 give 3.
    mCenter = Vec2<float>((low.mX + high.mX) / 2.0f, (low.mY + high.mY) / 2.0f);

    XMLNodeElements* positions = nullptr;
    while (XMLTreeReader::ReadNodeElementsOpt(positions, element, "positions")) {
        Vector<unsigned int> slotIndices(getAllocatorOrTemp());
        unsigned int index = 0;
        while (positions->getNextUInt32(index, "position")) {
            slotIndices.push_back(index);
        }
        XMLNodeElements* types = nullptr;
        // Each positions element needs a types element to go with it; if that is missing the load
        // fails, with the table already changed.
        if (!XMLTreeReader::ReadNodeElementsReq(types, element, "types")) {
            return false;
        }
        addAllowedTypes(types, slotIndices);
    }
    return true;
}

void FormationUserDefined::addAllowedTypes(XMLNodeElements* types, Vector<unsigned int> const& slotIndices) {
    int typeID = 0;
    while (types->getNextInt32(typeID, "type")) {
        for (unsigned int index : slotIndices) {
            // Indices count from 0 in the order in which the positions were read; one beyond the
            // table is ignored.
            if (index < mPositionTable.size()) {
                mPositionTable[index].mAllowedTypes.push_back(typeID);
            }
        }
    }
}

}  // namespace VeskMove2
}  // namespace VESK
