#ifndef VESK_MAP_BUILD_SECTORBUILDRECORD_H
#define VESK_MAP_BUILD_SECTORBUILDRECORD_H

#include <vesk/common/crypto/md5sum.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// The build driver's record of one sector during a build.
struct SectorBuildRecord {
    /// What becomes of the sector (mState).
    enum State {
        SECTOR_EMPTY = 0,     ///< no input triangle touches it: no sector object
        SECTOR_REBUILD = 1,   ///< built by a sector task or read from the sector cache
        SECTOR_UNCHANGED = 2  ///< the sector object was taken over from the update mesh
    };

    /// First the digest of the sector's input triangles, then the sector's build checksum
    /// (input and configuration together): what a built NavMeshSector stores as its input
    /// checksum, what the update mesh is compared with and what keys the sector cache.
    Common::Crypto::MD5Sum mChecksum;
    /// One of State.
    uint32_t mState;

    SectorBuildRecord() : mState(SECTOR_EMPTY) {}
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
