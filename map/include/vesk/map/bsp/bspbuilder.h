#ifndef VESK_MAP_BSP_BSPBUILDER_H
#define VESK_MAP_BSP_BSPBUILDER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/geom/aabb3d.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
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
/// Made for one build and deleted afterwards. Its working lists come from the allocator it
/// was made from: the container's, or, during a mesh build, the building thread's scratch
/// allocator, whose memory is taken back when the task ends. The partition it returns
/// comes from the partition allocator, so it outlives that scratch.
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
    static_assert(BSP<Adaptor>::MAX_DEPTH == MAX_SPLIT_DEPTH + 1, "the partition's walks size their stacks by it");
    /// Splits tried per list.
    static constexpr uint32_t SPLIT_ATTEMPTS = 9;

    /// `container` (in, not owned) is read during build(); the partition comes from the
    /// builder's own allocator.
    explicit BSPBuilder(Container* container);
    /// The same, with the partition (the tree's lasting block) made from
    /// `partitionAllocator` (not null) instead.
    BSPBuilder(Container* container, Common::SharedPtr<Common::Memory::Allocator> const& partitionAllocator);
    ~BSPBuilder() override;

    BSPBuilder(BSPBuilder const&) = delete;
    BSPBuilder& operator=(BSPBuilder const&) = delete;

    /// A new partition, made from the partition allocator; the caller owns it.
    BSP<Adaptor>* build();

private:
    typedef Common::Container::Vector<uint32_t> IndexList;

    /// Plans the subtree over the list mIndices[first, first + count) into mPlan, depth
    /// first; uses the storage behind the list as it needs.
    void buildNode(size_t first, uint32_t count, Common::Geom::AABB3D<float> const& box, uint32_t depth);
    void planLeaf(size_t first, uint32_t count);
    /// The bounds of a list on one axis, as far as its split attempts need them.
    struct ListExtremes {
        float minLow = 0.0f;
        float maxLow = 0.0f;
        float minHigh = 0.0f;
        float maxHigh = 0.0f;
        bool ordered = false;      ///< no bound is NaN, so the extremes decide every attempt
        bool inseparable = false;  ///< ordered, and no split value can divide the list
    };
    /// Copies the bounds on `axis` of the list mIndices[first, first + count) into
    /// mListBounds, in list order, and answers their extremes.
    ListExtremes gatherBounds(size_t first, uint32_t count, uint32_t axis);
    /// The split value drawn from the list's bounds on one axis, `bounds` (in, `count` pairs
    /// of lower and upper bound, in list order); `countReciprocal` is reciprocalOf(count),
    /// made once per list for its draws.
    static float sampleSplitValue(float const* bounds, uint32_t count, uint64_t countReciprocal);
    /// Lays mPlan and mLeafGeometries out in the partition's one block.
    void assemble();

    BSP<Adaptor>* mBSP;
    Container* mContainer;
    /// Where the partition goes; empty for the builder's own allocator.
    Common::SharedPtr<Common::Memory::Allocator> mPartitionAllocator;
    typedef Common::Container::Vector<float> FloatList;
    /// The bounds of each geometry's box on each axis (x, y, z), by its index in the
    /// container, lower and upper bound side by side; taken once per build, one list per
    /// axis so that a split reads one, and a geometry's two bounds in one load.
    FloatList mBounds[3];
    /// The lists being split, one behind the other along the path from the root to the
    /// current node: one storage for the whole build instead of two lists per attempt.
    IndexList mIndices;
    /// The bounds on one axis of the list being split, in list order, paired as in mBounds
    /// (as long as the root's list).
    FloatList mListBounds;

    /// A node of the tree being built, in the order of the flat layout (an inner node's left
    /// child follows it). The tree is planned here and laid out once at the end, when its
    /// size is known.
    struct PlannedNode {
        int32_t type;  ///< a NodeType
        union {
            float splitValue;  ///< inner nodes
            uint32_t first;    ///< leaves: the first candidate in mLeafGeometries
        };
        union {
            uint32_t right;  ///< inner nodes: the right child's position in mPlan
            uint32_t count;  ///< leaves: candidates
        };
    };
    Common::Container::Vector<PlannedNode> mPlan;
    /// The leaves' candidates, one leaf after the other.
    Common::Container::Vector<Geometry> mLeafGeometries;
};

}  // namespace Map
}  // namespace VESK

#endif
