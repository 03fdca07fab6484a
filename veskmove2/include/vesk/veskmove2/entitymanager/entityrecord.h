#ifndef VESK_VESKMOVE2_ENTITYMANAGER_ENTITYRECORD_H
#define VESK_VESKMOVE2_ENTITYMANAGER_ENTITYRECORD_H

#include <vesk/common/math/vec3.h>

namespace VESK {
namespace VeskMove2 {

/// One entity of the built-in entity store (VESKEntityManagerImpl). The store's table keeps
/// each record in a slot of its own and, beside it, whether the slot is live or free and,
/// when free, the next free entity ID.
struct EntityRecord {
    /// Where the entity is; the quad tree holds the entity at exactly this position.
    Common::Math::Vec3<float> mPosition;
    /// Where the entity faces, radians in [0, 2π).
    float mRotation;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
