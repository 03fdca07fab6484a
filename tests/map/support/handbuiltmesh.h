#ifndef VESK_TESTS_MAP_SUPPORT_HANDBUILTMESH_H
#define VESK_TESTS_MAP_SUPPORT_HANDBUILTMESH_H

// Navigation meshes made by hand, for tests that need a mesh before (or without) the mesh
// build: polygons written out, laid into sectors of a grid layout through setGeometry,
// linked inside and across sectors, with connection records and unique ids, the way the
// build and a later load leave them.

#include <vesk/common/geom/aabb2d.h>
#include <vesk/common/math/vec3.h>
#include <vesk/map/navmesh/globalnodeid.h>
#include <vesk/map/navmesh/navmeshcontainer.h>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace VeskTest {

/// A node of a mesh under construction.
struct MeshNode {
    uint32_t sector;
    uint32_t node;

    VESK::Map::GlobalNodeID id() const { return VESK::Map::GlobalNodeID(sector, node); }
};

/// The four corners of the rectangle [x0, x1] x [y0, y1] at height z, in the order that is
/// counter-clockwise in the plane of a +z-up mesh (x axis (-1, 0, 0), y axis (0, 1, 0)).
/// Edge 0 is the side x = x0, edge 1 the side y = y1, edge 2 the side x = x1, edge 3 the
/// side y = y0.
std::vector<VESK::Common::Math::Vec3<float>> rectangle(float x0, float y0, float x1, float y1, float z);

/// Collects nodes and links, then makes the container.
///
///     HandMeshBuilder builder(bounds, 10.0f);
///     builder.addCharacter("walker", 1.8f, 0.5f, 1.0f);
///     builder.addSurfaceType("ground", 1);
///     MeshNode a = builder.addNode(0, rectangle(0, 0, 5, 5, 0), 0, 1);
///     ...
///     NavMeshContainer* mesh = builder.build();   // the caller deletes it
class HandMeshBuilder {
public:
    /// A grid of sectors of `sectorSize` over `bounds` (ground-plane coordinates); the up
    /// direction is NavMeshBuildConfig::MAIN_AXES[mainAxis] and the plane axes are those the
    /// build derives from it.
    HandMeshBuilder(VESK::Common::Geom::AABB2D<float> const& bounds, float sectorSize, int32_t mainAxis = 1,
                    float cubeSize = 0.25f);

    /// Characters make the height classes: their distinct physical heights, ascending.
    void addCharacter(std::string const& name, float physicalHeight, float jumpHeight, float fallHeight);
    void addSurfaceType(std::string const& name, uint16_t id);

    /// A node of `sector` with these corners (counter-clockwise in the mesh plane; the test
    /// fails otherwise). Nodes of a sector are numbered in the order they are added.
    MeshNode addNode(uint32_t sector, std::vector<VESK::Common::Math::Vec3<float>> const& corners,
                     uint32_t heightClass, uint16_t surfaceTypeID);
    /// Makes edge `edgeA` of `a` and edge `edgeB` of `b` neighbours of each other: through
    /// the build polygons inside a sector, through the node edges across sectors.
    void link(MeshNode a, uint32_t edgeA, MeshNode b, uint32_t edgeB);

    /// The container, made from the map allocator; the caller owns it. Every sector with
    /// nodes gets its geometry, its cross-sector neighbours, one connection record per
    /// neighbour sector it links into and its unique id, as the build leaves it. With
    /// `loaded`, each sector is then also made ready as loading leaves it: connections
    /// active (all sectors are present) and the node search built.
    VESK::Map::NavMeshContainer* build(bool loaded = true);

private:
    struct Node {
        std::vector<VESK::Common::Math::Vec3<float>> corners;
        std::vector<VESK::Map::GlobalNodeID> neighbours;  // per edge
        uint32_t heightClass;
        uint16_t surfaceTypeID;
    };
    struct Character {
        std::string name;
        float physicalHeight;
        float jumpHeight;
        float fallHeight;
    };

    Node& node(MeshNode which);

    VESK::Common::Geom::AABB2D<float> mBounds;
    float mSectorSize;
    int32_t mMainAxis;
    float mCubeSize;
    std::vector<Character> mCharacters;
    std::vector<std::pair<std::string, uint16_t>> mSurfaceTypes;
    std::map<uint32_t, std::vector<Node>> mSectors;
};

/// The small mesh most map tests use: five nodes over two sectors of a 2 x 1 grid of
/// 10 x 10 sectors, +z up, seen from above (x to the right, y up):
///
///     y=10 +-----------------+-----------------+
///          |   ISLAND        |                 |
///          |   [1,4]x[7,9]   |                 |
///          |                 |                 |
///     y=5  +--------+--------+--------+--------+
///          |   A    |   B    |   C    |   D    |
///     y=0  +--------+--------+--------+--------+
///          x=0      5        10       15       20
///           sector 0           sector 1
///
/// - A-B: a link inside sector 0; B-C: a link across the sector border; C-D: a step up
///   (D lies 0.5 above the others, which are at z 0).
/// - Surface types "ground" (GROUND) on A, C and ISLAND, "mud" (MUD) on B and D.
/// - Height classes 0 (clearance 1.0, the "child") on B, 1 (clearance 2.0, the "adult")
///   elsewhere. The child jumps 0.3 and falls 1.0, the adult jumps 0.6 and falls 1.5.
/// - ISLAND has no neighbours.
struct SmallMesh {
    static constexpr uint16_t GROUND = 1;
    static constexpr uint16_t MUD = 2;
    static constexpr MeshNode A{0, 0};
    static constexpr MeshNode B{0, 1};
    static constexpr MeshNode ISLAND{0, 2};
    static constexpr MeshNode C{1, 0};
    static constexpr MeshNode D{1, 1};

    /// See HandMeshBuilder::build.
    explicit SmallMesh(bool loaded = true);
    ~SmallMesh();
    SmallMesh(SmallMesh const&) = delete;
    SmallMesh& operator=(SmallMesh const&) = delete;

    /// A builder holding the small mesh, for tests that add to it before building.
    static HandMeshBuilder builder();

    VESK::Map::NavMeshContainer* container;
};

}  // namespace VeskTest

#endif
