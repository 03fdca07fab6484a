// The kit's path searches and point queries next to Detour's (librecast-dev) on the same
// polygons, in one process: the generated mesh of 10 000 square nodes in 16 sectors with
// blocked cells and mud (support/gridmesh.h), and the three public scenes (support/scenes.h;
// skipped with a message when they are not found), each built once per run with
// NavMeshBuilder and the scene tests' settings, for their character "human". Detour's mesh is
// made from the kit's own loaded polygons, one tile per sector (dtCreateNavMeshData with the
// same vertices, in-sector neighbours and portals where the kit links two sectors); each
// node's surface factor becomes an area cost. A node that Detour cannot take as one polygon
// (more than DT_VERTS_PER_POLYGON corners, or corners that are straight or slightly reflex
// seen from above) becomes several, and one without area seen from above is left out: the
// table's "per node" column divides by each side's own expansions. Before the run both
// sides must find the same node under every test point (printed on stderr).
//
// On each mesh, drawn with fixed seeds: PAIRS start/goal pairs at node middle points that the
// midpoint search connects, POINTS points inside nodes and RAYS rays of RAY_LENGTH from node
// middle points (a ray on which Detour's raycast would not end, where the kit's nodes overlap
// seen from above, is drawn again). One iteration runs the whole set: the three kit strategies with an unlimited
// budget against findNearestPoly x 2 + findPath (with and without findStraightPath), the
// midpoint search with straight paths (SearchConfig::setStraightPaths) against findPath +
// findStraightPath, searchNode against findNearestPoly, NavMeshRayTrace against raycast. Each
// benchmark runs VeskBench::ROUNDS times; the table of the medians is printed last, and under
// it the lengths of the paths on the same pairs: each kit strategy's straightened path against
// Detour's straight path (findPath + findStraightPath), the ratio per pair in quantiles and the
// share of pairs within 5 %.
// Last, each pair is timed alone (the fastest of PAIR_TIMINGS runs): the midpoint search next
// to findNearestPoly x 2 + findPath, their medians and 95th percentiles.
// Where Recast is at hand too, each scene at each cube also gets Recast's own mesh (see
// RecastMesh: the same cell size and height, the same character), and the same pairs run
// there: the midpoint search on the kit's mesh, at heuristic weight 1 and at the default
// weight (SearchConfig::setHeuristicWeight: more than 1 on a coarse mesh), next to
// findNearestPoly x 2 + findPath on Recast's, timed alone in turn, with the expansions per
// pair of each, and the midpoint search with straight paths (weight 1, straightening
// included) next to findNearestPoly x 2 + findPath + findStraightPath; the kit's straightened midpoint path against Detour's straight path on
// Recast's mesh; and, like for like, Detour's own straight path on the kit's mesh against
// that on Recast's, which tells the length the mesh gives from the length the search and the
// straightener give. Pairs with a point off Recast's polygons, or that Detour does not
// connect there, are counted and left out.
// To print only the tables of pairs (no repeated benchmarks): --benchmark_filter=-.
//
// The scenes are built terraced at cube 0.3 unless the kit's own flags, read before Google
// Benchmark's, ask otherwise: --scene_cubes=0.3,0.1 --scene_meshes=terraced,coarse
// --scene_files=terrain.wrl (see SceneChoice).
#include <vesk/common/interface.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshbuilder.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/path/characterconfig.h>
#include <vesk/map/path/compiledsearchconfig.h>
#include <vesk/map/path/midpointpathsearch.h>
#include <vesk/map/path/navmeshraytrace.h>
#include <vesk/map/path/pathresult.h>
#include <vesk/map/path/pathsearchinstance.h>
#include <vesk/map/path/polyedgepathsearch.h>
#include <vesk/map/path/searchconfig.h>
#include <vesk/map/path/searchrequest.h>
#include <vesk/map/path/subdivisionpathsearch.h>

#include <benchmark/benchmark.h>

#include <recastnavigation/DetourCommon.h>
#include <recastnavigation/DetourNavMesh.h>
#include <recastnavigation/DetourNavMeshBuilder.h>
#include <recastnavigation/DetourNavMeshQuery.h>
#include <recastnavigation/DetourNode.h>
#ifdef VESK_BENCH_WITH_RECAST
#include <recastnavigation/Recast.h>

#include "support/recastconfig.h"
#endif

#include "map/support/scenemesh.h"
#include "support/gridmesh.h"
#include "support/mapbenchmain.h"
#include "support/ratioreporter.h"
#include "support/scenes.h"

#include <algorithm>
#include <chrono>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

using namespace VESK::Common;
using Math::Vec3;
using namespace VESK::Map;
using namespace VESK::Map::Path;

namespace {

char const* const SCENES[] = {"dungeon", "nav_test", "undulating"};
constexpr int PAIRS = 256;
/// Runs of each pair alone when timing the pairs one by one; the fastest counts, as the least
/// disturbed by the rest of a shared machine.
constexpr int PAIR_TIMINGS = 5;
constexpr int POINTS = 1024;
constexpr int RAYS = 1024;
constexpr float RAY_LENGTH = 10.0f;
constexpr float SUBDIVISION_LENGTH = 0.4f;  // three points per unit edge
/// Longest Detour corridor and straight path: more than the polygons of the meshes measured.
constexpr int MAX_PATH = 16384;
/// Detour's search nodes: every polygon of the meshes measured.
constexpr int MAX_SEARCH_NODES = 65535;
/// Half size of Detour's box around a point (plane, height, plane): the point lies inside
/// a polygon, so a small box finds it.
constexpr float HALF_EXTENTS[3] = {0.1f, 2.0f, 0.1f};
/// Finest quantisation step of Detour's tile vertices.
constexpr float MAX_TILE_STEPS = 60000.0f;

/// The points the subdivision search puts on a link of length `length`:
/// trunc(length / SUBDIVISION_LENGTH) + 1, the midpoint alone on a shorter link.
uint64_t subdivisionPointsOn(float length) {
    float ratio = length / SUBDIVISION_LENGTH;
    return ratio >= 1.0f ? std::min<uint64_t>(static_cast<uint64_t>(ratio), 0xFFFF) + 1 : 1;
}

/// The smallest power of two at least `value`, as a float (Detour's cell size and height).
float powerOfTwoAtLeast(float value) {
    return std::ldexp(1.0f, static_cast<int>(std::ceil(std::log2(value))));
}

/// A Detour mesh and a query over it, freed together. The meshes below fill mNavMesh and then
/// open the query with openQuery.
class DetourQuery {
public:
    DetourQuery() = default;
    ~DetourQuery() {
        dtFreeNavMeshQuery(mQuery);
        dtFreeNavMesh(mNavMesh);
    }
    DetourQuery(DetourQuery const&) = delete;
    DetourQuery& operator=(DetourQuery const&) = delete;

    dtNavMeshQuery* query() const { return mQuery; }
    dtQueryFilter const& filter() const { return mFilter; }
    /// The polygons Detour closed in its last search (its goal among them).
    uint32_t countClosedNodes() const {
        dtNodePool const* pool = mQuery->getNodePool();
        uint32_t closed = 0;
        for (int i = 1; i <= pool->getNodeCount(); ++i) {
            closed += (pool->getNodeAtIdx(static_cast<unsigned int>(i))->flags & DT_NODE_CLOSED) != 0;
        }
        return closed;
    }

protected:
    /// The flag of every polygon the meshes make, which the filter lets through.
    static constexpr unsigned short WALKABLE = 1;

    /// Opens the query over mNavMesh, its filter taking WALKABLE polygons; false when Detour
    /// cannot.
    bool openQuery() {
        mQuery = dtAllocNavMeshQuery();
        if (mQuery == nullptr || dtStatusFailed(mQuery->init(mNavMesh, MAX_SEARCH_NODES))) {
            return false;
        }
        mFilter.setIncludeFlags(WALKABLE);
        return true;
    }

    dtNavMesh* mNavMesh = nullptr;
    dtNavMeshQuery* mQuery = nullptr;
    dtQueryFilter mFilter;
};


/// A Detour mesh holding the loaded sectors of a kit mesh, one tile per sector, and a query
/// over it. Coordinates: Detour's x and z are the kit mesh's ground point (the point without
/// its main up axis, in which the sector cells are laid out), Detour's y that axis.
class DetourMesh : public DetourQuery {
public:
    /// Builds the tiles of every loaded sector of `mesh`; each node's area cost is what
    /// `config` charges per unit inside it. False, with the reason in `error`, when a node
    /// cannot be cut into Detour polygons or Detour refuses a tile.
    bool build(NavMeshContainer const& mesh, CompiledSearchConfig const& config, std::string& error) {
        mMesh = &mesh;
        float originX = FLT_MAX;
        float originY = FLT_MAX;
        float edge = 0;
        for (uint32_t sectorID = 0; sectorID < mesh.getNumSectors(); ++sectorID) {
            NavMeshSector const* sector = mesh.getSector(sectorID);
            if (sector != nullptr) {
                SectorGridInfo const& cell = sector->getGridInfo();
                originX = std::min(originX, cell.mMinX);
                originY = std::min(originY, cell.mMinY);
                edge = cell.mEdgeLength;
            }
        }
        std::vector<Tile> tiles;
        uint32_t maxPolys = 1;
        for (uint32_t sectorID = 0; sectorID < mesh.getNumSectors(); ++sectorID) {
            NavMeshSector const* sector = mesh.getSector(sectorID);
            if (sector != nullptr) {
                tiles.emplace_back();
                if (!prepareTile(*sector, config, originX, originY, tiles.back(), error)) {
                    return false;
                }
                maxPolys = std::max(maxPolys, static_cast<uint32_t>(tiles.back().params.polyCount));
            }
        }
        dtNavMeshParams params{};
        params.orig[0] = originX;
        params.orig[2] = originY;
        params.tileWidth = edge;
        params.tileHeight = edge;
        params.maxTiles = static_cast<int>(dtNextPow2(std::max(static_cast<uint32_t>(tiles.size()), 1u)));
        params.maxPolys = static_cast<int>(dtNextPow2(maxPolys));
        mNavMesh = dtAllocNavMesh();
        if (mNavMesh == nullptr || dtStatusFailed(mNavMesh->init(&params))) {
            error = "dtNavMesh::init failed";
            return false;
        }
        for (Tile& tile : tiles) {
            if (!addTile(tile, error)) {
                return false;
            }
        }
        if (!openQuery()) {
            error = "dtNavMeshQuery::init failed";
            return false;
        }
        for (auto const& area : mAreas) {
            mFilter.setAreaCost(area.second, area.first);
        }
        return true;
    }

    /// `point` in Detour's coordinates.
    void toDetour(Vec3<float> const& point, float out[3]) const {
        Math::Vec2<float> ground = mMesh->getGroundPoint(point);
        uint32_t axis = mMesh->getMainAxis();
        out[0] = ground.mX;
        out[1] = axis == 0 ? point.mX : (axis == 1 ? point.mY : point.mZ);
        out[2] = ground.mY;
    }

    /// The polygon whose box around `point` Detour finds nearest (0 for none); `position`
    /// receives the point in Detour's coordinates.
    dtPolyRef findPoly(Vec3<float> const& point, float position[3]) const {
        float nearest[3];
        dtPolyRef ref = 0;
        toDetour(point, position);
        mQuery->findNearestPoly(position, HALF_EXTENTS, &mFilter, &ref, nearest);
        return ref;
    }

    /// The kit node Detour polygon `ref` was made from (invalid for 0).
    GlobalNodeID nodeOf(dtPolyRef ref) const {
        if (ref == 0) {
            return GlobalNodeID::INVALID_NODEID;
        }
        unsigned int salt = 0;
        unsigned int tile = 0;
        unsigned int poly = 0;
        mNavMesh->decodePolyId(ref, salt, tile, poly);
        uint32_t sectorID = mSectorOfTile.at(tile);
        return GlobalNodeID(sectorID, mNodeOfPoly.at(sectorID).at(poly));
    }

    /// Whether Detour holds node `id` (a node without area seen from above is left out).
    bool holds(GlobalNodeID id) const { return mLeftOut.count(id) == 0; }
    /// Kit nodes left out.
    size_t leftOut() const { return mLeftOut.size(); }

    /// Whether Detour's raycast from `start` in polygon `ref` to `end` ends. Its walk follows
    /// the link on the edge where the ray leaves each polygon, seen from above; where the
    /// kit's nodes overlap seen from above (a step over a lower node) that walk can go from
    /// one to the other and back for ever. This walks the same way and answers false when it
    /// comes back to a polygon.
    bool raycastEnds(dtPolyRef ref, float const start[3], float const end[3]) const {
        std::set<dtPolyRef> visited;
        for (dtPolyRef current = ref; current != 0;) {
            if (!visited.insert(current).second) {
                return false;
            }
            dtMeshTile const* tile = nullptr;
            dtPoly const* poly = nullptr;
            mNavMesh->getTileAndPolyByRefUnsafe(current, &tile, &poly);
            float verts[3 * DT_VERTS_PER_POLYGON];
            int const nv = poly->vertCount;
            for (int k = 0; k < nv; ++k) {
                dtVcopy(&verts[3 * k], &tile->verts[3 * poly->verts[k]]);
            }
            float tmin = 0;
            float tmax = 0;
            int segMin = 0;
            int segMax = 0;
            if (!dtIntersectSegmentPoly2D(start, end, verts, nv, tmin, tmax, segMin, segMax) || tmax > 1.0f) {
                return true;
            }
            dtPolyRef next = 0;
            for (unsigned int i = poly->firstLink; i != DT_NULL_LINK && next == 0; i = tile->links[i].next) {
                dtLink const& link = tile->links[i];
                if (link.edge != segMax) {
                    continue;
                }
                // A link across tiles covers part of the edge: the ray must leave there.
                bool whole = link.side == 0xff || (link.bmin == 0 && link.bmax == 255);
                int axis = link.side == 0 || link.side == 4 ? 2 : 0;
                float const* a = &verts[3 * segMax];
                float const* b = &verts[3 * ((segMax + 1) % nv)];
                float low = a[axis] + (b[axis] - a[axis]) * (link.bmin / 255.0f);
                float high = a[axis] + (b[axis] - a[axis]) * (link.bmax / 255.0f);
                float at = start[axis] + (end[axis] - start[axis]) * tmax;
                if (whole || (at >= std::min(low, high) && at <= std::max(low, high))) {
                    next = link.ref;
                }
            }
            current = next;
        }
        return true;
    }


private:
    static constexpr unsigned short NO_NEIGHBOUR = 0xFFFF;
    /// Portal flag of dtCreateNavMeshData's neighbour entries; the side in the low bits.
    static constexpr unsigned short PORTAL = 0x8000;

    /// One sector's Detour tile before it is made.
    struct Tile {
        uint32_t sectorID = 0;
        dtNavMeshCreateParams params{};
        std::vector<unsigned short> verts;  ///< quantised, 3 per vertex
        std::vector<unsigned short> polys;  ///< corners and neighbours, 2 * DT_VERTS_PER_POLYGON per polygon
        std::vector<unsigned short> flags;
        std::vector<unsigned char> areas;
    };

    /// Twice the signed area of the quantised triangle (a, b, c) in Detour's plane, positive
    /// when it turns the way Detour's polygons do (dtTriArea2D's sign).
    static int64_t turn(unsigned short const* a, unsigned short const* b, unsigned short const* c) {
        return (int64_t(c[0]) - a[0]) * (int64_t(b[2]) - a[2]) - (int64_t(b[0]) - a[0]) * (int64_t(c[2]) - a[2]);
    }

    /// Cuts a node into Detour polygons. The kit's nodes are convex in space, but seen from
    /// above and quantised some have straight or slightly reflex corners, which Detour's
    /// queries cannot take (its ray cast can go back and forth between two polygons for
    /// ever): the node is cut into triangles by ear clipping, then neighbouring triangles are
    /// merged while the result stays strictly convex and within DT_VERTS_PER_POLYGON corners,
    /// as Recast does with its own polygons. `corner` holds the node's corners in Detour's
    /// turning order (their quantised positions through `at`); each piece is a list of
    /// indices into it. False when no ear is left (the corners all on one line).
    template <class At>
    static bool cutNode(uint32_t n, At at, std::vector<std::vector<uint32_t>>& pieces) {
        pieces.clear();
        std::vector<uint32_t> left(n);
        for (uint32_t i = 0; i < n; ++i) {
            left[i] = i;
        }
        while (left.size() > 3) {
            size_t m = left.size();
            size_t ear = m;
            for (size_t i = 0; i < m && ear == m; ++i) {
                uint32_t a = left[(i + m - 1) % m];
                uint32_t b = left[i];
                uint32_t c = left[(i + 1) % m];
                if (turn(at(a), at(b), at(c)) <= 0) {
                    continue;
                }
                bool empty = true;
                for (size_t j = 0; j < m && empty; ++j) {
                    uint32_t p = left[j];
                    if (p != a && p != b && p != c && turn(at(a), at(b), at(p)) >= 0 &&
                        turn(at(b), at(c), at(p)) >= 0 && turn(at(c), at(a), at(p)) >= 0) {
                        empty = false;
                    }
                }
                ear = empty ? i : m;
            }
            if (ear == m) {
                return false;
            }
            pieces.push_back({left[(ear + m - 1) % m], left[ear], left[(ear + 1) % m]});
            left.erase(left.begin() + static_cast<std::ptrdiff_t>(ear));
        }
        if (turn(at(left[0]), at(left[1]), at(left[2])) <= 0) {
            return false;
        }
        pieces.push_back(left);
        // Merge two pieces across a shared cut (b -> a in one, a -> b in the other) while
        // both joints stay strictly convex.
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t p = 0; p < pieces.size() && !merged; ++p) {
                for (size_t q = p + 1; q < pieces.size() && !merged; ++q) {
                    std::vector<uint32_t> const& x = pieces[p];
                    std::vector<uint32_t> const& y = pieces[q];
                    if (x.size() + y.size() - 2 > static_cast<size_t>(DT_VERTS_PER_POLYGON)) {
                        continue;
                    }
                    for (size_t i = 0; i < x.size() && !merged; ++i) {
                        for (size_t j = 0; j < y.size() && !merged; ++j) {
                            if (x[i] != y[(j + 1) % y.size()] || x[(i + 1) % x.size()] != y[j]) {
                                continue;
                            }
                            // x: ... x[i] x[i+1] ...; y: ... y[j] (= x[i+1]) y[j+1] (= x[i]) ...
                            std::vector<uint32_t> both;
                            for (size_t k = 1; k <= x.size(); ++k) {
                                both.push_back(x[(i + k) % x.size()]);  // x[i+1] .. x[i]
                            }
                            for (size_t k = 2; k < y.size(); ++k) {
                                both.push_back(y[(j + k) % y.size()]);  // after x[i], on to y[j-1]
                            }
                            bool convex = true;
                            for (size_t k = 0; k < both.size() && convex; ++k) {
                                convex = turn(at(both[k]), at(both[(k + 1) % both.size()]),
                                              at(both[(k + 2) % both.size()])) > 0;
                            }
                            if (convex) {
                                pieces[p] = both;
                                pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(q));
                                merged = true;
                            }
                        }
                    }
                }
            }
        }
        return true;
    }

    bool prepareTile(NavMeshSector const& sector, CompiledSearchConfig const& config, float originX, float originY,
                     Tile& tile, std::string& error) {
        SectorGridInfo const& cell = sector.getGridInfo();
        int const nvp = DT_VERTS_PER_POLYGON;
        std::vector<float> vertices(3 * sector.getNumVertices());
        float low = FLT_MAX;
        float high = -FLT_MAX;
        for (uint32_t i = 0; i < sector.getNumVertices(); ++i) {
            toDetour(sector.getVertex(i), &vertices[3 * i]);
            low = std::min(low, vertices[3 * i + 1]);
            high = std::max(high, vertices[3 * i + 1]);
        }
        dtNavMeshCreateParams& params = tile.params;
        params.bmin[0] = cell.mMinX;
        params.bmin[1] = low - 1.0f;
        params.bmin[2] = cell.mMinY;
        params.bmax[0] = cell.mMinX + cell.mEdgeLength;
        params.bmax[1] = high + 1.0f;
        params.bmax[2] = cell.mMinY + cell.mEdgeLength;
        params.cs = powerOfTwoAtLeast(cell.mEdgeLength / MAX_TILE_STEPS);
        params.ch = std::max(params.cs, powerOfTwoAtLeast((params.bmax[1] - params.bmin[1]) / MAX_TILE_STEPS));
        auto quantise = [](float value, float step) {
            return static_cast<unsigned short>(std::lround(std::max(0.0f, value) / step));
        };
        std::vector<unsigned short>& quantised = tile.verts;
        quantised.resize(vertices.size());
        for (size_t i = 0; i < vertices.size(); i += 3) {
            quantised[i] = quantise(vertices[i] - params.bmin[0], params.cs);
            quantised[i + 1] = quantise(vertices[i + 1] - params.bmin[1], params.ch);
            quantised[i + 2] = quantise(vertices[i + 2] - params.bmin[2], params.cs);
        }
        unsigned short const far = quantise(cell.mEdgeLength, params.cs);

        // Each node in Detour's turning order, cut into pieces (cutNode); every piece becomes
        // a Detour polygon. Kit edge e runs from corner e to corner e + 1, as Detour's do; a
        // node turning the other way is read backwards: corner[k] is Detour corner k's kit
        // corner, and the kit edge from Detour corner k to k + 1 is edge[k].
        uint32_t numNodes = sector.getNumNodes();
        struct Cut {
            std::vector<uint32_t> corner;
            std::vector<uint32_t> edge;
            std::vector<std::vector<uint32_t>> pieces;
            uint32_t firstPoly = 0;
            std::vector<uint32_t> polyOfEdge;  ///< per kit edge, the polygon holding it
        };
        std::vector<Cut> cuts(numNodes);
        uint32_t numPolys = 0;
        for (uint32_t index = 0; index < numNodes; ++index) {
            NavMeshNode const& node = sector.getNode(index);
            Cut& cut = cuts[index];
            uint32_t n = node.mNumEdges;
            float area = 0;
            for (uint32_t i = 2; i < n; ++i) {
                area += dtTriArea2D(&vertices[3 * node.mEdges[0].mVertexID],
                                    &vertices[3 * node.mEdges[i - 1].mVertexID], &vertices[3 * node.mEdges[i].mVertexID]);
            }
            bool reverse = area < 0;
            cut.corner.resize(n);
            cut.edge.resize(n);
            for (uint32_t k = 0; k < n; ++k) {
                cut.corner[k] = reverse ? n - 1 - k : k;
                cut.edge[k] = reverse ? (2 * n - 2 - k) % n : k;
            }
            auto at = [&](uint32_t k) { return &quantised[3 * node.mEdges[cut.corner[k]].mVertexID]; };
            if (n < 3 || !cutNode(n, at, cut.pieces)) {
                // No area seen from above (a steep node): Detour cannot hold it, and its
                // neighbours meet a wall there.
                cut.pieces.clear();
                mLeftOut.insert(GlobalNodeID(sector.getID(), index));
            }
            cut.firstPoly = numPolys;
            cut.polyOfEdge.assign(n, NO_NEIGHBOUR);
            for (uint32_t p = 0; p < cut.pieces.size(); ++p) {
                std::vector<uint32_t> const& piece = cut.pieces[p];
                for (size_t c = 0; c < piece.size(); ++c) {
                    if (piece[(c + 1) % piece.size()] == (piece[c] + 1) % n) {
                        cut.polyOfEdge[cut.edge[piece[c]]] = numPolys + p;
                    }
                }
            }
            numPolys += static_cast<uint32_t>(cut.pieces.size());
        }
        if (numPolys > NO_NEIGHBOUR) {
            error = "sector " + std::to_string(sector.getID()) + " needs more than 65535 Detour polygons";
            return false;
        }
        std::vector<uint32_t>& nodeOfPoly = mNodeOfPoly[sector.getID()];
        nodeOfPoly.assign(numPolys, 0);

        std::vector<unsigned short>& polys = tile.polys;
        polys.assign(2 * nvp * numPolys, NO_NEIGHBOUR);
        tile.flags.resize(numPolys);
        tile.areas.resize(numPolys);
        for (uint32_t index = 0; index < numNodes; ++index) {
            NavMeshNode const& node = sector.getNode(index);
            Cut const& cut = cuts[index];
            GlobalNodeID const self(sector.getID(), index);
            float factor = config.computeEdgeCosts(self, self, 1.0f);
            uint32_t n = node.mNumEdges;
            for (uint32_t p = 0; p < cut.pieces.size(); ++p) {
                std::vector<uint32_t> const& piece = cut.pieces[p];
                uint32_t poly = cut.firstPoly + p;
                unsigned short* out = &polys[2 * nvp * poly];
                for (size_t c = 0; c < piece.size(); ++c) {
                    uint32_t k = piece[c];
                    uint32_t next = piece[(c + 1) % piece.size()];
                    out[c] = static_cast<unsigned short>(node.mEdges[cut.corner[k]].mVertexID);
                    if (next != (k + 1) % n) {
                        // A cut through the node: the piece on its other side.
                        for (uint32_t q = 0; q < cut.pieces.size(); ++q) {
                            std::vector<uint32_t> const& other = cut.pieces[q];
                            for (size_t d = 0; q != p && d < other.size(); ++d) {
                                if (other[d] == next && other[(d + 1) % other.size()] == k) {
                                    out[nvp + c] = static_cast<unsigned short>(cut.firstPoly + q);
                                }
                            }
                        }
                        continue;
                    }
                    GlobalNodeID neighbour = node.mEdges[cut.edge[k]].mNeighbour;
                    if (!neighbour.isValid()) {
                        continue;
                    }
                    if (neighbour.getSectorID() == sector.getID()) {
                        // The neighbour's piece that holds its edge back to this node.
                        NavMeshNode const& other = sector.getNode(neighbour.getNodeIndex());
                        Cut const& otherCut = cuts[neighbour.getNodeIndex()];
                        uint32_t back = 0;
                        while (back < other.mNumEdges && other.mEdges[back].mNeighbour != self) {
                            ++back;
                        }
                        if (!otherCut.pieces.empty()) {
                            out[nvp + c] = static_cast<unsigned short>(
                                back < other.mNumEdges ? otherCut.polyOfEdge[back] : otherCut.firstPoly);
                        }
                        continue;
                    }
                    unsigned short const* a = &quantised[3 * node.mEdges[cut.corner[k]].mVertexID];
                    unsigned short const* b = &quantised[3 * node.mEdges[cut.corner[next]].mVertexID];
                    // The tile side the portal lies on: 0 x-, 1 z+, 2 x+, 3 z-; a corner on
                    // the side may round to one step inside it.
                    auto on = [](unsigned short value, unsigned short side) { return std::abs(value - side) <= 1; };
                    if (on(a[0], 0) && on(b[0], 0)) {
                        out[nvp + c] = PORTAL | 0;
                    } else if (on(a[2], far) && on(b[2], far)) {
                        out[nvp + c] = PORTAL | 1;
                    } else if (on(a[0], far) && on(b[0], far)) {
                        out[nvp + c] = PORTAL | 2;
                    } else if (on(a[2], 0) && on(b[2], 0)) {
                        out[nvp + c] = PORTAL | 3;
                    }
                }
                tile.flags[poly] = factor < FLT_MAX ? WALKABLE : 0;
                tile.areas[poly] = areaOf(factor);
                nodeOfPoly[poly] = index;
            }
        }
        tile.sectorID = sector.getID();
        params.verts = quantised.data();
        params.vertCount = static_cast<int>(sector.getNumVertices());
        params.polys = polys.data();
        params.polyFlags = tile.flags.data();
        params.polyAreas = tile.areas.data();
        params.polyCount = static_cast<int>(numPolys);
        params.nvp = nvp;
        params.tileX = static_cast<int>(std::lround((cell.mMinX - originX) / cell.mEdgeLength));
        params.tileY = static_cast<int>(std::lround((cell.mMinY - originY) / cell.mEdgeLength));
        params.walkableHeight = 2.0f;
        params.walkableRadius = 0.0f;
        params.walkableClimb = 1.0f;
        params.buildBvTree = true;
        return true;
    }

    bool addTile(Tile& tile, std::string& error) {
        unsigned char* data = nullptr;
        int size = 0;
        if (!dtCreateNavMeshData(&tile.params, &data, &size)) {
            error = "dtCreateNavMeshData refused sector " + std::to_string(tile.sectorID);
            return false;
        }
        dtTileRef ref = 0;
        if (dtStatusFailed(mNavMesh->addTile(data, size, DT_TILE_FREE_DATA, 0, &ref))) {
            dtFree(data);
            error = "dtNavMesh::addTile refused sector " + std::to_string(tile.sectorID);
            return false;
        }
        mSectorOfTile[mNavMesh->decodePolyIdTile(static_cast<dtPolyRef>(ref))] = tile.sectorID;
        return true;
    }

    /// One Detour area per distinct surface factor.
    unsigned char areaOf(float factor) {
        if (!(factor < FLT_MAX)) {
            return 0;
        }
        auto found = mAreas.find(factor);
        if (found != mAreas.end()) {
            return found->second;
        }
        unsigned char area = static_cast<unsigned char>(mAreas.size());
        mAreas[factor] = area;
        return area;
    }

    NavMeshContainer const* mMesh = nullptr;
    std::map<uint32_t, std::vector<uint32_t>> mNodeOfPoly;  ///< per sector: the kit node of each Detour polygon
    std::map<uint32_t, uint32_t> mSectorOfTile;             ///< per Detour tile index: its sector
    std::set<GlobalNodeID> mLeftOut;                        ///< kit nodes Detour does not hold
    std::map<float, unsigned char> mAreas;
};

#ifdef VESK_BENCH_WITH_RECAST
/// Recast's own mesh of a scene, as Recast and Detour are used on their own: one heightfield
/// over the whole scene (solo) at cell size and height the cube, the character's clearance
/// and step in whole cells, radius 0 (the kit's searches have no width either), the walkable
/// slope of the scene classifier (45 degrees), watershed regions and its demo's other
/// defaults (regions of at least 8 x 8 cells, merged below 20 x 20, edges up to 12 m, 1.3
/// cells from the outline, 6 corners per polygon, a height detail sampled every 6 cells
/// within one cell), made into a one-tile Detour mesh with a query over it. Coordinates are
/// the scene's own (y up, as Detour's).
class RecastMesh : public DetourQuery {
public:
    /// Builds the mesh of `scene` at cubes of `cube` metres; false, with the stage that
    /// failed in `error`.
    bool build(VeskTest::SceneMesh const& scene, float cube, std::string& error) {
        std::vector<float> verts;
        verts.reserve(3 * scene.vertices.size());
        for (Vec3<float> const& v : scene.vertices) {
            verts.insert(verts.end(), {v.mX, v.mY, v.mZ});
        }
        std::vector<int> tris(scene.indices.begin(), scene.indices.end());
        int const nverts = static_cast<int>(scene.vertices.size());
        int const ntris = static_cast<int>(tris.size() / 3);

        rcConfig config = VeskBench::recastConfig(cube, VeskTest::SCENE_CHARACTER_HEIGHT, VeskTest::SCENE_STEP_HEIGHT,
                                                  0.0f, 45.0f, 6);
        rcCalcBounds(verts.data(), nverts, config.bmin, config.bmax);
        rcCalcGridSize(config.bmin, config.bmax, config.cs, &config.width, &config.height);

        rcContext context(false);
        rcHeightfield* heightfield = rcAllocHeightfield();
        rcCompactHeightfield* compact = rcAllocCompactHeightfield();
        rcContourSet* contours = rcAllocContourSet();
        rcPolyMesh* polys = rcAllocPolyMesh();
        rcPolyMeshDetail* detail = rcAllocPolyMeshDetail();
        std::vector<unsigned char> areas(static_cast<size_t>(ntris), 0);
        char const* failed = nullptr;
        if (heightfield == nullptr || compact == nullptr || contours == nullptr || polys == nullptr ||
            detail == nullptr) {
            failed = "allocation";
        } else if (!rcCreateHeightfield(&context, *heightfield, config.width, config.height, config.bmin,
                                        config.bmax, config.cs, config.ch)) {
            failed = "rcCreateHeightfield";
        } else {
            rcMarkWalkableTriangles(&context, config.walkableSlopeAngle, verts.data(), nverts, tris.data(), ntris,
                                    areas.data());
            if (!rcRasterizeTriangles(&context, verts.data(), nverts, tris.data(), areas.data(), ntris, *heightfield,
                                      config.walkableClimb)) {
                failed = "rcRasterizeTriangles";
            }
        }
        if (failed == nullptr) {
            rcFilterLowHangingWalkableObstacles(&context, config.walkableClimb, *heightfield);
            rcFilterLedgeSpans(&context, config.walkableHeight, config.walkableClimb, *heightfield);
            rcFilterWalkableLowHeightSpans(&context, config.walkableHeight, *heightfield);
            if (!rcBuildCompactHeightfield(&context, config.walkableHeight, config.walkableClimb, *heightfield,
                                           *compact)) {
                failed = "rcBuildCompactHeightfield";
            } else if (!rcBuildDistanceField(&context, *compact) ||
                       !rcBuildRegions(&context, *compact, 0, config.minRegionArea, config.mergeRegionArea)) {
                failed = "rcBuildRegions";
            } else if (!rcBuildContours(&context, *compact, config.maxSimplificationError, config.maxEdgeLen,
                                        *contours)) {
                failed = "rcBuildContours";
            } else if (!rcBuildPolyMesh(&context, *contours, config.maxVertsPerPoly, *polys)) {
                failed = "rcBuildPolyMesh";
            } else if (!rcBuildPolyMeshDetail(&context, *polys, *compact, config.detailSampleDist,
                                              config.detailSampleMaxError, *detail)) {
                failed = "rcBuildPolyMeshDetail";
            }
        }
        unsigned char* data = nullptr;
        int size = 0;
        if (failed == nullptr) {
            std::vector<unsigned short> flags(static_cast<size_t>(polys->npolys), WALKABLE);
            dtNavMeshCreateParams params{};
            params.verts = polys->verts;
            params.vertCount = polys->nverts;
            params.polys = polys->polys;
            params.polyAreas = polys->areas;
            params.polyFlags = flags.data();
            params.polyCount = polys->npolys;
            params.nvp = polys->nvp;
            params.detailMeshes = detail->meshes;
            params.detailVerts = detail->verts;
            params.detailVertsCount = detail->nverts;
            params.detailTris = detail->tris;
            params.detailTriCount = detail->ntris;
            params.walkableHeight = VeskTest::SCENE_CHARACTER_HEIGHT;
            params.walkableRadius = 0.0f;
            params.walkableClimb = VeskTest::SCENE_STEP_HEIGHT;
            rcVcopy(params.bmin, polys->bmin);
            rcVcopy(params.bmax, polys->bmax);
            params.cs = config.cs;
            params.ch = config.ch;
            params.buildBvTree = true;
            mPolygons = polys->npolys;
            if (!dtCreateNavMeshData(&params, &data, &size)) {
                failed = "dtCreateNavMeshData";
            }
        }
        rcFreeHeightField(heightfield);
        rcFreeCompactHeightfield(compact);
        rcFreeContourSet(contours);
        rcFreePolyMesh(polys);
        rcFreePolyMeshDetail(detail);
        if (failed == nullptr) {
            mNavMesh = dtAllocNavMesh();
            if (mNavMesh == nullptr || dtStatusFailed(mNavMesh->init(data, size, DT_TILE_FREE_DATA))) {
                dtFree(data);
                failed = "dtNavMesh::init";
            }
        }
        if (failed == nullptr && !openQuery()) {
            failed = "dtNavMeshQuery::init";
        }
        if (failed != nullptr) {
            error = failed;
            return false;
        }
        // The kit's points lie on its own nodes; Recast's polygons are within a cell or so
        // of them in the plane and within the step in height.
        mExtents[0] = mExtents[2] = std::max(2.0f * cube, 0.5f);
        mExtents[1] = VeskTest::SCENE_STEP_HEIGHT;
        return true;
    }

    /// The polygon nearest `point` (0 for none within the extents); `position` receives the
    /// nearest point on it.
    dtPolyRef findPoly(Vec3<float> const& point, float position[3]) const {
        float const at[3] = {point.mX, point.mY, point.mZ};
        dtPolyRef ref = 0;
        mQuery->findNearestPoly(at, mExtents, &mFilter, &ref, position);
        return ref;
    }

    int polygons() const { return mPolygons; }

private:
    float mExtents[3] = {0, 0, 0};
    int mPolygons = 0;
};
#else
/// Without Recast there is no mesh of its own to compare with.
class RecastMesh {};
#endif

/// What both sides run on one mesh, and the counts the table divides by.
struct Workload {
    std::vector<Vec3<float>> starts;
    std::vector<Vec3<float>> goals;
    std::vector<Vec3<float>> points;
    std::vector<Vec3<float>> rayStarts;
    std::vector<GlobalNodeID> rayNodes;
    std::vector<Vec3<float>> rayDirections;
    uint64_t detourExpansions = 0;
    std::map<std::string, uint64_t> kitExpansions;  ///< per strategy
    uint32_t nodes = 0;
    uint32_t links = 0;
    uint32_t meshNodes = 0;            ///< every node of the loaded sectors
    uint64_t subdivisionPoints = 0;    ///< points the subdivision search puts on the links
    uint32_t raysLeftOut = 0;  ///< rays drawn on which Detour's raycast would not end
    std::vector<float> detourStraightLengths;  ///< per pair, 0 where Detour found no complete path
    std::vector<float> detourStraightPlaneLengths;  ///< the same seen from above
    /// Per strategy (and "unstraightened midpoint"): the kit's path length per pair.
    std::map<std::string, std::vector<float>> kitLengths;
    /// Per pair, the fastest of PAIR_TIMINGS runs in milliseconds: the midpoint search, and
    /// Detour's findNearestPoly x 2 + findPath.
    std::vector<double> kitPairMs;
    std::vector<double> detourPairMs;
    /// On Recast's own mesh, the pairs whose both points Detour finds a polygon for and
    /// connects by a complete path: their indices, the fastest of PAIR_TIMINGS runs of the
    /// midpoint search and of findNearestPoly x 2 + findPath (timed in turn), and the lengths
    /// of the kit's straightened midpoint path and of Detour's straight path.
    std::vector<size_t> recastPairs;
    std::vector<double> recastDetourMs;
    std::vector<float> recastDetourLengths;
    std::vector<float> recastDetourPlaneLengths;  ///< the same seen from above (x, z)
    /// Per pair held there, the polygons Detour closed on Recast's mesh, so that time per
    /// pair splits into expansions and time per expansion.
    std::vector<double> recastDetourExpansions;
    /// The midpoint search's side of those pairs, once per heuristic weight
    /// (RECAST_KIT_WEIGHTS): per pair its time, its expansions, and its straightened path's
    /// length in space and seen from above.
    struct KitSide {
        std::vector<double> ms;
        std::vector<double> expansions;
        std::vector<float> lengths;
        std::vector<float> planeLengths;
    };
    std::vector<KitSide> recastKit;
    /// The midpoint search with straight paths (SearchConfig::setStraightPaths) at weight 1
    /// on the same pairs, timed alone in the same turns, straightening included: per pair its
    /// fastest time and its expansions; and, beside it, findNearestPoly x 2 + findPath +
    /// findStraightPath on Recast's mesh.
    std::vector<double> recastStraightMs;
    std::vector<double> recastStraightExpansions;
    std::vector<double> recastDetourStraightMs;
    uint32_t recastNoPolygon = 0;  ///< pairs with a point off Recast's polygons
    uint32_t recastNoPath = 0;     ///< pairs Detour does not connect on Recast's mesh
};

/// The heuristic weights the midpoint search runs with against Detour on Recast's mesh
/// (SearchConfig::setHeuristicWeight): 1, the cheapest path through node middles, and the
/// default, which is 1 on the terraced mesh and more on the coarse one.
constexpr float RECAST_KIT_WEIGHTS[] = {1.0f, SearchConfig::AUTOMATIC_HEURISTIC_WEIGHT};
constexpr size_t NUM_RECAST_KIT_WEIGHTS = sizeof(RECAST_KIT_WEIGHTS) / sizeof(RECAST_KIT_WEIGHTS[0]);

/// The `q` quantile of `values` (sorted here), 0 when empty.
double quantileOf(std::vector<double> values, double q) {
    if (values.empty()) {
        return 0;
    }
    std::sort(values.begin(), values.end());
    return values[static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5)];
}

/// Milliseconds since `start` on the monotonic clock.
double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

/// The length of a polyline of `count` points in Detour's layout (x, y, z per point).
float detourPolylineLength(float const* points, int count) {
    float length = 0;
    for (int i = 1; i < count; ++i) {
        length += dtVdist(&points[3 * (i - 1)], &points[3 * i]);
    }
    return length;
}

/// The length of a kit path.
float kitPathLength(PathResult const& path) {
    float length = 0;
    auto const& points = path.getPoints();
    for (size_t i = 1; i < points.size(); ++i) {
        length += (points[i].mPosition - points[i - 1].mPosition).length();
    }
    return length;
}

/// The comparison on one mesh: its Detour copy, its workload and its benchmarks.
class Comparison {
public:
    /// Everything for `mesh` (which must outlive the comparison) with the agents of `config`;
    /// `recast`, when not null, is Recast's own mesh of the same ground (it must outlive the
    /// comparison too), on which Detour answers the same pairs beside.
    Comparison(std::string name, NavMeshContainer const& mesh, SearchConfig const& config,
               RecastMesh const* recast = nullptr)
        : mName(std::move(name)),
          mMesh(mesh),
          mRecast(recast),
          mCompiled(config.compile(&mesh)),
          mCompiledStraight(straightened(config).compile(&mesh)),
          mMidpoint(&mesh),
          mPolyEdge(&mesh),
          mSubdivision(SUBDIVISION_LENGTH, &mesh) {
        for (size_t w = 0; w < NUM_RECAST_KIT_WEIGHTS; ++w) {
            SearchConfig weighted = config;
            weighted.setHeuristicWeight(RECAST_KIT_WEIGHTS[w]);
            mRecastCompiled[w] = weighted.compile(&mesh);
            mRecastCompiledStraight[w] = straightened(weighted).compile(&mesh);
        }
    }

    /// Builds the Detour mesh and draws the workload; false (with a message) when Detour
    /// cannot hold the mesh.
    bool prepare() {
        std::string error;
        if (!mDetour.build(mMesh, *mCompiled, error)) {
            std::fprintf(stderr, "%s: no Detour mesh: %s\n", mName.c_str(), error.c_str());
            return false;
        }
        drawWorkload();
        checkWorkload();
        measureLengths();
        measurePairTimes();
        measureOnRecastMesh();
        return true;
    }

    void registerBenchmarks() {
        add("Kit/Midpoint", [this](benchmark::State& state) { searchWithKit(state, mMidpoint); });
        add("Kit/PolyEdge", [this](benchmark::State& state) { searchWithKit(state, mPolyEdge); });
        add("Kit/Subdivision", [this](benchmark::State& state) { searchWithKit(state, mSubdivision); });
        add("Kit/MidpointStraight",
            [this](benchmark::State& state) { searchWithKit(state, mMidpoint, mCompiledStraight); });
        add("Detour/FindPath", [this](benchmark::State& state) { searchWithDetour(state, false); });
        add("Detour/FindPathStraight", [this](benchmark::State& state) { searchWithDetour(state, true); });
        add("Kit/NodeUnderPoint", [this](benchmark::State& state) { nodesWithKit(state); });
        add("Detour/FindNearestPoly", [this](benchmark::State& state) { nodesWithDetour(state); });
        add("Kit/RayTrace", [this](benchmark::State& state) { raysWithKit(state); });
        add("Detour/Raycast", [this](benchmark::State& state) { raysWithDetour(state); });
    }

    /// The table of this mesh from the medians `reporter` kept.
    void printTable(VeskBench::RatioReporter const& reporter) const {
        std::printf("\n%s: %u nodes, %u links, %d pairs, %d points, %d rays\n", mName.c_str(), mWork.nodes,
                    mWork.links, static_cast<int>(mWork.starts.size()), POINTS, RAYS);
        // What one expansion visits: a Detour polygon's links, or every point on the links of
        // the node a subdivision search node leads into.
        std::printf("per node of the mesh: %.2f links, %.2f subdivision points on them\n",
                    static_cast<double>(mWork.links) / mWork.meshNodes,
                    static_cast<double>(mWork.subdivisionPoints) / mWork.meshNodes);
        std::printf("%-34s %14s %14s %10s %12s\n", "work", "kit", "Detour", "kit/peer", "per node");
        printSearchRow(reporter, "midpoint search", "Kit/Midpoint", "Detour/FindPath");
        printSearchRow(reporter, "midpoint search (+findStraightPath)", "Kit/Midpoint", "Detour/FindPathStraight");
        printSearchRow(reporter, "midpoint, straight paths", "Kit/MidpointStraight", "Detour/FindPathStraight");
        printSearchRow(reporter, "poly-edge search", "Kit/PolyEdge", "Detour/FindPath");
        printSearchRow(reporter, "subdivision search (0.4)", "Kit/Subdivision", "Detour/FindPath");
        printRow(reporter, "node under a point", "Kit/NodeUnderPoint", "Detour/FindNearestPoly", POINTS);
        printRow(reporter, "ray trace", "Kit/RayTrace", "Detour/Raycast", RAYS);
        printLengths();
        printPairTimes();
        printOnRecastMesh();
    }

private:
    template <class Body>
    void add(std::string const& what, Body body) {
        benchmark::RegisterBenchmark((mName + "/" + what).c_str(), body)
            ->Unit(benchmark::kMillisecond)
            ->Repetitions(VeskBench::ROUNDS);
    }

    void drawWorkload() {
        std::vector<GlobalNodeID> nodes;
        for (uint32_t sectorID = 0; sectorID < mMesh.getNumSectors(); ++sectorID) {
            NavMeshSector const* sector = mMesh.getSector(sectorID);
            for (uint32_t i = 0; sector != nullptr && i < sector->getNumNodes(); ++i) {
                NavMeshNode const& node = sector->getNode(i);
                ++mWork.meshNodes;
                for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                    if (node.mEdges[e].mNeighbour.isValid()) {
                        ++mWork.links;
                        Vec3<float> a;
                        Vec3<float> b;
                        sector->getEdgeEndpoints(a, b, i, e);
                        mWork.subdivisionPoints += subdivisionPointsOn((b - a).length());
                    }
                }
                GlobalNodeID id(sectorID, i);
                if (node.mNumEdges >= 3 && mCompiled->computeEdgeCosts(id, id, 1.0f) < FLT_MAX && mDetour.holds(id)) {
                    nodes.push_back(id);
                }
            }
        }
        mWork.nodes = static_cast<uint32_t>(nodes.size());
        std::mt19937 random(7);
        std::uniform_int_distribution<size_t> pick(0, nodes.size() - 1);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        auto middleOf = [&](GlobalNodeID id) { return mMesh.getSector(id.getSectorID())->getNodeMiddlePoint(id.getNodeIndex()); };

        std::unique_ptr<PathSearchInstance> instance(mMidpoint.createInstance(SharedPtr<Memory::Allocator>()));
        for (int tries = 0; static_cast<int>(mWork.starts.size()) < PAIRS && tries < 100 * PAIRS; ++tries) {
            Vec3<float> start = middleOf(nodes[pick(random)]);
            Vec3<float> goal = middleOf(nodes[pick(random)]);
            SearchRequest request(start, goal, mCompiled);
            if (instance->init(&request)) {
                while (instance->run(UINT_MAX)) {
                }
            }
            if (request.getSearchState() == SearchRequest::SEARCH_PATH_FOUND) {
                mWork.starts.push_back(start);
                mWork.goals.push_back(goal);
            }
        }
        countExpansions("Kit/Midpoint", mMidpoint);
        countExpansions("Kit/PolyEdge", mPolyEdge);
        countExpansions("Kit/Subdivision", mSubdivision);
        uint32_t incomplete = 0;
        for (size_t i = 0; i < mWork.starts.size(); ++i) {
            dtPolyRef path[MAX_PATH];
            int count = 0;
            dtStatus status = findDetourPath(i, path, count);
            incomplete += dtStatusFailed(status) || (status & DT_PARTIAL_RESULT) != 0;
            mWork.detourExpansions += mDetour.countClosedNodes();
        }
        if (incomplete > 0) {
            std::fprintf(stderr, "%s: Detour found no complete path for %u of the pairs\n", mName.c_str(), incomplete);
        }

        for (int i = 0; i < POINTS; ++i) {
            GlobalNodeID id = nodes[pick(random)];
            NavMeshSector const* sector = mMesh.getSector(id.getSectorID());
            NavMeshNode const& node = sector->getNode(id.getNodeIndex());
            // A mean of the corners with random weights lies inside the convex node.
            Vec3<float> sum;
            float weights = 0;
            for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                float weight = 0.05f + unit(random);
                sum += sector->getVertex(node.mEdges[e].mVertexID) * weight;
                weights += weight;
            }
            mWork.points.push_back(sum * (1.0f / weights));
        }
        while (static_cast<int>(mWork.rayStarts.size()) < RAYS) {
            GlobalNodeID id = nodes[pick(random)];
            float angle = 6.2831853f * unit(random);
            Vec3<float> direction = mMesh.getXAxis() * std::cos(angle) + mMesh.getYAxis() * std::sin(angle);
            float start[3];
            float end[3];
            dtPolyRef ref = mDetour.findPoly(middleOf(id), start);
            mDetour.toDetour(middleOf(id) + direction * RAY_LENGTH, end);
            if (!mDetour.raycastEnds(ref, start, end)) {
                ++mWork.raysLeftOut;
                continue;
            }
            mWork.rayNodes.push_back(id);
            mWork.rayStarts.push_back(middleOf(id));
            mWork.rayDirections.push_back(direction);
        }
    }

    /// Warns when Detour misses what the kit finds, which would make its times meaningless.
    void checkWorkload() {
        int missed = 0;
        int elsewhere = 0;
        for (Vec3<float> const& point : mWork.points) {
            float position[3];
            dtPolyRef ref = mDetour.findPoly(point, position);
            missed += ref == 0;
            elsewhere += ref != 0 && mDetour.nodeOf(ref) != mMesh.searchNode(point);
        }
        double kitReach = 0;
        double detourReach = 0;
        NavMeshRayTrace tracer(&mMesh);
        for (size_t i = 0; i < mWork.rayStarts.size(); ++i) {
            kitReach += tracer.traceRay(mWork.rayStarts[i], mWork.rayNodes[i], mWork.rayDirections[i], RAY_LENGTH, 0.0f,
                                        FLT_MAX, FLT_MAX);
            float start[3];
            float end[3];
            float normal[3];
            float t = 0;
            int count = 0;
            dtPolyRef ref = mDetour.findPoly(mWork.rayStarts[i], start);
            mDetour.toDetour(mWork.rayStarts[i] + mWork.rayDirections[i] * RAY_LENGTH, end);
            mDetour.query()->raycast(ref, start, end, &mDetour.filter(), &t, normal, nullptr, &count, 0);
            detourReach += RAY_LENGTH * std::min(t, 1.0f);
        }
        std::fprintf(stderr,
                     "%s: of %d points Detour found no polygon for %d and another node than the kit for %d; mean ray "
                     "reach kit %.3f, Detour %.3f (%u rays drawn again, as Detour's raycast would not end); %zu "
                     "kit nodes without area seen from above not in Detour's mesh\n",
                     mName.c_str(), POINTS, missed, elsewhere, kitReach / RAYS, detourReach / RAYS, mWork.raysLeftOut,
                     mDetour.leftOut());
    }

    void countExpansions(std::string const& name, PathSearch& search) {
        std::unique_ptr<PathSearchInstance> instance(search.createInstance(SharedPtr<Memory::Allocator>()));
        uint64_t& expansions = mWork.kitExpansions[name];
        for (size_t i = 0; i < mWork.starts.size(); ++i) {
            SearchRequest request(mWork.starts[i], mWork.goals[i], mCompiled);
            if (instance->init(&request)) {
                while (instance->run(1)) {
                    ++expansions;
                }
            }
        }
    }

    static SearchConfig straightened(SearchConfig config) {
        config.setStraightPaths(true);
        return config;
    }

    /// The path lengths of every pair: Detour's straight path and each kit strategy's
    /// straightened path (and the midpoint path as found), 0 where a side found none.
    void measureLengths() {
        mWork.kitExpansions["Kit/MidpointStraight"] = mWork.kitExpansions.at("Kit/Midpoint");
        std::vector<dtPolyRef> corridor(MAX_PATH);
        std::vector<float> straight(3 * MAX_PATH);
        for (size_t i = 0; i < mWork.starts.size(); ++i) {
            int count = 0;
            dtStatus status = findDetourPath(i, corridor.data(), count);
            float length = 0;
            float planeLength = 0;
            if (!dtStatusFailed(status) && (status & DT_PARTIAL_RESULT) == 0 && count > 0) {
                float start[3];
                float goal[3];
                mDetour.toDetour(mWork.starts[i], start);
                mDetour.toDetour(mWork.goals[i], goal);
                int points = 0;
                mDetour.query()->findStraightPath(start, goal, corridor.data(), count, straight.data(), nullptr,
                                                  nullptr, &points, MAX_PATH);
                length = detourPolylineLength(straight.data(), points);
                for (int k = 1; k < points; ++k) {
                    planeLength += dtVdist2D(&straight[3 * (k - 1)], &straight[3 * k]);
                }
            }
            mWork.detourStraightLengths.push_back(length);
            mWork.detourStraightPlaneLengths.push_back(planeLength);
        }
        measureKitLengths("midpoint (as found)", mMidpoint, mCompiled);
        measureKitLengths("midpoint", mMidpoint, mCompiledStraight);
        measureKitLengths("poly-edge", mPolyEdge, mCompiledStraight);
        measureKitLengths("subdivision (0.4)", mSubdivision, mCompiledStraight);
    }

    void measureKitLengths(std::string const& name, PathSearch& search, CompiledSearchConfigPtr const& config) {
        std::unique_ptr<PathSearchInstance> instance(search.createInstance(SharedPtr<Memory::Allocator>()));
        std::vector<float>& lengths = mWork.kitLengths[name];
        for (size_t i = 0; i < mWork.starts.size(); ++i) {
            SearchRequest request(mWork.starts[i], mWork.goals[i], config);
            if (instance->init(&request)) {
                while (instance->run(UINT_MAX)) {
                }
            }
            PathResult const* path = request.getPathResult();
            lengths.push_back(request.getSearchState() == SearchRequest::SEARCH_PATH_FOUND && path != nullptr
                                  ? kitPathLength(*path)
                                  : 0.0f);
        }
    }

    /// Times each pair alone, the midpoint search and Detour's findPath in turn, so that both
    /// see the same load.
    void measurePairTimes() {
        std::unique_ptr<PathSearchInstance> instance(mMidpoint.createInstance(SharedPtr<Memory::Allocator>()));
        std::vector<dtPolyRef> path(MAX_PATH);
        for (size_t i = 0; i < mWork.starts.size(); ++i) {
            double kit = DBL_MAX;
            double detour = DBL_MAX;
            for (int run = 0; run < PAIR_TIMINGS; ++run) {
                std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
                SearchRequest request(mWork.starts[i], mWork.goals[i], mCompiled);
                if (instance->init(&request)) {
                    while (instance->run(UINT_MAX)) {
                    }
                }
                kit = std::min(kit, millisecondsSince(start));
                start = std::chrono::steady_clock::now();
                int count = 0;
                findDetourPath(i, path.data(), count);
                benchmark::DoNotOptimize(count);
                detour = std::min(detour, millisecondsSince(start));
            }
            mWork.kitPairMs.push_back(kit);
            mWork.detourPairMs.push_back(detour);
        }
    }

    /// The same pairs on Recast's own mesh: each pair Detour holds is timed alone, the
    /// midpoint search on the kit's mesh and findNearestPoly x 2 + findPath on Recast's in
    /// turn (the fastest of PAIR_TIMINGS each), and the kit's straightened midpoint path is
    /// measured against Detour's straight path between the points it found.
    void measureOnRecastMesh() {
#ifdef VESK_BENCH_WITH_RECAST
        if (mRecast == nullptr) {
            return;
        }
        std::unique_ptr<PathSearchInstance> instance(mMidpoint.createInstance(SharedPtr<Memory::Allocator>()));
        std::vector<dtPolyRef> corridor(MAX_PATH);
        std::vector<float> straight(3 * MAX_PATH);
        dtNavMeshQuery* query = mRecast->query();
        for (size_t i = 0; i < mWork.starts.size(); ++i) {
            float start[3];
            float goal[3];
            dtPolyRef const startRef = mRecast->findPoly(mWork.starts[i], start);
            dtPolyRef const goalRef = mRecast->findPoly(mWork.goals[i], goal);
            if (startRef == 0 || goalRef == 0) {
                ++mWork.recastNoPolygon;
                continue;
            }
            int count = 0;
            dtStatus status =
                query->findPath(startRef, goalRef, start, goal, &mRecast->filter(), corridor.data(), &count, MAX_PATH);
            if (dtStatusFailed(status) || (status & DT_PARTIAL_RESULT) != 0 || count == 0) {
                ++mWork.recastNoPath;
                continue;
            }
            double const detourExpansions = mRecast->countClosedNodes();
            int points = 0;
            query->findStraightPath(start, goal, corridor.data(), count, straight.data(), nullptr, nullptr, &points,
                                    MAX_PATH);
            mWork.recastKit.resize(NUM_RECAST_KIT_WEIGHTS);
            double kit[NUM_RECAST_KIT_WEIGHTS];
            for (size_t w = 0; w < NUM_RECAST_KIT_WEIGHTS; ++w) {
                Workload::KitSide& side = mWork.recastKit[w];
                double expansions = 0;
                {
                    SearchRequest request(mWork.starts[i], mWork.goals[i], mRecastCompiled[w]);
                    if (instance->init(&request)) {
                        while (instance->run(1)) {
                            ++expansions;
                        }
                    }
                }
                float length = 0;
                float planeLength = 0;
                {
                    SearchRequest request(mWork.starts[i], mWork.goals[i], mRecastCompiledStraight[w]);
                    if (instance->init(&request)) {
                        while (instance->run(UINT_MAX)) {
                        }
                    }
                    PathResult const* path = request.getPathResult();
                    if (request.getSearchState() == SearchRequest::SEARCH_PATH_FOUND && path != nullptr) {
                        length = kitPathLength(*path);
                        auto const& corners = path->getPoints();
                        for (size_t k = 1; k < corners.size(); ++k) {
                            Vec3<float> const step = corners[k].mPosition - corners[k - 1].mPosition;
                            planeLength += std::sqrt(step.mX * step.mX + step.mZ * step.mZ);
                        }
                    }
                }
                side.expansions.push_back(expansions);
                side.lengths.push_back(length);
                side.planeLengths.push_back(planeLength);
                kit[w] = DBL_MAX;
            }
            double straightExpansions = 0;
            {
                SearchRequest request(mWork.starts[i], mWork.goals[i], mRecastCompiledStraight[0]);
                if (instance->init(&request)) {
                    while (instance->run(1)) {
                        ++straightExpansions;
                    }
                }
            }
            double detour = DBL_MAX;
            double straightKit = DBL_MAX;
            double straightDetour = DBL_MAX;
            for (int run = 0; run < PAIR_TIMINGS; ++run) {
                {
                    std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
                    SearchRequest request(mWork.starts[i], mWork.goals[i], mRecastCompiledStraight[0]);
                    if (instance->init(&request)) {
                        while (instance->run(UINT_MAX)) {
                        }
                    }
                    straightKit = std::min(straightKit, millisecondsSince(begin));
                }
                {
                    std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
                    float from[3];
                    float to[3];
                    dtPolyRef const fromRef = mRecast->findPoly(mWork.starts[i], from);
                    dtPolyRef const toRef = mRecast->findPoly(mWork.goals[i], to);
                    query->findPath(fromRef, toRef, from, to, &mRecast->filter(), corridor.data(), &count, MAX_PATH);
                    int corners = 0;
                    query->findStraightPath(from, to, corridor.data(), count, straight.data(), nullptr, nullptr,
                                            &corners, MAX_PATH);
                    benchmark::DoNotOptimize(corners);
                    straightDetour = std::min(straightDetour, millisecondsSince(begin));
                }
                for (size_t w = 0; w < NUM_RECAST_KIT_WEIGHTS; ++w) {
                    std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
                    SearchRequest request(mWork.starts[i], mWork.goals[i], mRecastCompiled[w]);
                    if (instance->init(&request)) {
                        while (instance->run(UINT_MAX)) {
                        }
                    }
                    kit[w] = std::min(kit[w], millisecondsSince(begin));
                }
                std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
                float from[3];
                float to[3];
                dtPolyRef const fromRef = mRecast->findPoly(mWork.starts[i], from);
                dtPolyRef const toRef = mRecast->findPoly(mWork.goals[i], to);
                query->findPath(fromRef, toRef, from, to, &mRecast->filter(), corridor.data(), &count, MAX_PATH);
                benchmark::DoNotOptimize(count);
                detour = std::min(detour, millisecondsSince(begin));
            }
            for (size_t w = 0; w < NUM_RECAST_KIT_WEIGHTS; ++w) {
                mWork.recastKit[w].ms.push_back(kit[w]);
            }
            mWork.recastStraightMs.push_back(straightKit);
            mWork.recastStraightExpansions.push_back(straightExpansions);
            mWork.recastDetourStraightMs.push_back(straightDetour);
            mWork.recastPairs.push_back(i);
            mWork.recastDetourExpansions.push_back(detourExpansions);
            mWork.recastDetourMs.push_back(detour);
            mWork.recastDetourLengths.push_back(detourPolylineLength(straight.data(), points));
            float detourPlaneLength = 0;
            for (int k = 1; k < points; ++k) {
                detourPlaneLength += dtVdist2D(&straight[3 * (k - 1)], &straight[3 * k]);
            }
            mWork.recastDetourPlaneLengths.push_back(detourPlaneLength);
        }
#endif
    }

    /// The pairs on Recast's own mesh: medians and 95th percentiles of each side and their
    /// ratios, and the straightened lengths against Detour's straight path.
    void printOnRecastMesh() const {
#ifdef VESK_BENCH_WITH_RECAST
        if (mRecast == nullptr) {
            return;
        }
        std::printf("on Recast's own mesh (%d polygons; the kit's mesh %u nodes): %zu of %zu pairs held, %u with a "
                    "point off its polygons, %u not connected\n",
                    mRecast->polygons(), mWork.meshNodes, mWork.recastPairs.size(), mWork.starts.size(),
                    mWork.recastNoPolygon, mWork.recastNoPath);
        if (mWork.recastPairs.empty()) {
            return;
        }
        double const detourMedian = quantileOf(mWork.recastDetourMs, 0.5);
        double const detourP95 = quantileOf(mWork.recastDetourMs, 0.95);
        double detourMs = 0;
        double detourExpanded = 0;
        for (size_t k = 0; k < mWork.recastPairs.size(); ++k) {
            detourMs += mWork.recastDetourMs[k];
            detourExpanded += mWork.recastDetourExpansions[k];
        }
        std::printf("  one pair at a time (fastest of %d), ms   %10s %10s   %10s %10s %10s\n", PAIR_TIMINGS, "median",
                    "p95", "expanded", "p95", "us each");
        std::printf("    %-38s %10.4f %10.4f   %10.0f %10.0f %10.3f\n", "findNearestPoly x 2 + findPath", detourMedian,
                    detourP95, quantileOf(mWork.recastDetourExpansions, 0.5),
                    quantileOf(mWork.recastDetourExpansions, 0.95),
                    detourExpanded > 0 ? 1000.0 * detourMs / detourExpanded : 0.0);
        for (size_t w = 0; w < NUM_RECAST_KIT_WEIGHTS; ++w) {
            Workload::KitSide const& side = mWork.recastKit[w];
            double kitMs = 0;
            double kitExpanded = 0;
            for (size_t k = 0; k < side.ms.size(); ++k) {
                kitMs += side.ms[k];
                kitExpanded += side.expansions[k];
            }
            double const kitMedian = quantileOf(side.ms, 0.5);
            double const kitP95 = quantileOf(side.ms, 0.95);
            char label[64];
            std::snprintf(label, sizeof(label), "midpoint search, heuristic weight %.2g",
                          mRecastCompiled[w]->getHeuristicWeight());
            std::printf("    %-38s %10.4f %10.4f   %10.0f %10.0f %10.3f\n", label, kitMedian, kitP95,
                        quantileOf(side.expansions, 0.5), quantileOf(side.expansions, 0.95),
                        kitExpanded > 0 ? 1000.0 * kitMs / kitExpanded : 0.0);
            std::printf("      %-36s %10.2f %10.2f   (goals: 5, 10)\n", "kit / Detour",
                        detourMedian > 0 ? kitMedian / detourMedian : 0.0, detourP95 > 0 ? kitP95 / detourP95 : 0.0);
        }
        {
            // The path a mover asks for: the search with straight paths, its straightening
            // included, against findPath alone and against findPath + findStraightPath.
            double const kitMedian = quantileOf(mWork.recastStraightMs, 0.5);
            double const kitP95 = quantileOf(mWork.recastStraightMs, 0.95);
            double const straightMedian = quantileOf(mWork.recastDetourStraightMs, 0.5);
            double const straightP95 = quantileOf(mWork.recastDetourStraightMs, 0.95);
            std::printf("    %-38s %10.4f %10.4f   %10.0f %10.0f\n", "findPath + findStraightPath", straightMedian,
                        straightP95, quantileOf(mWork.recastDetourExpansions, 0.5),
                        quantileOf(mWork.recastDetourExpansions, 0.95));
            std::printf("    %-38s %10.4f %10.4f   %10.0f %10.0f\n", "midpoint, straight paths, weight 1",
                        kitMedian, kitP95, quantileOf(mWork.recastStraightExpansions, 0.5),
                        quantileOf(mWork.recastStraightExpansions, 0.95));
            std::printf("      %-36s %10.2f %10.2f   (goals: 5, 10)\n", "kit / Detour findPath",
                        detourMedian > 0 ? kitMedian / detourMedian : 0.0, detourP95 > 0 ? kitP95 / detourP95 : 0.0);
            std::printf("      %-36s %10.2f %10.2f\n", "kit / Detour findPath + straight path",
                        straightMedian > 0 ? kitMedian / straightMedian : 0.0,
                        straightP95 > 0 ? kitP95 / straightP95 : 0.0);
        }
        for (size_t w = 0; w < NUM_RECAST_KIT_WEIGHTS; ++w) {
            std::printf("  straightened midpoint path (weight %.2g) / Detour straight path %8s %8s %8s %8s %10s\n",
                        mRecastCompiled[w]->getHeuristicWeight(), "median", "p95", "max", "sums", "within 5%");
            printLengthRatios("in space", mWork.recastKit[w].lengths, mWork.recastDetourLengths);
            printLengthRatios("seen from above", mWork.recastKit[w].planeLengths, mWork.recastDetourPlaneLengths);
        }
        // Like for like: Detour's own corridor and straight path on the kit's mesh against
        // those on Recast's, which tells the part of the length the mesh gives from the part
        // the kit's search and straightener give.
        std::vector<float> detourOnKitMesh;
        std::vector<float> detourOnKitMeshInPlane;
        for (size_t pair : mWork.recastPairs) {
            detourOnKitMesh.push_back(mWork.detourStraightLengths[pair]);
            detourOnKitMeshInPlane.push_back(mWork.detourStraightPlaneLengths[pair]);
        }
        std::printf("  Detour straight path, the kit's mesh / Recast's mesh\n");
        printLengthRatios("in space", detourOnKitMesh, mWork.recastDetourLengths);
        printLengthRatios("seen from above", detourOnKitMeshInPlane, mWork.recastDetourPlaneLengths);
#endif
    }

    /// The kit's lengths over Detour's on the pairs both answered: the median, 95th
    /// percentile and largest ratio, the ratio of the sums and the share within 5 %.
    static void printLengthRatios(char const* label, std::vector<float> const& kitLengths,
                                  std::vector<float> const& detourLengths) {
        std::vector<double> ratios;
        double kitSum = 0;
        double detourSum = 0;
        int within = 0;
        for (size_t k = 0; k < kitLengths.size(); ++k) {
            float const kit = kitLengths[k];
            float const detour = detourLengths[k];
            if (!(kit > 0) || !(detour > 0)) {
                continue;
            }
            ratios.push_back(static_cast<double>(kit) / detour);
            kitSum += kit;
            detourSum += detour;
            within += kit <= detour * 1.05f ? 1 : 0;
        }
        if (!ratios.empty()) {
            std::printf("    %-18s (%3zu pairs)                   %8.4f %8.4f %8.4f %8.4f %9.1f%%\n", label,
                        ratios.size(), quantileOf(ratios, 0.5), quantileOf(ratios, 0.95),
                        *std::max_element(ratios.begin(), ratios.end()), kitSum / detourSum,
                        100.0 * within / ratios.size());
        }
    }

    /// The pairs timed one by one: median and 95th percentile of each side, and of the
    /// ratio per pair.
    void printPairTimes() const {
        std::vector<double> ratios;
        for (size_t i = 0; i < mWork.kitPairMs.size(); ++i) {
            if (mWork.detourPairMs[i] > 0) {
                ratios.push_back(mWork.kitPairMs[i] / mWork.detourPairMs[i]);
            }
        }
        double const kitMedian = quantileOf(mWork.kitPairMs, 0.5);
        double const kitP95 = quantileOf(mWork.kitPairMs, 0.95);
        double const detourMedian = quantileOf(mWork.detourPairMs, 0.5);
        double const detourP95 = quantileOf(mWork.detourPairMs, 0.95);
        std::printf("one pair at a time (fastest of %d), ms   %10s %10s\n", PAIR_TIMINGS, "median", "p95");
        std::printf("  %-38s %10.4f %10.4f\n", "midpoint search", kitMedian, kitP95);
        std::printf("  %-38s %10.4f %10.4f\n", "Detour findNearestPoly x 2 + findPath", detourMedian, detourP95);
        std::printf("  %-38s %10.2f %10.2f\n", "kit / Detour", detourMedian > 0 ? kitMedian / detourMedian : 0.0,
                    detourP95 > 0 ? kitP95 / detourP95 : 0.0);
        std::printf("  %-38s %10.2f %10.2f\n", "kit / Detour per pair", quantileOf(ratios, 0.5),
                    quantileOf(ratios, 0.95));
        double const pairs = static_cast<double>(std::max<size_t>(mWork.starts.size(), 1));
        std::printf("  expansions per pair (mean): midpoint search %.1f, findPath %.1f\n",
                    static_cast<double>(mWork.kitExpansions.at("Kit/Midpoint")) / pairs,
                    static_cast<double>(mWork.detourExpansions) / pairs);
    }

    /// Per strategy: the kit's path length over Detour's straight path length on the pairs
    /// both answered, as the median, 95th percentile and largest ratio, the ratio of the sums
    /// and the share of pairs within 5 %.
    void printLengths() const {
        std::printf("path length, kit / Detour straight path (%zu pairs)  %8s %8s %8s %8s %10s\n",
                    mWork.starts.size(), "median", "p95", "max", "sums", "within 5%");
        for (auto const& entry : mWork.kitLengths) {
            std::vector<double> ratios;
            double kitSum = 0;
            double detourSum = 0;
            int within = 0;
            for (size_t i = 0; i < entry.second.size(); ++i) {
                float kit = entry.second[i];
                float detour = mWork.detourStraightLengths[i];
                if (!(kit > 0) || !(detour > 0)) {
                    continue;
                }
                ratios.push_back(static_cast<double>(kit) / detour);
                kitSum += kit;
                detourSum += detour;
                within += kit <= detour * 1.05f ? 1 : 0;
            }
            if (ratios.empty()) {
                continue;
            }
            std::sort(ratios.begin(), ratios.end());
            auto quantile = [&](double q) { return ratios[static_cast<size_t>(q * (ratios.size() - 1) + 0.5)]; };
            std::printf("  %-49s %8.4f %8.4f %8.4f %8.4f %9.1f%%\n", entry.first.c_str(), quantile(0.5),
                        quantile(0.95), ratios.back(), kitSum / detourSum, 100.0 * within / ratios.size());
        }
    }

    dtStatus findDetourPath(size_t pair, dtPolyRef* path, int& count) const {
        float start[3];
        float goal[3];
        dtPolyRef startRef = mDetour.findPoly(mWork.starts[pair], start);
        dtPolyRef goalRef = mDetour.findPoly(mWork.goals[pair], goal);
        return mDetour.query()->findPath(startRef, goalRef, start, goal, &mDetour.filter(), path, &count, MAX_PATH);
    }

    void searchWithKit(benchmark::State& state, PathSearch& search) { searchWithKit(state, search, mCompiled); }

    void searchWithKit(benchmark::State& state, PathSearch& search, CompiledSearchConfigPtr const& config) {
        std::unique_ptr<PathSearchInstance> instance(search.createInstance(SharedPtr<Memory::Allocator>()));
        for (auto _ : state) {
            for (size_t i = 0; i < mWork.starts.size(); ++i) {
                SearchRequest request(mWork.starts[i], mWork.goals[i], config);
                if (instance->init(&request)) {
                    benchmark::DoNotOptimize(instance->run(UINT_MAX));
                }
            }
        }
    }

    void searchWithDetour(benchmark::State& state, bool straighten) {
        std::vector<dtPolyRef> path(MAX_PATH);
        std::vector<float> straight(3 * MAX_PATH);
        for (auto _ : state) {
            for (size_t i = 0; i < mWork.starts.size(); ++i) {
                int count = 0;
                findDetourPath(i, path.data(), count);
                if (straighten && count > 0) {
                    float start[3];
                    float goal[3];
                    mDetour.toDetour(mWork.starts[i], start);
                    mDetour.toDetour(mWork.goals[i], goal);
                    int points = 0;
                    mDetour.query()->findStraightPath(start, goal, path.data(), count, straight.data(), nullptr,
                                                      nullptr, &points, MAX_PATH);
                    benchmark::DoNotOptimize(points);
                }
                benchmark::DoNotOptimize(count);
            }
        }
    }

    void nodesWithKit(benchmark::State& state) {
        for (auto _ : state) {
            for (Vec3<float> const& point : mWork.points) {
                benchmark::DoNotOptimize(mMesh.searchNode(point));
            }
        }
    }

    void nodesWithDetour(benchmark::State& state) {
        for (auto _ : state) {
            for (Vec3<float> const& point : mWork.points) {
                float position[3];
                benchmark::DoNotOptimize(mDetour.findPoly(point, position));
            }
        }
    }

    void raysWithKit(benchmark::State& state) {
        NavMeshRayTrace tracer(&mMesh);
        for (auto _ : state) {
            for (size_t i = 0; i < mWork.rayStarts.size(); ++i) {
                benchmark::DoNotOptimize(tracer.traceRay(mWork.rayStarts[i], mWork.rayNodes[i],
                                                         mWork.rayDirections[i], RAY_LENGTH, 0.0f, FLT_MAX, FLT_MAX));
            }
        }
    }

    void raysWithDetour(benchmark::State& state) {
        // The start polygons are known, as the kit's start nodes are.
        std::vector<dtPolyRef> refs(mWork.rayStarts.size());
        for (size_t i = 0; i < refs.size(); ++i) {
            float position[3];
            refs[i] = mDetour.findPoly(mWork.rayStarts[i], position);
        }
        for (auto _ : state) {
            for (size_t i = 0; i < refs.size(); ++i) {
                float start[3];
                float end[3];
                float normal[3];
                float t = 0;
                int count = 0;
                mDetour.toDetour(mWork.rayStarts[i], start);
                mDetour.toDetour(mWork.rayStarts[i] + mWork.rayDirections[i] * RAY_LENGTH, end);
                mDetour.query()->raycast(refs[i], start, end, &mDetour.filter(), &t, normal, nullptr, &count, 0);
                benchmark::DoNotOptimize(t);
            }
        }
    }

    /// A path-search row: searches per second on each side, their time ratio, and the ratio
    /// of the time per expanded node.
    void printSearchRow(VeskBench::RatioReporter const& reporter, char const* label, std::string const& kit,
                        std::string const& peer) const {
        VeskBench::RatioReporter::Figures const* a = reporter.find(mName + "/" + kit);
        VeskBench::RatioReporter::Figures const* b = reporter.find(mName + "/" + peer);
        if (a == nullptr || b == nullptr || !(a->cpuTime > 0) || !(b->cpuTime > 0)) {
            return;
        }
        double searches = static_cast<double>(mWork.starts.size()) * 1000.0;  // times are in ms
        double kitExpansions = static_cast<double>(mWork.kitExpansions.at(kit));
        double peerExpansions = static_cast<double>(mWork.detourExpansions);
        double ratio = a->cpuTime / b->cpuTime;
        std::printf("%-34s %12.0f/s %12.0f/s %10.2f %12.2f  (%.1fx the expansions)\n", label, searches / a->cpuTime,
                    searches / b->cpuTime, ratio, ratio * peerExpansions / kitExpansions,
                    kitExpansions / peerExpansions);
    }

    /// A query row: queries per second on each side and their time ratio.
    void printRow(VeskBench::RatioReporter const& reporter, char const* label, std::string const& kit,
                  std::string const& peer, int queries) const {
        VeskBench::RatioReporter::Figures const* a = reporter.find(mName + "/" + kit);
        VeskBench::RatioReporter::Figures const* b = reporter.find(mName + "/" + peer);
        if (a == nullptr || b == nullptr || !(a->cpuTime > 0) || !(b->cpuTime > 0)) {
            return;
        }
        double perSecond = queries * 1000.0;
        std::printf("%-34s %10.2f M/s %10.2f M/s %10.2f\n", label, perSecond / a->cpuTime / 1e6,
                    perSecond / b->cpuTime / 1e6, a->cpuTime / b->cpuTime);
    }

    std::string mName;
    NavMeshContainer const& mMesh;
    RecastMesh const* mRecast;
    CompiledSearchConfigPtr mCompiled;
    CompiledSearchConfigPtr mCompiledStraight;  ///< mCompiled's agents, straight paths
    /// mCompiled and mCompiledStraight with each of RECAST_KIT_WEIGHTS.
    CompiledSearchConfigPtr mRecastCompiled[NUM_RECAST_KIT_WEIGHTS];
    CompiledSearchConfigPtr mRecastCompiledStraight[NUM_RECAST_KIT_WEIGHTS];
    MidpointPathSearch mMidpoint;
    PolyEdgePathSearch mPolyEdge;
    SubdivisionPathSearch mSubdivision;
    DetourMesh mDetour;
    Workload mWork;
};

std::vector<std::unique_ptr<Comparison>>& comparisons() {
    static std::vector<std::unique_ptr<Comparison>> all;
    return all;
}

/// Compares the kit and Detour on `mesh` (loaded; it must outlive the run), for the agents
/// of `config`, under the benchmark names "<name>/Kit/..." and "<name>/Detour/...". A mesh
/// Detour cannot hold is reported on stderr and left out.
void registerComparison(std::string const& name, NavMeshContainer const& mesh, SearchConfig const& config,
                        RecastMesh const* recast = nullptr) {
    std::unique_ptr<Comparison> comparison(new Comparison(name, mesh, config, recast));
    if (comparison->prepare()) {
        comparison->registerBenchmarks();
        comparisons().push_back(std::move(comparison));
    }
}

/// Which scene meshes to compare: the kit's own flags, taken off the command line before
/// Google Benchmark reads it.
///   --scene_cubes=C[,C...]            cube sizes in metres (0.3, the scene tests' own)
///   --scene_meshes=terraced|coarse[,...]  the terraced mesh (the default) or the coarse one
///                                      (NavMeshBuildConfig::mCoarseMesh), or both
///   --scene_files=FILE.wrl[,...]      more scenes, by path, beside the public ones
/// A scene's rows are named after it alone for the terraced mesh at 0.3, else
/// "<scene>/<terraced|coarse>/<cube>".
struct SceneChoice {
    std::vector<float> cubes{VeskTest::SCENE_CUBE_SIZE};
    std::vector<bool> coarse{false};
    std::vector<std::string> files;
};

std::vector<std::string> splitList(std::string const& text) {
    std::vector<std::string> items;
    size_t begin = 0;
    while (begin <= text.size()) {
        size_t end = text.find(',', begin);
        end = end == std::string::npos ? text.size() : end;
        if (end > begin) {
            items.push_back(text.substr(begin, end - begin));
        }
        begin = end + 1;
    }
    return items;
}

/// Takes the kit's flags out of argv into `choice`; false, with a message, on a bad value.
bool readSceneFlags(int& argc, char** argv, SceneChoice& choice) {
    int kept = 1;
    for (int i = 1; i < argc; ++i) {
        std::string const arg = argv[i];
        auto valueOf = [&](char const* flag, std::string& value) {
            std::string const prefix = std::string(flag) + "=";
            if (arg.compare(0, prefix.size(), prefix) != 0) {
                return false;
            }
            value = arg.substr(prefix.size());
            return true;
        };
        std::string value;
        if (valueOf("--scene_cubes", value)) {
            choice.cubes.clear();
            for (std::string const& item : splitList(value)) {
                char* end = nullptr;
                double cube = std::strtod(item.c_str(), &end);
                if (end == item.c_str() || *end != '\0' || !(cube >= 0.05 && cube <= 10.0)) {
                    std::fprintf(stderr, "--scene_cubes: '%s' is no cube size from 0.05 to 10 m\n", item.c_str());
                    return false;
                }
                choice.cubes.push_back(static_cast<float>(cube));
            }
        } else if (valueOf("--scene_meshes", value)) {
            choice.coarse.clear();
            for (std::string const& item : splitList(value)) {
                if (item != "terraced" && item != "coarse") {
                    std::fprintf(stderr, "--scene_meshes: '%s' is neither terraced nor coarse\n", item.c_str());
                    return false;
                }
                choice.coarse.push_back(item == "coarse");
            }
        } else if (valueOf("--scene_files", value)) {
            choice.files = splitList(value);
        } else {
            argv[kept++] = argv[i];
        }
    }
    argc = kept;
    if (choice.cubes.empty() || choice.coarse.empty()) {
        std::fprintf(stderr, "--scene_cubes and --scene_meshes want at least one value\n");
        return false;
    }
    return true;
}

/// The meshes the comparisons run on, kept for the run.
struct SceneMeshes {
    std::vector<std::unique_ptr<NavMeshContainer>> kit;
    std::vector<std::unique_ptr<RecastMesh>> recast;
};

/// Builds each chosen scene once per cube size and mesh (the scene tests' settings) and
/// registers its comparison for the scene's character "human", with Recast's own mesh of the
/// scene at that cube beside when Recast is at hand; the meshes are the caller's to keep for
/// the run. A message on stderr, and no rows of the public scenes, when they are not found.
SceneMeshes buildScenes(SceneChoice const& choice) {
    SceneMeshes meshes;
    std::vector<std::pair<std::string, std::string>> scenes;  // name, path
    if (VeskTest::scenesFound()) {
        for (char const* name : SCENES) {
            scenes.emplace_back(name, VeskTest::scenePath(std::string(name) + ".wrl"));
        }
    } else {
        std::fprintf(stderr, "%s: no scene rows\n", VeskTest::scenesMissingMessage().c_str());
    }
    for (std::string const& file : choice.files) {
        std::string name = file.substr(file.rfind('/') + 1);
        scenes.emplace_back(name.substr(0, name.rfind('.')), file);
    }
    SearchConfig config;
    config.addCharacter(CharacterConfig("human"));
    for (auto const& entry : scenes) {
        std::string const& name = entry.first;
        VeskTest::SceneMesh scene;
        if (!VeskTest::loadSceneMesh(entry.second, scene)) {
            std::fprintf(stderr, "%s: the scene could not be read\n", name.c_str());
            continue;
        }
        for (float cube : choice.cubes) {
            RecastMesh const* recast = nullptr;
#ifdef VESK_BENCH_WITH_RECAST
            std::unique_ptr<RecastMesh> own(new RecastMesh());
            std::string error;
            if (own->build(scene, cube, error)) {
                recast = own.get();
                meshes.recast.push_back(std::move(own));
            } else {
                std::fprintf(stderr, "%s at %.2f: no mesh of Recast's own: %s failed\n", name.c_str(), cube,
                             error.c_str());
            }
#endif
            for (bool coarse : choice.coarse) {
                std::string label = name;
                if (coarse || cube != VeskTest::SCENE_CUBE_SIZE) {
                    char suffix[48];
                    std::snprintf(suffix, sizeof(suffix), "/%s/%.2f", coarse ? "coarse" : "terraced", cube);
                    label += suffix;
                }
                VeskTest::SlopeClassifier classifier;
                std::unique_ptr<NavMeshContainer> mesh = VeskTest::buildSceneMesh(scene, cube, classifier, coarse);
                if (mesh == nullptr) {
                    std::fprintf(stderr, "%s: the build gave no mesh\n", label.c_str());
                    continue;
                }
                registerComparison(label, *mesh, config, recast);
                meshes.kit.push_back(std::move(mesh));
            }
        }
    }
    return meshes;
}

}  // namespace

int main(int argc, char** argv) {
    SceneChoice choice;
    if (!readSceneFlags(argc, argv, choice) || !VeskBench::readFlags(argc, argv)) {
        return 1;
    }
    VeskBench::CommonLibrary common;
    VeskBench::MapLibrary map;
    int result = 0;
    {
        VeskBench::GridMesh grid;
        CharacterConfig walker("walker");
        walker.setSurfaceCostFactor("mud", 3.0f);
        SearchConfig config;
        config.addCharacter(walker);
        registerComparison("grid", *grid.get(), config);
        SceneMeshes sceneMeshes = buildScenes(choice);


        VeskBench::RatioReporter reporter;
        result = VeskBench::runBenchmarks(&reporter);
        std::printf("\nkit/peer: time ratio of the medians (below 1: the kit is faster); per node: the same per "
                    "expanded node\n");
        for (std::unique_ptr<Comparison> const& comparison : comparisons()) {
            comparison->printTable(reporter);
        }
        double load[3] = {-1, -1, -1};
        getloadavg(load, 3);
        std::printf("\nload average (1, 5, 15 min): %.2f %.2f %.2f\n", load[0], load[1], load[2]);
        comparisons().clear();
    }
    return result;
}
