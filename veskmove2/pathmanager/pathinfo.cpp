#include <vesk/veskmove2/pathmanager/pathinfo.h>

namespace VESK {
namespace VeskMove2 {

PathInfo::PathInfo(int pathID, int entityID)
    : mPathID(pathID),
      mSegments(getAllocatorOrTemp()),
      mState(PATH_PENDING),
      mEntityID(entityID),
      mNumSegments(0),
      mLength(0.0f),
      mFailure(FAILURE_NONE) {}

PathInfo::~PathInfo() {}

char const* PathInfo::describe(Failure failure) {
    switch (failure) {
        case FAILURE_NONE:
            return "no failure";
        case FAILURE_NO_START_NODE:
            return "no node under the start";
        case FAILURE_NO_GOAL_NODE:
            return "no node under the goal";
        case FAILURE_NOT_JOINED:
            return "start and goal are not joined";
        case FAILURE_NO_WAY:
            return "the search found no way from the start to the goal (not joined, or not within the limits of the "
                   "entity's search configuration)";
        case FAILURE_NO_SEARCH:
            return "no path search of the entity type's search type";
        case FAILURE_NO_MEMORY:
            return "no memory for the path";
    }
    return "unknown failure";
}

}  // namespace VeskMove2
}  // namespace VESK
