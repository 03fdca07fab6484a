#ifndef VESK_VESKMOVE2_ENDREASON_H
#define VESK_VESKMOVE2_ENDREASON_H

#include <vesk/veskmove2/api.h>

#include <cstdint>

namespace VESK {
namespace VeskMove2 {

/// Why a command ended without reaching its goal, or why a path search failed: one list for
/// both, since a failed search is the most common reason a walk ends. The values up to
/// END_NO_MEMORY are those of PathInfo::Failure (an alias of this type).
///
/// The host reads the reason of a command that ended with Interface::getCommandEndReason,
/// inside Callback::commandEnded or later; the movement core also writes it, in the words of
/// describeEndReason, into the Warning record of the ended command. New values are only ever
/// appended.
enum EndReason : int32_t {
    END_REASON_NONE = 0,     ///< nothing ended: the command finished, or none ended yet
    END_NO_START_NODE = 1,   ///< path search: no mesh node under the start
    END_NO_GOAL_NODE = 2,    ///< path search: no mesh node under the goal
    END_NOT_JOINED = 3,      ///< path search: start and goal lie in parts nothing joins
    END_NO_WAY = 4,          ///< path search: no way the entity's search configuration allows
    END_NO_SEARCH = 5,       ///< path search: none of the entity type's search type could be made
    END_NO_MEMORY = 6,       ///< path search: the path found did not fit into memory
    END_SEARCH_OVER_BUDGET = 7,  ///< the path search did not finish within the path budget the
                                 ///< host grants over ProgressWatch::STALL_SECONDS twice of game time
    END_NO_PROGRESS = 8,     ///< the walk got no nearer its goal, neither on its path nor on a new one
    END_CANNOT_MOVE = 9,     ///< the entity type's maximum speed or the command's speed factor
                             ///< is not above 0: the command cannot move the entity
    END_BLOCKED_BY_ENTITY = 10,  ///< another entity stood in the way for good
    END_PATH_GONE = 11,      ///< the path the command followed was removed under it
    END_NO_PATH = 12,        ///< a behaviour ended the command with MOVE_STATUS_NO_PATH and said no more
    END_NOT_LEADER = 13,     ///< the entity is no formation leader (MOVE_STATUS_NOT_LEADER)
    END_ENTITY_MISSING = 14, ///< the entity or its target is not registered (MOVE_STATUS_ENTITY_MISSING)
    END_WRONG_MOTION = 15    ///< a behaviour was asked for a motion it does not give (MOVE_STATUS_INVALID)
};

/// The reason in words, as the log records put it ("no node under the start", ...); a value
/// not in the list gives "unknown reason". A static text.
VESKMOVE2_API char const* describeEndReason(EndReason reason);

}  // namespace VeskMove2
}  // namespace VESK

#endif
