// The octree's outline walk: the border of each linked region traced into one outline, and
// the removal of its collinear vertices.

#include <vesk/common/container/list.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/build/navmeshoctree.h>
#include <vesk/map/build/outlinepolygon.h>

#include "build/navmeshoctreeparts.h"

#include <cmath>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

using Common::Math::Vec3;

namespace {

constexpr double PI = 3.14159265358979323846;

}  // namespace

// --- polygon pass -----------------------------------------------------------------------------

Vec3<float> NavMeshOctree::latticePoint(Vec3<int32_t> const& halfCubes) const {
    // One rounding from the box's corner: a corner or edge midpoint shared by several cells
    // comes out as the same float from each of them. Summed step by step from each cell's
    // centre, the same point differed by a float step from cell to cell far from the origin,
    // which left cracks between the polygons of neighbouring cells and bent their borders.
    double const half = static_cast<double>(mCubeSize) * 0.5;
    return Vec3<float>(static_cast<float>(static_cast<double>(mBoxMin.mX) + half * halfCubes.mX),
                       static_cast<float>(static_cast<double>(mBoxMin.mY) + half * halfCubes.mY),
                       static_cast<float>(static_cast<double>(mBoxMin.mZ) + half * halfCubes.mZ));
}

Vec3<float> NavMeshOctree::topPoint(Vec3<int32_t> const& cell) const {
    // The centre lies one half cube into the cell on every axis, the top one more up.
    return latticePoint(cell * 2 + Vec3<int32_t>(1, 1, 1) + mUp);
}

/// Traces the border of each walkable region, from its first leaf in traversal order, into
/// one outline; holes are reached over the bridge paths the border pass marked.
class NavMeshOctree::BuildFinalPolygon final : public NavMeshOctree::LeafFunctional {
public:
    BuildFinalPolygon(NavMeshOctree& octree, Common::Container::List<OutlinePolygon>& out)
        : mOctree(octree), mOut(out), mStepLimit(16 * static_cast<uint64_t>(octree.mLeaves.size()) + 16) {}

    // Most leaves start no outline: they are passed over here, where the traversal inlines
    // the test, and only the others call start.
    void operator()(Vec3<int32_t> const& cell, Octant& leaf) override {
        if ((leaf.mFlags & OCTANT_WALKABLE) != 0 && (leaf.mFlags & (OCTANT_TRACED | OCTANT_MERGENODE)) == 0 &&
            linksOf(leaf) != 15u) {
            start(cell, leaf);
        }
    }

private:
    __attribute__((noinline)) void start(Vec3<int32_t> const& cell, Octant& leaf) {
        NavMeshOctree& o = mOctree;
        // Start on a border edge that follows a linked side.
        uint32_t const links = linksOf(leaf);
        int32_t b = 0;
        for (int32_t k = 0; k < 4; ++k) {
            if ((links >> k & 1u) != 0 && (links >> ((k + 1) & 3) & 1u) == 0) {
                b = (k + 1) & 3;
                break;
            }
        }
        uint32_t heightClass = 0;
        float low = 0.0f;
        float high = 0.0f;
        o.findHeightClass(o.mCubeSize * static_cast<float>(o.clearance(cell)), heightClass, low, high);
        mOut.emplace_back(mOut.get_allocator().getAllocator());
        OutlinePolygon& polygon = mOut.back();
        polygon.mHeightClass = heightClass;
        polygon.mSurfaceTypeID = leaf.mSurfaceTypeID;
        if (!trace(polygon, o.mVisitedLeaf, cell, b)) {
            mOut.pop_back();
        }
    }

    // The walkable region lies to the left of the walking direction seen from above.
    bool trace(OutlinePolygon& polygon, uint32_t startIndex, Vec3<int32_t> const& startCell, int32_t startDirection) {
        NavMeshOctree& o = mOctree;
        Octant* const start = &o.mLeaves[startIndex];
        uint32_t index = startIndex;
        Octant* leaf = start;
        Vec3<int32_t> cell = startCell;
        int32_t b = startDirection;
        for (uint64_t steps = 0;; ++steps) {
            if (steps > mStepLimit) {
                return abandon("Outline does not close");
            }
            leaf->mFlags |= OCTANT_TRACED;
            if ((leaf->mFlags & OCTANT_MERGENODE) != 0) {
                append(polygon, midpoint(cell, b), false);
                if (!followBridgePath(polygon, index, leaf, cell, b)) {
                    return false;
                }
                append(polygon, midpoint(cell, b), false);
                append(polygon, corner(cell, b), false);
            } else {
                int32_t corners = 0;
                while (!o.isLinked(*leaf, b)) {
                    append(polygon, corner(cell, b), false);
                    b = (b + 1) & 3;
                    if (++corners == 4) {
                        return true;  // an isolated cell
                    }
                }
                b = (b + 3) & 3;
            }
            cell += o.mDirections[(b + 1) & 3];
            index = o.stepFrom(index, cell, (b + 1) & 3);
            if (index != NO_LEAF && o.isLinked(o.mLeaves[index], b)) {
                cell += o.mDirections[b];
                index = o.stepFrom(index, cell, b);
                b = (b + 3) & 3;
            }
            if (index == NO_LEAF) {
                return abandon("Outline left the walkable cells");
            }
            leaf = &o.mLeaves[index];
            if (leaf == start && b == startDirection) {
                return true;
            }
        }
    }

    // From a merge leaf with entry direction `b` along the bridge path to the border it leads
    // to; leaves `index`, `leaf`, `cell` and `b` at the path's end and its border direction.
    bool followBridgePath(OutlinePolygon& polygon, uint32_t& index, Octant*& leaf, Vec3<int32_t>& cell,
                          int32_t& b) {
        NavMeshOctree& o = mOctree;
        VESK_ASSERT_COND((leaf->mFlags & OCTANT_MERGENODE) != 0, "(leaf->mFlags & OCTANT_MERGENODE) != 0",
                         "start node must be a merge node");
        for (uint64_t steps = 0; steps <= mStepLimit; ++steps) {
            append(polygon, o.topPoint(cell), true);
            uint32_t const open = pathBitsOf(*leaf) | (~linksOf(*leaf) & 15u);
            int32_t const from = (b + 3) & 3;
            int32_t r = 4;
            for (int32_t j = from; j >= 0 && r == 4; --j) {
                r = (open >> j & 1u) != 0 ? j : 4;
            }
            for (int32_t j = 3; j > from && r == 4; --j) {
                r = (open >> j & 1u) != 0 ? j : 4;
            }
            if (r == 4) {
                return abandon("Bridge path without exit");
            }
            if (!o.isLinked(*leaf, r)) {
                b = r;
                return true;
            }
            cell += o.mDirections[r];
            index = o.stepFrom(index, cell, r);
            if (index == NO_LEAF) {
                return abandon("Outline left the walkable cells");
            }
            leaf = &o.mLeaves[index];
            b = (r + 2) & 3;
        }
        return abandon("Bridge path does not end");
    }

    Vec3<float> midpoint(Vec3<int32_t> const& cell, int32_t k) const {
        NavMeshOctree const& o = mOctree;
        return o.latticePoint(cell * 2 + Vec3<int32_t>(1, 1, 1) + o.mUp + o.mDirections[k]);
    }

    // The corner between directions k and k + 1.
    Vec3<float> corner(Vec3<int32_t> const& cell, int32_t k) const {
        NavMeshOctree const& o = mOctree;
        return o.latticePoint(cell * 2 + Vec3<int32_t>(1, 1, 1) + o.mUp + o.mDirections[k] + o.mDirections[(k + 1) & 3]);
    }

    static void append(OutlinePolygon& polygon, Vec3<float> const& position, bool bridge) {
        polygon.mOutline.push_back(OutlineVertex(position, bridge));
    }

    // The passes before keep the links and bridge marks consistent; should they not, the
    // region is left out rather than traced for ever.
    static bool abandon(char const* why) {
        VESK_ASSERT_COND(false, "outline traced", why);
        return false;
    }

    NavMeshOctree& mOctree;
    Common::Container::List<OutlinePolygon>& mOut;
    uint64_t const mStepLimit;
};

void NavMeshOctree::traceOutlines(Common::Container::List<OutlinePolygon>& out) {
    BuildFinalPolygon polygons(*this, out);
    traverseLeaves(polygons);
}

// --- outline simplification -------------------------------------------------------------------

void NavMeshOctree::simplifyCollinear(OutlinePolygon& polygon, float angleTolerance) {
    Common::Container::Vector<OutlineVertex>& outline = polygon.mOutline;
    Common::SharedPtr<Common::Memory::Allocator> const allocator = outline.get_allocator().getAllocator();
    uint32_t const n = static_cast<uint32_t>(outline.size());
    if (n < 3) {
        Common::Debug::ShowAssertMessage("polygon.size() >= 3", __FILE__, __LINE__);
        return;
    }
    float const limit = static_cast<float>(std::cos(PI - static_cast<double>(angleTolerance)));
    // The ring as links between indices; a removed vertex is marked in `kept`.
    Common::Container::Vector<uint32_t> next(allocator);
    Common::Container::Vector<uint32_t> previous(allocator);
    Common::Container::Vector<bool> kept(n, true, allocator);
    next.resize(n);
    previous.resize(n);
    for (uint32_t i = 0; i < n; ++i) {
        next[i] = i + 1 == n ? 0 : i + 1;
        previous[i] = i == 0 ? n - 1 : i - 1;
    }
    uint32_t remaining = n;

    // Whether v lies on the line between its neighbours (within the tolerance); then it is
    // removed. False when a removal would leave fewer than three vertices: the outline is
    // emptied instead.
    bool emptied = false;
    auto removeIfCollinear = [&](uint32_t v) -> bool {
        Vec3<float> toPrevious = outline[previous[v]].mPosition - outline[v].mPosition;
        Vec3<float> toNext = outline[next[v]].mPosition - outline[v].mPosition;
        toPrevious.normalize();
        toNext.normalize();
        if (!(toPrevious.dot(toNext) <= limit)) {
            return false;
        }
        if (remaining - 1 < 3) {
            emptied = true;
            return true;
        }
        next[previous[v]] = next[v];
        previous[next[v]] = previous[v];
        kept[v] = false;
        --remaining;
        return true;
    };

    uint32_t end = 0;
    uint32_t current = next[0];
    if (removeIfCollinear(0)) {
        end = previous[0];
    }
    while (!emptied) {
        bool const last = current == end;
        uint32_t const following = next[current];
        removeIfCollinear(current);
        current = following;
        if (last) {
            break;
        }
    }
    if (emptied) {
        outline.clear();
        return;
    }
    uint32_t write = 0;
    for (uint32_t i = 0; i < n; ++i) {
        if (kept[i]) {
            outline[write++] = outline[i];
        }
    }
    outline.resize(write);
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
