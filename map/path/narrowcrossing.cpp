#include "path/narrowcrossing.h"

#include <vesk/common/math/vec2.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshnode.h>
#include <vesk/map/navmesh/navmeshsector.h>

namespace VESK {
namespace Map {
namespace Path {

using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

// Corners of linked nodes in different sectors are separate vertices at the same place, up to
// the rounding of their stored coordinates.
constexpr float SAME_CORNER = 0.001f;
// More nodes than this around one corner are not looked at: such a corner counts as inside.
constexpr int MOST_AROUND = 32;

Vec2<float> inPlane(NavMeshContainer const& mesh, Vec3<float> const& point) {
    return Vec2<float>(mesh.getXAxis().dot(point), mesh.getYAxis().dot(point));
}

/// The corner of `node` at `at` (in the plane), or -1.
int cornerAt(NavMeshContainer const& mesh, NavMeshSector const& sector, NavMeshNode const& node,
             Vec2<float> const& at) {
    for (uint32_t c = 0; c < node.mNumEdges; ++c) {
        uint32_t const vertex = node.mEdges[c].mVertexID;
        if (vertex < sector.getNumVertices() &&
            (inPlane(mesh, sector.getVertex(vertex)) - at).lengthSquared() <= SAME_CORNER * SAME_CORNER) {
            return static_cast<int>(c);
        }
    }
    return -1;
}

/// Whether the corner of `node` at `at` lies on the mesh's border: the nodes around it are
/// walked across their links, starting through the side of `node` at that corner other than
/// side `through`, until a side without a neighbour (on the border) or `node` again (inside).
bool cornerOnBorder(NavMeshContainer const& mesh, GlobalNodeID node, uint32_t through, Vec2<float> const& at) {
    GlobalNodeID from = GlobalNodeID::INVALID_NODEID;
    GlobalNodeID here = node;
    for (int step = 0; step < MOST_AROUND; ++step) {
        NavMeshSector const* sector = mesh.findLoadedSector(here);
        if (sector == nullptr) {
            return false;
        }
        NavMeshNode const& record = sector->getNode(here.getNodeIndex());
        int const corner = cornerAt(mesh, *sector, record, at);
        if (corner < 0) {
            return false;
        }
        uint32_t const n = record.mNumEdges;
        uint32_t const after = static_cast<uint32_t>(corner);  // the side from the corner on
        uint32_t const before = (after + n - 1) % n;           // the side that ends at it
        uint32_t side;
        if (step == 0) {
            side = after == through ? before : after;
        } else {
            side = record.mEdges[after].mNeighbour == from ? before : after;
        }
        GlobalNodeID const next = record.mEdges[side].mNeighbour;
        if (!next.isValid()) {
            return true;
        }
        if (next == node) {
            return false;
        }
        from = here;
        here = next;
    }
    return false;
}

}  // namespace

bool isNarrowCrossing(NavMeshContainer const& mesh, GlobalNodeID node, uint32_t edge, float width) {
    if (!(width > 0.0f)) {
        return false;
    }
    NavMeshSector const* sector = mesh.findLoadedSector(node);
    if (sector == nullptr) {
        return false;
    }
    NavMeshNode const& record = sector->getNode(node.getNodeIndex());
    uint32_t const n = record.mNumEdges;
    if (edge >= n || !record.mEdges[edge].mNeighbour.isValid()) {
        return false;
    }
    uint32_t const a = record.mEdges[edge].mVertexID;
    uint32_t const b = record.mEdges[edge + 1 < n ? edge + 1 : 0].mVertexID;
    if (a >= sector->getNumVertices() || b >= sector->getNumVertices()) {
        return false;
    }
    Vec2<float> const start = inPlane(mesh, sector->getVertex(a));
    Vec2<float> const end = inPlane(mesh, sector->getVertex(b));
    if (!((end - start).lengthSquared() < width * width)) {
        return false;
    }
    return cornerOnBorder(mesh, node, edge, start) && cornerOnBorder(mesh, node, edge, end);
}

}  // namespace Path
}  // namespace Map
}  // namespace VESK
