#ifndef VESK_MAP_BUILD_TRIANGLECLASSIFIER_H
#define VESK_MAP_BUILD_TRIANGLECLASSIFIER_H

#include <vesk/map/api.h>
#include <vesk/map/build/triangleclass.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

struct GeometryInfo;

/// Implemented by the host: decides for each input triangle whether it is walkable and of
/// which surface type. Each GeometryInfo names its classifier.
///
/// The build calls it for every input triangle during change detection (build thread) and
/// again from the voxel octree of every sector the triangle touches, on several pool workers
/// at the same time: classify must allow concurrent calls. The kit never deletes a
/// classifier; the host keeps it alive and its verdicts unchanged while a build runs.
class VESKMAP_API TriangleClassifier {
public:
    /// Never called by the kit.
    virtual ~TriangleClassifier();

    /// Writes the verdict on triangle `triangleIndex` (below geometry.mTriangleCount) of
    /// `geometry` into `out` (in-out). `out` comes in as the caller's current record: (not
    /// accepted, 0) for a fresh one, but the octree passes one record through all triangles
    /// of a cell, so a classifier should write both fields.
    virtual void classify(TriangleClass& out, GeometryInfo const& geometry, uint32_t triangleIndex) = 0;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
