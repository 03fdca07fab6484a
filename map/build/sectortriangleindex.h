#ifndef VESK_MAP_BUILD_SECTORTRIANGLEINDEX_H
#define VESK_MAP_BUILD_SECTORTRIANGLEINDEX_H

#include <vesk/common/container/vector.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/map/api.h>
#include <vesk/map/build/geometryinfo.h>

#include "build/gridplane.h"
#include "build/sectorgatherarea.h"

#include <cstddef>
#include <cstdint>

namespace VESK {
namespace Map {

class GridSectorLayout;

namespace Build {

/// The input triangles of each sector of a build's layout, listed once before the sector
/// tasks start, so that a task reads only the triangles near its cell instead of every
/// triangle of the input (on a large single shape that reading was most of the build).
///
/// A triangle is named by its number: the triangle counts of the geometries before its own
/// plus its index in its geometry. A sector's list holds, in ascending number, every triangle
/// that GeometryInfo::readTriangle accepts and whose plane rectangle meets the sector's gather
/// area (gatherAreaOf, the very test the task makes). A triangle whose rectangle spans more
/// than WIDE_SECTORS cells is listed once, in the wide list that every sector reads besides
/// its own (the task tests it against its cell): memory stays below WIDE_SECTORS numbers per
/// triangle whatever the input, about one per triangle on ground of small triangles.
///
/// Made and released by the build thread; between the two it is read, unchanged, by any
/// number of sector tasks at once. Not copyable.
class VESKMAP_API SectorTriangleIndex {
public:
    /// A triangle whose rectangle spans more cells than this goes to the wide list.
    static constexpr uint32_t WIDE_SECTORS = 64;

    /// One sector's candidates in ascending number: its own list and the wide list merged.
    class Candidates {
    public:
        Candidates() : mOwn(nullptr), mOwnEnd(nullptr), mWide(nullptr), mWideEnd(nullptr) {}
        Candidates(uint32_t const* own, uint32_t const* ownEnd, uint32_t const* wide, uint32_t const* wideEnd)
            : mOwn(own), mOwnEnd(ownEnd), mWide(wide), mWideEnd(wideEnd) {}

        /// The next candidate below `end` into `number` and true, or false when none is left
        /// below `end` (the candidates from `end` on stay).
        bool next(uint64_t end, uint32_t& number) {
            bool const fromOwn = mOwn != mOwnEnd && *mOwn < end;
            bool const fromWide = mWide != mWideEnd && *mWide < end;
            if (!fromOwn && !fromWide) {
                return false;
            }
            number = fromOwn && (!fromWide || *mOwn < *mWide) ? *mOwn++ : *mWide++;
            return true;
        }

        /// Passes over the candidates below `end`.
        void skip(uint64_t end) {
            uint32_t number;
            while (next(end, number)) {
            }
        }

        /// How many candidates are left.
        std::size_t size() const { return static_cast<std::size_t>((mOwnEnd - mOwn) + (mWideEnd - mWide)); }

    private:
        uint32_t const* mOwn;
        uint32_t const* mOwnEnd;
        uint32_t const* mWide;
        uint32_t const* mWideEnd;
    };

    /// An empty index (isReady false); its arrays come from `allocator`.
    explicit SectorTriangleIndex(Common::SharedPtr<Common::Memory::Allocator> const& allocator);

    SectorTriangleIndex(SectorTriangleIndex const&) = delete;
    SectorTriangleIndex& operator=(SectorTriangleIndex const&) = delete;

    /// Lists the triangles of `input` (in) for every sector of `layout` (in), the plane given by
    /// `axes`. Reads every triangle once. False, and the index stays
    /// empty, when the input holds 2^32 triangles or more: the tasks then read every triangle.
    /// Throws what the allocator throws; the index is empty then.
    bool make(Common::Container::Vector<GeometryInfo> const& input, GridSectorLayout const& layout,
              GridPlane const& axes);

    /// Gives the memory back; the index is empty again.
    void release();

    /// Whether make() listed the triangles.
    bool isReady() const { return mReady; }

    /// Whether the index was made from `input` (the same geometry and triangle counts) for a
    /// layout whose sector `sector` gathers from `area` (bit for bit): a task that is not the
    /// build's own reads every triangle instead.
    bool fits(Common::Container::Vector<GeometryInfo> const& input, uint32_t sector, PlaneRect const& area) const;

    /// The number of the first triangle of geometry `geometry` (at most the geometry count,
    /// which gives the triangle total).
    uint64_t firstNumberOf(uint32_t geometry) const { return mFirstNumbers[geometry]; }

    /// The candidates of `sector` (below the layout's sector count; the index is ready).
    Candidates candidatesOf(uint32_t sector) const;

    /// Numbers listed, over all sectors and the wide list.
    std::size_t entryCount() const { return mEntries.size() + mWide.size(); }
    /// Triangles in the wide list.
    std::size_t wideCount() const { return mWide.size(); }
    /// Bytes of the index's arrays.
    std::size_t bytes() const;

private:
    /// make()'s count of sectors for a triangle in the wide list.
    static constexpr uint8_t WIDE_MARK = 0xFF;

    Common::Container::Vector<uint64_t> mFirstNumbers;  ///< per geometry, and the total last
    Common::Container::Vector<PlaneRect> mAreas;        ///< per sector
    Common::Container::Vector<std::size_t> mOffsets;    ///< per sector, and the entry count last
    Common::Container::Vector<uint32_t> mEntries;
    Common::Container::Vector<uint32_t> mWide;
    bool mReady;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
