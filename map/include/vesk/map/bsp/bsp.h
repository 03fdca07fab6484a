#ifndef VESK_MAP_BSP_BSP_H
#define VESK_MAP_BSP_BSP_H

#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/api.h>
#include <vesk/map/bsp/bspnode.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Map {

template <class Adaptor>
class BSPBuilder;

/// A binary space partition over the geometries of a container (through `Adaptor`, a class
/// of static functions): point location in a descent of a few levels, then an exact test of
/// the few candidates of one leaf. Made by BSPBuilder; never changed afterwards (beyond the
/// node objects getRoot makes when first asked), so any number of threads may use it at once.
template <class Adaptor>
class VESKMAP_API BSP : public Common::Memory::MemoryManaged {
public:
    typedef typename Adaptor::Container Container;
    typedef typename Adaptor::Geometry Geometry;
    typedef BSPNode<Adaptor> Node;

    /// An empty partition over `container` (a single leaf without candidates).
    explicit BSP(Container* container);
    /// Frees the tree (its one block) and the sentinel.
    ~BSP() override;

    BSP(BSP const&) = delete;
    BSP& operator=(BSP const&) = delete;

    /// The candidates of the leaf that `point` descends to (at each inner node: left when
    /// the point's coordinate is <= the split value, else right). A point outside the
    /// container's bounds reaches some leaf too.
    void findLeaf(Common::Math::Vec3<float> const& point, Geometry const*& geometries, uint32_t& count) const;
    /// Calls `visit(geometries, count)` for every leaf whose cell comes within `radius` of
    /// `point` on every axis (at each inner node: left when the coordinate minus the radius
    /// is <= the split value, right when the coordinate plus the radius is above it), left
    /// before right; findLeaf's leaf is among them. A candidate may thus be visited more
    /// than once. Allocates nothing.
    template <class Visit>
    void visitLeavesNear(Common::Math::Vec3<float> const& point, float radius, Visit visit) const {
        if (mFlatNodes == nullptr) {
            return;
        }
        // Depth first with a stack of right children: a tree has at most MAX_DEPTH inner
        // levels, so at most that many right children wait at once.
        uint32_t pending[MAX_DEPTH + 1];
        uint32_t waiting = 0;
        uint32_t index = 0;
        for (;;) {
            FlatNode const& node = mFlatNodes[index];
            if (node.type == Node::LEAF) {
                visit(node.geometries, node.count);
                if (waiting == 0) {
                    return;
                }
                index = pending[--waiting];
                continue;
            }
            float const coordinate = axisOf(point, node.type);
            bool const left = coordinate - radius <= node.splitValue;
            bool const right = coordinate + radius > node.splitValue;
            if (left && right && waiting <= MAX_DEPTH) {
                pending[waiting++] = node.right;
            }
            index = left ? index + 1 : node.right;
        }
    }

    /// Inner levels on a path from the root: depths 0 to the builder's MAX_SPLIT_DEPTH.
    static constexpr uint32_t MAX_DEPTH = 13;

    /// The root of the tree's node objects (null for an empty partition). Searches read a
    /// flat copy of the tree and never need the objects, so they are made from it on the
    /// first call, from the partition's allocator (Memory::OutOfMemoryException when it has
    /// no room; a later call tries again). Any number of threads may call it at once.
    Node const* getRoot() const;
    /// The node every leaf's links point to; never part of the tree.
    Node const* getSentinel() const { return mSentinel; }
    Container* getContainer() const { return mContainer; }

private:
    friend class BSPBuilder<Adaptor>;

    /// The tree in one array, depth first: an inner node's left child follows it, `right`
    /// names its right child; a leaf keeps its node's candidate array. The descent then
    /// reads a few neighbouring cache lines instead of chasing scattered node objects; the
    /// node objects stay the partition's public shape.
    struct FlatNode {
        int32_t type;  ///< a NodeType
        union {
            float splitValue;  ///< inner nodes
            uint32_t count;    ///< leaves: candidates
        };
        union {
            uint32_t right;                ///< inner nodes
            Geometry const* geometries;    ///< leaves: the leaf node's mGeometries
        };
    };

    static float axisOf(Common::Math::Vec3<float> const& point, int32_t axis) {
        return axis == 0 ? point.mX : (axis == 1 ? point.mY : point.mZ);
    }

    /// The node objects of the flat tree, in its order.
    Node* makeNodes() const;
    /// Destroys and frees node objects made by makeNodes (`nodes` may be null).
    void freeNodes(Node* nodes) const;

    Node* mSentinel;
    Container* mContainer;
    /// The builder's one block for the whole tree: the flat tree, then the leaves' candidate
    /// arrays. One allocation and one release per tree instead of two per leaf and one per
    /// inner node. Null for an empty partition.
    void* mBlock;
    uint32_t mNumNodes;    ///< nodes of the flat tree
    FlatNode* mFlatNodes;  ///< the start of mBlock; null when there is no tree
    /// The tree's node objects (the root first), null until getRoot() made them: the
    /// partition's lasting memory holds them only where they are asked for.
    mutable std::atomic<Node*> mNodes;
};

}  // namespace Map
}  // namespace VESK

#endif
