#ifndef VESK_EXAMPLES_SUPPORT_LEVELSLOPE_H
#define VESK_EXAMPLES_SUPPORT_LEVELSLOPE_H

// The walkable ground of a level as navmesh_demo classifies it; the walk table builds its
// meshes with it too, so that they are the ones navmesh_demo writes.

#include <vesk/common/math/vec3.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/build/triangleclass.h>
#include <vesk/map/build/triangleclassifier.h>

#include <cmath>
#include <cstdint>

namespace VeskExample {

/// Walkable: the triangle faces up (y) at most 45 degrees off. Flat ground (within 10
/// degrees) is surface type 0, steeper ground (ramps) 1. Safe on several threads at once.
class LevelSlopeClassifier : public VESK::Map::Build::TriangleClassifier {
public:
    void classify(VESK::Map::Build::TriangleClass& out, VESK::Map::Build::GeometryInfo const& geometry,
                  uint32_t index) override {
        VESK::Common::Math::Vec3<float> c[3];
        out.mAccepted = false;
        out.mSurfaceTypeID = 0;
        if (!geometry.readTriangle(index, c)) {
            return;
        }
        VESK::Common::Math::Vec3<float> const n = (c[1] - c[0]).cross(c[2] - c[0]);
        float const length = std::sqrt(n.dot(n));
        float const up = length > 0.0f ? n.mY / length : 0.0f;
        out.mAccepted = up > std::cos(45.0f * 3.14159265f / 180.0f);
        out.mSurfaceTypeID = up > std::cos(10.0f * 3.14159265f / 180.0f) ? 0 : 1;
    }
};

}  // namespace VeskExample

#endif
