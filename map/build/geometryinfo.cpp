/*
 * Reads triangles and vertices out of a host's buffers, addressed by byte strides, and applies an
 * optional transform on the way. readVertex and recomputeBounds go through vertexAt; readTriangle
 * repeats its sums in SSE lanes, all three coordinates of a corner at once. Coordinates that are
 * not finite make a read fail and are left out of the bounds. The constructor and recomputeBounds
 * start the bounds inverted, and the first finite vertex turns them round, which is what
 * hasUsableBounds tests. Nothing here refreshes the bounds when the buffers or the transform
 * change: recomputeBounds has to be called again.
 */
#include <vesk/map/build/geometryinfo.h>

#include <cfloat>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace VESK {
namespace Map {
namespace Build {

using Common::Math::Vec3;

namespace {

bool isFinite(Vec3<float> const& v) {
    return std::isfinite(v.mX) && std::isfinite(v.mY) && std::isfinite(v.mZ);
}

// Vertex `index` (below mVertexCount, data not null) as stored, then transformed. The sums
// run in this order on purpose: their bits enter the sector checksums.
Vec3<float> vertexAt(GeometryInfo const& geometry, uint32_t index) {
    float xyz[3];
    // Copied as bytes, since a stride that is no multiple of 4 leaves the floats unaligned.
    std::memcpy(xyz,
                static_cast<unsigned char const*>(geometry.mVertexData) +
                    static_cast<uint64_t>(index) * geometry.mVertexStride,
                sizeof(xyz));
    if (!geometry.mUseTransform) {
        return Vec3<float>(xyz[0], xyz[1], xyz[2]);
    }
    float const(&m)[4][4] = geometry.mTransform;
    float out[3];
    for (int c = 0; c < 3; ++c) {
        // The vertex is a row vector and row 3 the translation: with unit rows above m[3] = (10,
        // 0, 0, 1), (1, 2, 3) becomes (11, 2, 3).
        out[c] = xyz[0] * m[0][c] + xyz[1] * m[1][c] + xyz[2] * m[2][c] + m[3][c];
    }
    return Vec3<float>(out[0], out[1], out[2]);
}

}  // namespace

GeometryInfo::GeometryInfo()
    : mClassifier(nullptr),
      mVertexData(nullptr),
      mIndexData(nullptr),
      mVertexStride(0),
      mIndexStride(0),
      mIndexSize(4),
      mVertexCount(0),
      mTriangleCount(0),
      mTransform{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}},
      mUseTransform(false),
      mBoundsMin(FLT_MAX, FLT_MAX, FLT_MAX),
      mBoundsMax(-FLT_MAX, -FLT_MAX, -FLT_MAX) {}

// On false, `corners` is untouched: it is written only after the last test.
bool GeometryInfo::readTriangle(uint32_t triangle, Vec3<float> corners[3]) const {
    if (triangle >= mTriangleCount || mIndexData == nullptr || mVertexData == nullptr) {
        return false;
    }
    unsigned char const* triple =
        static_cast<unsigned char const*>(mIndexData) + static_cast<uint64_t>(triangle) * mIndexStride;
    uint32_t indices[3];
    // Any size but 4 is read as 16-bit indices, widened so that one range test serves both.
    if (mIndexSize == 4) {
        std::memcpy(indices, triple, sizeof(indices));
    } else {
        uint16_t shortIndices[3];
        std::memcpy(shortIndices, triple, sizeof(shortIndices));
        for (int k = 0; k < 3; ++k) {
            indices[k] = shortIndices[k];
        }
    }
    // Must come before the vertex loads, which would otherwise read outside the host's buffer.
    if (indices[0] >= mVertexCount || indices[1] >= mVertexCount || indices[2] >= mVertexCount) {
        return false;
    }
    // Each corner in the lanes (x, y, z, 0) of one register, read as its 12 bytes: a vertex
    // may end where the host's buffer ends.
    unsigned char const* const vertices = static_cast<unsigned char const*>(mVertexData);
    __m128 points[3];
    for (int k = 0; k < 3; ++k) {
        unsigned char const* const vertex = vertices + static_cast<uint64_t>(indices[k]) * mVertexStride;
        float z;
        std::memcpy(&z, vertex + 2 * sizeof(float), sizeof(z));
        points[k] = _mm_movelh_ps(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<__m128i const*>(vertex))),
                                  _mm_set_ss(z));
    }
    if (mUseTransform) {
        // Lane c forms vertexAt's sum x * m[0][c] + y * m[1][c] + z * m[2][c] + m[3][c] in
        // its order; lane 3 (column 3, not used) is cleared.
        __m128 const rows[4] = {_mm_loadu_ps(mTransform[0]), _mm_loadu_ps(mTransform[1]),
                                _mm_loadu_ps(mTransform[2]), _mm_loadu_ps(mTransform[3])};
        // _mm_set_epi32 takes lane 3 first, so the 0 is the lane that gets cleared.
        __m128 const xyzLanes = _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
        for (int k = 0; k < 3; ++k) {
            __m128 const p = points[k];
            __m128 const sum = _mm_add_ps(
                _mm_add_ps(_mm_add_ps(_mm_mul_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(0, 0, 0, 0)), rows[0]),
                                      _mm_mul_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(1, 1, 1, 1)), rows[1])),
                           _mm_mul_ps(_mm_shuffle_ps(p, p, _MM_SHUFFLE(2, 2, 2, 2)), rows[2])),
                rows[3]);
            // Unmasked, lane 3 would hold 1 under the identity matrix, and a column 3 that is not
            // finite would make the test below reject a good triangle.
            points[k] = _mm_and_ps(sum, xyzLanes);
        }
    }
    // A value minus itself is 0 when it is finite and NaN when it is infinite or NaN.
    __m128 const zeroes = _mm_add_ps(_mm_add_ps(_mm_sub_ps(points[0], points[0]), _mm_sub_ps(points[1], points[1])),
                                     _mm_sub_ps(points[2], points[2]));
    // NaN survives the additions, so this one test covers all nine coordinates.
    if (_mm_movemask_ps(_mm_cmpunord_ps(zeroes, zeroes)) != 0) {
        return false;
    }
    static_assert(sizeof(Vec3<float>) == 4 * sizeof(float), "a corner is its three coordinates and a zero");
    for (int k = 0; k < 3; ++k) {
        // Writes four floats from mX on; the assertion above keeps the fourth inside the same
        // corner.
        _mm_storeu_ps(&corners[k].mX, points[k]);
    }
    return true;
}

// Unlike readTriangle, this has already written `vertex` when it returns false for a coordinate
// that is not finite.
bool GeometryInfo::readVertex(uint32_t index, Vec3<float>& vertex) const {
    if (index >= mVertexCount || mVertexData == nullptr) {
        return false;
    }
    vertex = vertexAt(*this, index);
    return isFinite(vertex);
}

// A flat box or a single point passes, as equal limits do; the inverted start fails, since
// -FLT_MAX is below FLT_MAX.
bool GeometryInfo::hasUsableBounds() const {
    return mBoundsMax.mX >= mBoundsMin.mX && mBoundsMax.mY >= mBoundsMin.mY && mBoundsMax.mZ >= mBoundsMin.mZ;
}

void GeometryInfo::recomputeBounds() {
    mBoundsMin = Vec3<float>(FLT_MAX, FLT_MAX, FLT_MAX);
    mBoundsMax = Vec3<float>(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    if (mVertexData == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < mVertexCount; ++i) {
        Vec3<float> const v = vertexAt(*this, i);
        // One infinite coordinate would stretch the box without end, so the whole vertex is
        // skipped; if none is finite, the bounds stay inverted.
        if (!isFinite(v)) {
            continue;
        }
        mBoundsMin.mX = v.mX < mBoundsMin.mX ? v.mX : mBoundsMin.mX;
        mBoundsMin.mY = v.mY < mBoundsMin.mY ? v.mY : mBoundsMin.mY;
        mBoundsMin.mZ = v.mZ < mBoundsMin.mZ ? v.mZ : mBoundsMin.mZ;
        mBoundsMax.mX = v.mX > mBoundsMax.mX ? v.mX : mBoundsMax.mX;
        mBoundsMax.mY = v.mY > mBoundsMax.mY ? v.mY : mBoundsMax.mY;
        mBoundsMax.mZ = v.mZ > mBoundsMax.mZ ? v.mZ : mBoundsMax.mZ;
    }
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
