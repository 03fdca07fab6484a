#ifndef VESK_VESKMOVE2_ENTITYMANAGER_VESKENTITYMANAGERIMPL_H
#define VESK_VESKMOVE2_ENTITYMANAGER_VESKENTITYMANAGERIMPL_H

#include <vesk/common/container/idvector.h>
#include <vesk/common/container/quadtree3d.h>
#include <vesk/common/math/angle.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/entitymanager/entityrecord.h>
#include <vesk/veskmove2/entitymanager/iditerator.h>

namespace VESK {
namespace VeskMove2 {

class EntityFilter;
template <class T>
class GeomData;

/// The built-in entity store behind VESKEntityManagerInterface (see there for the contract of
/// each operation): a table of EntityRecord by entity ID and a quad tree of the entity IDs at
/// their positions over the horizontal pair of the main up axis.
///
/// Entity IDs are table slots: from 0, the last removed given out first. Every position the
/// store holds lies inside the tree's root box, so the tree always holds each live entity at
/// exactly its recorded position.
///
/// Made by the facade from the common global allocator, which the table and the tree share.
/// No lock: the host's thread only.
class VESKMOVE2_API VESKEntityManagerImpl : public Common::Memory::MemoryManaged {
public:
    /// The float the stored rotations stay below.
    static constexpr float FULL_TURN = Common::Math::TWO_PI;

    /// An empty store for main up axis `mainUpAxis` whose tree has no box yet (setBounds).
    explicit VESKEntityManagerImpl(unsigned char mainUpAxis);
    ~VESKEntityManagerImpl() override;

    VESKEntityManagerImpl(VESKEntityManagerImpl const&) = delete;
    VESKEntityManagerImpl& operator=(VESKEntityManagerImpl const&) = delete;

    /// Sets the tree up over the box from `min` to `max` (horizontal coordinates of
    /// `mainUpAxis`) and inserts every live entity into it. An entity outside the box raises
    /// the assertion "isInsideBounds(position)" / "entity <ID> at (<x>, <y>, <z>) lies outside
    /// the new bounds" and false: the tree, its box and the axis stay as they were.
    bool setBounds(Common::Math::Vec2<float> const& min, Common::Math::Vec2<float> const& max,
                   unsigned char mainUpAxis);

    int registerEntity(Common::Math::Vec3<float> const& position);
    bool removeEntity(int entityID);
    bool setEntityPosition(int entityID, Common::Math::Vec3<float> const& position);
    bool setEntityRotation(int entityID, float rotation);
    bool setEntityPositionAndRotation(int entityID, Common::Math::Vec3<float> const& position, float rotation);
    bool getEntityPosition(int entityID, Common::Math::Vec3<float>& position) const;
    float getEntityRotation(int entityID) const;
    bool getEntityPositionAndRotation(int entityID, Common::Math::Vec3<float>& position, float& rotation) const;
    unsigned int getEntitiesInGeom(GeomData<int>* query);
    unsigned int getFilteredEntitiesInGeom(GeomData<int>* query, EntityFilter* filter, unsigned int maxCount);
    IDIterator beginEntities() const;
    IDIterator endEntities() const;

    /// Whether `entityID` names a live entity.
    bool isValidID(int entityID) const;
    /// `rotation` in [0, FULL_TURN): Common::Math::wrapAngle, with a result that rounds up to
    /// FULL_TURN itself made 0.
    static float wrapRotation(float rotation);

    /// The entity IDs at their positions.
    Common::Container::QuadTree3D<int> mTree;
    /// The main up axis: 0 x, 1 y, 2 z.
    unsigned char mMainUpAxis;
    /// The entity records by entity ID.
    Common::Container::IDVector<EntityRecord> mEntities;

private:
    /// The entries of the last query, kept to reuse their memory.
    Common::Container::QuadTree3D<int>::EntryList mFound;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
