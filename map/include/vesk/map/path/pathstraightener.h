#ifndef VESK_MAP_PATH_PATHSTRAIGHTENER_H
#define VESK_MAP_PATH_PATHSTRAIGHTENER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/path/pathresult.h>

#include <cstdint>

namespace VESK {
namespace Map {

class NavMeshContainer;

namespace Path {

class CompiledSearchConfig;

/// Pulls a found path tight through the edges it crosses. A path of the three searches runs
/// from its start through one point on each crossed edge to its goal; those edges, in order,
/// form a corridor of nodes. The straightened path is the shortest line through the same
/// edges, seen in the mesh plane: it keeps the start and the goal and, between them, only
/// the corners where the line has to bend round an end of a crossed edge. So it never
/// leaves the corridor and crosses exactly the nodes (surfaces, height classes, steps) the
/// search chose; a corridor the line can run straight through gives the start and the goal
/// alone.
///
/// The points of the result, like those of the searches:
/// - a corner is the mesh corner it bends round, with its height; it belongs to the last
///   crossed edge that ends there (its node and edge index); a line that would pass within
///   about a millimetre of an edge end bends there too, as whether it passes on this or that
///   side is then a matter of rounding;
/// - the cost of each point is counted along the line as the searches count theirs: per
///   crossed edge, the line's crossing of it (at the height of the edge there) costs the
///   one before plus CompiledSearchConfig::computeEdgeCosts(node before, node of the edge,
///   distance between the two); the goal costs the last crossing plus the move into the goal
///   node. The line's cost can differ from the search's (it is shorter, but may run longer
///   through a dearer node of the corridor); without a clearance its length in the plane
///   never exceeds the old path's.
///
/// With a clearance (SearchConfig::setStraightPathClearance, or given to straighten), the
/// line keeps that far off the corners where the walkable mesh ends, so that a body of that
/// radius following it does not catch on them: each crossed edge that ends at such a corner
/// is narrowed by the clearance, along the edge, from that end, and the line is pulled tight
/// through the narrowed edges. A corner is where the mesh ends when, turning round it from
/// one of the edge's nodes to the other the way away from the edge, some node's edge there
/// has no neighbour (or a neighbour in a sector that is not loaded). An edge too narrow for
/// the clearance from both ends, both of them such corners, is crossed at its middle; one too
/// narrow with one free end, at that end. The bends are then points of the crossed edges
/// (with the edge's height there) near the corners, and round a corner several edges ending
/// there give several bends about the clearance away from it. Where a leg between two such
/// bends, or a leg reaching one aslant, would pass the corner nearer than 0.97 of the
/// clearance, those ends move farther from it (at most twice the clearance, and never so far
/// that the edge closes) and the line is pulled again, a few rounds at most. Still the line
/// never leaves the corridor; but it may run longer in the plane than the path the search
/// found. The corners are looked for round each crossed edge's ends (a few nodes each), so
/// a clearance costs more than the exact line.
///
/// Used by the searches when the configuration asks for straight paths
/// (SearchConfig::setStraightPaths); a host may also straighten a path it holds. A path must
/// not be straightened twice: its corridor is gone afterwards.
///
/// Keeps its working arrays from one path to the next (the allocator given to the
/// constructor), so straightening allocates only while they grow. One thread at a time; the
/// mesh is only read.
class VESKMAP_API PathStraightener {
public:
    /// Working arrays from `allocator`, or from the map allocator when it is empty.
    explicit PathStraightener(
        Common::SharedPtr<Common::Memory::Allocator> const& allocator = Common::SharedPtr<Common::Memory::Allocator>());
    ~PathStraightener();

    PathStraightener(PathStraightener const&) = delete;
    PathStraightener& operator=(PathStraightener const&) = delete;

    /// Straightens `path` (in, out) in place, with the costs of `config` (compiled for the
    /// path's mesh). True when done, also for a path of fewer than three points, which has
    /// nothing to straighten and stays as it is. False, with the path unchanged, when its
    /// corridor cannot be read: a point between start and goal without an edge (-1), a node
    /// not in a loaded sector, or an edge index beyond its node's edges. Throws
    /// std::bad_alloc (or the allocator's out-of-memory exception), with the path unchanged,
    /// when a working array cannot grow.
    bool straighten(PathResult& path, CompiledSearchConfig const& config);
    /// As above, keeping `clearance` (in, metres; 0 and below, or not a number: exact, the
    /// bends at the corners themselves) off the border's corners instead of the
    /// configuration's CompiledSearchConfig::getStraightPathClearance.
    bool straighten(PathResult& path, CompiledSearchConfig const& config, float clearance);

private:
    /// One crossed edge as the line sees it: its ends (right and left when moving along the
    /// corridor) in space and in the mesh plane, and whose edge it is. The start and the goal
    /// are edges of one point.
    struct Portal {
        Common::Math::Vec3<float> mRight;
        Common::Math::Vec3<float> mLeft;
        Common::Math::Vec2<float> mRightInPlane;
        Common::Math::Vec2<float> mLeftInPlane;
        GlobalNodeID mNode;
        int32_t mEdge;
        GlobalNodeID mNeighbour;  ///< the node across the edge
        // With a clearance: the edge's own ends (mRight and mLeft are then the narrowed
        // edge's), whether each is a corner of the border, and how far along the edge each
        // narrowed end lies from it.
        Common::Math::Vec3<float> mRightCorner;
        Common::Math::Vec3<float> mLeftCorner;
        Common::Math::Vec2<float> mRightCornerInPlane;
        Common::Math::Vec2<float> mLeftCornerInPlane;
        float mRightClear;
        float mLeftClear;
        bool mRightOnBorder;
        bool mLeftOnBorder;
    };
    /// A node of the path, the `mOrder`-th it enters.
    struct Visit {
        uint32_t mNode;
        uint32_t mOrder;
    };
    /// A bend of the line: the portal it belongs to and which end of it.
    struct Corner {
        uint32_t mPortal;
        bool mLeft;
    };

    bool readCorridor(NavMeshContainer const& mesh, Common::Container::Vector<PathPoint> const& points);
    void keepClear(NavMeshContainer const& mesh, float clearance, float nearness);
    void narrow(Portal& portal) const;
    /// Puts the ends of `portal` that narrow moved off its corners on the ground of its node.
    static void groundEnds(NavMeshContainer const& mesh, Portal& portal);
    bool widenRound(float clearance);
    void pullTight(float nearness);
    void countCosts(Common::Container::Vector<PathPoint> const& points, CompiledSearchConfig const& config);
    Common::Math::Vec3<float> const& cornerPosition(Corner const& corner) const {
        Portal const& portal = mPortals[corner.mPortal];
        return corner.mLeft ? portal.mLeft : portal.mRight;
    }
    Common::Math::Vec2<float> const& cornerInPlane(Corner const& corner) const {
        Portal const& portal = mPortals[corner.mPortal];
        return corner.mLeft ? portal.mLeftInPlane : portal.mRightInPlane;
    }

    Common::Container::Vector<Visit> mVisits;
    Common::Container::Vector<uint32_t> mLastVisit;  ///< per visit: the last visit of the same node
    Common::Container::Vector<Portal> mPortals;
    Common::Container::Vector<Corner> mCorners;
    Common::Container::Vector<PathPoint> mResult;
};

}  // namespace Path
}  // namespace Map
}  // namespace VESK

#endif
