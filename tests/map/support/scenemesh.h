#ifndef VESK_TESTS_MAP_SUPPORT_SCENEMESH_H
#define VESK_TESTS_MAP_SUPPORT_SCENEMESH_H

// The public test scenes (support/scenes.h) as mesh build input, for the scene tests and the
// build benchmark alike: the VRML file read into one triangle soup, and the walkable-slope
// classifier both builders of the benchmark use. Header only: the benchmark includes it too.

#include <vesk/common/container/vector.h>
#include <vesk/common/geom/indexedtriangle.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/build/geometryinfo.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/build/triangleclass.h>
#include <vesk/map/build/triangleclassifier.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/characterinfo.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace VeskTest {

/// One scene's triangles as plain arrays.
struct SceneMesh {
    std::vector<VESK::Common::Math::Vec3<float>> vertices;  ///< 16 bytes apart (x, y, z and padding)
    std::vector<uint32_t> indices;                          ///< three per triangle

    uint32_t triangleCount() const { return static_cast<uint32_t>(indices.size() / 3); }

    /// The mesh as build input with `classifier`; its bounds are left to the build.
    VESK::Map::Build::GeometryInfo geometry(VESK::Map::Build::TriangleClassifier* classifier) const {
        VESK::Map::Build::GeometryInfo info;
        info.mClassifier = classifier;
        info.mVertexData = vertices.data();
        info.mVertexStride = sizeof(VESK::Common::Math::Vec3<float>);
        info.mIndexData = indices.data();
        info.mIndexStride = 3 * sizeof(uint32_t);
        info.mIndexSize = 4;
        info.mVertexCount = static_cast<uint32_t>(vertices.size());
        info.mTriangleCount = triangleCount();
        return info;
    }
};

/// Reads the VRML 2.0 file at `path` into `out` with the map library's import (the map
/// library started); false when it cannot be read.
inline bool loadSceneMesh(std::string const& path, SceneMesh& out) {
    using namespace VESK::Common;
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    Container::Vector<Math::Vec3<float>> vertices(allocator);
    Container::Vector<Geom::IndexedTriangle> triangles(allocator);
    if (!VESK::Map::Interface::importVRML2Geometry(vertices, triangles, path.c_str())) {
        return false;
    }
    out.vertices.assign(vertices.begin(), vertices.end());
    out.indices.clear();
    for (Geom::IndexedTriangle const& triangle : triangles) {
        out.indices.insert(out.indices.end(), triangle.mIndices, triangle.mIndices + 3);
    }
    return true;
}

/// Whether the triangle (a, b, c) is walkable ground for y up: the unit normal of
/// (b - a) x (c - a) has a y component above cos 45 degrees. One-sided, as the walkable-slope
/// test of the benchmark's peer builder.
inline bool isWalkableSlope(VESK::Common::Math::Vec3<float> const& a, VESK::Common::Math::Vec3<float> const& b,
                            VESK::Common::Math::Vec3<float> const& c) {
    float const e0[3] = {b.mX - a.mX, b.mY - a.mY, b.mZ - a.mZ};
    float const e1[3] = {c.mX - a.mX, c.mY - a.mY, c.mZ - a.mZ};
    float const n[3] = {e0[1] * e1[2] - e0[2] * e1[1], e0[2] * e1[0] - e0[0] * e1[2], e0[0] * e1[1] - e0[1] * e1[0]};
    float const length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return length > 0.0f && n[1] / length > std::cos(45.0f / 180.0f * 3.14159265f);
}

/// Accepts the triangles isWalkableSlope finds walkable, surface type 0. Safe to call from
/// several threads at once.
class SlopeClassifier : public VESK::Map::Build::TriangleClassifier {
public:
    void classify(VESK::Map::Build::TriangleClass& out, VESK::Map::Build::GeometryInfo const& geometry,
                  uint32_t triangle) override {
        VESK::Common::Math::Vec3<float> corners[3];
        out.mAccepted = geometry.readTriangle(triangle, corners) && isWalkableSlope(corners[0], corners[1], corners[2]);
        out.mSurfaceTypeID = 0;
    }
};

/// The scenes as a level designer builds them: y up, cubes of SCENE_CUBE_SIZE, sectors of
/// SCENE_SECTOR_CUBES cubes, one character "human" SCENE_CHARACTER_HEIGHT high that steps up
/// and down SCENE_STEP_HEIGHT. Walkable ground is the classifier's (SlopeClassifier).
constexpr float SCENE_CUBE_SIZE = 0.3f;
constexpr int SCENE_SECTOR_CUBES = 64;
constexpr float SCENE_CHARACTER_HEIGHT = 2.0f;
constexpr float SCENE_STEP_HEIGHT = 0.9f;

inline void configureSceneBuild(VESK::Map::Build::NavMeshBuildConfig& config) {
    using VESK::Map::Build::NavMeshBuildConfig;
    config.mUpDirection = VESK::Common::Math::Vec3<float>(0, 1, 0);
    config.mSectorCubeSizeRelation = NavMeshBuildConfig::RELATION_CUBE_FIXED;
    config.setCubeSize(SCENE_CUBE_SIZE);
    config.setSectorSize(SCENE_SECTOR_CUBES * SCENE_CUBE_SIZE);
    VESK::Map::CharacterInfo character;
    character.mName = "human";
    character.mPhysicalHeight = SCENE_CHARACTER_HEIGHT;
    character.mJumpHeight = SCENE_STEP_HEIGHT;
    character.mFallHeight = SCENE_STEP_HEIGHT;
    config.addCharacter(character);
}

/// The mesh of `scene` as configureSceneBuild builds it with cubes of `cube` metres and sectors
/// of SCENE_SECTOR_CUBES cubes, walkable ground from `classifier`; the coarse mesh when
/// `coarse` (NavMeshBuildConfig::mCoarseMesh), else the terraced one. Null when the build
/// gives none.
inline std::unique_ptr<VESK::Map::NavMeshContainer> buildSceneMesh(SceneMesh const& scene, float cube,
                                                                   VESK::Map::Build::TriangleClassifier& classifier,
                                                                   bool coarse = false) {
    std::unique_ptr<VESK::Map::Build::NavMeshBuilder> builder(VESK::Map::Interface::createNavMeshBuilder());
    VESK::Map::Build::NavMeshBuildConfig& config = *builder->getBuildConfig();
    configureSceneBuild(config);
    config.setCubeSize(cube);
    config.setSectorSize(SCENE_SECTOR_CUBES * cube);
    config.mCoarseMesh = coarse;
    builder->addInputGeometry(scene.geometry(&classifier));
    builder->startNavMeshGeneration(true, -1);
    return std::unique_ptr<VESK::Map::NavMeshContainer>(builder->returnBuildResult());
}

/// As above with SlopeClassifier.
inline std::unique_ptr<VESK::Map::NavMeshContainer> buildSceneMesh(SceneMesh const& scene,
                                                                   float cube = SCENE_CUBE_SIZE) {
    SlopeClassifier classifier;
    return buildSceneMesh(scene, cube, classifier);
}

}  // namespace VeskTest

#endif
