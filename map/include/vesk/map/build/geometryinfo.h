#ifndef VESK_MAP_BUILD_GEOMETRYINFO_H
#define VESK_MAP_BUILD_GEOMETRYINFO_H

#include <vesk/common/math/vec3.h>
#include <vesk/map/api.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

class TriangleClassifier;

/// One indexed triangle mesh of the host, as input of a navigation mesh build. The record
/// is copied into the build; the buffers it points to, and its classifier, stay the host's:
/// the host keeps them alive and unchanged while a build runs.
///
/// Every build stage reads triangles through readTriangle, so that index widths, strides and
/// the transform are applied in one place and bytes that the host's buffers do not describe
/// are never read: the buffers must hold mVertexCount vertices of mVertexStride bytes and
/// mTriangleCount index triples of mIndexStride bytes.
///
///     GeometryInfo geometry;
///     geometry.mClassifier = &myClassifier;
///     geometry.mVertexData = vertices;  geometry.mVertexStride = sizeof(MyVertex);
///     geometry.mIndexData = indices;    geometry.mIndexStride = 3 * sizeof(uint16_t);
///     geometry.mIndexSize = 2;
///     geometry.mVertexCount = numVertices;  geometry.mTriangleCount = numTriangles;
///     // bounds left unset: the build computes them
///
/// Not locked: any number of threads may read triangles at once.
struct VESKMAP_API GeometryInfo {
    /// The host's classifier of this mesh's triangles.
    TriangleClassifier* mClassifier;
    /// The first vertex; a vertex begins with x, y, z as three floats.
    void const* mVertexData;
    /// The first triangle's three indices.
    void const* mIndexData;
    /// Bytes from one vertex to the next.
    uint32_t mVertexStride;
    /// Bytes from one triangle's index triple to the next.
    uint32_t mIndexStride;
    /// 4: three 32-bit indices per triangle; any other value: three 16-bit indices.
    uint32_t mIndexSize;
    uint32_t mVertexCount;
    uint32_t mTriangleCount;
    /// Row-major 4x4 matrix, used when mUseTransform is set: the vertex (x, y, z, 1) times
    /// the matrix, so component c is x*M[0][c] + y*M[1][c] + z*M[2][c] + M[3][c] (the
    /// translation in row 3; column 3 is not used).
    float mTransform[4][4];
    bool mUseTransform;
    /// The mesh's bounds after the transform. Unusable bounds (see hasUsableBounds) are
    /// computed by the build.
    Common::Math::Vec3<float> mBoundsMin;
    Common::Math::Vec3<float> mBoundsMax;

    /// No classifier, no buffers, strides and counts 0, 32-bit indices, the identity
    /// transform switched off, and unusable bounds (minimum 3.4028235e38 and maximum
    /// -3.4028235e38 on every axis).
    GeometryInfo();

    /// Reads triangle `triangle` into `corners` (out, three vertices, transformed when
    /// mUseTransform is set). False, with `corners` undefined, when the triangle cannot be
    /// used: `triangle` not below mTriangleCount, a null buffer, an index not below
    /// mVertexCount, or a corner that is not finite after the transform. The stages skip
    /// such triangles.
    bool readTriangle(uint32_t triangle, Common::Math::Vec3<float> corners[3]) const;
    /// Reads vertex `index` into `vertex` (out, transformed when mUseTransform is set), as
    /// readTriangle reads the corners. False, with `vertex` undefined, when `index` is not
    /// below mVertexCount, the vertex buffer is null or the vertex is not finite after the
    /// transform.
    bool readVertex(uint32_t index, Common::Math::Vec3<float>& vertex) const;

    /// Whether mBoundsMin and mBoundsMax can be used as they stand: the maximum is at least
    /// the minimum on all three axes (so a NaN anywhere makes them unusable).
    bool hasUsableBounds() const;

    /// Sets the bounds to those of all mVertexCount vertices after the transform, leaving
    /// out vertices that are not finite. Without any finite vertex the bounds become the
    /// unusable ones of a new record.
    void recomputeBounds();
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
