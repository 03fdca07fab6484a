#ifndef VESK_TESTS_VESKMOVE2_SUPPORT_STRIPMESH_H
#define VESK_TESTS_VESKMOVE2_SUPPORT_STRIPMESH_H

// A mesh of large nodes where the corridor through node middles is not the short one.

#include "map/support/handbuiltmesh.h"

#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

namespace VeskTest {

/// A strip S one metre wide and forty long between rooms A and C, a room E above C, and a
/// way round under A and C through D1, D2 and D3; S meets D2 and E without a link (walls).
/// Height 0, one height class, surface 1, the character "walker" 1.0 high (step 0.3, fall
/// 1.0); +z up, seen from above:
///
///     y=40        +-+
///                 |S|
///     y=10        | +------+
///                 | |  E   |
///     y=5  +------+ +------+
///          |  A   | |  C   |
///     y=0  +------+-+------+
///          |  D1  |D2| D3  |
///     y=-5 +------+-+------+
///          x=0    5 6      11
///
/// From A's middle to C's the way through S is 6 m, but S's middle lies 17.5 m off that line,
/// so a search through node middles goes round under the wall; so it does to E, which A does
/// not see. A new container, owned by the caller, its high-level graph made.
inline VESK::Map::NavMeshContainer* stripBetweenRooms() {
    using VESK::Common::Math::Vec2;
    HandMeshBuilder builder(VESK::Common::Geom::AABB2D<float>(Vec2<float>(0, -5), Vec2<float>(49.5f, 44.5f)), 50.0f);
    builder.addCharacter("walker", 1.0f, 0.3f, 1.0f);
    builder.addSurfaceType("ground", 1);
    MeshNode const a = builder.addNode(0, rectangle(0, 0, 5, 5, 0), 0, 1);
    MeshNode const s = builder.addNode(0, rectangle(5, 0, 6, 40, 0), 0, 1);
    MeshNode const c = builder.addNode(0, rectangle(6, 0, 11, 5, 0), 0, 1);
    MeshNode const d1 = builder.addNode(0, rectangle(0, -5, 5, 0, 0), 0, 1);
    MeshNode const d2 = builder.addNode(0, rectangle(5, -5, 6, 0, 0), 0, 1);
    MeshNode const d3 = builder.addNode(0, rectangle(6, -5, 11, 0, 0), 0, 1);
    MeshNode const e = builder.addNode(0, rectangle(6, 5, 11, 10, 0), 0, 1);
    builder.link(a, 2, s, 0);
    builder.link(s, 2, c, 0);
    builder.link(a, 3, d1, 1);
    builder.link(d1, 2, d2, 0);
    builder.link(d2, 2, d3, 0);
    builder.link(d3, 1, c, 3);
    builder.link(c, 1, e, 3);
    VESK::Map::NavMeshContainer* mesh = builder.build();
    mesh->getHighLevelGraph()->init();
    return mesh;
}

}  // namespace VeskTest

#endif
