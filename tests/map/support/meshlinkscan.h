#ifndef VESK_TESTS_MAP_SUPPORT_MESHLINKSCAN_H
#define VESK_TESTS_MAP_SUPPORT_MESHLINKSCAN_H

// A check of a finished mesh's links against its geometry, for the scene tests and the
// mesh_links tool alike (header only, so that the tool can include it too):
// - an unlinked facing pair: two border edges of different nodes that lie on each other
//   (same line within a small tolerance, running against each other, overlapping by at
//   least half a cube) with heights within the step, yet neither links to the other's node;
// - an uncovered link: a link whose target node has no edge lying on the linked edge, so
//   that a walk over the link crosses ground that neither node covers.
// Both are found inside sectors and across sector borders.

#include <vesk/common/math/vec3.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <string>
#include <unordered_map>
#include <vector>

namespace VeskTest {

/// One fault the scan found: the edge of `node` from `from` to `to`, and the `other` node
/// it faces (unlinked pair) or links to (uncovered link). `gap` is how far the other node's
/// nearest facing edge lies beside the edge (infinite where none faces it), `overlap` the
/// length the two share.
struct MeshLinkFault {
    VESK::Map::GlobalNodeID node;
    VESK::Map::GlobalNodeID other;
    VESK::Common::Math::Vec3<float> from;
    VESK::Common::Math::Vec3<float> to;
    float gap = 0.0f;
    float overlap = 0.0f;

    /// "8:94 - 16:4 (x y z)-(x y z) overlap 1.20 gap 0.000"
    std::string text() const {
        char line[256];
        std::snprintf(line, sizeof(line), "%u:%u - %u:%u (%.3f %.3f %.3f)-(%.3f %.3f %.3f) overlap %.3f gap %.3f",
                      node.getSectorID(), node.getNodeIndex(), other.getSectorID(), other.getNodeIndex(),
                      static_cast<double>(from.mX), static_cast<double>(from.mY), static_cast<double>(from.mZ),
                      static_cast<double>(to.mX), static_cast<double>(to.mY), static_cast<double>(to.mZ),
                      static_cast<double>(overlap), static_cast<double>(gap));
        return line;
    }
};

struct MeshLinkScan {
    std::vector<MeshLinkFault> unlinked;   ///< unlinked facing pairs, each once
    std::vector<MeshLinkFault> uncovered;  ///< links across ground no node covers
    std::size_t crossSector = 0;           ///< of the unlinked pairs, those whose nodes lie in two sectors
};

namespace MeshLinkScanDetail {

struct Edge {
    VESK::Map::GlobalNodeID node;
    VESK::Map::GlobalNodeID neighbour;
    VESK::Common::Math::Vec3<float> a;  ///< 3D ends
    VESK::Common::Math::Vec3<float> b;
    float ax, ay, bx, by;  ///< plane ends
};

inline void planeOf(VESK::Common::Math::Vec3<float> const& p, int up, float& x, float& y) {
    x = up == 0 ? p.mY : p.mX;
    y = up == 2 ? p.mY : p.mZ;
}

inline float heightOf(VESK::Common::Math::Vec3<float> const& p, int up) {
    return up == 0 ? p.mX : (up == 1 ? p.mY : p.mZ);
}

/// How `f` lies against `e`: the overlap of f's projection on e (length), and the larger
/// distance of f's line from e's at the overlap's two ends; false when they do not run
/// against each other or do not overlap.
inline bool facing(Edge const& e, Edge const& f, int up, float& overlap, float& gap, float& heightGap) {
    float const ex = e.bx - e.ax;
    float const ey = e.by - e.ay;
    float const fx = f.bx - f.ax;
    float const fy = f.by - f.ay;
    double const el = std::sqrt(double(ex) * ex + double(ey) * ey);
    double const fl = std::sqrt(double(fx) * fx + double(fy) * fy);
    if (el == 0.0 || fl == 0.0) {
        return false;
    }
    double const ux = ex / el;
    double const uy = ey / el;
    if ((ux * fx + uy * fy) / fl > -0.99) {
        return false;  // not running against e
    }
    // f's ends as (along e, beside e)
    double const fa = (f.ax - e.ax) * ux + (f.ay - e.ay) * uy;
    double const fb = (f.bx - e.ax) * ux + (f.by - e.ay) * uy;
    double const sa = (f.ax - e.ax) * uy - (f.ay - e.ay) * ux;
    double const sb = (f.bx - e.ax) * uy - (f.by - e.ay) * ux;
    double const lo = std::max(0.0, std::min(fa, fb));
    double const hi = std::min(el, std::max(fa, fb));
    if (!(hi > lo) || fa == fb) {
        return false;
    }
    overlap = static_cast<float>(hi - lo);
    // f's side offset and height at a point along e, interpolated along f
    auto side = [&](double t) { return sa + (sb - sa) * (t - fa) / (fb - fa); };
    double const ha = heightOf(f.a, up);
    double const hb = heightOf(f.b, up);
    double const ea = heightOf(e.a, up);
    double const eb = heightOf(e.b, up);
    auto fHeight = [&](double t) { return ha + (hb - ha) * (t - fa) / (fb - fa); };
    auto eHeight = [&](double t) { return ea + (eb - ea) * t / el; };
    gap = static_cast<float>(std::max(std::fabs(side(lo)), std::fabs(side(hi))));
    heightGap = static_cast<float>(
        std::max(std::fabs(fHeight(lo) - eHeight(lo)), std::fabs(fHeight(hi) - eHeight(hi))));
    return true;
}

}  // namespace MeshLinkScanDetail

/// Scans `mesh`, built with cube size `cube`, a largest step `step` (the larger of jump and
/// fall) and vertical component `up` (0 to 2). Edges lie on each other when they are at
/// most `cube` / 100 (or a few float steps of their coordinates, where that is more) apart.
inline MeshLinkScan scanMeshLinks(VESK::Map::NavMeshContainer const& mesh, float cube, float step, int up = 1) {
    using namespace MeshLinkScanDetail;
    using VESK::Map::GlobalNodeID;
    std::vector<Edge> edges;
    float largest = 0.0f;
    for (uint32_t s = 0; s < mesh.getNumSectors(); ++s) {
        VESK::Map::NavMeshSector const* sector = mesh.getSector(s);
        if (sector == nullptr) {
            continue;
        }
        for (uint32_t n = 0; n < sector->getNumNodes(); ++n) {
            VESK::Map::NavMeshNode const& node = sector->getNode(n);
            for (uint32_t k = 0; k < node.mNumEdges; ++k) {
                Edge e;
                e.node = GlobalNodeID(sector->getID(), n);
                e.neighbour = node.mEdges[k].mNeighbour;
                e.a = sector->getVertex(node.mEdges[k].mVertexID);
                e.b = sector->getVertex(node.mEdges[k + 1 == node.mNumEdges ? 0 : k + 1].mVertexID);
                planeOf(e.a, up, e.ax, e.ay);
                planeOf(e.b, up, e.bx, e.by);
                largest = std::max({largest, std::fabs(e.ax), std::fabs(e.ay), std::fabs(e.bx), std::fabs(e.by)});
                edges.push_back(e);
            }
        }
    }
    float const onLine = std::max(cube * 0.01f, 16.0f * largest * std::numeric_limits<float>::epsilon());
    float const minOverlap = cube * 0.5f * 0.999f;
    float const stepLimit = step + cube * 0.001f;

    // Edges by the cells of a grid of 4 cubes that their boxes cover.
    float const cell = cube * 4.0f;
    std::unordered_map<uint64_t, std::vector<uint32_t>> cells;
    auto key = [](int64_t x, int64_t y) { return (static_cast<uint64_t>(x) << 32) ^ static_cast<uint64_t>(y & 0xFFFFFFFF); };
    auto forCells = [&](Edge const& e, auto const& visit) {
        int64_t const x0 = static_cast<int64_t>(std::floor((std::min(e.ax, e.bx) - onLine) / cell));
        int64_t const x1 = static_cast<int64_t>(std::floor((std::max(e.ax, e.bx) + onLine) / cell));
        int64_t const y0 = static_cast<int64_t>(std::floor((std::min(e.ay, e.by) - onLine) / cell));
        int64_t const y1 = static_cast<int64_t>(std::floor((std::max(e.ay, e.by) + onLine) / cell));
        for (int64_t x = x0; x <= x1; ++x) {
            for (int64_t y = y0; y <= y1; ++y) {
                visit(key(x, y));
            }
        }
    };
    for (uint32_t i = 0; i < edges.size(); ++i) {
        forCells(edges[i], [&](uint64_t k) { cells[k].push_back(i); });
    }

    MeshLinkScan scan;
    std::vector<uint32_t> seen;
    for (uint32_t i = 0; i < edges.size(); ++i) {
        Edge const& e = edges[i];
        if (e.neighbour.isValid()) {
            continue;
        }
        seen.clear();
        forCells(e, [&](uint64_t k) {
            auto const found = cells.find(k);
            if (found != cells.end()) {
                seen.insert(seen.end(), found->second.begin(), found->second.end());
            }
        });
        std::sort(seen.begin(), seen.end());
        seen.erase(std::unique(seen.begin(), seen.end()), seen.end());
        for (uint32_t j : seen) {
            Edge const& f = edges[j];
            // each pair of border edges once, from its lower index
            if (f.node == e.node || (!f.neighbour.isValid() && j < i)) {
                continue;
            }
            float overlap = 0.0f;
            float gap = 0.0f;
            float heightGap = 0.0f;
            if (facing(e, f, up, overlap, gap, heightGap) && overlap >= minOverlap && gap <= onLine &&
                heightGap <= stepLimit && f.neighbour != e.node) {
                scan.unlinked.push_back(MeshLinkFault{e.node, f.node, e.a, e.b, gap, overlap});
                scan.crossSector += e.node.getSectorID() != f.node.getSectorID() ? 1 : 0;
            }
        }
    }

    // Links: the target's edges, found through the node's own edge list.
    std::unordered_map<uint32_t, std::vector<uint32_t>> nodeEdges;
    for (uint32_t i = 0; i < edges.size(); ++i) {
        nodeEdges[edges[i].node].push_back(i);
    }
    for (Edge const& e : edges) {
        if (!e.neighbour.isValid()) {
            continue;
        }
        float best = std::numeric_limits<float>::infinity();
        float shared = 0.0f;
        auto const target = nodeEdges.find(e.neighbour);
        if (target != nodeEdges.end()) {
            for (uint32_t j : target->second) {
                float overlap = 0.0f;
                float gap = 0.0f;
                float heightGap = 0.0f;
                if (facing(e, edges[j], up, overlap, gap, heightGap) && gap < best) {
                    best = gap;
                    shared = overlap;
                }
            }
        }
        if (!(best <= onLine)) {
            scan.uncovered.push_back(MeshLinkFault{e.node, e.neighbour, e.a, e.b, best, shared});
        }
    }
    return scan;
}

}  // namespace VeskTest

#endif
