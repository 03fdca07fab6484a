#ifndef VESK_VESKMOVE2_MOVECOMMAND_H
#define VESK_VESKMOVE2_MOVECOMMAND_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/veskmove2/api.h>

#include <cstddef>
#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// What one entity is to do next. The host builds objects of the subclasses
/// (MoveCommandPosition, MoveCommandIdle, MoveCommandFollow, MoveCommandPursue,
/// MoveCommandEvade, MoveCommandEntityID, MoveCommandWait, MoveCommandIntercept,
/// MoveCommandTurn) and hands them to the library, which keeps its own copy made with
/// clone(); the command type selects the actuator that executes it, whose behaviours read
/// the command's fields.
///
/// Memory: a command made with plain `new` lives on the run-time heap; clone() makes its
/// copy from the library's resource allocator. Either way `delete` returns the memory to
/// where it came from (the class's own operators remember it), so whoever holds a command
/// may delete it. Commands on the stack or inside other objects need nothing of this.
///
/// A plain value family: copies and assignments copy every field, the type included. Used
/// on the host's thread only.
class VESKMOVE2_API MoveCommand {
public:
    /// The kind of a command (32-bit). 0 is no command type: only the default of the base
    /// constructor. ENTITY_ID has no configuration word, so no actuator is configured for
    /// it; the host maps it to an alternate command of its own.
    enum CommandType : int32_t {
        GOTO_POSITION = 1,  ///< MoveCommandPosition, "GOTO_POSITION"
        IDLE = 2,           ///< MoveCommandIdle, "IDLE"
        FOLLOW = 3,         ///< MoveCommandFollow, "FOLLOW"
        PURSUE = 4,         ///< MoveCommandPursue, "PURSUE"
        EVADE = 5,          ///< MoveCommandEvade, "EVADE"
        ENTITY_ID = 6,      ///< MoveCommandEntityID
        WAIT = 7,           ///< MoveCommandWait, "WAIT"
        INTERCEPT = 8,      ///< MoveCommandIntercept, "INTERCEPT"
        TURN = 9            ///< MoveCommandTurn, "TURN"
    };

    /// `type` of the command, executed by entity `entityID`, with speed factor `speed`
    /// (multiplies each sub-step's move) and `repeat` (queued again at the back of the
    /// entity's queue when it finishes, instead of being freed).
    MoveCommand(CommandType type = CommandType(0), int entityID = -1, float speed = 1.0f, bool repeat = false);
    virtual ~MoveCommand();

    /// A new copy of the same class with every field copied, made from the library's
    /// resource allocator; the caller owns it and may delete it. Without a started library
    /// the assertion "ResourceInterface::getInstance() != NULL" and null;
    /// Memory::OutOfMemoryException when the allocator has no room.
    virtual MoveCommand* clone() const = 0;

    /// Memory from the run-time heap, as the global `new` (std::bad_alloc when none).
    static void* operator new(std::size_t size);
    /// Memory from `allocator`, which stays referenced until the command is deleted; null
    /// when the allocator is empty or has no room (the constructor then does not run).
    static void* operator new(std::size_t size, Common::SharedPtr<Common::Memory::Allocator> const& allocator) noexcept;
    /// Returns the memory to the heap or allocator it came from.
    static void operator delete(void* object);
    /// Used when a constructor throws after the allocator form of new.
    static void operator delete(void* object, Common::SharedPtr<Common::Memory::Allocator> const& allocator) noexcept;
    /// Placement forms for commands built in memory their owner manages.
    static void* operator new(std::size_t, void* where) noexcept { return where; }
    static void operator delete(void*, void*) noexcept {}

    CommandType mType;  ///< fixed by each subclass
    int32_t mEntityID;  ///< the entity that executes the command
    float mSpeed;       ///< speed factor of the moves, 1.0 by default
    bool mRepeat;       ///< run again (queued at the back) when finished; false by default
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
