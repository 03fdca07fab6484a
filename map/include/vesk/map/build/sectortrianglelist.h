#ifndef VESK_MAP_BUILD_SECTORTRIANGLELIST_H
#define VESK_MAP_BUILD_SECTORTRIANGLELIST_H

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// The triangles of one input geometry that touch a sector: the voxel octree's input. The
/// sector task owns the index array.
struct SectorTriangleList {
    uint32_t mGeometryIndex;  ///< index of the GeometryInfo in the build's input vector
    uint32_t* mTriangles;     ///< mNumTriangles triangle indices of that geometry, ascending
    uint32_t mNumTriangles;

    SectorTriangleList() : mGeometryIndex(0), mTriangles(nullptr), mNumTriangles(0) {}
    SectorTriangleList(uint32_t geometryIndex, uint32_t* triangles, uint32_t numTriangles)
        : mGeometryIndex(geometryIndex), mTriangles(triangles), mNumTriangles(numTriangles) {}
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
