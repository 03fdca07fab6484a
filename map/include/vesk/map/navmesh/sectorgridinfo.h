#ifndef VESK_MAP_NAVMESH_SECTORGRIDINFO_H
#define VESK_MAP_NAVMESH_SECTORGRIDINFO_H

#include <cstdint>

namespace VESK {
namespace Map {

/// Where one sector lies in the ground plane: its id and its square cell (lower-left corner
/// and edge length, in ground-plane coordinates).
struct SectorGridInfo {
    uint32_t mSectorID;
    float mMinX;
    float mMinY;
    float mEdgeLength;

    SectorGridInfo() : mSectorID(0xFFFFFFFF), mMinX(0.0f), mMinY(0.0f), mEdgeLength(0.0f) {}
    SectorGridInfo(uint32_t sectorID, float minX, float minY, float edgeLength)
        : mSectorID(sectorID), mMinX(minX), mMinY(minY), mEdgeLength(edgeLength) {}

    /// The same id and the same cell, every field compared exactly.
    bool operator==(SectorGridInfo const& other) const {
        return mSectorID == other.mSectorID && mMinX == other.mMinX && mMinY == other.mMinY &&
               mEdgeLength == other.mEdgeLength;
    }
    bool operator!=(SectorGridInfo const& other) const { return !(*this == other); }
};

}  // namespace Map
}  // namespace VESK

#endif
