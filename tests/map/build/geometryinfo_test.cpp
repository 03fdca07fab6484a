#include <vesk/map/build/geometryinfo.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

using VESK::Common::Math::Vec3;
using VESK::Map::Build::GeometryInfo;

namespace {

// Two triangles over five vertices, written into byte buffers with any strides and index
// width, each record padded with junk so that nothing but the described bytes is used.
struct Mesh {
    std::vector<unsigned char> vertices;
    std::vector<unsigned char> indices;
    GeometryInfo geometry;

    Mesh(uint32_t vertexStride, uint32_t indexSize, uint32_t indexStride) {
        float const points[5][3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 2}, {-3.5f, 2, 1}};
        uint32_t const triangles[2][3] = {{0, 1, 2}, {4, 3, 0}};
        // One byte of room more than the records need: strides may be odd.
        vertices.assign(5 * vertexStride + 1, 0xEE);
        indices.assign(2 * indexStride + 1, 0xEE);
        for (uint32_t v = 0; v < 5; ++v) {
            std::memcpy(&vertices[1 + v * vertexStride], points[v], sizeof(points[v]));
        }
        for (uint32_t t = 0; t < 2; ++t) {
            for (uint32_t k = 0; k < 3; ++k) {
                unsigned char* at = &indices[1 + t * indexStride + k * (indexSize == 4 ? 4 : 2)];
                if (indexSize == 4) {
                    std::memcpy(at, &triangles[t][k], 4);
                } else {
                    uint16_t const shortIndex = static_cast<uint16_t>(triangles[t][k]);
                    std::memcpy(at, &shortIndex, 2);
                }
            }
        }
        // Misaligned on purpose: the buffers start one byte in.
        geometry.mVertexData = &vertices[1];
        geometry.mIndexData = &indices[1];
        geometry.mVertexStride = vertexStride;
        geometry.mIndexStride = indexStride;
        geometry.mIndexSize = indexSize;
        geometry.mVertexCount = 5;
        geometry.mTriangleCount = 2;
    }

    std::vector<Vec3<float>> corners(uint32_t triangle) const {
        Vec3<float> out[3];
        EXPECT_TRUE(geometry.readTriangle(triangle, out));
        return std::vector<Vec3<float>>(out, out + 3);
    }
};

float const NaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST(GeometryInfo, IndexWidthsAndOddStridesReadTheSameCorners) {
    std::vector<Vec3<float>> const second = {Vec3<float>(-3.5f, 2, 1), Vec3<float>(0, 1, 2), Vec3<float>(0, 0, 0)};
    struct Case {
        uint32_t vertexStride, indexSize, indexStride;
    };
    Case const cases[] = {{12, 4, 12}, {13, 4, 15}, {21, 2, 6}, {12, 2, 7}, {17, 3, 9}};  // 3: 16-bit as well
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.vertexStride << "/" << c.indexSize << "/" << c.indexStride);
        Mesh mesh(c.vertexStride, c.indexSize, c.indexStride);
        EXPECT_EQ(Vec3<float>(1, 1, 0), mesh.corners(0)[2]);
        EXPECT_EQ(second, mesh.corners(1));
    }
}

TEST(GeometryInfo, TransformPutsTheTranslationInTheFourthRow) {
    Mesh mesh(16, 4, 12);
    // x' = -y + 10, y' = x + 20, z' = 2z + x + 30: a quarter turn, a stretch and a shear.
    float const matrix[4][4] = {{0, 1, 1, 99}, {-1, 0, 0, 99}, {0, 0, 2, 99}, {10, 20, 30, 99}};
    std::memcpy(mesh.geometry.mTransform, matrix, sizeof(matrix));
    EXPECT_EQ(Vec3<float>(0, 0, 0), mesh.corners(1)[2]) << "off until switched on";
    mesh.geometry.mUseTransform = true;
    EXPECT_EQ(std::vector<Vec3<float>>({Vec3<float>(8, 16.5f, 28.5f), Vec3<float>(9, 20, 34), Vec3<float>(10, 20, 30)}),
              mesh.corners(1));
    Vec3<float> vertex;
    ASSERT_TRUE(mesh.geometry.readVertex(4, vertex));
    EXPECT_EQ(Vec3<float>(8, 16.5f, 28.5f), vertex);
    // Column 3 is never read: not even a NaN there refuses a triangle or reaches the padding.
    for (int row = 0; row < 4; ++row) {
        mesh.geometry.mTransform[row][3] = NaN;
    }
    std::vector<Vec3<float>> const unused = mesh.corners(1);
    EXPECT_EQ(Vec3<float>(9, 20, 34), unused[1]);
    for (Vec3<float> const& corner : unused) {
        EXPECT_EQ(0.0f, corner.mW);
    }

    // The sums run x, y, z, then the translation, in single precision: (1e8 - 1e8) + 1 keeps
    // the 1, which 1e8 + (-1e8 + 1) or (1 + 1e8) - 1e8 would lose.
    float const cancel[4][4] = {{1e8f, 0, 0, 0}, {-1e8f, 0, 0, 0}, {1, 0, 0, 0}, {0, 0, 0, 0}};
    std::memcpy(mesh.geometry.mTransform, cancel, sizeof(cancel));
    float const point[3] = {1, 1, 1};
    std::memcpy(&mesh.vertices[1], point, sizeof(point));
    EXPECT_EQ(1.0f, mesh.corners(0)[0].mX);
}

TEST(GeometryInfo, RefusesTrianglesAndVerticesItCannotRead) {
    struct Case {
        char const* name;
        void (*damage)(Mesh&);
        char const* readVertices;  // per vertex, 1 when readVertex reads it
    };
    Case const cases[] = {
        {"index at the vertex count", [](Mesh& m) { m.geometry.mVertexCount = 4; }, "11110"},
        {"triangle at the count", [](Mesh& m) { m.geometry.mTriangleCount = 1; }, "11111"},
        {"no vertices", [](Mesh& m) { m.geometry.mVertexData = nullptr; }, "00000"},
        {"no indices", [](Mesh& m) { m.geometry.mIndexData = nullptr; }, "11111"},
        {"NaN corner", [](Mesh& m) { std::memcpy(&m.vertices[1 + 3 * 12 + 4], &NaN, 4); }, "11101"},
        {"overflow in the transform",
         [](Mesh& m) {
             m.geometry.mUseTransform = true;
             m.geometry.mTransform[0][0] = 3e38f;
         },
         "11110"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        Mesh mesh(12, 4, 12);
        c.damage(mesh);
        Vec3<float> corners[3];
        EXPECT_FALSE(mesh.geometry.readTriangle(1, corners));
        std::string read;
        for (uint32_t v = 0; v < 5; ++v) {
            Vec3<float> vertex;
            read += mesh.geometry.readVertex(v, vertex) ? '1' : '0';
        }
        EXPECT_EQ(c.readVertices, read);
    }
}

TEST(GeometryInfo, BoundsAreUsableOnlyWhenTheMaximumIsNotBelowTheMinimum) {
    GeometryInfo geometry;
    EXPECT_FALSE(geometry.hasUsableBounds());
    geometry.mBoundsMin = Vec3<float>(1, 2, 3);
    geometry.mBoundsMax = Vec3<float>(1, 2, 3);
    EXPECT_TRUE(geometry.hasUsableBounds());
    geometry.mBoundsMax.mY = NaN;
    EXPECT_FALSE(geometry.hasUsableBounds());
    geometry.mBoundsMax.mY = 2;
    geometry.mBoundsMin.mZ = 3.5f;
    EXPECT_FALSE(geometry.hasUsableBounds());

    // Recomputed over all vertices after the transform, leaving out those that are not finite.
    Mesh mesh(12, 2, 6);
    std::memcpy(&mesh.vertices[1 + 2 * 12], &NaN, 4);
    mesh.geometry.mUseTransform = true;
    mesh.geometry.mTransform[3][0] = 100;
    mesh.geometry.recomputeBounds();
    EXPECT_EQ(Vec3<float>(96.5f, 0, 0), mesh.geometry.mBoundsMin);
    EXPECT_EQ(Vec3<float>(101, 2, 2), mesh.geometry.mBoundsMax);
    EXPECT_TRUE(mesh.geometry.hasUsableBounds());

    mesh.geometry.mVertexCount = 0;
    mesh.geometry.recomputeBounds();
    EXPECT_EQ(Vec3<float>(FLT_MAX, FLT_MAX, FLT_MAX), mesh.geometry.mBoundsMin);
    EXPECT_FALSE(mesh.geometry.hasUsableBounds());
}
