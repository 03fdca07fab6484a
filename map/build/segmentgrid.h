#ifndef VESK_MAP_BUILD_SEGMENTGRID_H
#define VESK_MAP_BUILD_SEGMENTGRID_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec2.h>
#include <vesk/common/memory/sharedptr.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace VESK {
namespace Map {
namespace Build {

/// Segments in the plane, listed by caller-chosen id in the square cells of a grid that
/// they pass through, so that the segments that may meet a given one are found without
/// looking at all of them. The cover is conservative: two segments that have a point in
/// common, touching ends included, share a cell whatever the float rounding, so a test
/// over the ids visitNear gives answers as one over every segment would.
///
/// Lists only grow: a segment that changes is inserted again under its id, and the caller
/// skips ids (old places of a segment, segments it dropped) that it no longer wants. The
/// same id may thus be visited more than once. reset and insert grow the grid's vectors (from
/// the given allocator) only beyond their largest size so far; visitNear allocates nothing.
/// One grid per thread. Header-only, so that the map tests reach it.
class SegmentGrid {
public:
    explicit SegmentGrid(Common::SharedPtr<Common::Memory::Allocator> const& allocator)
        : mHeads(allocator),
          mLinks(allocator),
          mMinX(0.0),
          mMinY(0.0),
          mCellSize(1.0),
          mMargin(0.0),
          mColumns(1),
          mRows(1) {}

    /// Empties the grid and lays it over the box from `min` to `max` (in), every segment
    /// inserted later must lie in it, with about `segments` cells (at least one). A box
    /// that is not finite gets a single cell, over which the grid lists every segment.
    void reset(Common::Math::Vec2<float> const& min, Common::Math::Vec2<float> const& max, uint32_t segments) {
        double const width = static_cast<double>(max.mX) - min.mX;
        double const height = static_cast<double>(max.mY) - min.mY;
        double const count = segments > 0 ? static_cast<double>(segments) : 1.0;
        // Square cells, about as many as segments: a box thin in one direction gets one row
        // (or column) of as many cells.
        double size = std::max(std::sqrt(width * height / count), std::max(width, height) / count);
        mMinX = 0.0;
        mMinY = 0.0;
        mCellSize = 1.0;
        mMargin = 0.0;
        mColumns = 1;
        mRows = 1;
        if (std::isfinite(width) && std::isfinite(height) && width >= 0.0 && height >= 0.0 && std::isfinite(size)) {
            if (size <= 0.0) {
                size = 1.0;  // every point in one place
            }
            mMinX = min.mX;
            mMinY = min.mY;
            mCellSize = size;
            mColumns = static_cast<uint32_t>(std::floor(width / size)) + 1;
            mRows = static_cast<uint32_t>(std::floor(height / size)) + 1;
            // The sums in forCells round by some 2^-50 of the magnitudes involved; a millionth
            // of a cell, or a trillionth of the box's reach from zero, lies far above that.
            double const reach = std::max(std::max(std::fabs(mMinX), std::fabs(mMinY)),
                                          std::max(std::fabs(static_cast<double>(max.mX)),
                                                   std::fabs(static_cast<double>(max.mY))));
            mMargin = std::max(size * 1e-6, reach * 1e-12);
        }
        mHeads.assign(static_cast<std::size_t>(mColumns) * mRows, NONE);
        mLinks.clear();
    }

    /// Lists `id` in every cell the segment from `a` to `b` passes through.
    void insert(uint32_t id, Common::Math::Vec2<float> const& a, Common::Math::Vec2<float> const& b) {
        forCells(a, b, [&](uint32_t cell) {
            uint32_t const head = mHeads[cell];
            if (head != NONE && mLinks[head].mID == id) {
                return;  // listed there by its last insert already
            }
            mHeads[cell] = static_cast<uint32_t>(mLinks.size());
            mLinks.push_back(Link{id, head});
        });
    }

    /// Calls `visit(id)` for every id listed in a cell that the segment from `a` to `b`
    /// passes through; among them is every id whose latest inserted segment has a point in
    /// common with it. `visit` answers whether the id stays listed in that cell: ids the
    /// caller has dropped are best let go, or every later query that passes them reads
    /// them again.
    template <class Visit>
    void visitNear(Common::Math::Vec2<float> const& a, Common::Math::Vec2<float> const& b, Visit visit) {
        forCells(a, b, [&](uint32_t cell) {
            uint32_t* link = &mHeads[cell];
            while (*link != NONE) {
                Link& listed = mLinks[*link];
                if (visit(listed.mID)) {
                    link = &listed.mNext;
                } else {
                    *link = listed.mNext;
                }
            }
        });
    }

private:
    static constexpr uint32_t NONE = 0xFFFFFFFFu;

    struct Link {
        uint32_t mID;
        uint32_t mNext;
    };

    /// The column or row of a coordinate measured from the grid's origin, in [0, count).
    uint32_t cellOf(double offset, uint32_t count) const {
        double const at = offset / mCellSize;
        if (!(at >= 0.0)) {
            return 0;  // before the grid, or not a number
        }
        return at >= static_cast<double>(count) ? count - 1 : static_cast<uint32_t>(at);
    }

    /// Calls `each(cell)` for the cells the segment passes through: per column between its
    /// ends, the rows that its stretch over the column spans, both widened by mMargin.
    template <class Each>
    void forCells(Common::Math::Vec2<float> const& a, Common::Math::Vec2<float> const& b, Each each) const {
        double const ax = a.mX;
        double const ay = a.mY;
        double const bx = b.mX;
        double const by = b.mY;
        double const lowX = ax < bx ? ax : bx;
        double const highX = ax < bx ? bx : ax;
        double const lowY = ay < by ? ay : by;
        double const highY = ay < by ? by : ay;
        uint32_t const first = cellOf(lowX - mMinX - mMargin, mColumns);
        uint32_t const last = cellOf(highX - mMinX + mMargin, mColumns);
        double const slope = highX > lowX ? (by - ay) / (bx - ax) : 0.0;
        for (uint32_t column = first; column <= last; ++column) {
            double bottom = lowY;
            double top = highY;
            if (highX > lowX) {
                // The segment over the column, its x range widened by the margin.
                double const from = std::max(lowX, mMinX + column * mCellSize - mMargin);
                double const to = std::min(highX, mMinX + (column + 1) * mCellSize + mMargin);
                double const y0 = ay + (from - ax) * slope;
                double const y1 = ay + (to - ax) * slope;
                bottom = std::max(lowY, std::min(y0, y1));
                top = std::min(highY, std::max(y0, y1));
            }
            uint32_t const lowRow = cellOf(bottom - mMinY - mMargin, mRows);
            uint32_t const highRow = cellOf(top - mMinY + mMargin, mRows);
            for (uint32_t row = lowRow; row <= highRow; ++row) {
                each(row * mColumns + column);
            }
        }
    }

    Common::Container::Vector<uint32_t> mHeads;  ///< per cell, its latest link, or NONE
    Common::Container::Vector<Link> mLinks;
    double mMinX;
    double mMinY;
    double mCellSize;
    double mMargin;  ///< far above the rounding of the sums above, far below a cell
    uint32_t mColumns;
    uint32_t mRows;
};

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
