#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/navmeshraytrace.h>
#include <vesk/veskmove2/entityinfo.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/typeinfo.h>

#include <cmath>

namespace VESK {
namespace VeskMove2 {

using Common::BasicString;
using Common::Math::Vec2;
using Common::Math::Vec3;
using Map::NavMeshContainer;

namespace {

NavMeshContainer const* navMesh() { return Movement::getInstance()->getNavMesh(); }

}  // namespace

EntityManager::EntityManager(GameInterface* gameInterface)
    : mCachedID(-1),
      mCachedEntity(nullptr),
      mUncontrolledCount(0),
      mEntities(EntityMap::allocator_type(getAllocatorOrTemp())),
      mTypes(TypeMap::allocator_type(getAllocatorOrTemp())),
      mGameInterface(gameInterface) {}

EntityManager::~EntityManager() {
    for (auto const& entry : mEntities) {
        delete entry.second;
    }
    for (auto const& entry : mTypes) {
        delete entry.second;
    }
}

EntityInfo* EntityManager::registerEntity(int entityID, int typeID) {
    EntityMap::iterator slot = mEntities.find(entityID);
    if (slot == mEntities.end()) {
        slot = mEntities.emplace(entityID, nullptr).first;
    } else {
        if (mCachedID == entityID) {
            mCachedID = -1;
            mCachedEntity = nullptr;
        }
        delete slot->second;
        slot->second = nullptr;
    }
    EntityInfo* record;
    try {
        record = Common::Memory::checkedNew(new (getAllocatorOrTemp()) EntityInfo(false));
    } catch (...) {
        mEntities.erase(slot);
        throw;
    }
    record->mEntityID = entityID;
    record->mTypeID = typeID;
    slot->second = record;
    return record;
}

EntityInfo* EntityManager::getEntity(int entityID) {
    if (entityID == mCachedID) {
        return mCachedEntity;
    }
    EntityMap::iterator found = mEntities.find(entityID);
    if (found == mEntities.end()) {
        return nullptr;
    }
    mCachedID = entityID;
    mCachedEntity = found->second;
    return mCachedEntity;
}

EntityInfo* EntityManager::requireEntity(int entityID) {
    EntityInfo* entity = getEntity(entityID);
    if (entity == nullptr) {
        throw new Common::Exceptions::ArgumentException("entityID", "Can't find entity " + BasicString<char>(entityID));
    }
    return entity;
}

Map::GlobalNodeID EntityManager::getEntityNodeID(int entityID) { return requireEntity(entityID)->mNodeID; }

void EntityManager::setEntityNodeID(int entityID, Map::GlobalNodeID nodeID) {
    requireEntity(entityID)->mNodeID = nodeID;
}

bool EntityManager::getEntityPositionAndDirection(int entityID, Vec3<float>& position, Vec2<float>& direction) {
    Callback& host = *mGameInterface->getCallback();
    position = host.getEntityPosition(entityID);
    navMesh()->setToGroundHeight(position);
    float rotation = host.getEntityRotation(entityID);
    direction = Vec2<float>(std::cos(rotation), std::sin(rotation));
    return true;
}

bool EntityManager::traceLine(float& cost, int entityID, Vec3<float> const& from, Vec3<float> const& to,
                              Map::Path::CompiledSearchConfigPtr const& config) {
    EntityInfo* entity = requireEntity(entityID);
    NavMeshContainer const* mesh = navMesh();
    Vec3<float> const offset = to - from;
    if (Vec2<float>(offset.dot(mesh->getXAxis()), offset.dot(mesh->getYAxis())).length() == 0.0f) {
        cost = 0.0f;
        return true;
    }
    VESK_ASSERT(!config.isNull(), "A line trace needs a search configuration");
    if (config.isNull()) {
        cost = 0.0f;
        return false;
    }
    Map::Path::NavMeshRayTrace trace(mesh);
    trace.setCostFunc(config);
    bool const reached =
        trace.traceRay(from, entity->mNodeID, to, mesh->getHeightClassHeight(config->getLowestHeightClass()),
                       config->getSmallestJumpHeight(), config->getSmallestFallHeight());
    cost = trace.getCost();
    return reached;
}

Vec2<float> EntityManager::dropUpAxis(Vec3<float> const& point, unsigned char axis) {
    switch (axis) {
        case 0:
            return Vec2<float>(point.mY, point.mZ);
        case 1:
            return Vec2<float>(point.mX, point.mZ);
        case 2:
            return Vec2<float>(point.mX, point.mY);
        default:
            return Vec2<float>();
    }
}

}  // namespace VeskMove2
}  // namespace VESK
