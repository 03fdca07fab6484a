#include <vesk/map/navmesh/gridsectorlayout.h>

#include "build/sectortriangleindex.h"

#include <limits>

namespace VESK {
namespace Map {
namespace Build {

using Common::SharedPtr;
using Common::Container::Vector;
using Common::Math::Vec3;
using Common::Memory::Allocator;

namespace {

// A coordinate's cell, in cell units truncated toward zero, clamped to [0, last] before the
// conversion, so that no huge value reaches the integer; NaN gives 0.
uint32_t clampedCell(float cellUnits, uint32_t last) {
    if (!(cellUnits > 0.0f)) {
        return 0;
    }
    if (cellUnits >= static_cast<float>(last)) {
        return last;
    }
    return static_cast<uint32_t>(cellUnits);
}

/// The columns and rows of the cells whose gather areas a rectangle may meet.
struct Window {
    uint32_t mFirstColumn;
    uint32_t mLastColumn;
    uint32_t mFirstRow;
    uint32_t mLastRow;

    uint64_t cellCount() const {
        return static_cast<uint64_t>(mLastColumn - mFirstColumn + 1) * (mLastRow - mFirstRow + 1);
    }
};

/// Finds the window of a rectangle in a grid layout. A cell's corner on the first axis depends
/// only on its column and on the second only on its row, and grows with them: so the areas of
/// row 0 give the columns' extents and those of column 0 the rows'.
class WindowFinder {
public:
    WindowFinder(GridSectorLayout const& layout, Vector<PlaneRect> const& areas)
        : mAreas(areas),
          mMinFirst(layout.getMinX()),
          mMinSecond(layout.getMinY()),
          mSize(layout.getSectorSize()),
          mDimX(layout.getDimX()),
          mLastColumn(layout.getDimX() - 1),
          mLastRow(layout.getDimY() - 1) {}

    Window operator()(PlaneRect const& rect) const {
        Window window{clampedCell((rect.mMinFirst - mMinFirst) / mSize, mLastColumn),
                      clampedCell((rect.mMaxFirst - mMinFirst) / mSize, mLastColumn),
                      clampedCell((rect.mMinSecond - mMinSecond) / mSize, mLastRow),
                      clampedCell((rect.mMaxSecond - mMinSecond) / mSize, mLastRow)};
        // The division rounds, and the areas are grown by the margin: widen the estimate to
        // every cell whose area can still meet the rectangle.
        while (window.mFirstColumn > 0 && rect.mMinFirst <= column(window.mFirstColumn - 1).mMaxFirst) {
            --window.mFirstColumn;
        }
        while (window.mLastColumn < mLastColumn && rect.mMaxFirst >= column(window.mLastColumn + 1).mMinFirst) {
            ++window.mLastColumn;
        }
        while (window.mFirstRow > 0 && rect.mMinSecond <= row(window.mFirstRow - 1).mMaxSecond) {
            --window.mFirstRow;
        }
        while (window.mLastRow < mLastRow && rect.mMaxSecond >= row(window.mLastRow + 1).mMinSecond) {
            ++window.mLastRow;
        }
        return window;
    }

private:
    PlaneRect const& column(uint32_t c) const { return mAreas[c]; }
    PlaneRect const& row(uint32_t r) const { return mAreas[static_cast<std::size_t>(r) * mDimX]; }

    Vector<PlaneRect> const& mAreas;
    float const mMinFirst;
    float const mMinSecond;
    float const mSize;
    uint32_t const mDimX;
    uint32_t const mLastColumn;
    uint32_t const mLastRow;
};

/// Calls `visit(number, rect)` for every triangle readTriangle accepts, in ascending number.
template <typename Visit>
void forEachTriangle(Vector<GeometryInfo> const& input, Vector<uint64_t> const& firstNumbers, GridPlane const& axes,
                     Visit visit) {
    for (uint32_t g = 0; g < input.size(); ++g) {
        GeometryInfo const& geometry = input[g];
        uint32_t const first = static_cast<uint32_t>(firstNumbers[g]);
        for (uint32_t t = 0; t < geometry.mTriangleCount; ++t) {
            Vec3<float> corners[3];
            if (!geometry.readTriangle(t, corners)) {
                continue;
            }
            Vec3<float> min;
            Vec3<float> max;
            triangleBox(corners, min, max);
            visit(first + t, rectOf(min, max, axes));
        }
    }
}

}  // namespace

SectorTriangleIndex::SectorTriangleIndex(SharedPtr<Allocator> const& allocator)
    : mFirstNumbers(allocator),
      mAreas(allocator),
      mOffsets(allocator),
      mEntries(allocator),
      mWide(allocator),
      mReady(false) {}

bool SectorTriangleIndex::make(Vector<GeometryInfo> const& input, GridSectorLayout const& layout,
                               GridPlane const& axes) {
    release();
    try {
        uint64_t total = 0;
        mFirstNumbers.reserve(input.size() + 1);
        for (GeometryInfo const& geometry : input) {
            mFirstNumbers.push_back(total);
            total += geometry.mTriangleCount;
        }
        mFirstNumbers.push_back(total);
        uint32_t const numSectors = layout.getNumSectors();
        if (total > std::numeric_limits<uint32_t>::max() || numSectors == 0) {
            release();
            return false;
        }
        mAreas.reserve(numSectors);
        for (uint32_t s = 0; s < numSectors; ++s) {
            mAreas.push_back(gatherAreaOf(layout.getSectorGridInfo(s)));
        }
        WindowFinder const windowOf(layout, mAreas);
        uint32_t const dimX = layout.getDimX();
        // Calls `list(sector, number)` for each sector whose area the triangle meets, or
        // `wide(number)` for a triangle that spans too many cells.
        auto const place = [&](uint32_t number, PlaneRect const& rect, auto list, auto wide) {
            Window const window = windowOf(rect);
            if (window.cellCount() > WIDE_SECTORS) {
                wide(number);
                return;
            }
            for (uint32_t r = window.mFirstRow; r <= window.mLastRow; ++r) {
                for (uint32_t c = window.mFirstColumn; c <= window.mLastColumn; ++c) {
                    uint32_t const s = r * dimX + c;
                    if (rect.meets(mAreas[s])) {
                        list(s, number);
                    }
                }
            }
        };

        // One read of each triangle: the sectors it is listed in, triangle after triangle, and
        // how many there are per triangle (WIDE_MARK for the wide list); then each sector's
        // run in place from those, in ascending number. The sectors take 4 bytes an entry
        // for the while, as the entries do, where a second read took as long as the first.
        SharedPtr<Allocator> const allocator = mEntries.get_allocator().getAllocator();
        Vector<uint32_t> sectorsOf(allocator);
        sectorsOf.reserve(static_cast<std::size_t>(total));
        Vector<uint8_t> counts(allocator);
        counts.resize(static_cast<std::size_t>(total), 0);
        static_assert(WIDE_SECTORS < WIDE_MARK, "a triangle's count of sectors stays below the wide mark");
        mOffsets.resize(static_cast<std::size_t>(numSectors) + 1, 0);
        std::size_t wideCount = 0;
        forEachTriangle(input, mFirstNumbers, axes, [&](uint32_t number, PlaneRect const& rect) {
            place(
                number, rect,
                [&](uint32_t s, uint32_t n) {
                    sectorsOf.push_back(s);
                    ++mOffsets[s + 1];
                    ++counts[n];
                },
                [&](uint32_t n) {
                    counts[n] = WIDE_MARK;
                    ++wideCount;
                });
        });
        for (uint32_t s = 0; s < numSectors; ++s) {
            mOffsets[s + 1] += mOffsets[s];
        }
        mEntries.resize(mOffsets[numSectors]);
        mWide.resize(wideCount);
        Vector<std::size_t> next(mOffsets);
        std::size_t nextWide = 0;
        uint32_t const* sector = sectorsOf.data();
        for (uint32_t number = 0; number < total; ++number) {
            uint8_t const count = counts[number];
            if (count == WIDE_MARK) {
                mWide[nextWide++] = number;
                continue;
            }
            for (uint8_t k = 0; k < count; ++k) {
                mEntries[next[*sector++]++] = number;
            }
        }
    } catch (...) {
        release();
        throw;
    }
    mReady = true;
    return true;
}

void SectorTriangleIndex::release() {
    SharedPtr<Allocator> const allocator = mEntries.get_allocator().getAllocator();
    // Swapped with empty arrays: clear() would keep the capacity.
    Vector<uint64_t>(allocator).swap(mFirstNumbers);
    Vector<PlaneRect>(allocator).swap(mAreas);
    Vector<std::size_t>(allocator).swap(mOffsets);
    Vector<uint32_t>(allocator).swap(mEntries);
    Vector<uint32_t>(allocator).swap(mWide);
    mReady = false;
}

bool SectorTriangleIndex::fits(Vector<GeometryInfo> const& input, uint32_t sector, PlaneRect const& area) const {
    if (!mReady || mFirstNumbers.size() != input.size() + 1 || sector >= mAreas.size()) {
        return false;
    }
    for (uint32_t g = 0; g < input.size(); ++g) {
        if (mFirstNumbers[g + 1] - mFirstNumbers[g] != input[g].mTriangleCount) {
            return false;
        }
    }
    PlaneRect const& own = mAreas[sector];
    return own.mMinFirst == area.mMinFirst && own.mMinSecond == area.mMinSecond && own.mMaxFirst == area.mMaxFirst &&
           own.mMaxSecond == area.mMaxSecond;
}

SectorTriangleIndex::Candidates SectorTriangleIndex::candidatesOf(uint32_t sector) const {
    uint32_t const* const entries = mEntries.data();
    return Candidates{entries + mOffsets[sector], entries + mOffsets[sector + 1], mWide.data(),
                      mWide.data() + mWide.size()};
}

std::size_t SectorTriangleIndex::bytes() const {
    return mFirstNumbers.capacity() * sizeof(uint64_t) + mAreas.capacity() * sizeof(PlaneRect) +
           mOffsets.capacity() * sizeof(std::size_t) + mEntries.capacity() * sizeof(uint32_t) +
           mWide.capacity() * sizeof(uint32_t);
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
