#ifndef VESK_VESKMOVE2_ENTITYMANAGER_ENTITYFILTER_H
#define VESK_VESKMOVE2_ENTITYMANAGER_ENTITYFILTER_H

#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>

namespace VESK {
namespace VeskMove2 {

/// Chooses the entities of a filtered entity store query
/// (VESKEntityManagerInterface::getFilteredEntitiesInGeom). The host implements it; the store
/// asks accept about the entities within the query's radius, nearest first, until it has
/// accepted as many as wanted. accept runs inside the store's query: it must neither change
/// nor query the store.
class VESKMOVE2_API EntityFilter {
public:
    virtual ~EntityFilter();
    /// Whether the entity `entityID` at `position` belongs to the query's result.
    virtual bool accept(Common::Math::Vec3<float> position, int entityID) = 0;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
