#ifndef VESK_MAP_NAVMESH_GRIDSECTORLAYOUT_H
#define VESK_MAP_NAVMESH_GRIDSECTORLAYOUT_H

#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>
#include <vesk/map/navmesh/navmeshsectorlayout.h>

#include <cstdint>

namespace VESK {
namespace Map {

/// A regular grid of square sectors. Column 0 and row 0 lie at the lower-left corner
/// (mMinX, mMinY); ids run row by row: id = row * dim x + column. Positions are truncated
/// toward zero into cells, so a point less than one cell left of or below the grid still
/// lands in column or row 0.
///
/// Stored as the storage class "GridSectorLayout" (type "NavMeshSectorLayout", version 1)
/// with the items "min_x", "min_y" (float32), "dim_x", "dim_y" (uint32) and "sector_size"
/// (float32).
class VESKMAP_API GridSectorLayout : public NavMeshSectorLayout, public Common::Memory::MemoryManaged {
public:
    /// The largest number of columns or rows: large extents are clamped to it, so that the
    /// sector count always fits 32 bits.
    static constexpr uint32_t MAX_DIMENSION = 0xFFFF;

    /// An empty grid (every field 0), to be filled by readFromStorage.
    GridSectorLayout();
    /// The grid the build lays over `bounds`: its lower-left corner is the bounds' minimum;
    /// dim x = trunc((max x - min x) / sectorSize) + 1 and likewise for y, so there is always
    /// one more cell than the extent needs exactly (width 2048, size 1024: 3 columns).
    /// sectorSize must be greater than 0.
    GridSectorLayout(Common::Geom::AABB2D<float> const& bounds, float sectorSize);
    ~GridSectorLayout() override;

    /// Reads a layout class that writeToStorage wrote: a new GridSectorLayout made from
    /// `allocator`, or null when the stored class is another one or readFromStorage refuses
    /// its items (the class is read to its end either way; another class must then have no
    /// items of its own, or the class exit meets them and throws the storage's exception).
    /// The stored version is not looked at. The storage's exceptions pass through.
    static NavMeshSectorLayout* createFromStorage(Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                                                  Common::Serialize::SerializeStorage* storage);

    /// No range test is made on the id.
    SectorGridInfo getSectorGridInfo(uint32_t sectorID) const override;
    uint32_t getNumSectors() const override;
    uint32_t getSectorID(Common::Math::Vec2<float> const& point) const override;
    /// A grid walk: the ray is clipped to the grid, then the cells are listed as the ray
    /// enters them (where it passes exactly through a corner, the cell above or below comes
    /// first). A ray that misses the grid gives none; a segment of length 0 gives the cell
    /// of its start when that lies in the grid.
    uint32_t getSectorsOnLine(uint32_t* out, Common::Math::Vec2<float> const& start,
                              Common::Math::Vec2<float> const& end) const override;
    /// The cells whose square, grown by 0.0002 on every side, overlaps the circle; row by
    /// row, each row by ascending column.
    uint32_t getSectorsInRadius(uint32_t* out, Common::Math::Vec2<float> const& center,
                                float radius) const override;
    /// The cells from the column and row of box.mMin to those of box.mMax, each clamped into
    /// the grid (a box beside the grid gives the border cells next to it), row by row; an
    /// inverted box gives none.
    uint32_t getSectorsInBox(uint32_t* out, Common::Geom::AABB2D<float> const& box) const override;
    Common::Geom::AABB2D<float> getFullBoundingBox() const override;
    float getSectorSize() const override;
    /// Left, right, below, above, as far as they exist; no diagonal cells. The vector uses
    /// the layout's allocator.
    Common::Container::Vector<uint32_t> getSectorNeighbours(uint32_t sectorID) const override;
    void writeToStorage(Common::Serialize::SerializeStorage* storage) const override;
    /// Reads the five items. False, with the layout unchanged, when they describe a grid no
    /// mesh can have: a corner or size that is not finite, a size not above 0, more than
    /// MAX_DIMENSION columns or rows, more sectors than GlobalNodeID::MAX_SECTORS. Corrupt
    /// data throws the storage's exceptions.
    bool readFromStorage(Common::Serialize::SerializeStorage* storage) override;

    float getMinX() const { return mMinX; }
    float getMinY() const { return mMinY; }
    uint32_t getDimX() const { return mDimX; }
    uint32_t getDimY() const { return mDimY; }

private:
    float mMinX;
    float mMinY;
    uint32_t mDimX;
    uint32_t mDimY;
    float mSectorSize;
};

}  // namespace Map
}  // namespace VESK

#endif
