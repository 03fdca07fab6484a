/*
 * Gives access to the one entity store, held in gStore, and forwards calls to it. init has to come
 * first: it creates the store if there is none and then sets its bounds, while close deletes the
 * store, after which init can build a new one. Without a store the forwarding functions trigger
 * the assertion in store() and return a failure value such as false or -1. Nothing here locks
 * gStore, so calls from several threads need ordering by the caller.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/interface.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/veskmove2/entitymanager/veskentitymanagerimpl.h>
#include <vesk/veskmove2/entitymanager/veskentitymanagerinterface.h>
#include <vesk/veskmove2/upaxis.h>

namespace VESK {
namespace VeskMove2 {

using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

/// The one store; null before init and after close.
VESKEntityManagerImpl* gStore = nullptr;

/// The store, or null after the assertion that there is none.
VESKEntityManagerImpl* store() {
    // The callers still check for null, because this returns null if execution goes on after the
    // assertion.
    VESK_ASSERT_COND(gStore != nullptr, "store != NULL",
                     "no entity store: call VESKEntityManagerInterface::init first");
    return gStore;
}

}  // namespace

bool VESKEntityManagerInterface::init(Map::NavMeshContainer const* mesh) {
    VESK_ASSERT_COND(mesh != nullptr, "mesh != NULL", "no navigation mesh");
    if (mesh == nullptr) {
        return false;
    }
    Common::Geom::AABB2D<float> const bounds = mesh->getFullBoundingBox();
    return init(bounds.mMin, bounds.mMax, getMainUpAxis(mesh->getUpDirection()));
}

bool VESKEntityManagerInterface::init(Vec2<float> const& min, Vec2<float> const& max, unsigned char mainUpAxis) {
    // A second init without close keeps the store with its entities and ids, and only gives it new
    // bounds. That fails if an entity lies outside them, and the store then keeps its former
    // bounds.
    if (gStore == nullptr) {
        Common::SharedPtr<Common::Memory::Allocator> const& allocator = Common::Interface::getGlobalAllocator();
        VESK_ASSERT_COND(!allocator.isNull(), "allocator != NULL",
                         "Make a call to VESK::Common::Interface::initLibrary(...) first !");
        if (allocator.isNull()) {
            return false;
        }
        gStore = Common::Memory::checkedNew(new (allocator) VESKEntityManagerImpl(mainUpAxis));
    }
    VESK_ASSERT_COND(min.mX < max.mX, "mapMin.mX<mapMax.mX",
                     "Minimum coordinate of the level's bounding rectangle must be small than maximum coordinate");
    // Half a unit is added on each side, so that an entity standing exactly on the edge of the map
    // still lies inside the tree: a map from 0 to 100 gets bounds from -0.5 to 100.5.
    return gStore->setBounds(Vec2<float>(min.mX - 0.5f, min.mY - 0.5f), Vec2<float>(max.mX + 0.5f, max.mY + 0.5f),
                             mainUpAxis);
}

void VESKEntityManagerInterface::close() {
    delete store();
    // Resetting the pointer makes later calls end in the assertion in store() instead of reaching
    // the deleted object, and lets init create a new store.
    gStore = nullptr;
}

int VESKEntityManagerInterface::registerEntity(Vec3<float> const& position) {
    VESKEntityManagerImpl* entities = store();
    return entities != nullptr ? entities->registerEntity(position) : -1;
}

bool VESKEntityManagerInterface::removeEntity(int entityID) {
    VESKEntityManagerImpl* entities = store();
    return entities != nullptr && entities->removeEntity(entityID);
}

bool VESKEntityManagerInterface::setEntityPosition(int entityID, Vec3<float> const& position) {
    VESKEntityManagerImpl* entities = store();
    return entities != nullptr && entities->setEntityPosition(entityID, position);
}

bool VESKEntityManagerInterface::setEntityRotation(int entityID, float rotation) {
    VESKEntityManagerImpl* entities = store();
    return entities != nullptr && entities->setEntityRotation(entityID, rotation);
}

bool VESKEntityManagerInterface::setEntityPositionAndRotation(int entityID, Vec3<float> const& position,
                                                              float rotation) {
    VESKEntityManagerImpl* entities = store();
    return entities != nullptr && entities->setEntityPositionAndRotation(entityID, position, rotation);
}

bool VESKEntityManagerInterface::getEntityPosition(int entityID, Vec3<float>& position) {
    VESKEntityManagerImpl* entities = store();
    return entities != nullptr && entities->getEntityPosition(entityID, position);
}

float VESKEntityManagerInterface::getEntityRotation(int entityID) {
    VESKEntityManagerImpl* entities = store();
    return entities != nullptr ? entities->getEntityRotation(entityID) : -1.0f;
}

bool VESKEntityManagerInterface::getEntityPositionAndRotation(int entityID, Vec3<float>& position,
                                                              float& rotation) {
    VESKEntityManagerImpl* entities = store();
    return entities != nullptr && entities->getEntityPositionAndRotation(entityID, position, rotation);
}

unsigned int VESKEntityManagerInterface::getEntitiesInGeom(GeomData<int>* query) {
    VESKEntityManagerImpl* entities = store();
    return entities != nullptr ? entities->getEntitiesInGeom(query) : 0;
}

unsigned int VESKEntityManagerInterface::getFilteredEntitiesInGeom(GeomData<int>* query, EntityFilter* filter,
                                                                   unsigned int maxCount) {
    VESKEntityManagerImpl* entities = store();
    return entities != nullptr ? entities->getFilteredEntitiesInGeom(query, filter, maxCount) : 0;
}

IDIterator VESKEntityManagerInterface::beginEntities() {
    VESKEntityManagerImpl* entities = store();
    // Without a store both ends are built from the same values, 0 and null, so that a loop over
    // them has nothing to visit.
    return entities != nullptr ? entities->beginEntities() : IDIterator(0, nullptr);
}

IDIterator VESKEntityManagerInterface::endEntities() {
    VESKEntityManagerImpl* entities = store();
    return entities != nullptr ? entities->endEntities() : IDIterator(0, nullptr);
}

bool VESKEntityManagerInterface::saveState(char const*) {
    throw new Common::Exceptions::NotSupportedException("streaming needs to be implemented for new common");
}

bool VESKEntityManagerInterface::loadState(char const*) {
    throw new Common::Exceptions::NotSupportedException("streaming not yet supported");
}

// Unlike store(), this does not assert, so it can be used to ask whether a store exists; the
// caller has to expect null before init and after close.
VESKEntityManagerImpl* VESKEntityManagerInterface::getStore() { return gStore; }

}  // namespace VeskMove2
}  // namespace VESK
