#ifndef VESK_VESKMOVE2_MOVEMENT_H
#define VESK_VESKMOVE2_MOVEMENT_H

#include <vesk/common/singleton.h>
#include <vesk/map/path/compiledsearchconfigptr.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/searchconfigfactory.h>

#include <cstdint>

namespace VESK {
namespace Map {
class NavMeshContainer;
}

namespace VeskMove2 {

class CommandManager;
class EntityManager;
class FormationManager;
class GameInterface;
class PathManager;
class TypeInfo;

/// The movement core: one instance per process that every part of the library reaches
/// through Movement::getInstance(). It remembers the navigation mesh, owns the managers
/// (the entity registry, EntityManager, the path searches, PathManager, the actuators of
/// the commands, CommandManager, and the formations, FormationManager), keeps the
/// movement clock of the current sub-step and the default factory of the groups' search
/// configurations.
///
///     Movement::createInstance(ResourceInterface::getInstance()->getResourceAllocator());
///     Movement::getInstance()->setUp(navMesh);
///     Movement::getInstance()->setStepClock(1100, 0.1f);   // per sub-step
///     ...
///     Movement::getInstance()->tearDown();
///     Movement::destroyInstance();
///
/// The mesh is not owned and must outlive the core. The managers come from the core's
/// allocator. Used on the host's thread only; not locked.
class VESKMOVE2_API Movement : public Common::Singleton<Movement> {
public:
    /// The main up axis without a mesh: z.
    static constexpr unsigned char DEFAULT_UP_AXIS = 2;

    /// A core without mesh and managers; clock at 0 with sub-step length 0; a plain
    /// SearchConfigFactory from the core's allocator as the default formation factory.
    /// Memory::OutOfMemoryException when the allocator has no room for it.
    Movement();
    /// Tears down what is still set up.
    ~Movement() override;

    Movement(Movement const&) = delete;
    Movement& operator=(Movement const&) = delete;

    /// Remembers `navMesh` (not null) and its main up axis, takes the library's
    /// GameInterface and makes the managers; managers of an earlier setUp are torn down
    /// first. A null mesh raises the assertion "navMesh != nullptr" and sets nothing up.
    /// Memory::OutOfMemoryException when the allocator has no room for a manager.
    void setUp(Map::NavMeshContainer const* navMesh);
    /// Destroys the managers (in this order: the entity registry, the path searches, the
    /// command manager, the formations) and forgets the mesh.
    void tearDown();

    /// The mesh given to setUp; null before.
    Map::NavMeshContainer const* getNavMesh() const { return mNavMesh; }
    /// The main up axis of the mesh (getMainUpAxis of its up direction); 2 (z up) without
    /// a mesh.
    unsigned char getMainUpAxis() const { return mMainUpAxis; }
    /// The entity registry; null unless set up.
    EntityManager* getEntityManager() const { return mEntityManager; }
    /// The path searches; null unless set up.
    PathManager* getPathManager() const { return mPathManager; }
    /// The actuators of the commands; null unless set up.
    CommandManager* getCommandManager() const { return mCommandManager; }
    /// The formations of the configuration; null unless set up.
    FormationManager* getFormationManager() const { return mFormationManager; }
    /// The holder of the host's Callback; null unless set up.
    GameInterface* getGameInterface() const { return mGameInterface; }

    /// The movement clock: the end of the last sub-step, milliseconds.
    uint32_t getCurrentTime() const { return mLastTime; }
    /// The length of the current sub-step, seconds.
    float getStepLength() const { return mStepLength; }
    /// Starts a sub-step that ends at `stepEndMs` and lasts `stepSeconds`.
    void setStepClock(uint32_t stepEndMs, float stepSeconds);

    /// The compiled search configuration of the entities of `type`: the type's own, or, when
    /// it has none (or `type` is null), the path manager's default; empty unless set up.
    Map::Path::CompiledSearchConfigPtr getTypeSearchConfig(TypeInfo const* type) const;

    /// The factory of the search configurations of groups whose formation names none
    /// (LeaderInfo takes it when it is made).
    SearchConfigFactoryPtr const& getDefaultFormationSearchConfigFactory() const {
        return mDefaultFormationSearchConfigFactory;
    }
    /// Keeps `factory` as the default formation factory, releasing the one held; groups made
    /// before keep theirs.
    void setDefaultFormationSearchConfigFactory(SearchConfigFactoryPtr const& factory) {
        mDefaultFormationSearchConfigFactory = factory;
    }

private:
    EntityManager* mEntityManager;
    CommandManager* mCommandManager;
    GameInterface* mGameInterface;
    PathManager* mPathManager;
    FormationManager* mFormationManager;
    uint32_t mLastTime;
    float mStepLength;
    SearchConfigFactoryPtr mDefaultFormationSearchConfigFactory;
    Map::NavMeshContainer const* mNavMesh;
    unsigned char mMainUpAxis;
};

}  // namespace VeskMove2

namespace Common {
extern template class Singleton<VeskMove2::Movement>;
}

}  // namespace VESK

#endif
