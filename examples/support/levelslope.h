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
/// degrees) is surface type 0; steeper ground (ramps) is surface type 1 when `slopesApart`,
/// else 0 as well. Safe on several threads at once.
///
/// Nodes never span two surface types, so a second type cuts the mesh wherever the ground
/// tilts past 10 degrees. The terraced mesh is flat node by node and needs the type to show
/// its ramps at all; the coarse mesh's nodes carry their slope in their corners' heights, so
/// navmesh_demo builds it with one type (the types cost the same here) and draws slopes from
/// the corners. A game gives ground its own surface type only where it costs or means
/// something else.
class LevelSlopeClassifier : public VESK::Map::Build::TriangleClassifier {
public:
    explicit LevelSlopeClassifier(bool slopesApart) : mSlopesApart(slopesApart) {}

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
        out.mSurfaceTypeID = !mSlopesApart || up > std::cos(SLOPE_DEGREES * 3.14159265f / 180.0f) ? 0 : 1;
    }

    /// Ground tilted more than this (degrees) is a slope.
    static constexpr float SLOPE_DEGREES = 10.0f;

    /// Whether navmesh_demo gives slopes their own surface type for a mesh of this kind:
    /// only for the terraced one (see the class comment).
    static bool slopesApartFor(bool coarse) { return !coarse; }

private:
    bool mSlopesApart;
};

}  // namespace VeskExample

#endif
