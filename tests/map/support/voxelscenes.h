#ifndef VESK_TESTS_MAP_SUPPORT_VOXELSCENES_H
#define VESK_TESTS_MAP_SUPPORT_VOXELSCENES_H

// Small triangle scenes for the mesh build's voxel stages, written for up +Z and turned onto
// another main axis on demand, with a classifier that answers each triangle from a table.

#include <vesk/common/container/list.h>
#include <vesk/common/geom/aabb3d.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/build/outlinepolygon.h>
#include <vesk/map/build/triangleclass.h>
#include <vesk/map/build/triangleclassifier.h>

#include <cstdint>
#include <vector>

namespace VeskTest {

struct Verdict {
    bool accepted;
    uint16_t surface;
};
Verdict const WALK = {true, 0};
Verdict const BLOCK = {false, 0};

/// Answers each triangle with its verdict from the scene.
class TableClassifier : public VESK::Map::Build::TriangleClassifier {
public:
    void classify(VESK::Map::Build::TriangleClass& out, VESK::Map::Build::GeometryInfo const&,
                  uint32_t triangle) override;
    std::vector<Verdict> mVerdicts;
};

/// `p` of a +Z-up scene turned onto main axis `mainAxis` (1 +Z, 4 +Y or 0 -X): a rotation
/// that takes +Z to the new up and the +Z directions d0, d1 to the new ones.
VESK::Common::Math::Vec3<float> turn(VESK::Common::Math::Vec3<float> const& p, int32_t mainAxis);
/// The inverse of turn.
VESK::Common::Math::Vec3<float> turnBack(VESK::Common::Math::Vec3<float> const& p, int32_t mainAxis);

/// Triangles of one geometry, for up +Z; quads are cut into two triangles.
struct Scene {
    std::vector<VESK::Common::Math::Vec3<float>> vertices;
    std::vector<uint32_t> indices;
    TableClassifier classifier;

    void triangle(VESK::Common::Math::Vec3<float> const& a, VESK::Common::Math::Vec3<float> const& b,
                  VESK::Common::Math::Vec3<float> const& c, Verdict verdict);
    void quad(float x0, float y0, float x1, float y1, float z, Verdict verdict = WALK);
    /// Cell (x, y) of a unit grid, filled without touching its neighbours.
    void cell(int x, int y, float z, Verdict verdict = WALK) {
        quad(x + 0.1f, y + 0.1f, x + 0.9f, y + 0.9f, z, verdict);
    }
};

/// The host's description of `vertices` and `indices` (three 32-bit indices per triangle).
VESK::Map::Build::GeometryInfo geometryOf(std::vector<VESK::Common::Math::Vec3<float>> const& vertices,
                                          std::vector<uint32_t> const& indices,
                                          VESK::Map::Build::TriangleClassifier* classifier);

struct SceneOptions {
    std::vector<float> physicalHeights = {2.0f};
    int32_t mainAxis = 1;
    /// The sector box for up +Z; by default the plane [0, 8]^2 and -1 to 3 vertically.
    VESK::Common::Geom::AABB3D<float> box =
        VESK::Common::Geom::AABB3D<float>(VESK::Common::Math::Vec3<float>(0, 0, -1),
                                          VESK::Common::Math::Vec3<float>(8, 8, 3));
    /// The cube size; the sector is 8 cubes wide.
    float cubeSize = 1.0f;
};

/// Runs a NavMeshOctree of `run.cubeSize` over `scene` turned onto `run.mainAxis` and appends its
/// outlines, in world coordinates, to `out`.
void traceOutlines(Scene& scene, SceneOptions const& run,
                   VESK::Common::Container::List<VESK::Map::Build::OutlinePolygon>& out);

}  // namespace VeskTest

#endif
