#ifndef VESK_MAP_BSP_BSPBUILDER_H
#define VESK_MAP_BSP_BSPBUILDER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/geom/aabb3d.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/api.h>
#include <vesk/map/bsp/bsp.h>

#include <cstddef>
#include <cstdint>

namespace VESK {
namespace Map {

/// Builds the BSP of a container, top-down from the container's bounds:
/// - a list of fewer than 4 geometries, or one at a depth beyond 12, becomes a leaf;
/// - otherwise up to nine splits are tried, three on the box's longest axis (x when longer
///   than both others, else y when longer than z, else z), then three on the next axis and
///   three on the last; each split value is the median of five bounds sampled from three
///   random geometries (Math::Rand, the calling thread's generator), so the tree depends on
///   the generator's state but always answers searches the same way;
/// - a geometry goes left when its box starts at or below the split value and right when it
///   ends at or above it (both when it straddles), keeping the list order; a split counts
///   when both sides are non-empty and shorter than the list, else the list becomes a leaf
///   after nine tries.
///
/// Made on the container's allocator for one build and deleted afterwards.
template <class Adaptor>
class VESKMAP_API BSPBuilder : public Common::Memory::MemoryManaged {
public:
    typedef typename Adaptor::Container Container;
    typedef typename Adaptor::Geometry Geometry;
    typedef BSPNode<Adaptor> Node;

    /// The smallest list that is still split.
    static constexpr uint32_t MIN_SPLIT_GEOMETRIES = 4;
    /// The greatest depth at which a list is still split (the root has depth 0).
    static constexpr uint32_t MAX_SPLIT_DEPTH = 12;
    /// Splits tried per list.
    static constexpr uint32_t SPLIT_ATTEMPTS = 9;

    explicit BSPBuilder(Container* container);
    ~BSPBuilder() override;

    BSPBuilder(BSPBuilder const&) = delete;
    BSPBuilder& operator=(BSPBuilder const&) = delete;

    /// A new partition, made from the builder's allocator; the caller owns it.
    BSP<Adaptor>* build();

private:
    typedef Common::Container::Vector<uint32_t> IndexList;

    /// The subtree over the list mIndices[first, first + count); uses the storage behind
    /// the list as it needs.
    Node* buildNode(size_t first, uint32_t count, Common::Geom::AABB3D<float> const& box, uint32_t depth);
    Node* makeLeaf(size_t first, uint32_t count);
    float sampleSplitValue(size_t first, uint32_t count, uint32_t axis) const;

    BSP<Adaptor>* mBSP;
    Container* mContainer;
    typedef Common::Container::Vector<float> FloatList;
    /// The bounds of each geometry's box on each axis (x, y, z), by its index in the
    /// container; taken once per build, one list per axis so that a split reads one.
    FloatList mLow[3];
    FloatList mHigh[3];
    /// The lists being split, one behind the other along the path from the root to the
    /// current node: one storage for the whole build instead of two lists per attempt.
    IndexList mIndices;
};

}  // namespace Map
}  // namespace VESK

#endif
