/*
 * Builds small triangle scenes and runs them through the navigation mesh octree to get outlines.
 * Scene calls append vertices, indices and one verdict per triangle; traceOutlines then turns a
 * copy of the vertices and the box onto the requested axis, describes the copy with geometryOf and
 * builds one octree. The triangle number links the two sides: it picks both the index triple and
 * the classifier's table entry, so these must grow together.
 */
#include "map/support/voxelscenes.h"

#include <vesk/common/container/vector.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshoctree.h>
#include <vesk/map/build/sectortrianglelist.h>
#include <vesk/map/interface.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using VESK::Common::Geom::AABB3D;
using VESK::Common::Math::Vec3;
using VESK::Map::CharacterInfo;
using VESK::Map::Build::GeometryInfo;
using VESK::Map::Build::NavMeshBuildConfig;
using VESK::Map::Build::NavMeshOctree;
using VESK::Map::Build::OutlinePolygon;
using VESK::Map::Build::SectorTriangleList;
using VESK::Map::Build::TriangleClass;
using VESK::Map::Build::TriangleClassifier;

namespace VeskTest {

void TableClassifier::classify(TriangleClass& out, GeometryInfo const&, uint32_t triangle) {
    // at() throws std::out_of_range for a triangle that has no verdict in the table.
    out.mAccepted = mVerdicts.at(triangle).accepted;
    out.mSurfaceTypeID = mVerdicts.at(triangle).surface;
}

// On axis 4 the point (1, 2, 3) becomes (1, 3, -2): the old height 3 is now Y. Axis 1 and every
// value without a case return the point unchanged.
Vec3<float> turn(Vec3<float> const& p, int32_t mainAxis) {
    switch (mainAxis) {
        case 4:  // +Y
            return Vec3<float>(p.mX, p.mZ, -p.mY);
        case 0:  // -X
            return Vec3<float>(-p.mZ, p.mY, p.mX);
        default:
            return p;
    }
}

// Must change together with turn: on axis 4, (1, 3, -2) gives (1, 2, 3) again.
Vec3<float> turnBack(Vec3<float> const& p, int32_t mainAxis) {
    switch (mainAxis) {
        case 4:
            return Vec3<float>(p.mX, -p.mZ, p.mY);
        case 0:
            return Vec3<float>(p.mZ, p.mY, -p.mX);
        default:
            return p;
    }
}

void Scene::triangle(Vec3<float> const& a, Vec3<float> const& b, Vec3<float> const& c, Verdict verdict) {
    for (Vec3<float> const& p : {a, b, c}) {
        // The size before the push is the index of the new vertex. Corners are not shared, so a
        // quad adds six vertices.
        indices.push_back(static_cast<uint32_t>(vertices.size()));
        vertices.push_back(p);
    }
    classifier.mVerdicts.push_back(verdict);
}

void Scene::quad(float x0, float y0, float x1, float y1, float z, Verdict verdict) {
    // With x0 < x1 and y0 < y1 both halves run counter-clockwise seen from +Z; swapping one pair
    // of bounds reverses them.
    triangle(Vec3<float>(x0, y0, z), Vec3<float>(x1, y0, z), Vec3<float>(x1, y1, z), verdict);
    triangle(Vec3<float>(x0, y0, z), Vec3<float>(x1, y1, z), Vec3<float>(x0, y1, z), verdict);
}

// The result points into both vectors, so they must outlive it and not grow meanwhile.
GeometryInfo geometryOf(std::vector<Vec3<float>> const& vertices, std::vector<uint32_t> const& indices,
                        TriangleClassifier* classifier) {
    GeometryInfo geometry;
    geometry.mClassifier = classifier;
    geometry.mVertexData = vertices.data();
    geometry.mVertexStride = sizeof(Vec3<float>);
    geometry.mIndexData = indices.data();
    // The index stride steps over a whole triangle, 12 bytes, while the index size is that of one
    // index.
    geometry.mIndexStride = 3 * sizeof(uint32_t);
    geometry.mIndexSize = 4;
    geometry.mVertexCount = static_cast<uint32_t>(vertices.size());
    geometry.mTriangleCount = static_cast<uint32_t>(indices.size() / 3);
    return geometry;
}

void traceOutlines(Scene& scene, SceneOptions const& run, VESK::Common::Container::List<OutlinePolygon>& out) {
    NavMeshBuildConfig config;
    config.mCubeSize = run.cubeSize;
    config.mSectorSize = 8.0f * run.cubeSize;
    config.mUpDirection = NavMeshBuildConfig::MAIN_AXES[run.mainAxis];
    for (float height : run.physicalHeights) {
        CharacterInfo character;
        character.mName = std::to_string(height).c_str();
        character.mPhysicalHeight = height;
        config.addCharacter(character);
    }
    // EXPECT records a failure but lets the run go on.
    EXPECT_TRUE(config.prepare());
    EXPECT_EQ(run.mainAxis, config.mMainAxis);

    std::vector<Vec3<float>> turned;
    for (Vec3<float> const& p : scene.vertices) {
        turned.push_back(turn(p, run.mainAxis));
    }
    GeometryInfo const geometry = geometryOf(turned, scene.indices, &scene.classifier);
    VESK::Common::Container::Vector<GeometryInfo> input(VESK::Map::Interface::getGlobalAllocator());
    input.push_back(geometry);

    std::vector<uint32_t> triangles;
    for (uint32_t t = 0; t < geometry.mTriangleCount; ++t) {
        triangles.push_back(t);
    }
    SectorTriangleList list(0, triangles.data(), geometry.mTriangleCount);
    Vec3<float> const a = turn(run.box.mMin, run.mainAxis);
    Vec3<float> const b = turn(run.box.mMax, run.mainAxis);
    // Turning can swap the bounds: on axis 4 the default box gives Z 0 and -8, so the corners are
    // sorted again per axis.
    AABB3D<float> const box(Vec3<float>(std::min(a.mX, b.mX), std::min(a.mY, b.mY), std::min(a.mZ, b.mZ)),
                            Vec3<float>(std::max(a.mX, b.mX), std::max(a.mY, b.mY), std::max(a.mZ, b.mZ)));
    NavMeshOctree octree(config, input);
    octree.build(&list, 1, box, run.mainAxis, out);
}

}  // namespace VeskTest
