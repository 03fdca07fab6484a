#ifndef VESK_COMMON_CONTAINER_QUADTREE3D_H
#define VESK_COMMON_CONTAINER_QUADTREE3D_H

#include <vesk/common/container/idvector.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/common/utility/fixedtext.h>

#include <algorithm>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace VESK {
namespace Common {
namespace Container {

/// A spatial index of IDs with 3D positions over the horizontal plane: a quad tree that
/// splits a leaf holding more than LEAF_CAPACITY entries into four, folds four leaves back
/// into their parent when they empty out, moves entries as their positions change and
/// answers radius queries, optionally filtered and ordered by distance. The built-in entity
/// store of the movement library keeps its entities in one.
///
///     QuadTree3D<int> tree(allocator, 2);                  // z up: (u, v) = (x, y)
///     tree.setup(Math::Vec2<float>(0, 0), Math::Vec2<float>(100, 100));
///     tree.insert(tree.getRootID(), position, 7);
///     tree.move(newPosition, position, 7);
///     tree.query(centre, 5.0f, found);                     // entries within 5 (3D) of centre
///     tree.remove(newPosition, 7);
///
/// Horizontal pair (u, v) of a position: (y, z), (x, z) or (x, y) for main up axis 0, 1 or 2
/// (any other axis counts as 2). A node's box holds the points with min u <= u < max u and
/// min v < v <= max v (closed on the low u and the high v side); the four children of a node
/// split it at its middle: child 0 takes u below and v above the middle, child 1 u at or
/// above and v above, child 2 u below and v at or below, child 3 u at or above and v at or
/// below. Only leaves hold entries. Entries with the same horizontal pair can never be
/// separated, so a leaf holding one with the new entry's pair takes it beyond the capacity.
///
/// Nodes and entry lists come from the allocator given at construction (kept alive); nodes
/// live in an IDVector, so node IDs are reused after merges. Memory::OutOfMemoryException
/// or std::bad_alloc when it runs out. Not locked: one thread at a time.
///
/// Failures (T is an integral ID):
/// - a position outside the tree reaching containsPoint, and so an insertion outside the
///   root box once the root has children: Exceptions::ArgumentException "Can't find point
///   (<x>, <y>)" (x and y of the position as "%f"), argument "point";
/// - remove of an entry the root leaf lacks: ArgumentException "can't delete <ID> in root",
///   argument "data"; of one a deeper leaf lacks: Exceptions::InvalidStateException "error on
///   deleting data in node <leaf ID>"; of a position outside the tree: "Can't find point";
/// - an entry that split finds no child for: the assertion "nodeID != QuadNodeIDUndef" /
///   "internal error. No child found to add data to", and the entry is dropped;
/// - move to a position outside the root box: false; move of an entry that is not there:
///   the assertion "found" / "point (<x>, <y>) not found" and false.
template <class T>
class QuadTree3D {
    static_assert(std::is_integral<T>::value, "entries carry integral IDs");

public:
    /// No node.
    static constexpr int32_t QuadNodeIDUndef = -1;
    /// The entries a leaf holds before it splits (entries with one horizontal pair aside).
    static constexpr uint32_t LEAF_CAPACITY = 5;

    /// One stored entry.
    struct QuadEntry {
        T mID;
        Math::Vec3<float> mPosition;
    };
    typedef Vector<QuadEntry> EntryList;

    /// A node: a leaf (no children, entries) or an inner node (four children, no entries).
    struct QuadNode : public Memory::MemoryManaged {
        QuadNode(int32_t parent, float minU, float minV, float maxU, float maxV,
                 SharedPtr<Memory::Allocator> const& allocator)
            : mChildren{QuadNodeIDUndef, QuadNodeIDUndef, QuadNodeIDUndef, QuadNodeIDUndef},
              mParent(parent),
              mMinU(minU),
              mMinV(minV),
              mMaxU(maxU),
              mMaxV(maxV),
              mEntries(allocator) {}

        bool isLeaf() const { return mChildren[0] == QuadNodeIDUndef; }
        /// Whether the node's box holds (u, v).
        bool contains(float u, float v) const { return mMinU <= u && u < mMaxU && mMinV < v && v <= mMaxV; }

        int32_t mChildren[4];  ///< by the numbering above; all QuadNodeIDUndef for a leaf
        int32_t mParent;       ///< QuadNodeIDUndef for the root
        float mMinU;
        float mMinV;
        float mMaxU;
        float mMaxV;
        EntryList mEntries;  ///< in insertion order
    };

    /// A tree without nodes for main up axis `mainUpAxis`, taking its memory from
    /// `allocator`; setup gives it its root.
    QuadTree3D(SharedPtr<Memory::Allocator> const& allocator, unsigned char mainUpAxis)
        : mAllocator(allocator),
          mWidth(0.0f),
          mHeight(0.0f),
          mRoot(QuadNodeIDUndef),
          mNodes(allocator),
          mMainUpAxis(mainUpAxis),
          mScratch(allocator),
          mOrder(allocator) {}
    /// Frees every node and its entries.
    ~QuadTree3D() { clearNodes(); }

    QuadTree3D(QuadTree3D const&) = delete;
    QuadTree3D& operator=(QuadTree3D const&) = delete;

    /// Forgets every entry and starts again with one leaf over the box from `min` to `max`
    /// (horizontal coordinates).
    void setup(Math::Vec2<float> const& min, Math::Vec2<float> const& max) {
        clearNodes();
        mWidth = max.mX - min.mX;
        mHeight = max.mY - min.mY;
        mRoot = addNode(QuadNodeIDUndef, min.mX, min.mY, max.mX, max.mY);
    }

    /// Stores (`id`, `position`) below node `nodeID` (the root for every outside caller):
    /// descends to the leaf whose box holds the position and appends the entry there,
    /// splitting a full leaf (and the child the position falls into, and so on) first. The
    /// leaf's ID; QuadNodeIDUndef only when the position is outside a node on the way, after
    /// the "Can't find point" exception for positions outside the tree. While the root is a
    /// leaf, positions are not checked: callers test isInsideBounds first.
    int32_t insert(int32_t nodeID, Math::Vec3<float> const& position, T id) {
        float u, v;
        horizontal(position, u, v);
        for (;;) {
            if (nodeID == QuadNodeIDUndef) {
                containsPoint(position);
                return QuadNodeIDUndef;
            }
            QuadNode* node = mNodes.get(static_cast<uint32_t>(nodeID));
            if (!node->isLeaf()) {
                nodeID = childOf(nodeID, position);
                continue;
            }
            if (node->mEntries.size() < LEAF_CAPACITY || holdsPair(*node, u, v)) {
                node->mEntries.push_back(QuadEntry{id, position});
                return nodeID;
            }
            split(nodeID);
            nodeID = childOf(nodeID, position);
        }
    }

    /// Removes the entry of `id` stored at exactly `position` and folds emptied leaves into
    /// their parents. True; a missing entry throws (see the class comment).
    bool remove(Math::Vec3<float> const& position, T id) {
        if (mRoot == QuadNodeIDUndef || mNodes.get(static_cast<uint32_t>(mRoot))->isLeaf()) {
            if (!eraseEntry(mRoot, position, id)) {
                throw new Exceptions::ArgumentException("data", "can't delete " + idText(id) + " in root");
            }
            return true;
        }
        int32_t nodeID = mRoot;
        for (;;) {
            int32_t const childID = childOf(nodeID, position);
            if (childID == QuadNodeIDUndef) {
                throw new Exceptions::ArgumentException("point", "Can't find point (" + pointText(position) + ")");
            }
            if (mNodes.get(static_cast<uint32_t>(childID))->isLeaf()) {
                if (!eraseEntry(childID, position, id)) {
                    throw new Exceptions::InvalidStateException("error on deleting data in node " +
                                                                BasicString<char>(childID));
                }
                merge(nodeID);
                return true;
            }
            nodeID = childID;
        }
    }

    /// Moves the entry of `id` from exactly `oldPosition` to `newPosition`: in place when the
    /// new position lies in the same leaf, else by removal, folding and a new insertion.
    /// False, with nothing changed, when the new position lies outside the root box or the
    /// entry is not found (the latter after the assertion of the class comment).
    bool move(Math::Vec3<float> const& newPosition, Math::Vec3<float> const& oldPosition, T id) {
        if (!isInsideBounds(newPosition)) {
            return false;
        }
        int32_t leafID = leafOf(oldPosition);
        QuadEntry* entry = leafID == QuadNodeIDUndef ? nullptr : findEntry(leafID, oldPosition, id);
        bool const found = entry != nullptr;
        VESK_ASSERT(found, "point (" << fixedText(oldPosition.mX).getCString() << ", "
                                     << fixedText(oldPosition.mY).getCString() << ") not found");
        if (!found) {
            return false;
        }
        QuadNode* leaf = mNodes.get(static_cast<uint32_t>(leafID));
        float u, v;
        horizontal(newPosition, u, v);
        if (leaf->contains(u, v)) {
            entry->mPosition = newPosition;
            return true;
        }
        leaf->mEntries.erase(leaf->mEntries.begin() + (entry - leaf->mEntries.data()));
        if (leaf->mParent != QuadNodeIDUndef) {
            merge(leaf->mParent);
        }
        return insert(leafOf(newPosition), newPosition, id) != QuadNodeIDUndef;
    }

    /// `result`, out (cleared first): the entries whose 3D distance from `center` is at most
    /// `radius`, depth first, children in order 0 to 3, entries in list order. The walk
    /// starts at the deepest node whose box holds the whole square of half size `radius`
    /// around the centre (horizontally).
    void query(Math::Vec3<float> const& center, float radius, EntryList& result) const {
        result.clear();
        if (mRoot == QuadNodeIDUndef) {
            return;
        }
        Rect rect;
        horizontal(center, rect.mMinU, rect.mMinV);
        rect.mMaxU = rect.mMinU + radius;
        rect.mMaxV = rect.mMinV + radius;
        rect.mMinU -= radius;
        rect.mMinV -= radius;
        int32_t nodeID = mRoot;
        for (;;) {
            QuadNode const* node = mNodes.get(static_cast<uint32_t>(nodeID));
            if (node->isLeaf() || !holdsRect(*node, rect)) {
                break;
            }
            int32_t const childID = childOf(nodeID, center);
            if (childID == QuadNodeIDUndef) {
                break;
            }
            nodeID = childID;
        }
        if (nodeID == mRoot) {
            collect(mRoot, rect, center, radius * radius, result);
            return;
        }
        QuadNode const* parent = mNodes.get(static_cast<uint32_t>(mNodes.get(static_cast<uint32_t>(nodeID))->mParent));
        for (int32_t childID : parent->mChildren) {
            collect(childID, rect, center, radius * radius, result);
        }
    }

    /// `result`, out (cleared first): of the query's entries, nearest first by horizontal
    /// distance from `center` (equal distances in query order), the first `maxCount` that
    /// `filter->accept(position, id)` accepts (`Filter` has `bool accept(Math::Vec3<float>,
    /// T)`; it is not asked again once `maxCount` entries are accepted). Their number.
    template <class Filter>
    uint32_t queryFiltered(Math::Vec3<float> const& center, float radius, uint32_t maxCount, Filter* filter,
                           EntryList& result) const {
        result.clear();
        query(center, radius, mScratch);
        float cu, cv;
        horizontal(center, cu, cv);
        mOrder.clear();
        for (uint32_t i = 0; i < mScratch.size(); ++i) {
            float u, v;
            horizontal(mScratch[i].mPosition, u, v);
            mOrder.push_back(std::make_pair((u - cu) * (u - cu) + (v - cv) * (v - cv), i));
        }
        // Distances are never NaN here: the query only yields entries at a finite distance.
        std::sort(mOrder.begin(), mOrder.end());
        uint32_t accepted = 0;
        for (std::pair<float, uint32_t> const& key : mOrder) {
            if (accepted >= maxCount) {
                break;
            }
            QuadEntry const& entry = mScratch[key.second];
            if (filter->accept(entry.mPosition, entry.mID)) {
                result.push_back(entry);
                ++accepted;
            }
        }
        return accepted;
    }

    /// Whether an entry lies at exactly `position` (x, y and z), in the leaf whose box holds
    /// it. A position outside the tree throws "Can't find point".
    bool containsPoint(Math::Vec3<float> const& position) const {
        int32_t const leafID = leafOf(position);
        if (leafID == QuadNodeIDUndef) {
            throw new Exceptions::ArgumentException("point", "Can't find point (" + pointText(position) + ")");
        }
        for (QuadEntry const& entry : mNodes.get(static_cast<uint32_t>(leafID))->mEntries) {
            if (entry.mPosition == position) {
                return true;
            }
        }
        return false;
    }

    /// Whether the root box holds `position` (false before setup).
    bool isInsideBounds(Math::Vec3<float> const& position) const {
        float u, v;
        horizontal(position, u, v);
        return mRoot != QuadNodeIDUndef && mNodes.get(static_cast<uint32_t>(mRoot))->contains(u, v);
    }

    /// The child of inner node `nodeID` whose box holds `position`; QuadNodeIDUndef when the
    /// node's box does not hold it (or the node is a leaf).
    int32_t childOf(int32_t nodeID, Math::Vec3<float> const& position) const {
        QuadNode const* node = mNodes.get(static_cast<uint32_t>(nodeID));
        float u, v;
        horizontal(position, u, v);
        if (!node->contains(u, v)) {
            return QuadNodeIDUndef;
        }
        // The middle is where split placed the children's borders (min + half the size, not
        // (min + max) / 2, which can round differently), so a child holds every point it gets.
        bool const low = u < node->mMinU + (node->mMaxU - node->mMinU) * 0.5f;
        bool const above = v > node->mMinV + (node->mMaxV - node->mMinV) * 0.5f;
        return node->mChildren[above ? (low ? 0 : 1) : (low ? 2 : 3)];
    }

    /// The root's ID; QuadNodeIDUndef before setup.
    int32_t getRootID() const { return mRoot; }
    /// The node of `nodeID`, or null for an ID that names no node.
    QuadNode const* getNode(int32_t nodeID) const {
        if (nodeID < 0 || !mNodes.isValidID(static_cast<uint32_t>(nodeID))) {
            return nullptr;
        }
        return mNodes.get(static_cast<uint32_t>(nodeID));
    }
    /// The number of nodes, the root included.
    uint32_t getNodeCount() const { return mNodes.size(); }
    /// The main up axis given at construction.
    unsigned char getMainUpAxis() const { return mMainUpAxis; }
    /// Width and height of the root box given to setup.
    float getWidth() const { return mWidth; }
    float getHeight() const { return mHeight; }

    /// Exchanges the contents of two trees.
    void swap(QuadTree3D& other) {
        std::swap(mAllocator, other.mAllocator);
        std::swap(mWidth, other.mWidth);
        std::swap(mHeight, other.mHeight);
        std::swap(mRoot, other.mRoot);
        mNodes.swap(other.mNodes);
        std::swap(mMainUpAxis, other.mMainUpAxis);
        mScratch.swap(other.mScratch);
        mOrder.swap(other.mOrder);
    }

private:
    struct Rect {
        float mMinU;
        float mMinV;
        float mMaxU;
        float mMaxV;
    };

    void horizontal(Math::Vec3<float> const& position, float& u, float& v) const {
        u = mMainUpAxis == 0 ? position.mY : position.mX;
        v = mMainUpAxis < 2 ? position.mZ : position.mY;
    }

    static BasicString<char> pointText(Math::Vec3<float> const& position) {
        return fixedText(position.mX) + ", " + fixedText(position.mY);
    }

    static BasicString<char> idText(T id) {
        if constexpr (std::is_signed<T>::value) {
            return BasicString<char>(static_cast<int>(id));
        } else {
            return BasicString<char>(static_cast<unsigned int>(id));
        }
    }

    /// Whether `leaf` holds an entry with the horizontal pair (u, v). Entries that differ only
    /// in height cannot be told apart by splitting: they share the leaf instead.
    bool holdsPair(QuadNode const& leaf, float u, float v) const {
        for (QuadEntry const& entry : leaf.mEntries) {
            float entryU, entryV;
            horizontal(entry.mPosition, entryU, entryV);
            if (entryU == u && entryV == v) {
                return true;
            }
        }
        return false;
    }

    /// Whether the node's box holds the whole rectangle (its min v and max u sides open).
    static bool holdsRect(QuadNode const& node, Rect const& rect) {
        return rect.mMinU >= node.mMinU && rect.mMinV > node.mMinV && node.mMaxU > rect.mMaxU &&
               node.mMaxV >= rect.mMaxV;
    }

    static bool isDisjoint(QuadNode const& node, Rect const& rect) {
        return rect.mMinV >= node.mMaxV || node.mMinV > rect.mMaxV || rect.mMinU >= node.mMaxU ||
               node.mMinU > rect.mMaxU;
    }

    /// The leaf whose box holds `position`, descending from the root; QuadNodeIDUndef when
    /// the position lies outside the tree.
    int32_t leafOf(Math::Vec3<float> const& position) const {
        if (!isInsideBounds(position)) {
            return QuadNodeIDUndef;
        }
        int32_t nodeID = mRoot;
        while (!mNodes.get(static_cast<uint32_t>(nodeID))->isLeaf()) {
            nodeID = childOf(nodeID, position);
        }
        return nodeID;
    }

    QuadEntry* findEntry(int32_t leafID, Math::Vec3<float> const& position, T id) {
        for (QuadEntry& entry : mNodes.get(static_cast<uint32_t>(leafID))->mEntries) {
            if (entry.mID == id && entry.mPosition == position) {
                return &entry;
            }
        }
        return nullptr;
    }

    bool eraseEntry(int32_t leafID, Math::Vec3<float> const& position, T id) {
        if (leafID == QuadNodeIDUndef) {
            return false;
        }
        QuadEntry* entry = findEntry(leafID, position, id);
        if (entry == nullptr) {
            return false;
        }
        EntryList& entries = mNodes.get(static_cast<uint32_t>(leafID))->mEntries;
        entries.erase(entries.begin() + (entry - entries.data()));
        return true;
    }

    int32_t addNode(int32_t parent, float minU, float minV, float maxU, float maxV) {
        QuadNode* node = Memory::checkedNew(new (mAllocator) QuadNode(parent, minU, minV, maxU, maxV, mAllocator));
        try {
            return static_cast<int32_t>(mNodes.add(node));
        } catch (...) {
            delete node;
            throw;
        }
    }

    void deleteNode(int32_t nodeID) {
        delete mNodes.get(static_cast<uint32_t>(nodeID));
        mNodes.remove(static_cast<uint32_t>(nodeID));
    }

    /// Gives leaf `leafID` four children, made in the order 2, 3, 0, 1, and moves its
    /// entries, in list order, into them; the children are not split further. The tree is
    /// unchanged when memory runs out.
    void split(int32_t leafID) {
        QuadNode* node = mNodes.get(static_cast<uint32_t>(leafID));
        float const minU = node->mMinU;
        float const minV = node->mMinV;
        float const maxU = node->mMaxU;
        float const maxV = node->mMaxV;
        float const midU = minU + (maxU - minU) * 0.5f;
        float const midV = minV + (maxV - minV) * 0.5f;
        struct Box {
            int slot;
            float minU, minV, maxU, maxV;
        };
        Box const boxes[4] = {{2, minU, minV, midU, midV},
                              {3, midU, minV, maxU, midV},
                              {0, minU, midV, midU, maxV},
                              {1, midU, midV, maxU, maxV}};
        int32_t children[4] = {QuadNodeIDUndef, QuadNodeIDUndef, QuadNodeIDUndef, QuadNodeIDUndef};
        try {
            for (Box const& box : boxes) {
                int32_t const childID = addNode(leafID, box.minU, box.minV, box.maxU, box.maxV);
                children[box.slot] = childID;
                // Room for every entry, so that the moves below cannot fail half-way.
                mNodes.get(static_cast<uint32_t>(childID))->mEntries.reserve(node->mEntries.size());
            }
        } catch (...) {
            for (int32_t childID : children) {
                if (childID != QuadNodeIDUndef) {
                    deleteNode(childID);
                }
            }
            throw;
        }
        std::copy(children, children + 4, node->mChildren);
        for (QuadEntry const& entry : node->mEntries) {
            int32_t const nodeID = childOf(leafID, entry.mPosition);
            VESK_ASSERT(nodeID != QuadNodeIDUndef, "internal error. No child found to add data to");
            if (nodeID != QuadNodeIDUndef) {
                mNodes.get(static_cast<uint32_t>(nodeID))->mEntries.push_back(entry);
            }
        }
        EntryList(mAllocator).swap(node->mEntries);
    }

    /// Folds the four children of `nodeID` into it when all are leaves holding at most
    /// LEAF_CAPACITY entries together (children 0 to 3, each in list order), and goes on
    /// with its parent.
    void merge(int32_t nodeID) {
        while (nodeID != QuadNodeIDUndef) {
            QuadNode* node = mNodes.get(static_cast<uint32_t>(nodeID));
            size_t count = 0;
            for (int32_t childID : node->mChildren) {
                QuadNode const* child = mNodes.get(static_cast<uint32_t>(childID));
                if (!child->isLeaf()) {
                    return;
                }
                count += child->mEntries.size();
            }
            if (count > LEAF_CAPACITY) {
                return;
            }
            node->mEntries.reserve(count);
            for (int32_t& childID : node->mChildren) {
                QuadNode const* child = mNodes.get(static_cast<uint32_t>(childID));
                node->mEntries.insert(node->mEntries.end(), child->mEntries.begin(), child->mEntries.end());
            }
            for (int32_t& childID : node->mChildren) {
                deleteNode(childID);
                childID = QuadNodeIDUndef;
            }
            nodeID = node->mParent;
        }
    }

    /// Appends to `result` the entries below `nodeID` within distance² `radius2` of
    /// `center`, visiting only children whose boxes meet `rect`.
    void collect(int32_t nodeID, Rect const& rect, Math::Vec3<float> const& center, float radius2,
                 EntryList& result) const {
        QuadNode const* node = mNodes.get(static_cast<uint32_t>(nodeID));
        if (!node->isLeaf()) {
            for (int32_t childID : node->mChildren) {
                if (!isDisjoint(*mNodes.get(static_cast<uint32_t>(childID)), rect)) {
                    collect(childID, rect, center, radius2, result);
                }
            }
        }
        for (QuadEntry const& entry : node->mEntries) {
            if ((entry.mPosition - center).lengthSquared() <= radius2) {
                result.push_back(entry);
            }
        }
    }

    void clearNodes() {
        for (QuadNode* node : mNodes) {
            delete node;
        }
        mNodes.clear();
        mRoot = QuadNodeIDUndef;
    }

    SharedPtr<Memory::Allocator> mAllocator;
    float mWidth;   ///< root box extent along u
    float mHeight;  ///< root box extent along v
    int32_t mRoot;
    IDVector<QuadNode*> mNodes;
    unsigned char mMainUpAxis;
    mutable EntryList mScratch;                         ///< queryFiltered's query result
    mutable Vector<std::pair<float, uint32_t>> mOrder;  ///< queryFiltered's sort keys
};

}  // namespace Container
}  // namespace Common
}  // namespace VESK

#endif
