#include <vesk/map/build/geometryinfo.h>

#include <cfloat>
#include <cmath>
#include <cstring>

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

bool GeometryInfo::readTriangle(uint32_t triangle, Vec3<float> corners[3]) const {
    if (triangle >= mTriangleCount || mIndexData == nullptr || mVertexData == nullptr) {
        return false;
    }
    unsigned char const* triple =
        static_cast<unsigned char const*>(mIndexData) + static_cast<uint64_t>(triangle) * mIndexStride;
    uint32_t indices[3];
    if (mIndexSize == 4) {
        std::memcpy(indices, triple, sizeof(indices));
    } else {
        uint16_t shortIndices[3];
        std::memcpy(shortIndices, triple, sizeof(shortIndices));
        for (int k = 0; k < 3; ++k) {
            indices[k] = shortIndices[k];
        }
    }
    for (int k = 0; k < 3; ++k) {
        if (indices[k] >= mVertexCount) {
            return false;
        }
        corners[k] = vertexAt(*this, indices[k]);
        if (!isFinite(corners[k])) {
            return false;
        }
    }
    return true;
}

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
