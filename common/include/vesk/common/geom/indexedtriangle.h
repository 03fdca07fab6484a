#ifndef VESK_COMMON_GEOM_INDEXEDTRIANGLE_H
#define VESK_COMMON_GEOM_INDEXEDTRIANGLE_H

#include <cstdint>

namespace VESK {
namespace Common {
namespace Geom {

/// A triangle as three indices into a vertex array, in winding order.
struct IndexedTriangle {
    uint32_t mIndices[3];

    IndexedTriangle() : mIndices{0, 0, 0} {}
    IndexedTriangle(uint32_t a, uint32_t b, uint32_t c) : mIndices{a, b, c} {}

    bool operator==(IndexedTriangle const& o) const {
        return mIndices[0] == o.mIndices[0] && mIndices[1] == o.mIndices[1] && mIndices[2] == o.mIndices[2];
    }
    bool operator!=(IndexedTriangle const& o) const { return !(*this == o); }
};

}  // namespace Geom
}  // namespace Common
}  // namespace VESK

#endif
