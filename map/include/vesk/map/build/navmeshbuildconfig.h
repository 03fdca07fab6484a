#ifndef VESK_MAP_BUILD_NAVMESHBUILDCONFIG_H
#define VESK_MAP_BUILD_NAVMESHBUILDCONFIG_H

#include <vesk/common/container/vector.h>
#include <vesk/common/crypto/md5sum.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>
#include <vesk/map/build/heightclassifier.h>
#include <vesk/map/navmesh/characterinfo.h>
#include <vesk/map/navmesh/surfacetype.h>

#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// The parameters of a navigation mesh build: the characters that will walk the mesh, the
/// surface types, the up direction, the cube (voxel) size and the sector size with the rule
/// that ties them together, the edge-reduction switch and the decomposition mode. At the
/// start of every build, prepare() derives the configuration checksum, the height classes
/// and the mesh's axes; the build stages read them, and NavMeshContainer's build
/// constructor copies the height classes, characters, surface types, axes and cube size into
/// the finished mesh.
///
///     NavMeshBuildConfig& config = ...;        // the builder's one configuration
///     config.addCharacter(human);              // physical, jump and fall heights
///     config.addSurfaceType(SurfaceType("road", 1));
///     config.mUpDirection = Vec3<float>(0, 1, 0);
///     config.setSectorSize(64.0f);             // sizes through the setters only
///     config.setCubeSize(0.25f);
///
/// The plain fields are read and written directly by the host and the build. The host
/// changes them only between builds; a running build reads them and writes nothing but what
/// prepare() derives. The vectors and the height classifier live in the allocator that made
/// the object (the map library's allocator for one on the stack). Not locked.
///
/// Misuse raises assertions (texts below) and leaves the configuration as it was, except
/// that duplicate characters and surface types are added all the same.
class VESKMAP_API NavMeshBuildConfig : public Common::Memory::MemoryManaged {
public:
    /// Which size yields when one of the two is set, so that a sector always holds a whole
    /// number of cubes (mSectorCubeSizeRelation).
    enum SectorCubeSizeRelation : int32_t {
        RELATION_CUBE_FIXED = 0,    ///< the cube size stays; the sector size is rounded to a multiple of it
        RELATION_SECTOR_FIXED = 1,  ///< the sector size stays; the cube size is adjusted to divide it
        RELATION_LAST_SET = 2       ///< the size just set stays; the other one is adjusted
    };

    /// How outlines are cut into convex nodes (mDecompositionMode); the other one is the
    /// fallback for an outline that the first cannot cut.
    enum DecompositionMode {
        DECOMPOSITION_FAST = 0,    ///< ear clipping and merging first
        DECOMPOSITION_MINIMAL = 1  ///< least total cut length first
    };

    /// The six directions the mesh's up axis can take, by index (mMainAxis): -X, +Z, +X, -Z,
    /// +Y, -Y.
    static Common::Math::Vec3<float> const MAIN_AXES[6];
    /// The coordinate (0 x, 1 y, 2 z) that points up, by main axis: 0, 2, 0, 2, 1, 1. The
    /// sector grid lies in the other two, in ascending order.
    static int32_t const VERTICAL_COMPONENTS[6];

    /// The most cubes one sector's grid may hold (edge cubes squared): 4096 along an edge,
    /// as the defaults give. A sector's work grows with its cubes; more makes one sector task
    /// run for minutes.
    static constexpr uint32_t MAX_CUBES_PER_SECTOR = 1u << 24;

    /// The defaults: no characters and surface types, up (0, 0, 1), cube size 0.25, sector
    /// size 1024, RELATION_SECTOR_FIXED, edge reduction on, DECOMPOSITION_FAST, the terraced
    /// mesh (mCoarseMesh false); derived
    /// values zero (main axis 0, vertical component 0, zero checksum and plane axes) and no
    /// height classifier until prepare().
    NavMeshBuildConfig();
    /// Deletes the height classifier.
    ~NavMeshBuildConfig() override;

    NavMeshBuildConfig(NavMeshBuildConfig const&) = delete;
    NavMeshBuildConfig& operator=(NavMeshBuildConfig const&) = delete;

    /// Appends a copy of `character`. When a character of the same name (bytes compared)
    /// exists, the assertion "\nError Message: There is already a character with equal name: "
    /// + name is raised first; the character is appended all the same.
    void addCharacter(CharacterInfo const& character);
    void clearCharacters();
    /// Appends a copy of `surfaceType`. For each existing entry with the same id or the same
    /// name, the assertion "\nError Message: There is already a surface type with equal name
    /// or id. Try to add:" + name + " / " + id in decimal is raised; the type is appended all
    /// the same.
    void addSurfaceType(SurfaceType const& surfaceType);
    void clearSurfaceTypes();
    /// The first surface type of that name (bytes compared), or null.
    SurfaceType const* findSurfaceType(Common::BasicString<char> const& name) const;
    /// The first surface type of that id, or null.
    SurfaceType const* findSurfaceType(unsigned short id) const;

    /// Sets the sector size (in the geometry's units) under the size relation, in single
    /// precision with n = floor(q + 0.5):
    /// - RELATION_CUBE_FIXED: q = size / cube size; sector size = n * cube size;
    /// - otherwise: sector size = size; q = size / cube size; cube size = size / n.
    /// `size` not finite and above 0, or a result that is not a whole number n >= 1 of finite
    /// cubes (a size below half the cube size, or an overflow), raises "\nError Message:
    /// Invalid cube or sector size"; an unknown relation raises "\nError Message: Unknown
    /// SectorCubeSizeRelation". Nothing changes then. Sizes that put more than
    /// MAX_CUBES_PER_SECTOR cubes in a sector are stored all the same, so that the two
    /// setters may come in either order; prepare() refuses them.
    void setSectorSize(float size);
    /// Sets the cube size under the size relation, as setSectorSize does:
    /// - RELATION_SECTOR_FIXED: q = sector size / size; cube size = sector size / n (the
    ///   sector size stays; `size` only chooses the count);
    /// - otherwise: cube size = size; q = sector size / size; sector size = size * n.
    /// setCubeSize(0.3f) with sector size 1024 and RELATION_SECTOR_FIXED gives the cube size
    /// 1024.0f / 3413. Failures as for setSectorSize.
    void setCubeSize(float size);

    /// Derives, in this order: the configuration checksum (mConfigChecksum: the MD5 of the up
    /// direction's x, y, z, the cube size, mUseEdgeReduction as one byte, mDecompositionMode
    /// as a 32-bit integer and each character's physical, jump and fall heights, all
    /// little-endian, and, only when mCoarseMesh is set, one byte 1 at the end, so that a
    /// terraced build keeps the checksums, and sector caches, of builds before the setting); a new height classifier, and each character's mMaxHeightClassID (the
    /// class of its own physical height); the main axis (the MAIN_AXES entry nearest in
    /// angle to the normalised up direction, the first one on ties), the plane axes
    /// (Geom::Utility::GetPlaneCoordSystem of that axis) and the vertical component.
    ///
    /// False, after one assertion and before anything is derived, when the configuration
    /// cannot be built with:
    /// - the cube or sector size is not finite and above 0, or the sector is smaller than a
    ///   cube: "\nError Message: Invalid cube or sector size";
    /// - a sector holds more than MAX_CUBES_PER_SECTOR cubes: "\nError Message: Too many
    ///   cubes per sector: at most 4096 cubes fit along a sector edge, increase the cube
    ///   size or decrease the sector size";
    /// - a character's physical, jump or fall height is not finite or is negative:
    ///   "\nError Message: Invalid character heights: " + name.
    /// False after the assertion "axis < 6\nError Message: No main surface axis found,
    /// propably your up direction is 0/0/0" when the up direction is zero or not finite; the
    /// checksum and height classes are then new, the axes unchanged.
    bool prepare();

    Common::Container::Vector<CharacterInfo> mCharacters;
    Common::Container::Vector<SurfaceType> mSurfaceTypes;
    /// The geometry's up direction; need not be of unit length.
    Common::Math::Vec3<float> mUpDirection;

    /// Edge length of the build's voxels, and of a sector of the mesh's grid. Set them
    /// through the setters, which keep a whole number of cubes per sector edge; prepare()
    /// refuses sizes a build cannot use.
    float mCubeSize;
    float mSectorSize;
    /// One of SectorCubeSizeRelation; read by the size setters.
    SectorCubeSizeRelation mSectorCubeSizeRelation;
    /// Whether the sector task simplifies outlines (a connector pass and the polygon edge
    /// reducer) before the convex decomposition.
    bool mUseEdgeReduction;
    /// One of DecompositionMode; another value makes the sector task raise an assertion and
    /// build sectors without nodes.
    int32_t mDecompositionMode;
    /// Which mesh the build makes; false (the default) for the terraced mesh, true for the
    /// coarse one:
    /// - terraced: the walkable cubes of one height layer form an outline, cut into convex
    ///   nodes; every rise of a cube starts a new node, so sloped ground becomes terraces a
    ///   cube high and the node count grows as 1 / cube size squared there. A node is flat:
    ///   its height is its first corner's;
    /// - coarse: walkable cubes of one height class and surface type join into regions across
    ///   rises no higher than the smallest step of the characters (the smaller of their
    ///   largest jump and fall heights), one floor per column; each region's outline is
    ///   simplified to within a cube of the voxel border and cut into convex nodes of at most
    ///   CoarseMeshBuilder::MAX_CORNERS corners, each corner at the floor height there.
    ///   Nodes follow the ground instead of the cube grid: a ramp is one node whose corners
    ///   rise with it. Where the floor strays from a node's corners, the node keeps a height
    ///   detail (NodeHeightDetail); a node whose floor is too rough for one detail (a stair
    ///   with a ramp through it) is cut in two, a few times over at most, so that each part's
    ///   detail holds it. mUseEdgeReduction and mDecompositionMode are not read.
    /// Choose the coarse mesh for searches and memory on sloped or rolling ground; the
    /// terraced one where every answer must be that of a flat node. The setting enters the
    /// configuration checksum (a sector cache never mixes the two).
    bool mCoarseMesh;

    // Derived by prepare().
    Common::Crypto::MD5Sum mConfigChecksum;  ///< enters every sector's build checksum
    HeightClassifier* mHeightClassifier;     ///< owned; null until prepared
    int32_t mMainAxis;                       ///< 0 to 5: index into MAIN_AXES
    int32_t mVerticalComponent;              ///< 0 to 2: VERTICAL_COMPONENTS[mMainAxis]
    Common::Math::Vec3<float> mXAxis;        ///< first axis of the mesh plane
    Common::Math::Vec3<float> mYAxis;        ///< second axis of the mesh plane

private:
    // Both setters: `isCube` says which size `size` is.
    void setSize(float size, bool isCube);
    // Whether a sector of `sectorSize` holds at most MAX_CUBES_PER_SECTOR cubes of `cubeSize`.
    static bool fitsCubeLimit(float cubeSize, float sectorSize);
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
