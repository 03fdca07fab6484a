#ifndef VESK_VESKMOVE2_ENTITYRADIUS_H
#define VESK_VESKMOVE2_ENTITYRADIUS_H

namespace VESK {
namespace VeskMove2 {

class EntityInfo;

/// The radius of the hard size of `entity`'s type; 0 without a type or a shape.
float hardRadiusOf(EntityInfo const& entity);
/// The radius of the soft size of `entity`'s type; 0 without a type or a shape. Formations
/// size their slots by it, avoidance steers around it.
float softRadiusOf(EntityInfo const& entity);

}  // namespace VeskMove2
}  // namespace VESK

#endif
