#ifndef VESK_MAP_NAVMESH_NAVMESHCONTAINER_H
#define VESK_MAP_NAVMESH_NAVMESHCONTAINER_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/map/api.h>
#include <vesk/map/navmesh/characterinfo.h>
#include <vesk/map/navmesh/surfacetype.h>

#include <cstdint>

namespace VESK {
namespace Map {

namespace Build {
class NavMeshBuildConfig;
}

class NavMeshSector;
class NavMeshSectorLayout;

/// A navigation mesh: its global settings (up direction and the two plane axes, cube size,
/// height classes, characters, surface types), the sector layout that cuts the ground plane
/// into sectors, and one slot per sector for the sector when it is loaded.
///
/// The container owns its layout and its loaded sectors; its arrays live in the allocator
/// that made it. Not locked: changes (storing and removing sectors) are serialised by the
/// caller against the queries.
class VESKMAP_API NavMeshContainer : public Common::Memory::MemoryManaged {
public:
    /// The mesh the build fills: takes ownership of `layout`, makes one empty slot per
    /// sector of the layout, and copies from `config` the height classes (the classifier's
    /// heights in ascending order; none while the config has no classifier), the characters,
    /// the surface types, the up direction (MAIN_AXES[config.mMainAxis]), the plane axes
    /// and the cube size. An up-axis index outside 0 to 5 raises an assertion and gives
    /// up (0, 0, 1).
    NavMeshContainer(Build::NavMeshBuildConfig const& config, NavMeshSectorLayout* layout);
    /// Deletes the loaded sectors and the layout.
    ~NavMeshContainer() override;

    NavMeshContainer(NavMeshContainer const&) = delete;
    NavMeshContainer& operator=(NavMeshContainer const&) = delete;

    /// The index (0 x, 1 y, 2 z) of the largest absolute component of the up direction:
    /// x only when strictly larger than both others, else y when strictly larger than z,
    /// else z.
    uint32_t getMainAxis() const;
    /// The clearance height of a height class. An id at or beyond the number of classes
    /// raises the assertion "heightClassID < mNumHeightMapping" and answers 0.
    float getHeightClassHeight(uint32_t heightClassID) const;
    /// The highest height class id; without height classes the assertion
    /// "mNumHeightMapping > 0" and 0.
    uint32_t getMaxHeightClassID() const;

    /// The unit up vector of the mesh.
    Common::Math::Vec3<float> const& getUpDirection() const { return mUpDirection; }
    /// The first and second axes of the plane that node polygons run counter-clockwise in.
    Common::Math::Vec3<float> const& getXAxis() const { return mXAxis; }
    Common::Math::Vec3<float> const& getYAxis() const { return mYAxis; }
    /// The voxel edge length of the build; nodes accept points up to twice this below them.
    float getCubeSize() const { return mCubeSize; }

    Common::Container::Vector<CharacterInfo> const& getCharacters() const { return mCharacters; }
    Common::Container::Vector<SurfaceType> const& getSurfaceTypes() const { return mSurfaceTypes; }

    NavMeshSectorLayout* getSectorLayout() const { return mLayout; }
    /// The number of sector slots: the layout's sector count.
    uint32_t getNumSectors() const { return mNumSectors; }

    /// The loaded sector with that id, or null. An id at or beyond the slot count raises
    /// "sectorID < mNumSectors" ("SectorID out of range") and answers null.
    NavMeshSector* getSector(uint32_t sectorID);
    NavMeshSector const* getSector(uint32_t sectorID) const;
    /// Whether a sector is loaded in the slot; an id out of range raises an assertion and
    /// answers false.
    bool isSectorLoaded(uint32_t sectorID) const;
    /// Stores `sector` (which may be null, and must carry the id `sectorID`) in its slot.
    /// What the slot held is not deleted: the caller removes it first. A bad id or a sector
    /// of another id raises an assertion and stores nothing.
    void setSector(uint32_t sectorID, NavMeshSector* sector);

private:
    NavMeshSectorLayout* mLayout;
    Common::Container::Vector<NavMeshSector*> mSectors;
    uint32_t mNumSectors;
    Common::Container::Vector<float> mHeights;  ///< per height class, ascending
    uint32_t mNumHeightMapping;
    Common::Math::Vec3<float> mUpDirection;
    Common::Math::Vec3<float> mXAxis;
    Common::Math::Vec3<float> mYAxis;
    float mCubeSize;
    Common::Container::Vector<CharacterInfo> mCharacters;
    Common::Container::Vector<SurfaceType> mSurfaceTypes;
};

}  // namespace Map
}  // namespace VESK

#endif
