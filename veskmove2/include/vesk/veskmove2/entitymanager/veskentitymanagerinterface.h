#ifndef VESK_VESKMOVE2_ENTITYMANAGER_VESKENTITYMANAGERINTERFACE_H
#define VESK_VESKMOVE2_ENTITYMANAGER_VESKENTITYMANAGERINTERFACE_H

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/entitymanager/iditerator.h>

namespace VESK {
namespace Map {
class NavMeshContainer;
}

namespace VeskMove2 {

class EntityFilter;
class VESKEntityManagerImpl;
template <class T>
class GeomData;

/// The optional built-in entity store, for a host that keeps no spatial index of its own: the
/// host registers its entities here with a position, keeps positions and rotations up to
/// date, and answers its movement Callback's getEntityPosition, getEntityRotation and
/// getEntitiesInGeom from the store.
///
///     VESKEntityManagerInterface::init(navMesh);            // bounds and up axis of the mesh
///     int id = VESKEntityManagerInterface::registerEntity(position);
///     VESKEntityManagerInterface::setEntityPositionAndRotation(id, newPosition, rotation);
///     VESKEntityManagerInterface::getEntitiesInGeom(query); // from Callback::getEntitiesInGeom
///     VESKEntityManagerInterface::close();
///
/// The store's entity IDs are its own (from 0, the last removed given out first); how they
/// relate to the IDs registered with the movement library is the host's affair. Positions
/// are kept in a quad tree over the horizontal pair of the main up axis ((y, z), (x, z) or
/// (x, y) for axis 0, 1 or 2), inside the bounds given to init widened by 0.5 on every side;
/// a position outside them is refused. Stored rotations lie in [0, 2π).
///
/// One store at most, made by init from the common global allocator (the common library must
/// be started) and deleted by close. Every operation other than init without a store raises
/// the assertion "store != NULL" / "no entity store: call VESKEntityManagerInterface::init
/// first" and answers false, -1, -1.0, 0 or two equal iterators. An ID that names no live
/// entity answers false (-1.0 for a rotation) and changes nothing. No lock: the host's
/// thread, typically inside its movement Callback.
class VESKMOVE2_API VESKEntityManagerInterface {
public:
    /// init over `mesh`'s full horizontal bounding box (NavMeshContainer::getFullBoundingBox)
    /// and its main up axis. A null mesh raises "mesh != NULL" / "no navigation mesh" and
    /// answers false.
    static bool init(Map::NavMeshContainer const* mesh);
    /// Makes the store for `mainUpAxis` unless one exists, and sets its tree up over the box
    /// from `min` - 0.5 to `max` + 0.5 (x and y of each being the horizontal pair). True.
    /// A `max.mX` not above `min.mX` raises "mapMin.mX<mapMax.mX" / "Minimum coordinate of
    /// the level's bounding rectangle must be small than maximum coordinate" and goes on. A
    /// store that exists is rebuilt over the new box and axis with every live entity; when
    /// one lies outside, after its assertion (VESKEntityManagerImpl::setBounds), the store
    /// keeps its old box and axis and the answer is false. Without a common global allocator:
    /// "allocator != NULL" / "Make a call to VESK::Common::Interface::initLibrary(...) first
    /// !" and false. Memory::OutOfMemoryException when there is no room for the store.
    static bool init(Common::Math::Vec2<float> const& min, Common::Math::Vec2<float> const& max,
                     unsigned char mainUpAxis);
    /// Deletes the store with every entity; afterwards there is none.
    static void close();

    /// Registers an entity at `position` with rotation 0; its ID. A position outside the
    /// bounds raises "isInsideBounds(position)" / "position (<x>, <y>, <z>) lies outside the
    /// bounds given to VESKEntityManagerInterface::init" and answers -1.
    static int registerEntity(Common::Math::Vec3<float> const& position);
    /// Removes entity `entityID`; whether it was live. A tree that does not hold the entity
    /// where its record says throws the quad tree's exception (it cannot happen while the
    /// store alone changes the tree).
    static bool removeEntity(int entityID);
    /// Moves entity `entityID` to `position`: true; false, position kept, when the position
    /// lies outside the bounds.
    static bool setEntityPosition(int entityID, Common::Math::Vec3<float> const& position);
    /// Stores `rotation` (radians, any value) wrapped into [0, 2π): -π/2 becomes 3π/2, 2π
    /// becomes 0. True.
    static bool setEntityRotation(int entityID, float rotation);
    /// Stores the wrapped `rotation` and moves the entity to `position`: true; false when the
    /// position lies outside the bounds, with the rotation stored and the position kept.
    static bool setEntityPositionAndRotation(int entityID, Common::Math::Vec3<float> const& position, float rotation);
    /// `position`, out: where entity `entityID` is. Whether it is live (output unchanged when
    /// not).
    static bool getEntityPosition(int entityID, Common::Math::Vec3<float>& position);
    /// The rotation of entity `entityID`; -1.0 when it is not live.
    static float getEntityRotation(int entityID);
    /// `position`, `rotation`, out: both of entity `entityID`; whether it is live (outputs
    /// unchanged when not).
    static bool getEntityPositionAndRotation(int entityID, Common::Math::Vec3<float>& position, float& rotation);

    /// Adds to `query` (not cleared first), with insertData(position, ID), every entity within
    /// the radius of its shape around the shape's centre (3D distance) that the shape holds
    /// (Geom::isInside), in the quad tree's order; their number. 0 for a null query or one
    /// without a shape. A box's radius is half its larger side, so its corners stay out.
    static unsigned int getEntitiesInGeom(GeomData<int>* query);
    /// Adds to `query`, nearest first by horizontal distance from its shape's centre, at most
    /// `maxCount` entities within the shape's radius that `filter` accepts, without the
    /// shape's own inside test; their number. 0 for a null query or filter.
    static unsigned int getFilteredEntitiesInGeom(GeomData<int>* query, EntityFilter* filter, unsigned int maxCount);

    /// The smallest live entity ID (the end when none is live).
    static IDIterator beginEntities();
    /// The end of the walk.
    static IDIterator endEntities();

    /// State files are not supported: throws Exceptions::NotSupportedException "streaming
    /// needs to be implemented for new common".
    static bool saveState(char const* fileName);
    /// Throws Exceptions::NotSupportedException "streaming not yet supported".
    static bool loadState(char const* fileName);

    /// The store; null before init and after close.
    static VESKEntityManagerImpl* getStore();
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
