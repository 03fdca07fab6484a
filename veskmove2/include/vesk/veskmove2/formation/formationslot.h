#ifndef VESK_VESKMOVE2_FORMATION_FORMATIONSLOT_H
#define VESK_VESKMOVE2_FORMATION_FORMATIONSLOT_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/veskmove2/api.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// One place of a formation's slot table: where it lies in the formation's own plane, who
/// holds it and which entity types may take it. A formation fills a table
/// (Formation::buildSlots); the group's leader assigns members to its slots.
///
/// A fresh slot lies at (0, 0), is free (member -1, member type -2), unlocked and admits no
/// entity type; its type list takes its memory from the common library's temporary
/// allocator. A plain value: copies copy the list.
struct VESKMOVE2_API FormationSlot {
    /// The member ID of a free slot.
    static constexpr int32_t FREE_MEMBER = -1;
    /// The member type of a free slot.
    static constexpr int32_t FREE_MEMBER_TYPE = -2;
    /// The entry of mAllowedTypes that admits every entity type.
    static constexpr int32_t ANY_TYPE = -1;

    /// A fresh slot.
    FormationSlot();

    /// The slot's position in the formation's plane.
    Common::Math::Vec2<float> mPosition;
    /// The entity in the slot; FREE_MEMBER when free.
    int32_t mMemberID;
    /// That entity's type; FREE_MEMBER_TYPE when free.
    int32_t mMemberTypeID;
    /// Marks the slot while the leader places members.
    bool mLocked;
    /// The entity types that may take the slot; ANY_TYPE admits every type.
    Common::Container::Vector<int32_t> mAllowedTypes;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
