#ifndef VESK_MAP_PATH_MIDPOINTCROSSINGSTORAGE_H
#define VESK_MAP_PATH_MIDPOINTCROSSINGSTORAGE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/path/compiledsearchconfig.h>

#include "path/astar/navmeshastarstorage.h"
#include "path/midpointastarmap.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Path {

/// The cost policy of the midpoint search for straight paths: a move from a node's crossing
/// point to the next one runs inside the node it leaves, so it is priced at that node's
/// surface factor; the step into the next node and that node's own passability
/// (CompiledSearchConfig::findEdgeFactor) still decide whether the move can be made at all.
struct MidpointCrossingEdgeCost {
    template <class Goal>
    static float cost(Goal const& goal, GlobalNodeID from, GlobalNodeID to, float distance) {
        float factor = 0.0f;
        if (!findFactor(goal, from, to, factor)) {
            // The configuration raises its assertion for the node that is not there.
            return goal.getConfig()->computeEdgeCosts(from, to, distance);
        }
        return applyFactor(factor, distance);
    }
    template <class Goal>
    static bool findFactor(Goal const& goal, GlobalNodeID from, GlobalNodeID to, float& factor) {
        return goal.findLeavingFactor(from, to, factor);
    }
    static float applyFactor(float factor, float distance) {
        return CompiledSearchConfig::applyEdgeFactor(factor, distance);
    }
};

/// The node storage of the midpoint search when it straightens its path
/// (SearchConfig::setStraightPaths). The search nodes are the mesh nodes, as ever, but a node
/// no longer stands at its middle point: it stands where the way to it crosses into it. From
/// a node standing at p, the neighbour across edge (a, b) stands at the point of that edge
/// where the line from p to the goal crosses it, or, where the line misses the edge, at the
/// edge's end nearest that line (at the point of the edge nearest p when the line heads away
/// from it). The moves between such points follow the ground a pulled-tight path takes far
/// better than moves between middle points do: a large node is no longer dear to pass
/// through near its edge, where a middle point would lie metres away, so the search picks
/// the corridor whose straightened path is short. The path itself still runs through edge
/// midpoints (MidpointAStarGoal), to be straightened.
///
/// A node's point depends on the way to it, so it is kept per node beside its record: the
/// point of the parent link the node has, set whenever a walk gives it that link. The start
/// nodes stand at the start position. Memory as NavMeshAStarStorage's, and one point per
/// node; init sizes it, so searching allocates nothing.
class MidpointCrossingStorage : public NavMeshAStarStorage<MidpointAStarMap, MidpointCrossingEdgeCost> {
    typedef NavMeshAStarStorage<MidpointAStarMap, MidpointCrossingEdgeCost> Base;

public:
    /// A closed node keeps the way it was closed with (see AStarSearch).
    static constexpr bool LOWERS_CLOSED = false;

    MidpointCrossingStorage(MidpointAStarMap const* map, Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : Base(map, allocator),
          mPositions(allocator),
          mNavMesh(map->getNavMesh()),
          mXAxis(mNavMesh->getXAxis()),
          mYAxis(mNavMesh->getYAxis()),
          mStart(0.0f, 0.0f, 0.0f),
          mAim(0.0f, 0.0f, 0.0f) {}

    /// See NavMeshAStarStorage::init; sizes the points beside the records.
    void init(NavMeshContainer const* container) {
        Base::init(container);
        uint32_t const numSectors = getNumSectors();
        while (mPositions.size() < numSectors) {
            mPositions.emplace_back(this->mAllocator);
        }
        for (uint32_t sectorID = 0; sectorID < numSectors; ++sectorID) {
            uint32_t const numNodes = getNumNodes(sectorID);
            if (mPositions[sectorID].size() < numNodes) {
                mPositions[sectorID].resize(numNodes);
            }
        }
    }

    /// The start position, where the start nodes stand, and the goal position, which the
    /// lines aim at; set before each search.
    void setEnds(Common::Math::Vec3<float> const& start, Common::Math::Vec3<float> const& goal) {
        mXAxis = mNavMesh->getXAxis();
        mYAxis = mNavMesh->getYAxis();
        mStart = start;
        mAim = goal;
        mAimInPlane = toPlane(goal);
    }

    /// Where node `id` stands, its record being `record` (one the search has reached).
    Common::Math::Vec3<float> const* findPosition(GlobalNodeID id, Record const* record) const {
        return MidpointAStarMap::hasParent(*record) ? &mPositions[id.getSectorID()][id.getNodeIndex()] : &mStart;
    }
    /// The same for a node whose record the caller does not hold.
    Common::Math::Vec3<float> const* findPosition(GlobalNodeID id) {
        return findPosition(id, getRecord(id));
    }

    /// Calls visit(neighbour, its point, link, its record, a callable answering the distance
    /// from the point to the goal) for each neighbour of `id` that the tables hold, in edge order; a neighbour the
    /// visit gives this link stands at that point from then on.
    template <class Visit>
    void forEachSuccessor(GlobalNodeID id, Visit&& visit) {
        NavMeshSector const* sector = mNavMesh->findLoadedSector(id);
        if (sector == nullptr) {
            return;
        }
        Common::Math::Vec3<float> const from = *findPosition(id);
        Common::Math::Vec2<float> const fromInPlane = toPlane(from);
        Common::Math::Vec2<float> const ahead = mAimInPlane - fromInPlane;
        NavMeshNode const& node = sector->getNode(id.getNodeIndex());
        uint32_t const n = node.mNumEdges;
        uint32_t const numVertices = sector->getNumVertices();
        for (uint32_t edge = 0; edge < n; ++edge) {
            GlobalNodeID const neighbour = node.mEdges[edge].mNeighbour;
            // A neighbour in this sector is there with it; one in another must be loaded.
            if (!neighbour.isValid() || !covers(neighbour) ||
                (neighbour.getSectorID() != id.getSectorID() && mNavMesh->findLoadedSector(neighbour) == nullptr)) {
                continue;
            }
            // A closed node keeps its way (LOWERS_CLOSED): the search has nothing to do there.
            if (getState(neighbour) == ASTAR_NODE_CLOSED) {
                continue;
            }
            uint32_t const a = node.mEdges[edge].mVertexID;
            uint32_t const b = node.mEdges[edge + 1 < n ? edge + 1 : 0].mVertexID;
            if (a >= numVertices || b >= numVertices) {
                continue;
            }
            Common::Math::Vec3<float> const& start = sector->getVertex(a);
            Common::Math::Vec3<float> const& end = sector->getVertex(b);
            Common::Math::Vec2<float> const startInPlane = toPlane(start);
            Common::Math::Vec2<float> const along = toPlane(end) - startInPlane;
            Common::Math::Vec2<float> const offset = startInPlane - fromInPlane;
            float const denominator = ahead.cross(along);
            float s;
            if (offset.cross(along) * denominator > 0.0f) {
                // The line to the goal meets the edge's line ahead: there.
                s = offset.cross(ahead) / denominator;
            } else {
                float const lengthSquared = along.lengthSquared();
                s = lengthSquared > 0.0f ? -offset.dot(along) / lengthSquared : 0.0f;
            }
            s = s > 0.0f ? (s < 1.0f ? s : 1.0f) : 0.0f;  // NaN to the first end
            Common::Math::Vec3<float> const position = start + (end - start) * s;
            PolyEdgeKey const link(id, static_cast<int32_t>(edge));
            Record* record = getRecord(neighbour);
            Common::Math::Vec3<float> const& aim = mAim;
            visit(neighbour, position, link, record, [&position, &aim] { return (position - aim).length(); });
            if (record->mParent == link) {
                mPositions[neighbour.getSectorID()][neighbour.getNodeIndex()] = position;
            }
        }
    }

private:
    Common::Math::Vec2<float> toPlane(Common::Math::Vec3<float> const& point) const {
        return Common::Math::Vec2<float>(mXAxis.dot(point), mYAxis.dot(point));
    }

    Common::Container::Vector<Common::Container::Vector<Common::Math::Vec3<float>>> mPositions;
    NavMeshContainer const* mNavMesh;
    Common::Math::Vec3<float> mXAxis;  ///< the mesh plane's axes, read once a search
    Common::Math::Vec3<float> mYAxis;
    Common::Math::Vec3<float> mStart;
    Common::Math::Vec3<float> mAim;
    Common::Math::Vec2<float> mAimInPlane;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
