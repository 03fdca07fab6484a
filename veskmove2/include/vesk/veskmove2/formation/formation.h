#ifndef VESK_VESKMOVE2_FORMATION_FORMATION_H
#define VESK_VESKMOVE2_FORMATION_FORMATION_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/formation/formationslot.h>
#include <vesk/veskmove2/searchconfigfactory.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {
class XMLNodeElements;
}
}  // namespace Parser
}  // namespace Common

namespace VeskMove2 {

/// The shape that a group keeps around its virtual leader: FormationRectangle (rows of
/// places), FormationCircle (places on a circle) or FormationUserDefined (a table of
/// places from the configuration). A formation only answers geometric questions in its own
/// plane: how many slots there are for a number of members and where they lie
/// (buildSlots), and where the centre of the occupied formation lies (getCenter); the
/// leader assigns members to slots and turns slot positions into world positions.
///
/// The FormationManager makes formations from the configuration's "formations" section,
/// names and numbers them, owns them and finds them for the host; groups point at them.
/// Used on the host's thread only.
class VESKMOVE2_API Formation : public Common::Memory::MemoryManaged {
public:
    /// No name, ID 0, centre (0, 0), no search configuration factory.
    Formation();
    ~Formation() override;

    Formation(Formation const&) = delete;
    Formation& operator=(Formation const&) = delete;

    /// `out`: the position of slot `slot` when `count` members form up; whether the class
    /// gives one. Not used by the library.
    virtual bool getSlotPosition(unsigned int slot, unsigned int count, Common::Math::Vec2<float>& out) = 0;
    /// Makes `slots` (in-out) a slot table for `count` members; whether the formation can
    /// take that many.
    virtual bool buildSlots(Common::Container::Vector<FormationSlot>& slots, unsigned int count) = 0;
    /// `out`: the centre of the formation occupied by `count` members, in its own plane.
    virtual void getCenter(unsigned int count, Common::Math::Vec2<float>& out) = 0;
    /// Whether the formation is a circle. Not used by the library.
    virtual bool isCircular() = 0;
    /// Reads the formation's own keys from the "formation" element, from its cursor on
    /// (after "name", "type" and "id"); whether all required keys were there (a missing one
    /// raises the tree reader's assertion "In <place> the tag '<name>' is required !").
    virtual bool initFromXML(Common::Parser::XML::XMLNodeElements* element) = 0;

    /// A copy of the name.
    Common::BasicString<char> getName() const { return mName; }

    /// The centre of the position table (FormationUserDefined only).
    Common::Math::Vec2<float> mCenter;
    /// The name given in the configuration.
    Common::BasicString<char> mName;
    /// The ID given in the configuration.
    uint32_t mID;
    /// The factory of the search configurations of groups in this formation; empty means
    /// the movement core's default factory.
    SearchConfigFactoryPtr mSearchConfigFactory;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
