#include <vesk/map/mapmemorypool.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/pathstraightener.h>

#include "navmesh/vec3axis.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace VESK {
namespace Map {
namespace Path {

using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

/// Of the cube, how near the line may pass an edge end before it bends there (see nearness).
constexpr float NEARNESS_OF_CUBE = 1.0f / 256.0f;

/// How near the line may pass an edge end before it bends round it instead: within rounding
/// of an end, whether the line passes on this or that side of it is up to the last bits, and
/// a line that grazes the end on the wrong side leaves the corridor there (a ray trace along
/// it may take the node beyond). A millimetre or so on a mesh in metres, and no less than the
/// point tolerance there (about ten float steps of the coordinates).
float nearness(NavMeshContainer const& mesh, Vec3<float> const& point) {
    return std::max(mesh.getCubeSize() * NEARNESS_OF_CUBE, mesh.getPointTolerance(point));
}

/// Whether an edge end at `candidate` (from the apex) narrows a funnel side that runs from
/// the apex through `side`: it lies inside the side's line by more than |`nearness`| (inside
/// is to the left for `nearness` > 0, the right side, and to the right for `nearness` < 0,
/// the left side), or within that of the line and no farther out than the side's end. An end
/// on the line farther out leaves the side at its nearer end, so that a line along the side
/// bends there instead of grazing it.
bool narrows(Vec2<float> const& side, Vec2<float> const& candidate, float nearness) {
    float const turn = nearness > 0.0f ? side.cross(candidate) : -side.cross(candidate);
    float const slack = std::fabs(nearness) * side.length();
    if (turn > slack) {
        return true;
    }
    return turn >= -slack && candidate.lengthSquared() <= side.lengthSquared();
}

Common::SharedPtr<Common::Memory::Allocator> const& orMapAllocator(
    Common::SharedPtr<Common::Memory::Allocator> const& allocator) {
    return allocator.isNull() ? MapMemoryPool::getLowAllocThreadSafeAllocator() : allocator;
}

/// Where the plane segment `from` -> `to` crosses the edge `right` -> `left` (given in space
/// and in the plane): the point of the edge there, so at the edge's height. A segment along
/// the edge takes the edge's point nearest to `from`; the answer never lies beyond the edge.
Vec3<float> crossingOf(Vec3<float> const& right, Vec3<float> const& left, Vec2<float> const& rightInPlane,
                       Vec2<float> const& leftInPlane, Vec2<float> const& from, Vec2<float> const& to) {
    Vec2<float> const along = leftInPlane - rightInPlane;
    Vec2<float> const direction = to - from;
    float const denominator = along.cross(direction);
    float t = 0.0f;
    if (denominator != 0.0f) {
        t = (from - rightInPlane).cross(direction) / denominator;
    } else if (along.lengthSquared() > 0.0f) {
        t = (from - rightInPlane).dot(along) / along.lengthSquared();
    }
    // Rounding puts a crossing at an end of the edge a little beyond it; NaN goes to the right end.
    t = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    return right + (left - right) * t;
}

/// `point`, on an edge of node `node`, moved onto that node's ground where the node has a
/// height detail. An end moved in from its corner by a clearance lies on the straight line
/// between the edge's corners, and a detail's ground may stray from that line (a stair the
/// detail follows): a path point there would float above the ground, or sink below it, out of
/// the node's vertical band. Both nodes of an edge sample it alike, so either gives the same
/// height; corner heights alone follow the line along an edge, and flat nodes keep it too.
Vec3<float> onGround(NavMeshContainer const& mesh, GlobalNodeID node, Vec3<float> point) {
    NavMeshSector const* sector = mesh.findLoadedSector(node);
    if (sector != nullptr && !sector->getNodeHeightDetail(node.getNodeIndex()).isEmpty()) {
        axisComponent(point, mesh.getMainAxis()) = sector->getGroundCoordinate(point, node.getNodeIndex());
    }
    return point;
}

/// The most nodes looked at round one corner before it counts as the border's: more nodes
/// than that rarely meet at a corner, and a corner taken for a border's costs only a bend.
constexpr int MOST_NODES_ROUND_A_CORNER = 32;

/// How often the ends of edges whose legs pass a corner too near are moved farther and the
/// line pulled again; each round brings a leg between two ends round one corner most of the
/// way, so a few settle it.
constexpr int WIDENING_ROUNDS = 4;

/// The share of the clearance a leg may pass a corner at without its ends moving: legs
/// round a corner are chords of the circle the ends lie on, never quite at the clearance.
constexpr float CLEARANCE_KEPT = 0.97f;

/// Whether the walkable mesh ends at the corner at `corner` (in the plane) of the edge
/// between `node` and `neighbour`: turning round the corner from `node`, away from
/// `neighbour`, through each node's other edge at the corner, meets an edge without a
/// neighbour (or into a sector not loaded) before it comes back to `neighbour`. A node the
/// corner is no corner of (it lies inside that node's edge, where the node goes on past it)
/// closes the turn as well; a node whose edges at the corner lead elsewhere than back, where
/// links are not mutual, and a turn too long count as the border.
bool endsAt(NavMeshContainer const& mesh, GlobalNodeID node, GlobalNodeID neighbour, Vec2<float> const& corner,
            float tolerance) {
    Vec3<float> const& xAxis = mesh.getXAxis();
    Vec3<float> const& yAxis = mesh.getYAxis();
    GlobalNodeID previous = neighbour;
    GlobalNodeID current = node;
    for (int step = 0; step < MOST_NODES_ROUND_A_CORNER; ++step) {
        NavMeshSector const* sector = mesh.findLoadedSector(current);
        if (sector == nullptr) {
            return true;
        }
        NavMeshNode const& polygon = sector->getNode(current.getNodeIndex());
        uint32_t const n = polygon.mNumEdges;
        uint32_t at = n;
        for (uint32_t i = 0; i < n && at == n; ++i) {
            uint32_t const vertex = polygon.mEdges[i].mVertexID;
            if (vertex >= sector->getNumVertices()) {
                return true;
            }
            Vec3<float> const& position = sector->getVertex(vertex);
            Vec2<float> const inPlane(xAxis.dot(position), yAxis.dot(position));
            if ((inPlane - corner).lengthSquared() <= tolerance * tolerance) {
                at = i;
            }
        }
        if (at == n) {
            return false;
        }
        // The edges from the corner and into it; the turn goes on through the one not back.
        GlobalNodeID const from = polygon.mEdges[at].mNeighbour;
        GlobalNodeID const into = polygon.mEdges[at > 0 ? at - 1 : n - 1].mNeighbour;
        GlobalNodeID next;
        if (from == previous) {
            next = into;
        } else if (into == previous) {
            next = from;
        } else {
            return true;
        }
        if (!next.isValid() || mesh.findLoadedSector(next) == nullptr) {
            return true;
        }
        if (next == neighbour) {
            return false;
        }
        previous = current;
        current = next;
    }
    return true;
}

/// The costs of the moves along a line, node after node, as
/// CompiledSearchConfig::computeEdgeCosts gives them: a node's part of the price is read once,
/// as the line moves on from it into the next node.
class LineCosts {
public:
    explicit LineCosts(CompiledSearchConfig const& config) : mConfig(config) {}

    float operator()(GlobalNodeID from, GlobalNodeID to, float distance) {
        CompiledSearchConfig::NodeCostInfo fromInfo;
        CompiledSearchConfig::NodeCostInfo toInfo;
        if (!find(from, fromInfo) || !find(to, toInfo)) {
            // A node not loaded: the configuration raises its assertion and answers.
            return mConfig.computeEdgeCosts(from, to, distance);
        }
        return CompiledSearchConfig::applyEdgeFactor(mConfig.combineEdgeFactor(from == to, fromInfo, toInfo),
                                                     distance);
    }

private:
    bool find(GlobalNodeID node, CompiledSearchConfig::NodeCostInfo& info) {
        if (mKnown && node == mNode) {
            info = mInfo;
            return true;
        }
        if (!mConfig.findNodeCostInfo(node, info)) {
            return false;
        }
        mKnown = true;
        mNode = node;
        mInfo = info;
        return true;
    }

    CompiledSearchConfig const& mConfig;
    bool mKnown = false;
    GlobalNodeID mNode;
    CompiledSearchConfig::NodeCostInfo mInfo;
};

}  // namespace

PathStraightener::PathStraightener(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
    : mVisits(orMapAllocator(allocator)),
      mLastVisit(orMapAllocator(allocator)),
      mPortals(orMapAllocator(allocator)),
      mCorners(orMapAllocator(allocator)),
      mResult(orMapAllocator(allocator)) {}

PathStraightener::~PathStraightener() {}

bool PathStraightener::straighten(PathResult& path, CompiledSearchConfig const& config) {
    return straighten(path, config, config.getStraightPathClearance());
}

bool PathStraightener::straighten(PathResult& path, CompiledSearchConfig const& config, float clearance) {
    Common::Container::Vector<PathPoint>& points = path.getPoints();
    if (points.size() < 3) {
        return true;
    }
    NavMeshContainer const* mesh = path.getNavMeshContainer() != nullptr ? path.getNavMeshContainer()
                                                                         : config.getNavMesh();
    if (mesh == nullptr || !readCorridor(*mesh, points)) {
        return false;
    }
    float const near = nearness(*mesh, points.front().mPosition);
    if (clearance > 0.0f) {
        keepClear(*mesh, clearance, near);
    } else {
        pullTight(near);
    }
    countCosts(*mesh, points, config);
    // The result has no more points than the path: assigning it does not allocate.
    points.assign(mResult.begin(), mResult.end());
    return true;
}

bool PathStraightener::readCorridor(NavMeshContainer const& mesh, Common::Container::Vector<PathPoint> const& points) {
    Vec3<float> const& xAxis = mesh.getXAxis();
    Vec3<float> const& yAxis = mesh.getYAxis();
    auto toPlane = [&](Vec3<float> const& point) { return Vec2<float>(xAxis.dot(point), yAxis.dot(point)); };
    auto pointPortal = [&](PathPoint const& point) {
        Vec2<float> const inPlane = toPlane(point.mPosition);
        Portal portal;
        portal.mRight = portal.mLeft = point.mPosition;
        portal.mRightInPlane = portal.mLeftInPlane = inPlane;
        portal.mNode = point.mNode;
        portal.mEdge = -1;
        return portal;
    };

    size_t const numCrossings = points.size() - 2;
    for (size_t i = 1; i <= numCrossings; ++i) {
        PathPoint const& point = points[i];
        NavMeshSector const* sector = mesh.findLoadedSector(point.mNode);
        if (sector == nullptr || point.mEdge < 0) {
            return false;
        }
        NavMeshNode const& node = sector->getNode(point.mNode.getNodeIndex());
        uint32_t const edge = static_cast<uint32_t>(point.mEdge);
        if (edge >= node.mNumEdges || node.mEdges[edge].mVertexID >= sector->getNumVertices() ||
            node.mEdges[edge + 1 < node.mNumEdges ? edge + 1 : 0].mVertexID >= sector->getNumVertices()) {
            return false;
        }
    }

    // The nodes in the order the path enters them: visit 0 is the start's node (that of the
    // first crossing), visit k the node crossing k leads into, the last the goal's. A path
    // may come back to a node it has left (the edge searches may cross an edge and back);
    // the line takes the shortcut, from the first visit of a node on after its last.
    size_t const numVisits = numCrossings + 1;
    mVisits.clear();
    mVisits.reserve(numVisits);
    for (size_t k = 0; k < numVisits; ++k) {
        mVisits.push_back(Visit{points[k + 1].mNode, static_cast<uint32_t>(k)});
    }
    std::sort(mVisits.begin(), mVisits.end(), [](Visit const& a, Visit const& b) {
        return a.mNode != b.mNode ? a.mNode < b.mNode : a.mOrder < b.mOrder;
    });
    mLastVisit.assign(numVisits, 0);
    for (size_t first = 0; first < numVisits;) {
        size_t end = first + 1;
        while (end < numVisits && mVisits[end].mNode == mVisits[first].mNode) {
            ++end;
        }
        for (size_t k = first; k < end; ++k) {
            mLastVisit[mVisits[k].mOrder] = mVisits[end - 1].mOrder;
        }
        first = end;
    }

    mPortals.clear();
    mPortals.reserve(points.size());
    mPortals.push_back(pointPortal(points.front()));
    for (uint32_t visit = mLastVisit[0]; visit + 1 < numVisits; visit = mLastVisit[visit + 1]) {
        PathPoint const& point = points[visit + 1];  // the crossing out of this visit
        NavMeshSector const* sector = mesh.findLoadedSector(point.mNode);
        Portal portal;
        // Corners run counter-clockwise in the plane, so a path leaving a node through edge
        // a -> b has a on its right and b on its left. The node's middle point tells: a node
        // whose corners run the other way has it on the right of its edges.
        uint32_t const nodeIndex = point.mNode.getNodeIndex();
        sector->getEdgeEndpoints(portal.mRight, portal.mLeft, nodeIndex, static_cast<uint32_t>(point.mEdge));
        portal.mRightInPlane = toPlane(portal.mRight);
        portal.mLeftInPlane = toPlane(portal.mLeft);
        Vec2<float> const middle = toPlane(sector->getNodeMiddlePoint(nodeIndex));
        if ((portal.mLeftInPlane - portal.mRightInPlane).cross(middle - portal.mRightInPlane) < 0.0f) {
            std::swap(portal.mRight, portal.mLeft);
            std::swap(portal.mRightInPlane, portal.mLeftInPlane);
        }
        portal.mNode = point.mNode;
        portal.mEdge = point.mEdge;
        portal.mNeighbour = sector->getNode(nodeIndex).mEdges[point.mEdge].mNeighbour;
        mPortals.push_back(portal);
    }
    mPortals.push_back(pointPortal(points.back()));
    return true;
}

void PathStraightener::keepClear(NavMeshContainer const& mesh, float clearance, float nearness) {
    // The start and the goal are points, not edges: they stay.
    for (size_t i = 1; i + 1 < mPortals.size(); ++i) {
        Portal& portal = mPortals[i];
        portal.mRightCorner = portal.mRight;
        portal.mLeftCorner = portal.mLeft;
        portal.mRightCornerInPlane = portal.mRightInPlane;
        portal.mLeftCornerInPlane = portal.mLeftInPlane;
        float const tolerance = mesh.getPointTolerance(portal.mRight);
        portal.mRightOnBorder = endsAt(mesh, portal.mNode, portal.mNeighbour, portal.mRightInPlane, tolerance);
        portal.mLeftOnBorder = endsAt(mesh, portal.mNode, portal.mNeighbour, portal.mLeftInPlane, tolerance);
        portal.mRightClear = portal.mRightOnBorder ? clearance : 0.0f;
        portal.mLeftClear = portal.mLeftOnBorder ? clearance : 0.0f;
        narrow(portal);
    }
    pullTight(nearness);
    // Ends narrowed by the clearance lie that far from their corner, but a leg between two of
    // them round one corner cuts in towards it (by 0.29 of the clearance where the edges meet
    // square), and so may a leg that reaches a bend aslant: such ends move farther from
    // their corner, in proportion, and the line is pulled tight again.
    for (int round = 0; round < WIDENING_ROUNDS && widenRound(clearance); ++round) {
        for (size_t i = 1; i + 1 < mPortals.size(); ++i) {
            narrow(mPortals[i]);
        }
        pullTight(nearness);
    }
}

void PathStraightener::narrow(Portal& portal) const {
    Vec2<float> const across = portal.mLeftCornerInPlane - portal.mRightCornerInPlane;
    Vec3<float> const along = portal.mLeftCorner - portal.mRightCorner;
    float const width = across.length();
    float const right = portal.mRightClear;
    float const left = portal.mLeftClear;
    if (!(width > 0.0f) || right + left < width) {
        // Room for the clearance from both ends.
        float const r = width > 0.0f ? right / width : 0.0f;
        float const l = width > 0.0f ? left / width : 0.0f;
        portal.mRight = portal.mRightCorner + along * r;
        portal.mLeft = portal.mLeftCorner - along * l;
        portal.mRightInPlane = portal.mRightCornerInPlane + across * r;
        portal.mLeftInPlane = portal.mLeftCornerInPlane - across * l;
        return;
    }
    // Too narrow: the middle between two border corners, else the free end.
    float const t = right > 0.0f ? (left > 0.0f ? 0.5f : 1.0f) : 0.0f;
    portal.mRight = portal.mLeft = portal.mRightCorner + along * t;
    portal.mRightInPlane = portal.mLeftInPlane = portal.mRightCornerInPlane + across * t;
}

bool PathStraightener::widenRound(float clearance) {
    bool widened = false;
    // Widens the end of `corner` when it lies on the border and the leg to `other` passes its
    // corner nearer than the clearance.
    auto widen = [&](Corner const& corner, Vec2<float> const& other) {
        if (corner.mPortal == 0 || corner.mPortal + 1 >= mPortals.size()) {
            return;
        }
        Portal& portal = mPortals[corner.mPortal];
        if (!(corner.mLeft ? portal.mLeftOnBorder : portal.mRightOnBorder)) {
            return;
        }
        Vec2<float> const& end = corner.mLeft ? portal.mLeftCornerInPlane : portal.mRightCornerInPlane;
        // A leg whose other end lies within the clearance of this corner (the middle of a door
        // too narrow for the clearance, beside it) passes it that near however far this end
        // moves: moving it only drags the bend away from the door and back, a zigzag that a
        // body at the door goes to and fro on.
        if ((other - end).length() < clearance) {
            return;
        }
        Vec2<float> const from = cornerInPlane(corner);
        Vec2<float> const leg = other - from;
        float const length = leg.lengthSquared();
        float const t = length > 0.0f ? std::max(0.0f, std::min(1.0f, (end - from).dot(leg) / length)) : 0.0f;
        float const passes = (from + leg * t - end).length();
        if (passes >= clearance * CLEARANCE_KEPT) {
            return;
        }
        float& clear = corner.mLeft ? portal.mLeftClear : portal.mRightClear;
        float const otherClear = corner.mLeft ? portal.mRightClear : portal.mLeftClear;
        // At most twice the clearance (a leg round a corner whose edges meet at a right angle
        // asks for 1.4 times), and never so far that the edge closes: an edge the clearance
        // itself leaves open stays open, so the line does not jump to its middle or its far
        // end for the sake of a corner it passes at most a little near.
        float const room = (portal.mLeftCornerInPlane - portal.mRightCornerInPlane).length() - otherClear;
        float const wanted =
            std::min(std::min(clear * clearance / std::max(passes, clearance * 0.5f), 2.0f * clearance),
                     0.99f * room);
        if (wanted > clear * (1.0f + 1.0f / 64.0f)) {
            clear = wanted;
            widened = true;
        }
    };
    for (size_t k = 0; k + 1 < mCorners.size(); ++k) {
        Vec2<float> const a = cornerInPlane(mCorners[k]);
        Vec2<float> const b = cornerInPlane(mCorners[k + 1]);
        widen(mCorners[k], b);
        widen(mCorners[k + 1], a);
    }
    return widened;
}

void PathStraightener::pullTight(float nearness) {
    // The funnel: from the last corner (the apex) two rays through the tightest right and
    // left edge ends seen so far. Each new edge narrows it from either side; an end that
    // crosses the other side, or comes within `nearness` of it, makes that side's end the
    // next corner, and the walk starts again behind it (see narrows for ends on a side's line).
    uint32_t const goal = static_cast<uint32_t>(mPortals.size() - 1);
    mCorners.clear();
    mCorners.push_back(Corner{0, false});
    Vec2<float> apex = mPortals[0].mRightInPlane;
    Vec2<float> rightEnd = apex;
    Vec2<float> leftEnd = apex;
    uint32_t right = 0;
    uint32_t left = 0;
    // Adds the end of portal `portal` on side `onLeft` as a corner; false at the goal, which
    // ends the walk. An end where the last corner already stands moves that corner to this
    // later edge instead (the line passes a corner shared by several crossed edges once).
    auto bend = [&](uint32_t portal, bool onLeft) {
        if (portal == goal) {
            return false;
        }
        Corner const corner{portal, onLeft};
        if (mCorners.size() > 1 && cornerInPlane(mCorners.back()) == cornerInPlane(corner)) {
            mCorners.back() = corner;
        } else if (mCorners.size() > 1 || cornerInPlane(mCorners.back()) != cornerInPlane(corner)) {
            mCorners.push_back(corner);
        }
        return true;
    };
    bool fromCorner = false;  // the edges in hand still end where the last corner stands
    uint32_t i = 1;
    // Makes the end of the left (`onLeft`) or right side a corner and walks on behind it;
    // false at the goal.
    auto restartAt = [&](bool onLeft) {
        uint32_t const portal = onLeft ? left : right;
        if (!bend(portal, onLeft)) {
            return false;
        }
        apex = onLeft ? leftEnd : rightEnd;
        leftEnd = apex;
        rightEnd = apex;
        left = portal;
        right = portal;
        i = portal;
        fromCorner = mCorners.size() > 1;
        return true;
    };
    for (; i <= goal; ++i) {
        Portal const& portal = mPortals[i];
        if (fromCorner) {
            // The line leaves the corner after the last of the edges that end there.
            bool const rightThere = portal.mRightInPlane == apex;
            fromCorner = i != goal && (rightThere || portal.mLeftInPlane == apex);
            if (fromCorner) {
                mCorners.back() = Corner{i, !rightThere};
            }
        }
        Vec2<float> const candidateRight = portal.mRightInPlane - apex;
        if (rightEnd == apex || narrows(rightEnd - apex, candidateRight, nearness)) {
            Vec2<float> const toLeft = leftEnd - apex;
            if (rightEnd == apex || toLeft.cross(candidateRight) < -nearness * toLeft.length()) {
                right = i;
                rightEnd = portal.mRightInPlane;
            } else if (restartAt(true)) {  // the right side would cross the left one
                continue;
            } else {
                break;
            }
        }
        Vec2<float> const candidateLeft = portal.mLeftInPlane - apex;
        if (leftEnd == apex || narrows(leftEnd - apex, candidateLeft, -nearness)) {
            Vec2<float> const toRight = rightEnd - apex;
            if (leftEnd == apex || toRight.cross(candidateLeft) > nearness * toRight.length()) {
                left = i;
                leftEnd = portal.mLeftInPlane;
            } else if (restartAt(false)) {  // the left side would cross the right one
                continue;
            } else {
                break;
            }
        }
    }
    // A corner where the goal stands adds nothing.
    if (mCorners.size() > 1 && cornerInPlane(mCorners.back()) == mPortals[goal].mRightInPlane) {
        mCorners.pop_back();
    }
    mCorners.push_back(Corner{goal, false});
}

void PathStraightener::countCosts(NavMeshContainer const& mesh, Common::Container::Vector<PathPoint> const& points,
                                  CompiledSearchConfig const& config) {
    mResult.clear();
    LineCosts costs(config);
    PathPoint const& start = points.front();
    mResult.push_back(PathPoint(start.mPosition, start.mNode, -1, 0.0f));
    Vec3<float> previous = start.mPosition;
    GlobalNodeID previousNode = start.mNode;
    float cost = 0.0f;
    size_t next = 1;  // the corner at or after the edge in hand
    uint32_t const goal = static_cast<uint32_t>(mPortals.size() - 1);
    for (uint32_t i = 1; i < goal; ++i) {
        Portal const& portal = mPortals[i];
        if (mCorners[next].mPortal != i) {
            // A leg between two corners crosses this edge.
            Vec3<float> const crossing = crossingOf(portal.mRight, portal.mLeft, portal.mRightInPlane,
                                                   portal.mLeftInPlane, cornerInPlane(mCorners[next - 1]),
                                                   cornerInPlane(mCorners[next]));
            cost += costs(previousNode, portal.mNode, (crossing - previous).length());
            previous = crossing;
            previousNode = portal.mNode;
            continue;
        }
        // The corners on this edge: one end, or both when the line runs along it.
        for (; mCorners[next].mPortal == i; ++next) {
            Vec3<float> const corner = onGround(mesh, portal.mNode, cornerPosition(mCorners[next]));
            cost += costs(previousNode, portal.mNode, (corner - previous).length());
            previous = corner;
            previousNode = portal.mNode;
            mResult.push_back(PathPoint(corner, portal.mNode, portal.mEdge, cost));
        }
    }
    PathPoint const& end = points.back();
    cost += costs(previousNode, end.mNode, (end.mPosition - previous).length());
    mResult.push_back(PathPoint(end.mPosition, end.mNode, -1, cost));
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK
