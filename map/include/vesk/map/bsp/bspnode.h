#ifndef VESK_MAP_BSP_BSPNODE_H
#define VESK_MAP_BSP_BSPNODE_H

#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/api.h>

#include <cstdint>

namespace VESK {
namespace Map {

/// One node of a BSP: an inner node that splits space on one coordinate, or a leaf that
/// lists the geometries worth testing there. Made from the partition's allocator.
template <class Adaptor>
class VESKMAP_API BSPNode : public Common::Memory::MemoryManaged {
public:
    typedef typename Adaptor::Geometry Geometry;

    enum NodeType {
        SPLIT_X = 0,  ///< inner node on the x coordinate
        SPLIT_Y = 1,
        SPLIT_Z = 2,
        LEAF = 3
    };

    /// A leaf without geometries.
    BSPNode();
    /// Frees the leaf's geometry array, if it still names one (a partition clears it, as its
    /// block holds the arrays); the children belong to the partition.
    ~BSPNode() override;

    BSPNode(BSPNode const&) = delete;
    BSPNode& operator=(BSPNode const&) = delete;

    int32_t mType;         ///< a NodeType
    float mSplitValue;     ///< inner nodes: coordinates <= it go left, greater ones right
    BSPNode* mLeft;        ///< a leaf's links point to the partition's sentinel
    BSPNode* mRight;
    Geometry* mGeometries; ///< leaves: the candidates (a partition's nodes keep them in its one block)
    uint32_t mNumGeometries;
};

}  // namespace Map
}  // namespace VESK

#endif
