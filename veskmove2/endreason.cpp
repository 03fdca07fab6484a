/*
 * Maps each end reason to a fixed English phrase for messages. The texts are string literals, so
 * the pointer stays valid for the whole run and must not be freed.
 */
#include <vesk/veskmove2/endreason.h>

namespace VESK {
namespace VeskMove2 {

// The switch has no default label, which lets a compiler warn when an enumerator is added without
// a text. The phrases have no capital at the start and no full stop, so that they fit into a
// longer sentence.
char const* describeEndReason(EndReason reason) {
    switch (reason) {
        case END_REASON_NONE:
            return "no failure";
        case END_NO_START_NODE:
            return "no node under the start";
        case END_NO_GOAL_NODE:
            return "no node under the goal";
        case END_NOT_JOINED:
            return "start and goal are not joined";
        case END_NO_WAY:
            return "the search found no way from the start to the goal (not joined, or not within the limits of the "
                   "entity's search configuration)";
        case END_NO_SEARCH:
            return "no path search of the entity type's search type";
        case END_NO_MEMORY:
            return "no memory for the path";
        case END_SEARCH_OVER_BUDGET:
            return "its path search did not finish within the path budget over the time a walk may wait for it";
        case END_NO_PROGRESS:
            return "it got no nearer its goal for a while, neither on its path nor on a new one planned from where it "
                   "stood";
        case END_CANNOT_MOVE:
            return "it cannot move: its type's maximum speed or the command's speed factor is not above 0";
        case END_BLOCKED_BY_ENTITY:
            return "another entity stood in its way";
        case END_PATH_GONE:
            return "the path it followed is gone";
        case END_NO_PATH:
            return "no path";
        case END_NOT_LEADER:
            return "the entity is no formation leader";
        case END_ENTITY_MISSING:
            return "the entity or its target is not registered";
        case END_WRONG_MOTION:
            return "a behaviour was asked for a motion it does not give";
    }
    // Reached only by a value that matches no case, such as an integer cast to the enum; the
    // caller gets a text and not null.
    return "unknown reason";
}

}  // namespace VeskMove2
}  // namespace VESK
