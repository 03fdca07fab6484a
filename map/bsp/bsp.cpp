#include <vesk/common/debug/assert.h>
#include <vesk/common/math/rand.h>
#include <vesk/map/bsp/navmeshbspadaptor.h>

#include "memory/mapallocator.h"
#include "navmesh/vec3axis.h"

#include <algorithm>

namespace VESK {
namespace Map {

using Common::Geom::AABB3D;
using Common::Math::Vec3;

// --- BSPNode -------------------------------------------------------------------------------

template <class Adaptor>
BSPNode<Adaptor>::BSPNode()
    : mType(LEAF), mSplitValue(0.0f), mLeft(nullptr), mRight(nullptr), mGeometries(nullptr), mNumGeometries(0) {}

template <class Adaptor>
BSPNode<Adaptor>::~BSPNode() {
    if (mGeometries != nullptr) {
        allocatorOf(*this)->free(mGeometries);
    }
}

// --- BSP -----------------------------------------------------------------------------------

template <class Adaptor>
BSP<Adaptor>::BSP(Container* container)
    : mSentinel(nullptr), mRoot(nullptr), mContainer(container), mFlatNodes(nullptr) {
    mSentinel = checkedNew(new (allocatorOf(*this)) Node());
    mSentinel->mLeft = mSentinel;
    mSentinel->mRight = mSentinel;
}

template <class Adaptor>
BSP<Adaptor>::~BSP() {
    releaseFlat();
    deleteSubtree(mRoot);
    delete mSentinel;
}

template <class Adaptor>
void BSP<Adaptor>::deleteSubtree(Node* node) {
    if (node == nullptr || node == mSentinel) {
        return;
    }
    if (node->mType != Node::LEAF) {
        deleteSubtree(node->mLeft);
        deleteSubtree(node->mRight);
    }
    delete node;
}

template <class Adaptor>
void BSP<Adaptor>::findLeaf(Vec3<float> const& point, Geometry const*& geometries, uint32_t& count) const {
    if (mFlatNodes != nullptr) {
        FlatNode const* nodes = mFlatNodes;
        uint32_t index = 0;
        while (nodes[index].type != Node::LEAF) {
            FlatNode const& inner = nodes[index];
            index = axisComponent(point, static_cast<uint32_t>(inner.type)) <= inner.splitValue ? index + 1 : inner.right;
        }
        geometries = nodes[index].geometries;
        count = nodes[index].count;
        return;
    }
    Node const* node = mRoot;
    if (node == nullptr) {
        geometries = nullptr;
        count = 0;
        return;
    }
    while (node->mType != Node::LEAF) {
        node = axisComponent(point, static_cast<uint32_t>(node->mType)) <= node->mSplitValue ? node->mLeft
                                                                                              : node->mRight;
    }
    geometries = node->mGeometries;
    count = node->mNumGeometries;
}

template <class Adaptor>
void BSP<Adaptor>::releaseFlat() {
    if (mFlatNodes != nullptr) {
        allocatorOf(*this)->free(mFlatNodes);
    }
    mFlatNodes = nullptr;
}

namespace {

/// Nodes in the subtree of `node` (the builder bounds its depth).
template <class Node>
uint64_t countSubtree(Node const* node) {
    return node->mType == Node::LEAF ? 1 : 1 + countSubtree(node->mLeft) + countSubtree(node->mRight);
}

}  // namespace

template <class Adaptor>
void BSP<Adaptor>::flatten() {
    releaseFlat();
    if (mRoot == nullptr) {
        return;
    }
    uint64_t numNodes = countSubtree(mRoot);
    if (numNodes > UINT32_MAX) {
        return;  // beyond the flat layout's indices: findLeaf keeps walking the node objects
    }
    mFlatNodes = allocateArray<FlatNode>(allocatorOf(*this).get(), numNodes);
    uint32_t nodeIndex = 0;
    flattenSubtree(mRoot, nodeIndex);
}

template <class Adaptor>
void BSP<Adaptor>::flattenSubtree(Node const* node, uint32_t& nodeIndex) {
    FlatNode& flat = mFlatNodes[nodeIndex++];
    flat.type = node->mType;
    if (node->mType == Node::LEAF) {
        flat.count = node->mNumGeometries;
        flat.geometries = node->mGeometries;
        return;
    }
    flat.splitValue = node->mSplitValue;
    flattenSubtree(node->mLeft, nodeIndex);
    flat.right = nodeIndex;
    flattenSubtree(node->mRight, nodeIndex);
}

// --- BSPBuilder ----------------------------------------------------------------------------

template <class Adaptor>
BSPBuilder<Adaptor>::BSPBuilder(Container* container)
    : mBSP(nullptr),
      mContainer(container),
      mLow{FloatList(allocatorOf(*this)), FloatList(allocatorOf(*this)), FloatList(allocatorOf(*this))},
      mHigh{FloatList(allocatorOf(*this)), FloatList(allocatorOf(*this)), FloatList(allocatorOf(*this))},
      mIndices(allocatorOf(*this)) {}

template <class Adaptor>
BSPBuilder<Adaptor>::~BSPBuilder() = default;

template <class Adaptor>
BSP<Adaptor>* BSPBuilder<Adaptor>::build() {
    mBSP = checkedNew(new (allocatorOf(*this)) BSP<Adaptor>(mContainer));
    try {
        uint32_t count = Adaptor::getNumGeometry(mContainer);
        for (uint32_t axis = 0; axis < 3; ++axis) {
            mLow[axis].resize(count);
            mHigh[axis].resize(count);
        }
        // The root's list and the two lists of its split.
        mIndices.resize(static_cast<size_t>(count) * 3);
        for (uint32_t i = 0; i < count; ++i) {
            mIndices[i] = i;
            AABB3D<float> const box =
                Adaptor::getAABB(mContainer, static_cast<int>(Adaptor::getGeometry(mContainer, i)));
            for (uint32_t axis = 0; axis < 3; ++axis) {
                mLow[axis][i] = axisComponent(box.mMin, axis);
                mHigh[axis][i] = axisComponent(box.mMax, axis);
            }
        }
        mBSP->mRoot = buildNode(0, count, Adaptor::getAABB(mContainer), 0);
        mBSP->flatten();
    } catch (...) {
        delete mBSP;
        mBSP = nullptr;
        throw;
    }
    BSP<Adaptor>* result = mBSP;
    mBSP = nullptr;
    return result;
}

template <class Adaptor>
typename BSPBuilder<Adaptor>::Node* BSPBuilder<Adaptor>::makeLeaf(size_t first, uint32_t count) {
    Node* leaf = checkedNew(new (allocatorOf(*mBSP)) Node());
    leaf->mLeft = mBSP->mSentinel;
    leaf->mRight = mBSP->mSentinel;
    try {
        leaf->mGeometries = allocateArray<Geometry>(allocatorOf(*leaf).get(), count);
    } catch (...) {
        delete leaf;
        throw;
    }
    leaf->mNumGeometries = count;
    for (uint32_t i = 0; i < count; ++i) {
        leaf->mGeometries[i] = Adaptor::getGeometry(mContainer, mIndices[first + i]);
    }
    return leaf;
}

template <class Adaptor>
float BSPBuilder<Adaptor>::sampleSplitValue(size_t first, uint32_t count, uint32_t axis) const {
    // Three sampled boxes give six bounds (lower, upper, lower, upper, lower, upper); the
    // split is the median of the first five.
    float bounds[6];
    int last = static_cast<int>(count) - 1;
    for (int sample = 0; sample < 3; ++sample) {
        uint32_t const drawn = static_cast<uint32_t>(Common::Math::Rand::getRandInt32(0, last));
        uint32_t const index = mIndices[first + drawn];
        bounds[2 * sample] = mLow[axis][index];
        bounds[2 * sample + 1] = mHigh[axis][index];
    }
    for (int i = 1; i < 5; ++i) {
        for (int j = i; j > 0 && bounds[j] < bounds[j - 1]; --j) {
            float swap = bounds[j];
            bounds[j] = bounds[j - 1];
            bounds[j - 1] = swap;
        }
    }
    return bounds[2];
}

template <class Adaptor>
typename BSPBuilder<Adaptor>::Node* BSPBuilder<Adaptor>::buildNode(size_t first, uint32_t count,
                                                                   AABB3D<float> const& box, uint32_t depth) {
    if (count < MIN_SPLIT_GEOMETRIES || depth > MAX_SPLIT_DEPTH) {
        return makeLeaf(first, count);
    }
    Vec3<float> extent = box.mMax - box.mMin;
    uint32_t longest = 2;
    if (extent.mX > extent.mY && extent.mX > extent.mZ) {
        longest = 0;
    } else if (extent.mY > extent.mZ) {
        longest = 1;
    }

    // The list is mIndices[first, first + count); what lies behind it is free. An attempt
    // first counts both sides, so that one that fails writes nothing; one that succeeds
    // writes the right list behind the list and the left list behind that. The left subtree
    // uses the room behind the left list, the right subtree that behind the right list.
    size_t const end = first + count;
    for (uint32_t attempt = 0; attempt < SPLIT_ATTEMPTS; ++attempt) {
        uint32_t axis = (longest + attempt / 3) % 3;
        float split = sampleSplitValue(first, count, axis);
        float const* low = mLow[axis].data();
        float const* high = mHigh[axis].data();
        uint32_t leftCount = 0;
        uint32_t rightCount = 0;
        {
            uint32_t const* list = mIndices.data() + first;
            for (uint32_t i = 0; i < count; ++i) {
                leftCount += low[list[i]] <= split ? 1u : 0u;
                rightCount += high[list[i]] >= split ? 1u : 0u;
            }
        }
        if (leftCount == 0 || rightCount == 0 || leftCount >= count || rightCount >= count) {
            continue;
        }
        size_t const needed = end + rightCount + leftCount;
        if (mIndices.size() < needed) {
            mIndices.resize(std::max(needed, 2 * mIndices.size()));
        }
        {
            uint32_t const* list = mIndices.data() + first;
            uint32_t* right = mIndices.data() + end;
            uint32_t* left = right + rightCount;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t const index = list[i];
                if (high[index] >= split) {
                    *right++ = index;
                }
                if (low[index] <= split) {
                    *left++ = index;
                }
            }
        }
        AABB3D<float> leftBox = box;
        AABB3D<float> rightBox = box;
        axisComponent(leftBox.mMax, axis) = split;
        axisComponent(rightBox.mMin, axis) = split;

        Node* inner = checkedNew(new (allocatorOf(*mBSP)) Node());
        inner->mType = static_cast<int32_t>(axis);
        inner->mSplitValue = split;
        try {
            inner->mLeft = buildNode(end + rightCount, leftCount, leftBox, depth + 1);
            inner->mRight = buildNode(end, rightCount, rightBox, depth + 1);
        } catch (...) {
            // Children already built go with the node, and the half-built node with them.
            inner->mLeft = inner->mLeft == nullptr ? mBSP->mSentinel : inner->mLeft;
            inner->mRight = inner->mRight == nullptr ? mBSP->mSentinel : inner->mRight;
            mBSP->deleteSubtree(inner);
            throw;
        }
        return inner;
    }
    return makeLeaf(first, count);
}

template class BSPNode<NavMeshBSPAdaptor>;
template class BSP<NavMeshBSPAdaptor>;
template class BSPBuilder<NavMeshBSPAdaptor>;

}  // namespace Map
}  // namespace VESK
