#ifndef VESK_VESKMOVE2_FORMATION_FORMATIONUSERDEFINED_H
#define VESK_VESKMOVE2_FORMATION_FORMATIONUSERDEFINED_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/formation/formation.h>

namespace VESK {
namespace VeskMove2 {

/// A table of places from the configuration ("USER_DEFINED"), with the entity types each
/// admits. The formation takes at most as many members as the table has places; its centre
/// is the middle of the places' bounding box.
///
/// Configuration keys, in this order:
///
///     <positiontable><position>x/y</position>...</positiontable>          required
///     <positions><position>0</position>...</positions>                  optional pairs,
///     <types><type>5</type>...</types>                                  repeated
///
/// Each "positions" names slots by index (an index beyond the table is ignored); the
/// "types" that must follow it gives each named slot those entity types. A slot that no
/// "positions" names admits no entity type.
class VESKMOVE2_API FormationUserDefined : public Formation {
public:
    /// An empty table.
    FormationUserDefined();
    ~FormationUserDefined() override;

    /// Not supported: the assertion "false" / "obsoleted and disabled", false.
    bool getSlotPosition(unsigned int slot, unsigned int count, Common::Math::Vec2<float>& out) override;
    /// False when the table has fewer than `count` places. Else, when `slots` does not have
    /// as many entries as the table, it becomes a copy of the table; true.
    bool buildSlots(Common::Container::Vector<FormationSlot>& slots, unsigned int count) override;
    /// mCenter, for every count.
    void getCenter(unsigned int count, Common::Math::Vec2<float>& out) override;
    /// False.
    bool isCircular() override;
    /// Empties the table and reads it anew, then sets mCenter to the middle of the places'
    /// bounding box ((0, 0) for none), then reads the "positions"/"types" pairs. A missing
    /// "positiontable", or a "positions" without a "types" after it, raises the tree
    /// reader's assertion and answers false (the table read so far stays).
    bool initFromXML(Common::Parser::XML::XMLNodeElements* element) override;

    /// The places in order, fresh but for their positions and type lists.
    Common::Container::Vector<FormationSlot> mPositionTable;

private:
    /// Reads one "types" element's types into every slot `slotIndices` names.
    void addAllowedTypes(Common::Parser::XML::XMLNodeElements* types,
                         Common::Container::Vector<unsigned int> const& slotIndices);
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
