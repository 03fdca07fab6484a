#ifndef VESK_MAP_PATH_NAVMESHRAYTRACE_H
#define VESK_MAP_PATH_NAVMESHRAYTRACE_H

#include <vesk/common/container/list.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/api.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/path/compiledsearchconfig.h>

#include <cstdint>

namespace VESK {
namespace Map {

class NavMeshContainer;
class NavMeshSector;
struct NavMeshNode;

namespace Path {

/// How far an agent gets in a straight line over a mesh. The ray runs in the mesh plane
/// (the plane of the mesh's x and y axes) from node to node across shared edges and stops
/// where the mesh ends, where a sector is not loaded, where the next node lies higher than
/// `maxStepUp` or lower than `maxStepDown` than the last one, where a node's clearance (the
/// height of its height class) is below `clearance`, or on a surface that is not walkable.
/// Heights are the ground heights of the nodes (NavMeshSector::getGroundHeight, metres along
/// the mesh's up direction) where the ray crosses from one node into the next, each node's
/// own on its side of the crossing: for flat nodes their first corners' heights. The start
/// may lie beyond its node's border by the container's point tolerance (as searchNode finds
/// nodes): the ray then leaves through that border at distance 0 instead of not at all.
/// Where nodes of two sectors meet at a corner, each sector keeps its own copy of it, and the
/// copies may lie float steps apart: a ray that starts on such a corner may enter a node
/// there and miss it by those steps. Such a node, entered within the point tolerance of the
/// start, is left at once, where the ray entered it, through the edge within the point
/// tolerance of the start that the ray heads out of, rather than ending the ray there. A
/// ray that starts on a corner where the mesh ends on one side crosses the border edge and
/// the linked edge of that corner both at the start; it leaves through the linked one when
/// it heads out of that one too (into the node beyond, or on to that node's own border).
/// More generally, a ray that starts on a corner of its node (within the point tolerance)
/// and heads out of the node's angle there leaves through the corner itself, into the node
/// around that corner whose angle holds it, however far round the corner that node lies; a
/// direction along an edge at the corner counts as inside the angle of a node that has it,
/// so a ray along the mesh's border from such a corner runs along that border. A ray that
/// the mesh's border stops within the point tolerance of its end reaches its end (a ray
/// along a border meets that border's line a hair before the border's corner), and so does
/// one that enters a node within the point tolerance of its end and finds no way out of it
/// ahead (an end on the node's corner, where the ray's way out lies behind where it came in).
///
/// Distances are plane distances: with length -1.0 the direction is normalised in the plane
/// and its plane length is the length to trace; with any other length the direction is
/// taken as it is and distances count in multiples of its plane length.
///
/// The object keeps the result of its last trace (cost, crossed nodes, end height) and
/// caches the start and its node: traces from an unchanged start reuse the node found or
/// given the first time, whatever node they name, as long as that node is still loaded
/// (otherwise the start node is taken or searched again). The caller owns the object; the
/// mesh must outlive it. One thread at a time; not locked. Never throws out of a trace.
class VESKMAP_API NavMeshRayTrace {
public:
    /// A tracer over `navMesh` (not null). Nothing traced yet: no start cached, end height
    /// FLT_MAX, no walkable-surface filter, no cost function, crossed nodes not recorded.
    explicit NavMeshRayTrace(NavMeshContainer const* navMesh);
    ~NavMeshRayTrace();

    NavMeshRayTrace(NavMeshRayTrace const&) = delete;
    NavMeshRayTrace& operator=(NavMeshRayTrace const&) = delete;

    /// Traces from `start` along `direction` for `length` (see above) and answers the
    /// distance reached: `length` when nothing stopped the ray, else the distance at which
    /// it entered the node that stopped it (0 when the start node itself fails a test).
    /// `startNode` is the node under the start, or INVALID_NODEID to have it searched.
    /// `length` is -1.0 or at least 0 (infinity traces to wherever the ray stops). -1.0 when
    /// the trace cannot start: no node under the start, its sector not loaded, or a length
    /// that is negative (other than -1.0) or NaN; the results of the previous trace then
    /// stay.
    float traceRay(Common::Math::Vec3<float> const& start, GlobalNodeID startNode,
                   Common::Math::Vec3<float> const& direction, float length, float clearance, float maxStepUp,
                   float maxStepDown);
    /// As above with the start node searched.
    float traceRay(Common::Math::Vec3<float> const& start, Common::Math::Vec3<float> const& direction, float length,
                   float clearance, float maxStepUp, float maxStepDown);
    /// Whether the agent walks from `start` to `end`: the ray from start towards end reaches
    /// its full plane length and `end` lies over the node where it ended
    /// (NavMeshContainer::isPointNearNode, which takes in that node's height band). An end on
    /// that node's border (within the point tolerance), say a path corner at the height of
    /// the lower node of a stair, may instead lie over the node across that border: the ray
    /// then steps into it at the end, under the same step, clearance and surface tests, and
    /// ends there. False when the trace cannot start.
    bool traceRay(Common::Math::Vec3<float> const& start, GlobalNodeID startNode, Common::Math::Vec3<float> const& end,
                  float clearance, float maxStepUp, float maxStepDown);
    /// As above with the start node searched.
    bool traceRay(Common::Math::Vec3<float> const& start, Common::Math::Vec3<float> const& end, float clearance,
                  float maxStepUp, float maxStepDown);

    /// Puts the tracer back as it was made, but for its walkable surfaces, cost function and
    /// recording switch: no start cached, no crossed nodes, cost 0, end height FLT_MAX. A
    /// caller that keeps one tracer for unrelated traces calls this before each of them, so
    /// that none reuses another's start node or reads another's results.
    void forgetLastTrace();
    /// Whether later traces record the nodes they accept (off at first).
    void storeCrossedNodes(bool store) { mStoreCrossedNodes = store; }
    /// The nodes the last trace accepted, from the start node on, when recording was on.
    Common::Container::List<GlobalNodeID> const& getCrossedNodes() const { return mCrossedNodes; }

    /// Lets rays walk on surface type `surfaceTypeID`. While no id was added every surface is
    /// walkable; once one was, only the added ones are.
    void addWalkableSurface(unsigned int surfaceTypeID);
    /// Prices later traces with `costFunc` (each stretch inside a node costs
    /// computeEdgeCosts(node, node, stretch)); an empty pointer switches costs off.
    void setCostFunc(CompiledSearchConfigPtr const& costFunc);

    /// The cost of the last trace (0 without a cost function).
    float getCost() const { return mCost; }
    /// The ground height (metres along the up direction) of the last node the last trace
    /// accepted, where the ray ended in it or left it (for a flat node its first corner's
    /// height); FLT_MAX before the first trace.
    float getRayEndPosHeight() const { return mCurrentHeight; }

private:
    bool setUp(Common::Math::Vec3<float> const& start, GlobalNodeID startNode,
               Common::Math::Vec3<float> const& direction, float length, float clearance, float maxStepUp,
               float maxStepDown);
    void walk();
    /// The node the ray runs into from the start. A start on a corner of its node (within the
    /// point tolerance) whose angle there does not hold the ray leaves through that corner,
    /// into the node around it whose angle does (found across the linked edges that meet at
    /// the corner, both ways round); the start node where none does, or where the start lies
    /// on no corner.
    GlobalNodeID nodeAroundStartCorner() const;
    /// Whether an exit at `exitParameter` into `beyond` (INVALID_NODEID: the mesh ends there)
    /// still reaches the ray's end: a border within the point tolerance of the end.
    bool endsOnBorder(GlobalNodeID beyond, float exitParameter) const;
    /// The corner of `node` nearest the start, within `tolerance` (metres); -1 when none.
    int32_t findCorner(NavMeshSector const& sector, NavMeshNode const& node, float tolerance) const;
    /// Whether the angle of `node` at its corner `corner` holds the ray's direction, its
    /// edges included.
    bool holdsRay(NavMeshSector const& sector, NavMeshNode const& node, uint32_t corner) const;
    /// Whether the ray may go on into `node`, whose ground lies at `height` where it enters:
    /// the step from the current height, the clearance and the surface.
    bool admits(NavMeshNode const& node, float height) const;
    /// For an `end` that the ray reached but that does not lie over the last node: when it
    /// lies on that node's border (within the point tolerance) to a neighbour the ray may
    /// step into there, and over that neighbour, the trace ends in the neighbour (crossed,
    /// its height the end height) and the answer is true.
    bool stepOntoBorderNeighbour(Common::Math::Vec3<float> const& end);
    /// The edge of `node` through which the ray leaves it at or beyond `previousExit`, and
    /// the ray parameter there; -1 when there is none. In the start node (`previousExit` < 0)
    /// with none ahead, an exit up to the point tolerance of the start behind it, at
    /// parameter 0. Failing that, in a node the ray entered within the point tolerance of the
    /// start (or the start node), an edge within the point tolerance of the start that the ray
    /// heads out of, at the parameter where it entered (findEdgeBeside). An exit without a
    /// neighbour within the point tolerance of the start, in such a node, gives way to an
    /// edge with one within that tolerance of the start that the ray heads out of.
    int32_t findExitEdge(NavMeshSector const& sector, NavMeshNode const& node, float previousExit,
                         float& exitParameter) const;
    /// The edge of `node` nearest `point` (plane coordinates), within `tolerance` (metres),
    /// that the ray heads out of and that is not the way back; of two as near, one with a
    /// neighbour; with `linkedOnly`, only edges with a neighbour. `exitParameter` becomes
    /// `parameter` when there is one; -1 when none.
    int32_t findEdgeBeside(NavMeshSector const& sector, NavMeshNode const& node,
                           Common::Math::Vec2<float> const& point, float tolerance, float parameter,
                           float& exitParameter, bool linkedOnly) const;
    /// The same with the ray taken from `slack` (ray parameter units) behind the start; with
    /// SLACKED false from the start itself (`slack` unused), the pass every trace makes.
    template <bool SLACKED>
    int32_t findExitEdge(NavMeshSector const& sector, NavMeshNode const& node, float previousExit, float slack,
                         float& exitParameter) const;
    void addCost(GlobalNodeID node, float stretch);
    Common::Math::Vec2<float> toPlane(Common::Math::Vec3<float> const& point) const;
    /// The ray's point at `parameter` (a distance as walked) in plane coordinates.
    Common::Math::Vec2<float> pointAt(float parameter) const;

    NavMeshContainer const* mNavMesh;
    Common::Math::Vec3<float> mCachedStart;
    Common::Math::Vec2<float> mStartInPlane;
    Common::Math::Vec2<float> mDirectionInPlane;
    GlobalNodeID mStartNode;
    GlobalNodeID mLastNode;
    Common::Container::List<GlobalNodeID> mCrossedNodes;
    float mCurrentHeight;
    float mWalked;
    float mLength;
    float mMaxStepUp;
    float mMaxStepDown;
    float mClearance;
    bool mStoreCrossedNodes;
    Common::Container::Vector<uint32_t> mWalkableSurfaces;
    CompiledSearchConfigPtr mCostFunc;
    float mCost;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
