#ifndef VESK_MAP_BUILD_TRIANGLECLASS_H
#define VESK_MAP_BUILD_TRIANGLECLASS_H

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// A host's verdict on one input triangle (TriangleClassifier::classify). Both values enter
/// the sector checksums of the build, so a changed verdict rebuilds the sectors the triangle
/// touches.
struct TriangleClass {
    /// The triangle is a walkable surface: the voxels it touches may become walkable cells.
    bool mAccepted;
    /// The SurfaceType id that walkable cells made from this triangle receive.
    uint16_t mSurfaceTypeID;

    /// Not accepted, surface type 0.
    TriangleClass() : mAccepted(false), mSurfaceTypeID(0) {}
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
