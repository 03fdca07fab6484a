#ifndef VESK_VESKMOVE2_ENTITYINFO_H
#define VESK_VESKMOVE2_ENTITYINFO_H

#include <vesk/common/container/list.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/path/compiledsearchconfigptr.h>
#include <vesk/veskmove2/api.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

class Actuator;
class CommandManager;
class GameInterface;
class InverseMotionSlice;
class MoveCommand;
class MoveCommandIdle;
class TypeInfo;

/// The library's record of one registered entity (or, as a subclass, of a formation's
/// virtual leader): its commands and the actuators running them, its type, the mesh node it
/// was last seen on, its last velocity, its motion slice and its recent headings. The host
/// keeps the entity's position and rotation; the record never stores them.
///
/// Made by EntityManager::registerEntity from the registry's allocator, which then sets the
/// IDs; owned by the EntityManager, which finds it by ID. The record owns its commands,
/// actuators and motion slice and deletes them with itself. Fields are public: the movement
/// core, the actuators and the behaviours read and write them directly. Used on the host's
/// thread only.
class VESKMOVE2_API EntityInfo : public Common::Memory::MemoryManaged {
public:
    /// One sample of the heading history.
    struct RotationSample {
        float mCos;      ///< cosine of the heading
        float mSin;      ///< sine of the heading
        uint32_t mTime;  ///< movement time of the sample, milliseconds
    };

    /// The length of the heading history ring.
    static constexpr int ROTATION_HISTORY_SIZE = 20;

    /// A record of no entity yet (`mEntityID` and `mTypeID` -1), under movement control,
    /// without commands, with a motion slice headed (1, 0) made from the record's allocator
    /// and the library's GameInterface. `isLeader`: the record is a formation's leader.
    /// Memory::OutOfMemoryException when the slice finds no room.
    explicit EntityInfo(bool isLeader);
    /// Deletes the queued, running and idle commands and the motion slice.
    ~EntityInfo() override;

    EntityInfo(EntityInfo const&) = delete;
    EntityInfo& operator=(EntityInfo const&) = delete;

    /// The leader ID of the formation the entity is a member of, -1 when none (a leader: its
    /// own ID).
    int32_t mFormationID;
    /// The entity's type record, owned by the EntityManager; null until the type is given.
    TypeInfo* mTypeInfo;
    /// The velocity of the entity's last move, per second on the mesh's horizontal pair;
    /// (0, 0) at first.
    Common::Math::Vec2<float> mVelocity;
    /// The entity's current path in the path manager, -1 when none.
    int32_t mPathID;
    /// The actuator of the idle command, owned; null until the record is initialised.
    Actuator* mIdleActuator;
    /// The actuator of the running command, owned; null while no command runs.
    Actuator* mCurrentActuator;
    /// The running command (a clone), owned; null while none runs.
    MoveCommand* mCurrentCommand;
    /// The entity type ID as registered, -1 until set.
    int32_t mTypeID;
    /// The host's ID of the entity, -1 until set.
    int32_t mEntityID;
    /// The waiting commands, front first, owned.
    Common::Container::List<MoveCommand*> mCommandQueue;
    /// The command manager that finds each command's actuator; null until the movement core
    /// has one.
    CommandManager* mCommandManager;
    /// The standing idle command, owned; null until the record is initialised.
    MoveCommandIdle* mIdleCommand;
    /// The mesh node the entity was last found on; INVALID_NODEID at first.
    Map::GlobalNodeID mNodeID;
    /// The heading smoothing has its first sample.
    bool mSmoothingStarted;
    /// The record is a formation's leader.
    bool mIsLeader;
    /// The library moves the entity (true at first).
    bool mUnderControl;
    /// The 16 direction cells the inverse actuators steer with, owned; never null.
    InverseMotionSlice* mMotionSlice;
    /// The holder of the host's Callback.
    GameInterface* mGameInterface;
    /// The entity's compiled search configuration; empty at first.
    Map::Path::CompiledSearchConfigPtr mSearchConfig;
    /// Ring of recent headings, all {0, 0, 0} at first.
    RotationSample mRotationHistory[ROTATION_HISTORY_SIZE];
    /// The next slot of the ring.
    uint32_t mHistoryIndex;
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
