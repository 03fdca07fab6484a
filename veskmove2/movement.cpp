#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/veskmove2/commandmanager.h>
#include <vesk/veskmove2/entitymanager.h>
#include <vesk/veskmove2/formation/formationmanager.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/movement.h>
#include <vesk/veskmove2/pathmanager/pathmanager.h>
#include <vesk/veskmove2/typeinfo.h>
#include <vesk/veskmove2/upaxis.h>

namespace VESK {
namespace Common {
template class Singleton<VeskMove2::Movement>;
}

namespace VeskMove2 {

Movement::Movement()
    : mEntityManager(nullptr),
      mCommandManager(nullptr),
      mGameInterface(nullptr),
      mPathManager(nullptr),
      mFormationManager(nullptr),
      mLastTime(0),
      mStepLength(0.0f),
      mNavMesh(nullptr),
      mMainUpAxis(DEFAULT_UP_AXIS) {
    mDefaultFormationSearchConfigFactory =
        SearchConfigFactoryPtr(Common::Memory::checkedNew(new (getAllocatorOrTemp()) SearchConfigFactory()));
}

Movement::~Movement() { tearDown(); }

void Movement::setUp(Map::NavMeshContainer const* navMesh) {
    VESK_ASSERT(navMesh != nullptr, "The movement core needs a navigation mesh");
    if (navMesh == nullptr) {
        return;
    }
    tearDown();
    mNavMesh = navMesh;
    mMainUpAxis = VeskMove2::getMainUpAxis(navMesh->getUpDirection());
    mGameInterface = GameInterface::getInstance();
    mEntityManager = Common::Memory::checkedNew(new (getAllocatorOrTemp()) EntityManager(mGameInterface));
    mCommandManager = Common::Memory::checkedNew(new (getAllocatorOrTemp()) CommandManager(mEntityManager));
    mPathManager = Common::Memory::checkedNew(new (getAllocatorOrTemp()) PathManager(navMesh, mEntityManager));
    mFormationManager = Common::Memory::checkedNew(new (getAllocatorOrTemp()) FormationManager());
}

void Movement::tearDown() {
    delete mEntityManager;
    mEntityManager = nullptr;
    delete mPathManager;
    mPathManager = nullptr;
    delete mCommandManager;
    mCommandManager = nullptr;
    delete mFormationManager;
    mFormationManager = nullptr;
    mGameInterface = nullptr;
    mNavMesh = nullptr;
    mMainUpAxis = DEFAULT_UP_AXIS;
}

void Movement::setStepClock(uint32_t stepEndMs, float stepSeconds) {
    mLastTime = stepEndMs;
    mStepLength = stepSeconds;
}

Map::Path::CompiledSearchConfigPtr Movement::getTypeSearchConfig(TypeInfo const* type) const {
    if (type != nullptr && !type->mSearchConfig.isNull()) {
        return type->mSearchConfig;
    }
    return mPathManager == nullptr ? Map::Path::CompiledSearchConfigPtr() : mPathManager->getDefaultSearchConfig();
}

}  // namespace VeskMove2
}  // namespace VESK
