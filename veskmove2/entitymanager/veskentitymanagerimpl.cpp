/*
 * Keeps entities as records of position and rotation in mEntities, with a quadtree over their
 * positions for spatial queries. The id that mEntities hands out is also the id in the tree, and
 * the methods that add, move or remove an entity update both, so that the tree finds it at the
 * position its record holds. The queries collect entries from the tree in the shared buffer mFound
 * and copy them from there to the caller's query, so two queries must not run at once.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/utility/fixedtext.h>
#include <vesk/veskmove2/entitymanager/entityfilter.h>
#include <vesk/veskmove2/entitymanager/veskentitymanagerimpl.h>
#include <vesk/veskmove2/geom/geom.h>
#include <vesk/veskmove2/geom/geomdata.h>

#include <cmath>
#include <string>

namespace VESK {
namespace VeskMove2 {

using Common::fixedText;
using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

/// "(<x>, <y>, <z>)" with "%f" numbers, for the assertion texts.
std::string pointText(Vec3<float> const& position) {
    return std::string("(") + fixedText(position.mX).getCString() + ", " + fixedText(position.mY).getCString() +
           ", " + fixedText(position.mZ).getCString() + ")";
}

}  // namespace

VESKEntityManagerImpl::VESKEntityManagerImpl(unsigned char mainUpAxis)
    : mTree(getAllocatorOrTemp(), mainUpAxis),
      mMainUpAxis(mainUpAxis),
      mEntities(getAllocatorOrTemp()),
      mFound(getAllocatorOrTemp()) {}

VESKEntityManagerImpl::~VESKEntityManagerImpl() {}

bool VESKEntityManagerImpl::setBounds(Vec2<float> const& min, Vec2<float> const& max, unsigned char mainUpAxis) {
    // The new tree is filled on the side, so a position outside the new bounds ends the call with
    // the old tree and axis still in use. Ids and records stay as they are; only the tree is
    // replaced.
    Common::Container::QuadTree3D<int> rebuilt(getAllocatorOrTemp(), mainUpAxis);
    rebuilt.setup(min, max);
    for (auto entity = mEntities.begin(); entity != mEntities.end(); ++entity) {
        Vec3<float> const& position = (*entity).mPosition;
        bool const inside = rebuilt.isInsideBounds(position);
        VESK_ASSERT_COND(inside, "isInsideBounds(position)",
                         "entity " << entity.getID() << " at " << pointText(position)
                                   << " lies outside the new bounds");
        if (!inside) {
            return false;
        }
        rebuilt.insert(rebuilt.getRootID(), position, static_cast<int>(entity.getID()));
    }
    mTree.swap(rebuilt);
    mMainUpAxis = mainUpAxis;
    return true;
}

bool VESKEntityManagerImpl::isValidID(int entityID) const {
    // The sign has to be tested before the cast: -1 would turn into 4294967295.
    return entityID >= 0 && mEntities.isValidID(static_cast<uint32_t>(entityID));
}

int VESKEntityManagerImpl::registerEntity(Vec3<float> const& position) {
    // Outside the root box the tree could not place the entity once its root has split.
    bool const inside = mTree.isInsideBounds(position);
    VESK_ASSERT_COND(inside, "isInsideBounds(position)",
                     "position " << pointText(position)
                                 << " lies outside the bounds given to VESKEntityManagerInterface::init");
    if (!inside) {
        return -1;
    }
    uint32_t const id = mEntities.add(EntityRecord{position, 0.0f});
    try {
        mTree.insert(mTree.getRootID(), position, static_cast<int>(id));
    } catch (...) {
        // Without this a failed insert would leave a record that no tree entry matches, and
        // removeEntity or setEntityPosition would later look for it in the tree.
        mEntities.remove(id);
        throw;
    }
    return static_cast<int>(id);
}

bool VESKEntityManagerImpl::removeEntity(int entityID) {
    if (!isValidID(entityID)) {
        return false;
    }
    // The tree is given the position from the record to find the entry, so it has to go first,
    // while the record still exists.
    mTree.remove(mEntities.get(static_cast<uint32_t>(entityID)).mPosition, entityID);
    mEntities.remove(static_cast<uint32_t>(entityID));
    return true;
}

bool VESKEntityManagerImpl::setEntityPosition(int entityID, Vec3<float> const& position) {
    if (!isValidID(entityID)) {
        return false;
    }
    EntityRecord& record = mEntities.get(static_cast<uint32_t>(entityID));
    // The tree needs the old position to find the entry, and the record changes only once the move
    // has succeeded.
    if (!mTree.move(position, record.mPosition, entityID)) {
        return false;
    }
    record.mPosition = position;
    return true;
}

bool VESKEntityManagerImpl::setEntityRotation(int entityID, float rotation) {
    if (!isValidID(entityID)) {
        return false;
    }
    mEntities.get(static_cast<uint32_t>(entityID)).mRotation = wrapRotation(rotation);
    return true;
}

bool VESKEntityManagerImpl::setEntityPositionAndRotation(int entityID, Vec3<float> const& position, float rotation) {
    if (!isValidID(entityID)) {
        return false;
    }
    mEntities.get(static_cast<uint32_t>(entityID)).mRotation = wrapRotation(rotation);
    // A position the tree refused is not stored: the tree must keep holding the entity where
    // its record says.
    return setEntityPosition(entityID, position);
}

bool VESKEntityManagerImpl::getEntityPosition(int entityID, Vec3<float>& position) const {
    if (!isValidID(entityID)) {
        return false;
    }
    position = mEntities.get(static_cast<uint32_t>(entityID)).mPosition;
    return true;
}

float VESKEntityManagerImpl::getEntityRotation(int entityID) const {
    return isValidID(entityID) ? mEntities.get(static_cast<uint32_t>(entityID)).mRotation : -1.0f;
}

bool VESKEntityManagerImpl::getEntityPositionAndRotation(int entityID, Vec3<float>& position, float& rotation) const {
    if (!isValidID(entityID)) {
        return false;
    }
    EntityRecord const& record = mEntities.get(static_cast<uint32_t>(entityID));
    position = record.mPosition;
    rotation = record.mRotation;
    return true;
}

unsigned int VESKEntityManagerImpl::getEntitiesInGeom(GeomData<int>* query) {
    Geom const* shape = query != nullptr ? query->getGeom() : nullptr;
    if (shape == nullptr) {
        return 0;
    }
    Vec3<float> center;
    shape->getCenter(center);
    // The radius around the shape's centre gives only candidates; isInside then decides on the
    // exact shape, and only entries that pass are counted and handed to the query.
    mTree.query(center, shape->getRadius(), mFound);
    unsigned int added = 0;
    for (Common::Container::QuadTree3D<int>::QuadEntry const& entry : mFound) {
        if (shape->isInside(entry.mPosition)) {
            query->insertData(entry.mPosition, entry.mID);
            ++added;
        }
    }
    return added;
}

unsigned int VESKEntityManagerImpl::getFilteredEntitiesInGeom(GeomData<int>* query, EntityFilter* filter,
                                                              unsigned int maxCount) {
    Geom const* shape = query != nullptr ? query->getGeom() : nullptr;
    if (shape == nullptr || filter == nullptr) {
        return 0;
    }
    Vec3<float> center;
    shape->getCenter(center);
    // The filter and maxCount are applied during the tree query, so each entry left in mFound goes
    // to the caller's query without another test.
    unsigned int const added = mTree.queryFiltered(center, shape->getRadius(), maxCount, filter, mFound);
    for (Common::Container::QuadTree3D<int>::QuadEntry const& entry : mFound) {
        query->insertData(entry.mPosition, entry.mID);
    }
    return added;
}

IDIterator VESKEntityManagerImpl::beginEntities() const {
    return IDIterator(static_cast<int>(mEntities.getFirstValidID()), &mEntities);
}

IDIterator VESKEntityManagerImpl::endEntities() const {
    // The end is the capacity and not the number of entities, because removals leave gaps: with
    // ids 0 and 2 in use, a count of 2 would stop before id 2.
    return IDIterator(static_cast<int>(mEntities.getCapacity()), &mEntities);
}

float VESKEntityManagerImpl::wrapRotation(float rotation) {
    // A tiny negative angle plus a full turn can round up to the full turn itself.
    float const wrapped = Common::Math::wrapAngle(rotation);
    return wrapped >= FULL_TURN ? 0.0f : wrapped;
}

}  // namespace VeskMove2
}  // namespace VESK
