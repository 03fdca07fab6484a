#include <vesk/common/geom/intersect.h>
#include <vesk/common/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/path/navmeshraytrace.h>

#include "memory/mapallocator.h"
#include "path/meshaccess.h"

#include <algorithm>
#include <cfloat>
#include <cstring>

namespace VESK {
namespace Map {
namespace Path {

using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

/// A sound mesh never passes more nodes at one and the same distance than meet at one
/// corner; a damaged one (links that contradict the geometry) could pass them forever.
constexpr uint32_t MAX_STEPS_WITHOUT_PROGRESS = 64;

/// As many nodes as meet at one corner of a sound mesh, and a bound on going round a corner
/// of a damaged one.
constexpr uint32_t MAX_NODES_AROUND_A_CORNER = 64;

/// A direction along one of a corner's edges counts as inside that corner's angle: float
/// rounding of the corners tilts such an edge by a few steps either way.
constexpr float ALONG_AN_EDGE = 1e-5f;

}  // namespace

NavMeshRayTrace::NavMeshRayTrace(NavMeshContainer const* navMesh)
    : mNavMesh(navMesh),
      mCachedStart(FLT_MAX, FLT_MAX, FLT_MAX),
      mStartNode(GlobalNodeID::INVALID_NODEID),
      mLastNode(GlobalNodeID::INVALID_NODEID),
      mCrossedNodes(allocatorOf(*navMesh)),
      mCurrentHeight(FLT_MAX),
      mWalked(0.0f),
      mLength(0.0f),
      mMaxStepUp(0.0f),
      mMaxStepDown(0.0f),
      mClearance(0.0f),
      mStoreCrossedNodes(false),
      mWalkableSurfaces(Common::Interface::getGlobalAllocator()),
      mCost(0.0f) {}

NavMeshRayTrace::~NavMeshRayTrace() {}

float NavMeshRayTrace::traceRay(Vec3<float> const& start, GlobalNodeID startNode, Vec3<float> const& direction,
                                float length, float clearance, float maxStepUp, float maxStepDown) {
    // A negative distance answered as reached would read as -1.0, "cannot start", or as a
    // length the ray walked backwards; NaN compares with no distance.
    if (length != -1.0f && !(length >= 0.0f)) {
        return -1.0f;
    }
    if (!setUp(start, startNode, direction, length, clearance, maxStepUp, maxStepDown)) {
        return -1.0f;
    }
    walk();
    return mWalked;
}

float NavMeshRayTrace::traceRay(Vec3<float> const& start, Vec3<float> const& direction, float length,
                                float clearance, float maxStepUp, float maxStepDown) {
    return traceRay(start, GlobalNodeID::INVALID_NODEID, direction, length, clearance, maxStepUp, maxStepDown);
}

bool NavMeshRayTrace::traceRay(Vec3<float> const& start, GlobalNodeID startNode, Vec3<float> const& end,
                               float clearance, float maxStepUp, float maxStepDown) {
    if (!setUp(start, startNode, end - start, -1.0f, clearance, maxStepUp, maxStepDown)) {
        return false;
    }
    walk();
    // A trace of length 0 also ends at its start when the start node fails a test, and then
    // ends in no node.
    if (mWalked != mLength || !mLastNode.isValid()) {
        return false;
    }
    // The end of a line along a path lies on the border between two nodes, where the
    // exact test answers by the float rounding of their corners.
    return mNavMesh->isPointNearNode(end, mLastNode) || stepOntoBorderNeighbour(end);
}

bool NavMeshRayTrace::stepOntoBorderNeighbour(Vec3<float> const& end) {
    NavMeshSector const* sector = findLoadedSector(*mNavMesh, mLastNode);
    if (sector == nullptr) {
        return false;
    }
    NavMeshNode const& node = sector->getNode(mLastNode.getNodeIndex());
    uint32_t const numVertices = sector->getNumVertices();
    Vec2<float> const endInPlane = toPlane(end);
    float const tolerance = mNavMesh->getPointTolerance(end);
    for (uint32_t i = 0; i < node.mNumEdges; ++i) {
        uint32_t const from = node.mEdges[i].mVertexID;
        uint32_t const to = node.mEdges[i + 1 == node.mNumEdges ? 0 : i + 1].mVertexID;
        GlobalNodeID const neighbourID = node.mEdges[i].mNeighbour;
        if (from >= numVertices || to >= numVertices || !neighbourID.isValid()) {
            continue;
        }
        Vec2<float> const a = toPlane(sector->getVertex(from));
        Vec2<float> const along = toPlane(sector->getVertex(to)) - a;
        float const lengthSquared = along.dot(along);
        float const t =
            lengthSquared > 0.0f ? std::max(0.0f, std::min(1.0f, (endInPlane - a).dot(along) / lengthSquared)) : 0.0f;
        if ((a + along * t - endInPlane).length() > tolerance) {
            continue;
        }
        NavMeshSector const* neighbourSector = findLoadedSector(*mNavMesh, neighbourID);
        if (neighbourSector == nullptr) {
            continue;
        }
        uint32_t const neighbourIndex = neighbourID.getNodeIndex();
        NavMeshNode const& neighbour = neighbourSector->getNode(neighbourIndex);
        Vec3<float> const* corner = findFirstCorner(*neighbourSector, neighbour);
        if (corner == nullptr) {
            continue;
        }
        // Both grounds where the end lies, as where the ray crosses any border.
        float const height = neighbourSector->isNodeFlat(neighbourIndex)
                                 ? mNavMesh->getUpDirection().dot(*corner)
                                 : neighbourSector->getGroundHeightInPlane(endInPlane, neighbourIndex);
        if (!admits(neighbour, height) || !mNavMesh->isPointNearNode(end, neighbourID)) {
            continue;
        }
        // The step is taken right at the end: no stretch inside the neighbour to price.
        mCurrentHeight = height;
        mLastNode = neighbourID;
        if (mStoreCrossedNodes) {
            mCrossedNodes.push_back(neighbourID);
        }
        return true;
    }
    return false;
}

inline bool NavMeshRayTrace::admits(NavMeshNode const& node, float height) const {
    if (mCurrentHeight - height > mMaxStepDown || height - mCurrentHeight > mMaxStepUp) {
        return false;
    }
    if (mNavMesh->getHeightClassHeight(node.mHeightClass) < mClearance) {
        return false;
    }
    return mWalkableSurfaces.empty() ||
           std::find(mWalkableSurfaces.begin(), mWalkableSurfaces.end(), node.mSurfaceTypeID) !=
               mWalkableSurfaces.end();
}

bool NavMeshRayTrace::traceRay(Vec3<float> const& start, Vec3<float> const& end, float clearance, float maxStepUp,
                               float maxStepDown) {
    return traceRay(start, GlobalNodeID::INVALID_NODEID, end, clearance, maxStepUp, maxStepDown);
}

void NavMeshRayTrace::forgetLastTrace() {
    mCachedStart = Vec3<float>(FLT_MAX, FLT_MAX, FLT_MAX);
    mStartNode = GlobalNodeID::INVALID_NODEID;
    mLastNode = GlobalNodeID::INVALID_NODEID;
    mCrossedNodes.clear();
    mCurrentHeight = FLT_MAX;
    mWalked = 0.0f;
    mLength = 0.0f;
    mCost = 0.0f;
}

void NavMeshRayTrace::addWalkableSurface(unsigned int surfaceTypeID) { mWalkableSurfaces.push_back(surfaceTypeID); }

void NavMeshRayTrace::setCostFunc(CompiledSearchConfigPtr const& costFunc) { mCostFunc = costFunc; }

Vec2<float> NavMeshRayTrace::pointAt(float parameter) const { return mStartInPlane + mDirectionInPlane * parameter; }

Vec2<float> NavMeshRayTrace::toPlane(Vec3<float> const& point) const {
    return Vec2<float>(mNavMesh->getXAxis().dot(point), mNavMesh->getYAxis().dot(point));
}

bool NavMeshRayTrace::setUp(Vec3<float> const& start, GlobalNodeID startNode, Vec3<float> const& direction,
                            float length, float clearance, float maxStepUp, float maxStepDown) {
    // A new start takes the node given or found under it; an unchanged one keeps its node,
    // unless that node has gone (its sector unloaded or replaced) or was never found.
    bool newStart = start != mCachedStart;
    if (newStart || findLoadedSector(*mNavMesh, mStartNode) == nullptr) {
        mStartNode = startNode.isValid() ? startNode : mNavMesh->searchNode(start);
        mCachedStart = start;
        mStartInPlane = toPlane(start);
    }
    NavMeshSector const* sector = findLoadedSector(*mNavMesh, mStartNode);
    Vec3<float> const* corner =
        sector != nullptr ? findFirstCorner(*sector, sector->getNode(mStartNode.getNodeIndex())) : nullptr;
    if (corner == nullptr) {
        return false;
    }

    mDirectionInPlane = toPlane(direction);
    mLength = length;
    if (length == -1.0f) {
        mLength = mDirectionInPlane.normalize();
    }
    uint32_t const startIndex = mStartNode.getNodeIndex();
    mCurrentHeight = sector->isNodeFlat(startIndex) ? mNavMesh->getUpDirection().dot(*corner)
                                                    : sector->getGroundHeightInPlane(mStartInPlane, startIndex);
    mCrossedNodes.clear();
    mLastNode = GlobalNodeID::INVALID_NODEID;
    mWalked = 0.0f;
    mCost = 0.0f;
    mClearance = clearance;
    mMaxStepUp = maxStepUp;
    mMaxStepDown = maxStepDown;
    return true;
}

void NavMeshRayTrace::walk() {
    float previousExit = -1.0f;
    GlobalNodeID nodeID = nodeAroundStartCorner();
    if (nodeID != mStartNode) {
        // The ray runs into this node from the corner it starts on: that corner's own edges
        // are no exits, though the ray touches them at the start. The start node is left at
        // that corner, with no stretch inside it.
        previousExit = mNavMesh->getPointTolerance(mCachedStart) / mDirectionInPlane.length();
        if (mStoreCrossedNodes) {
            mCrossedNodes.push_back(mStartNode);
        }
    }
    uint32_t stepsWithoutProgress = 0;
    for (bool first = true;; first = false) {
        NavMeshSector const* sector = findLoadedSector(*mNavMesh, nodeID);
        if (sector == nullptr) {
            return;
        }
        uint32_t const nodeIndex = nodeID.getNodeIndex();
        NavMeshNode const& node = sector->getNode(nodeIndex);
        Vec3<float> const* corner = findFirstCorner(*sector, node);
        if (corner == nullptr) {
            return;
        }
        // Both heights are taken where the ray crosses into the node: a step is what the
        // ground does there, not what the nodes' corners elsewhere do. setUp has taken the
        // start node's at the very start point already.
        bool const flat = sector->isNodeFlat(nodeIndex);
        float height = mCurrentHeight;
        if (flat) {
            height = mNavMesh->getUpDirection().dot(*corner);
        } else {
            Vec2<float> const entry = pointAt(mWalked);
            bool const atStart = first && nodeID == mStartNode &&
                                 std::memcmp(&entry, &mStartInPlane, sizeof(entry)) == 0;
            if (!atStart) {
                height = sector->getGroundHeightInPlane(entry, nodeIndex);
            }
        }
        if (!admits(node, height)) {
            return;
        }
        mCurrentHeight = height;
        if (mStoreCrossedNodes) {
            mCrossedNodes.push_back(nodeID);
        }

        float exitParameter = 0.0f;
        int32_t exitEdge = findExitEdge(*sector, node, previousExit, exitParameter);
        mLastNode = nodeID;
        if (exitEdge < 0) {
            // A ray that ends on a corner of this node, where the edges it would leave by
            // meet the one it came in by, may come in a float step before its end and find
            // its way out behind it: within the point tolerance of the end it has reached it.
            if ((mLength - mWalked) * mDirectionInPlane.length() <= mNavMesh->getPointTolerance(mCachedStart)) {
                addCost(nodeID, mLength - mWalked);
                mWalked = mLength;
                if (!flat) {
                    mCurrentHeight = sector->getGroundHeightInPlane(pointAt(mLength), nodeIndex);
                }
            }
            return;
        }
        if (exitParameter >= mLength || endsOnBorder(node.mEdges[exitEdge].mNeighbour, exitParameter)) {
            addCost(nodeID, mLength - mWalked);
            mWalked = mLength;
            if (!flat) {
                mCurrentHeight = sector->getGroundHeightInPlane(pointAt(mLength), nodeIndex);
            }
            return;
        }
        if (!flat) {
            mCurrentHeight = sector->getGroundHeightInPlane(pointAt(exitParameter), nodeIndex);
        }
        addCost(nodeID, exitParameter - mWalked);
        stepsWithoutProgress = exitParameter == mWalked ? stepsWithoutProgress + 1 : 0;
        mWalked = exitParameter;
        previousExit = exitParameter;
        nodeID = node.mEdges[exitEdge].mNeighbour;
        if (!nodeID.isValid() || stepsWithoutProgress > MAX_STEPS_WITHOUT_PROGRESS) {
            return;
        }
    }
}

bool NavMeshRayTrace::endsOnBorder(GlobalNodeID beyond, float exitParameter) const {
    // A ray along a border meets that border's line at a slant of float steps, and where it
    // heads for the border's corner it meets it a hair before its end: the end lies on the
    // border within the point tolerance, as far as searchNode still finds a node.
    return !beyond.isValid() &&
           (mLength - exitParameter) * mDirectionInPlane.length() <= mNavMesh->getPointTolerance(mCachedStart);
}

int32_t NavMeshRayTrace::findCorner(NavMeshSector const& sector, NavMeshNode const& node, float tolerance) const {
    uint32_t const numVertices = sector.getNumVertices();
    int32_t best = -1;
    float bestDistance = tolerance;
    for (uint32_t i = 0; i < node.mNumEdges; ++i) {
        uint32_t const vertex = node.mEdges[i].mVertexID;
        if (vertex >= numVertices) {
            return -1;
        }
        float const distance = (toPlane(sector.getVertex(vertex)) - mStartInPlane).length();
        if (distance <= bestDistance) {
            best = static_cast<int32_t>(i);
            bestDistance = distance;
        }
    }
    return best;
}

bool NavMeshRayTrace::holdsRay(NavMeshSector const& sector, NavMeshNode const& node, uint32_t corner) const {
    uint32_t const numEdges = node.mNumEdges;
    Vec2<float> const at = toPlane(sector.getVertex(node.mEdges[corner].mVertexID));
    Vec2<float> const out = toPlane(sector.getVertex(node.mEdges[(corner + 1) % numEdges].mVertexID)) - at;
    Vec2<float> const back = toPlane(sector.getVertex(node.mEdges[(corner + numEdges - 1) % numEdges].mVertexID)) - at;
    float const length = mDirectionInPlane.length();
    // Counter-clockwise polygons: the node lies left of the edge that leaves the corner and
    // right of the one that reaches it, read from the corner.
    return out.cross(mDirectionInPlane) >= -ALONG_AN_EDGE * out.length() * length &&
           mDirectionInPlane.cross(back) >= -ALONG_AN_EDGE * back.length() * length;
}

GlobalNodeID NavMeshRayTrace::nodeAroundStartCorner() const {
    NavMeshSector const* sector = findLoadedSector(*mNavMesh, mStartNode);
    if (sector == nullptr || !(mLength > 0.0f) || !(mDirectionInPlane.length() > 0.0f)) {
        return mStartNode;
    }
    NavMeshNode const& start = sector->getNode(mStartNode.getNodeIndex());
    float const tolerance = mNavMesh->getPointTolerance(mCachedStart);
    int32_t const corner = start.mNumEdges >= 3 ? findCorner(*sector, start, tolerance) : -1;
    if (corner < 0 || holdsRay(*sector, start, static_cast<uint32_t>(corner))) {
        return mStartNode;
    }
    // Round the corner both ways, across the edges that meet there: one way crosses the edge
    // that leaves the corner in each node, the other the edge that reaches it.
    for (int way = 0; way < 2; ++way) {
        NavMeshNode const* node = &start;
        uint32_t at = static_cast<uint32_t>(corner);
        for (uint32_t step = 0; step < MAX_NODES_AROUND_A_CORNER; ++step) {
            uint32_t const edge = way == 0 ? at : (at + node->mNumEdges - 1) % node->mNumEdges;
            GlobalNodeID const nextID = node->mEdges[edge].mNeighbour;
            NavMeshSector const* nextSector = nextID.isValid() && nextID != mStartNode
                                                  ? findLoadedSector(*mNavMesh, nextID)
                                                  : nullptr;
            if (nextSector == nullptr) {
                break;
            }
            NavMeshNode const& next = nextSector->getNode(nextID.getNodeIndex());
            // Each sector keeps its own copy of a corner, float steps from the others.
            int32_t const nextCorner = next.mNumEdges >= 3 ? findCorner(*nextSector, next, tolerance) : -1;
            if (nextCorner < 0) {
                break;
            }
            if (holdsRay(*nextSector, next, static_cast<uint32_t>(nextCorner))) {
                return nextID;
            }
            node = &next;
            at = static_cast<uint32_t>(nextCorner);
        }
    }
    return mStartNode;
}

int32_t NavMeshRayTrace::findExitEdge(NavMeshSector const& sector, NavMeshNode const& node, float previousExit,
                                      float& exitParameter) const {
    int32_t const exit = findExitEdge<false>(sector, node, previousExit, 0.0f, exitParameter);
    if (exit >= 0 && node.mEdges[exit].mNeighbour.isValid()) {
        return exit;
    }
    // Rare, so the slack is worked out here rather than for every trace.
    float const planeLength = mDirectionInPlane.length();
    if (!(planeLength > 0.0f)) {
        return exit;
    }
    float const tolerance = mNavMesh->getPointTolerance(mCachedStart);
    if (exit >= 0) {
        // A ray that starts on a corner where the mesh ends on one side crosses both edges of
        // that corner at the start, and the first in order may be the border: heading into the
        // node beyond the other edge, it would stop before it moved, and a body that a move
        // left on that corner would stand there for good. It leaves through the edge at the
        // start that leads on. Only at the start, as below.
        float const entered = std::max(0.0f, previousExit);
        float beside = 0.0f;
        int32_t const linked = entered * planeLength <= tolerance && exitParameter * planeLength <= tolerance
                                   ? findEdgeBeside(sector, node, mStartInPlane, tolerance, exitParameter, beside, true)
                                   : -1;
        if (linked >= 0) {
            exitParameter = beside;
            return linked;
        }
        return exit;
    }
    if (previousExit < 0.0f) {
        // The start node may hold the start only within the point tolerance (searchNode): a
        // start that lies that little beyond its border, where a move along the mesh may well
        // have ended, still leaves the node through that border. Taken from that far behind
        // the start, the ray finds the border and leaves through it at 0.
        int32_t const behind = findExitEdge<true>(sector, node, previousExit, tolerance / planeLength, exitParameter);
        if (behind >= 0) {
            return behind;
        }
    }
    // Where nodes meet at a corner, each sector keeps its own copy of that corner, and the
    // copies may lie float steps apart. A ray that starts on such a corner can then enter a
    // node there and miss it by those steps, with no exit ahead: it leaves at once through
    // the edge beside the start which it heads out of. Only at the start, where a move that
    // ended on the corner stands: further along, a ray that stops at a corner has brought the
    // entity there, and the next trace starts on it.
    float const entered = std::max(0.0f, previousExit);
    if (entered * planeLength > tolerance) {
        return exit;
    }
    return findEdgeBeside(sector, node, mStartInPlane, tolerance, entered, exitParameter, false);
}

int32_t NavMeshRayTrace::findEdgeBeside(NavMeshSector const& sector, NavMeshNode const& node,
                                        Vec2<float> const& point, float tolerance, float parameter,
                                        float& exitParameter, bool linkedOnly) const {
    uint32_t const numEdges = node.mNumEdges;
    uint32_t const numVertices = sector.getNumVertices();
    int32_t best = -1;
    float bestDistance = 0.0f;
    bool bestLinked = false;
    for (uint32_t i = 0; i < numEdges; ++i) {
        NodeEdge const& edge = node.mEdges[i];
        uint32_t const from = edge.mVertexID;
        uint32_t const to = node.mEdges[i + 1 == numEdges ? 0 : i + 1].mVertexID;
        if (from >= numVertices || to >= numVertices || (mLastNode.isValid() && edge.mNeighbour == mLastNode) ||
            (linkedOnly && !edge.mNeighbour.isValid())) {
            continue;
        }
        Vec2<float> const a = toPlane(sector.getVertex(from));
        Vec2<float> const along = toPlane(sector.getVertex(to)) - a;
        // Counter-clockwise polygons: the ray heads out of an edge that turns left of it.
        if (!(mDirectionInPlane.cross(along) > 0.0f)) {
            continue;
        }
        float const lengthSquared = along.dot(along);
        float const s =
            lengthSquared > 0.0f ? std::max(0.0f, std::min(1.0f, (point - a).dot(along) / lengthSquared)) : 0.0f;
        float const distance = (a + along * s - point).length();
        bool const linked = edge.mNeighbour.isValid();
        // The nearest edge; of two as near (both ends at the corner), the one that leads on.
        bool const better = best < 0 ? distance <= tolerance
                                     : distance < bestDistance || (distance == bestDistance && linked && !bestLinked);
        if (better) {
            best = static_cast<int32_t>(i);
            bestDistance = distance;
            bestLinked = linked;
        }
    }
    if (best >= 0) {
        exitParameter = parameter;
    }
    return best;
}

template <bool SLACKED>
int32_t NavMeshRayTrace::findExitEdge(NavMeshSector const& sector, NavMeshNode const& node, float previousExit,
                                      float slack, float& exitParameter) const {
    uint32_t const numEdges = node.mNumEdges;
    if (numEdges == 0) {
        return -1;
    }
    uint32_t const numVertices = sector.getNumVertices();
    Vec2<float> const origin = SLACKED ? mStartInPlane - mDirectionInPlane * slack : mStartInPlane;
    // Each corner is brought into the plane once: an edge's end is the next edge's start.
    bool fromInside = node.mEdges[0].mVertexID < numVertices;
    Vec2<float> a = fromInside ? toPlane(sector.getVertex(node.mEdges[0].mVertexID)) : Vec2<float>();
    for (uint32_t i = 0; i < numEdges; ++i) {
        NodeEdge const& edge = node.mEdges[i];
        uint32_t const to = node.mEdges[i + 1 == numEdges ? 0 : i + 1].mVertexID;
        bool const toInside = to < numVertices;
        Vec2<float> const b = toInside ? toPlane(sector.getVertex(to)) : Vec2<float>();
        bool const candidate = fromInside && toInside && !(mLastNode.isValid() && edge.mNeighbour == mLastNode);
        if (candidate) {  // not the way back, and both corners in the sector
            float t = 0.0f;
            // Polygons run counter-clockwise: the ray leaves through edges that turn left of it.
            // That cheap test goes first, as it turns away about half the edges before the
            // crossing is worked out.
            if (mDirectionInPlane.cross(b - a) >= 0.0f &&
                Common::Geom::Intersect::LineRay(t, origin, mDirectionInPlane, a, b) &&
                (SLACKED ? t - slack : t) >= previousExit) {
                exitParameter = SLACKED ? std::max(0.0f, t - slack) : t;
                return static_cast<int32_t>(i);
            }
        }
        a = b;
        fromInside = toInside;
    }
    return -1;
}

void NavMeshRayTrace::addCost(GlobalNodeID node, float stretch) {
    if (!mCostFunc.isNull()) {
        mCost += mCostFunc->computeEdgeCosts(node, node, stretch);
    }
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK
