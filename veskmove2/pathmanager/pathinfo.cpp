#include <vesk/veskmove2/pathmanager/pathinfo.h>

namespace VESK {
namespace VeskMove2 {

PathInfo::PathInfo(int pathID, int entityID)
    : mPathID(pathID),
      mSegments(getAllocatorOrTemp()),
      mState(PATH_PENDING),
      mEntityID(entityID),
      mNumSegments(0),
      mLength(0.0f) {}

PathInfo::~PathInfo() {}

}  // namespace VeskMove2
}  // namespace VESK
