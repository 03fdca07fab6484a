#include <vesk/common/debug/assert.h>
#include <vesk/common/platform/runtimerandom.h>
#include <vesk/map/bsp/navmeshbspadaptor.h>

#include "memory/mapallocator.h"
#include "navmesh/vec3axis.h"

#include <algorithm>
#include <cstring>

#include <emmintrin.h>

namespace VESK {
namespace Map {

using Common::Geom::AABB3D;
using Common::Math::Vec3;

namespace {

// value % divisor by two multiplications with a reciprocal made once per divisor: exact for
// every 32-bit value and divisor (the fraction of the 64-bit reciprocal is wide enough), and
// a split attempt's draws all share one divisor, where a division per draw would cost more
// than the rest of the draw.
uint64_t reciprocalOf(uint32_t divisor) {
    return UINT64_MAX / divisor + 1;  // ceil(2^64 / divisor); 0 (wrapped) for 1, which still works
}

uint32_t remainderOf(uint32_t value, uint32_t divisor, uint64_t reciprocal) {
    uint64_t const fraction = reciprocal * value;
    return static_cast<uint32_t>((static_cast<unsigned __int128>(fraction) * divisor) >> 64);
}

}  // namespace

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
    : mSentinel(nullptr), mContainer(container), mBlock(nullptr), mNumNodes(0), mFlatNodes(nullptr), mNodes(nullptr) {
    mSentinel = checkedNew(new (allocatorOf(*this)) Node());
    mSentinel->mLeft = mSentinel;
    mSentinel->mRight = mSentinel;
}

template <class Adaptor>
BSP<Adaptor>::~BSP() {
    freeNodes(mNodes.load(std::memory_order_acquire));
    if (mBlock != nullptr) {
        allocatorOf(*this)->free(mBlock);
    }
    delete mSentinel;
}

template <class Adaptor>
typename BSP<Adaptor>::Node const* BSP<Adaptor>::getRoot() const {
    if (mFlatNodes == nullptr) {
        return nullptr;
    }
    Node* nodes = mNodes.load(std::memory_order_acquire);
    if (nodes != nullptr) {
        return nodes;
    }
    nodes = makeNodes();
    Node* expected = nullptr;
    if (!mNodes.compare_exchange_strong(expected, nodes, std::memory_order_acq_rel, std::memory_order_acquire)) {
        // Another thread made them first: theirs are the ones every caller sees.
        freeNodes(nodes);
        nodes = expected;
    }
    return nodes;
}

template <class Adaptor>
void BSP<Adaptor>::freeNodes(Node* nodes) const {
    if (nodes == nullptr) {
        return;
    }
    for (uint32_t i = 0; i < mNumNodes; ++i) {
        nodes[i].mGeometries = nullptr;  // the candidates live in the block, not in arrays of their own
        nodes[i].~Node();
    }
    allocatorOf(*this)->free(nodes);
}

template <class Adaptor>
typename BSP<Adaptor>::Node* BSP<Adaptor>::makeNodes() const {
    Node* nodes = allocateArray<Node>(allocatorOf(*this).get(), mNumNodes);
    FlatNode const* flat = mFlatNodes;
    for (uint32_t i = 0; i < mNumNodes; ++i) {
        Node* node = new (static_cast<void*>(nodes + i)) Node();
        node->mType = flat[i].type;
        if (flat[i].type == Node::LEAF) {
            node->mLeft = mSentinel;
            node->mRight = mSentinel;
            // The block is the partition's own and never read-only; the node type names its
            // candidates without const.
            node->mGeometries = const_cast<Geometry*>(flat[i].geometries);
            node->mNumGeometries = flat[i].count;
        } else {
            node->mSplitValue = flat[i].splitValue;
            node->mLeft = nodes + i + 1;
            node->mRight = nodes + flat[i].right;
        }
    }
    return nodes;
}

template <class Adaptor>
void BSP<Adaptor>::findLeaf(Vec3<float> const& point, Geometry const*& geometries, uint32_t& count) const {
    FlatNode const* nodes = mFlatNodes;
    if (nodes == nullptr) {
        geometries = nullptr;
        count = 0;
        return;
    }
    uint32_t index = 0;
    while (nodes[index].type != Node::LEAF) {
        FlatNode const& inner = nodes[index];
        index = axisComponent(point, static_cast<uint32_t>(inner.type)) <= inner.splitValue ? index + 1 : inner.right;
    }
    geometries = nodes[index].geometries;
    count = nodes[index].count;
}

// --- BSPBuilder ----------------------------------------------------------------------------

template <class Adaptor>
BSPBuilder<Adaptor>::BSPBuilder(Container* container)
    : BSPBuilder(container, Common::SharedPtr<Common::Memory::Allocator>()) {}

template <class Adaptor>
BSPBuilder<Adaptor>::BSPBuilder(Container* container,
                                Common::SharedPtr<Common::Memory::Allocator> const& partitionAllocator)
    : mBSP(nullptr),
      mContainer(container),
      mPartitionAllocator(partitionAllocator),
      mBounds{FloatList(allocatorOf(*this)), FloatList(allocatorOf(*this)), FloatList(allocatorOf(*this))},
      mIndices(allocatorOf(*this)),
      mListBounds(allocatorOf(*this)),
      mPlan(allocatorOf(*this)),
      mLeafGeometries(allocatorOf(*this)) {}

template <class Adaptor>
BSPBuilder<Adaptor>::~BSPBuilder() = default;

template <class Adaptor>
BSP<Adaptor>* BSPBuilder<Adaptor>::build() {
    mBSP = checkedNew(new (mPartitionAllocator.isNull() ? allocatorOf(*this) : mPartitionAllocator)
                          BSP<Adaptor>(mContainer));
    try {
        uint32_t count = Adaptor::getNumGeometry(mContainer);
        for (uint32_t axis = 0; axis < 3; ++axis) {
            mBounds[axis].resize(2 * static_cast<size_t>(count));
        }
        // The root's list and the two lists of its split, each with a spare slot; no list is
        // longer than the root's.
        mIndices.resize(static_cast<size_t>(count) * 3 + 2);
        mListBounds.resize(2 * static_cast<size_t>(count));
        for (uint32_t i = 0; i < count; ++i) {
            mIndices[i] = i;
            AABB3D<float> const box =
                Adaptor::getAABB(mContainer, static_cast<int>(Adaptor::getGeometry(mContainer, i)));
            for (uint32_t axis = 0; axis < 3; ++axis) {
                mBounds[axis][2 * static_cast<size_t>(i)] = axisComponent(box.mMin, axis);
                mBounds[axis][2 * static_cast<size_t>(i) + 1] = axisComponent(box.mMax, axis);
            }
        }
        mPlan.clear();
        mLeafGeometries.clear();
        mLeafGeometries.reserve(count);  // every geometry reaches at least one leaf
        buildNode(0, count, Adaptor::getAABB(mContainer), 0);
        assemble();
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
void BSPBuilder<Adaptor>::planLeaf(size_t first, uint32_t count) {
    PlannedNode leaf;
    leaf.type = Node::LEAF;
    leaf.first = static_cast<uint32_t>(mLeafGeometries.size());
    leaf.count = count;
    mPlan.push_back(leaf);
    size_t const start = mLeafGeometries.size();
    mLeafGeometries.resize(start + count);
    Geometry* const geometries = mLeafGeometries.data() + start;
    uint32_t const* const list = mIndices.data() + first;
    for (uint32_t i = 0; i < count; ++i) {
        geometries[i] = Adaptor::getGeometry(mContainer, list[i]);
    }
}

template <class Adaptor>
void BSPBuilder<Adaptor>::assemble() {
    typedef typename BSP<Adaptor>::FlatNode FlatNode;
    // The block: the flat nodes, then the candidates; the first part's size is a multiple of
    // the second part's alignment.
    static_assert(sizeof(FlatNode) % alignof(Geometry) == 0, "candidates follow the flat nodes");
    uint64_t const numNodes = mPlan.size();
    uint64_t const geometryOffset = numNodes * sizeof(FlatNode);
    uint64_t const bytes = geometryOffset + static_cast<uint64_t>(mLeafGeometries.size()) * sizeof(Geometry);
    unsigned char* block = allocateArray<unsigned char>(allocatorOf(*mBSP).get(), bytes);
    FlatNode* flat = reinterpret_cast<FlatNode*>(block);
    Geometry* candidates = reinterpret_cast<Geometry*>(block + geometryOffset);
    std::copy(mLeafGeometries.begin(), mLeafGeometries.end(), candidates);
    for (uint32_t i = 0; i < numNodes; ++i) {
        PlannedNode const& planned = mPlan[i];
        flat[i].type = planned.type;
        if (planned.type == Node::LEAF) {
            flat[i].count = planned.count;
            // A leaf without candidates has no array, as an empty allocation would have none.
            flat[i].geometries = planned.count == 0 ? nullptr : candidates + planned.first;
        } else {
            flat[i].splitValue = planned.splitValue;
            flat[i].right = planned.right;
        }
    }
    mBSP->mBlock = block;
    mBSP->mNumNodes = static_cast<uint32_t>(numNodes);
    mBSP->mFlatNodes = flat;
}

template <class Adaptor>
float BSPBuilder<Adaptor>::sampleSplitValue(float const* bounds, uint32_t count,
                                            uint64_t countReciprocal) {
    // Three sampled boxes give six bounds (lower, upper, lower, upper, lower, upper); the
    // split is the median of the first five, so the last upper bound is never read.
    // Each value sits in the low lane of a register of its own, so that the network below
    // compares them with minss and maxss without storing them between steps.
    __m128 sampled[5];
    for (int sample = 0; sample < 3; ++sample) {
        // Math::Rand::getRandInt32(0, count - 1) without its call and division: the same
        // draw from the thread's generator, the same remainder.
        uint32_t const drawn = remainderOf(Common::Platform::RuntimeRandom::next(), count, countReciprocal);
        sampled[2 * sample] = _mm_load_ss(bounds + 2 * static_cast<size_t>(drawn));
        if (sample < 2) {
            sampled[2 * sample + 1] = _mm_load_ss(bounds + 2 * static_cast<size_t>(drawn) + 1);
        }
    }
    // Insertion sort, each value moved down while it is smaller than its neighbour below,
    // as a fixed network: every step swaps a pair exactly when that comparison holds, and
    // once a value stops, the pairs below it are already in order (no pair ever has its
    // upper value smaller than its lower), so they are left alone. Same comparisons, same
    // order of equal values, without the branches that random samples mispredict (the
    // compiler turns the same comparisons written as conditionals into branches).
    for (int i = 1; i < 5; ++i) {
        for (int j = i; j > 0; --j) {
            __m128 const lower = sampled[j - 1];
            __m128 const upper = sampled[j];
            // minss gives its first operand when it is the smaller, maxss when it is the larger.
            sampled[j - 1] = _mm_min_ss(upper, lower);
            sampled[j] = _mm_max_ss(lower, upper);
        }
    }
    return _mm_cvtss_f32(sampled[2]);
}

template <class Adaptor>
void BSPBuilder<Adaptor>::buildNode(size_t first, uint32_t count, AABB3D<float> const& box, uint32_t depth) {
    if (count < MIN_SPLIT_GEOMETRIES || depth > MAX_SPLIT_DEPTH) {
        planLeaf(first, count);
        return;
    }
    Vec3<float> extent = box.mMax - box.mMin;
    uint32_t longest = 2;
    if (extent.mX > extent.mY && extent.mX > extent.mZ) {
        longest = 0;
    } else if (extent.mY > extent.mZ) {
        longest = 1;
    }

    // The list is mIndices[first, first + count); what lies behind it is free. An attempt
    // that succeeds writes the right list behind the list and the left list count + 1 slots
    // further (no side holds all of the list). The left subtree uses the room behind the
    // left list, the right subtree that behind the right list.
    //
    // Most attempts fail (boxes that overlap are hard to separate), and an attempt fails
    // exactly when one side would hold all of the list or none of it: that follows from the
    // list's extreme bounds on the axis, gathered with the bounds once per axis, so a failed
    // attempt costs its draws and its median only. A bound that is NaN fails every
    // comparison and has no place among the extremes: such a list counts its sides instead.
    size_t const end = first + count;
    uint64_t const countReciprocal = reciprocalOf(count);
    float const* const bounds = mListBounds.data();
    uint32_t gatheredAxis = 3;  // none yet
    ListExtremes extremes;
    for (uint32_t attempt = 0; attempt < SPLIT_ATTEMPTS; ++attempt) {
        uint32_t axis = (longest + attempt / 3) % 3;
        if (axis != gatheredAxis) {
            extremes = gatherBounds(first, count, axis);
            gatheredAxis = axis;
        }
        if (extremes.inseparable) {
            // Every split value leaves one side with all of the list: the attempt fails
            // whatever it draws, but its draws still advance the thread's generator.
            for (int sample = 0; sample < 3; ++sample) {
                Common::Platform::RuntimeRandom::next();
            }
            continue;
        }
        float const split = sampleSplitValue(bounds, count, countReciprocal);
        if (extremes.ordered) {
            if (extremes.minLow > split || extremes.maxHigh < split || extremes.maxLow <= split ||
                extremes.minHigh >= split) {
                continue;
            }
        } else {
            uint32_t leftCount = 0;
            uint32_t rightCount = 0;
            for (uint32_t i = 0; i < count; ++i) {
                leftCount += bounds[2 * static_cast<size_t>(i)] <= split ? 1u : 0u;
                rightCount += bounds[2 * static_cast<size_t>(i) + 1] >= split ? 1u : 0u;
            }
            if (leftCount == 0 || rightCount == 0 || leftCount >= count || rightCount >= count) {
                continue;
            }
        }
        // Each list has a spare slot behind it: every index is written to both lists and
        // kept by moving on only where it belongs, which spares the loop a branch per side
        // that the data would make hard to predict.
        size_t const leftFirst = end + count + 1;
        size_t const needed = leftFirst + count + 1;
        if (mIndices.size() < needed) {
            mIndices.resize(std::max(needed, 2 * mIndices.size()));
        }
        uint32_t leftCount = 0;
        uint32_t rightCount = 0;
        {
            uint32_t const* list = mIndices.data() + first;
            uint32_t* const rightBegin = mIndices.data() + end;
            uint32_t* const leftBegin = mIndices.data() + leftFirst;
            uint32_t* right = rightBegin;
            uint32_t* left = leftBegin;
            for (uint32_t i = 0; i < count; ++i) {
                uint32_t const index = list[i];
                *right = index;
                right += bounds[2 * static_cast<size_t>(i) + 1] >= split ? 1 : 0;
                *left = index;
                left += bounds[2 * static_cast<size_t>(i)] <= split ? 1 : 0;
            }
            leftCount = static_cast<uint32_t>(left - leftBegin);
            rightCount = static_cast<uint32_t>(right - rightBegin);
        }
        AABB3D<float> leftBox = box;
        AABB3D<float> rightBox = box;
        axisComponent(leftBox.mMax, axis) = split;
        axisComponent(rightBox.mMin, axis) = split;

        size_t const position = mPlan.size();
        PlannedNode inner;
        inner.type = static_cast<int32_t>(axis);
        inner.splitValue = split;
        inner.right = 0;
        mPlan.push_back(inner);
        buildNode(leftFirst, leftCount, leftBox, depth + 1);
        mPlan[position].right = static_cast<uint32_t>(mPlan.size());
        buildNode(end, rightCount, rightBox, depth + 1);
        return;
    }
    planLeaf(first, count);
}

template <class Adaptor>
typename BSPBuilder<Adaptor>::ListExtremes BSPBuilder<Adaptor>::gatherBounds(size_t first, uint32_t count,
                                                                             uint32_t axis) {
    uint32_t const* list = mIndices.data() + first;
    float const* axisBounds = mBounds[axis].data();
    float* const bounds = mListBounds.data();
    for (uint32_t i = 0; i < count; ++i) {
        // Both bounds at once.
        uint64_t pair;
        std::memcpy(&pair, axisBounds + 2 * static_cast<size_t>(list[i]), sizeof(pair));
        std::memcpy(bounds + 2 * static_cast<size_t>(i), &pair, sizeof(pair));
    }
    // The extremes two pairs at a time: lanes 0 and 2 see the lower bounds, 1 and 3 the
    // upper ones. Their minima and maxima are those of the list whenever no bound is NaN,
    // and a NaN is found by comparing each bound with itself.
    __m128 const firstPair = _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<double const*>(bounds)));
    __m128 minimum = firstPair;
    __m128 maximum = firstPair;
    __m128 unordered = _mm_setzero_ps();
    uint32_t i = 0;
    for (; i + 2 <= count; i += 2) {
        __m128 const pairs = _mm_loadu_ps(bounds + 2 * static_cast<size_t>(i));
        minimum = _mm_min_ps(minimum, pairs);
        maximum = _mm_max_ps(maximum, pairs);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(pairs, pairs));
    }
    if (i < count) {
        __m128 const pair =
            _mm_castpd_ps(_mm_load1_pd(reinterpret_cast<double const*>(bounds + 2 * static_cast<size_t>(i))));
        minimum = _mm_min_ps(minimum, pair);
        maximum = _mm_max_ps(maximum, pair);
        unordered = _mm_or_ps(unordered, _mm_cmpunord_ps(pair, pair));
    }
    float lanes[2][4];
    _mm_storeu_ps(lanes[0], minimum);
    _mm_storeu_ps(lanes[1], maximum);
    float const minLow = lanes[0][2] < lanes[0][0] ? lanes[0][2] : lanes[0][0];
    float const minHigh = lanes[0][3] < lanes[0][1] ? lanes[0][3] : lanes[0][1];
    float const maxLow = lanes[1][2] > lanes[1][0] ? lanes[1][2] : lanes[1][0];
    float const maxHigh = lanes[1][3] > lanes[1][1] ? lanes[1][3] : lanes[1][1];
    bool const ordered = _mm_movemask_ps(unordered) == 0;
    ListExtremes extremes;
    extremes.minLow = minLow;
    extremes.maxLow = maxLow;
    extremes.minHigh = minHigh;
    extremes.maxHigh = maxHigh;
    extremes.ordered = ordered;
    // A split value at or above every lower bound puts all of the list on the left, one at
    // or below every upper bound all on the right: when no lower bound lies above an upper
    // bound, every value is one or the other.
    extremes.inseparable = ordered && maxLow <= minHigh;
    return extremes;
}

template class BSPNode<NavMeshBSPAdaptor>;
template class BSP<NavMeshBSPAdaptor>;
template class BSPBuilder<NavMeshBSPAdaptor>;

}  // namespace Map
}  // namespace VESK
