#ifndef VESK_MAP_NAVMESH_CHARACTERINFO_H
#define VESK_MAP_NAVMESH_CHARACTERINFO_H

#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Map {

/// One kind of walker a navigation mesh is built for. Heights are in the mesh's units; the
/// build sorts characters into height classes by their physical height.
struct CharacterInfo {
    Common::BasicString<char> mName;
    int64_t mUserID;            ///< the host's own id for the character; the kit only stores it
    float mPhysicalHeight;      ///< the clearance the character needs
    float mJumpHeight;          ///< the largest step up it takes
    float mFallHeight;          ///< the largest step down it takes
    uint32_t mMaxHeightClassID; ///< the highest height class whose clearance it fits under

    CharacterInfo()
        : mUserID(0), mPhysicalHeight(0.0f), mJumpHeight(0.0f), mFallHeight(0.0f), mMaxHeightClassID(0) {}
};

}  // namespace Map
}  // namespace VESK

#endif
