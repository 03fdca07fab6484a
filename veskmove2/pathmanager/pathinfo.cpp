/*
 * Starts a path record as pending, without segments, length or failure, and turns failure codes
 * into text through describeEndReason.
 */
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

char const* PathInfo::describe(Failure failure) { return describeEndReason(failure); }

}  // namespace VeskMove2
}  // namespace VESK
