#include <vesk/common/geom/intersect.h>
#include <vesk/map/navmesh/gridsectorlayout.h>

#include "memory/mapallocator.h"

#include <cmath>
#include <limits>

namespace VESK {
namespace Map {

using Common::Geom::AABB2D;
using Common::Math::Vec2;

NavMeshSectorLayout::~NavMeshSectorLayout() = default;

namespace {

// The cell of a coordinate in cell units, truncated toward zero. Only the range that the
// callers tell apart matters, so the float is clamped to [low, high] before the conversion:
// no value (huge, infinite or NaN) reaches the integer unchecked. NaN gives `low`.
int64_t cellOf(float cellUnits, int64_t low, int64_t high) {
    if (!(cellUnits > static_cast<float>(low))) {
        return low;
    }
    if (cellUnits >= static_cast<float>(high)) {
        return high;
    }
    return static_cast<int64_t>(cellUnits);
}

uint32_t dimensionOf(float extent, float sectorSize) {
    float cells = extent / sectorSize;
    return static_cast<uint32_t>(cellOf(cells, 0, GridSectorLayout::MAX_DIMENSION - 1)) + 1;
}

}  // namespace

GridSectorLayout::GridSectorLayout() : mMinX(0.0f), mMinY(0.0f), mDimX(0), mDimY(0), mSectorSize(0.0f) {}

GridSectorLayout::GridSectorLayout(AABB2D<float> const& bounds, float sectorSize)
    : mMinX(bounds.mMin.mX),
      mMinY(bounds.mMin.mY),
      mDimX(dimensionOf(bounds.mMax.mX - bounds.mMin.mX, sectorSize)),
      mDimY(dimensionOf(bounds.mMax.mY - bounds.mMin.mY, sectorSize)),
      mSectorSize(sectorSize) {}

GridSectorLayout::~GridSectorLayout() = default;

SectorGridInfo GridSectorLayout::getSectorGridInfo(uint32_t sectorID) const {
    uint32_t column = mDimX == 0 ? 0 : sectorID % mDimX;
    uint32_t row = mDimX == 0 ? 0 : sectorID / mDimX;
    return SectorGridInfo(sectorID, mMinX + static_cast<float>(column) * mSectorSize,
                          mMinY + static_cast<float>(row) * mSectorSize, mSectorSize);
}

uint32_t GridSectorLayout::getNumSectors() const { return mDimX * mDimY; }

uint32_t GridSectorLayout::getSectorID(Vec2<float> const& point) const {
    // -1 stands for "left of / below the grid", dim for "right of / above"; a row beyond the
    // grid must not wrap into a valid id, so rows and columns are checked separately.
    int64_t column = cellOf((point.mX - mMinX) / mSectorSize, -1, mDimX);
    int64_t row = cellOf((point.mY - mMinY) / mSectorSize, -1, mDimY);
    if (column < 0 || row < 0 || column >= mDimX || row >= mDimY) {
        return INVALID_SECTOR;
    }
    return static_cast<uint32_t>(row) * mDimX + static_cast<uint32_t>(column);
}

uint32_t GridSectorLayout::getSectorsInBox(uint32_t* out, AABB2D<float> const& box) const {
    if (getNumSectors() == 0) {
        return 0;
    }
    int64_t c0 = cellOf((box.mMin.mX - mMinX) / mSectorSize, 0, mDimX - 1);
    int64_t c1 = cellOf((box.mMax.mX - mMinX) / mSectorSize, 0, mDimX - 1);
    int64_t r0 = cellOf((box.mMin.mY - mMinY) / mSectorSize, 0, mDimY - 1);
    int64_t r1 = cellOf((box.mMax.mY - mMinY) / mSectorSize, 0, mDimY - 1);
    uint32_t count = 0;
    for (int64_t row = r0; row <= r1; ++row) {
        for (int64_t column = c0; column <= c1; ++column) {
            out[count++] = static_cast<uint32_t>(row) * mDimX + static_cast<uint32_t>(column);
        }
    }
    return count;
}

uint32_t GridSectorLayout::getSectorsInRadius(uint32_t* out, Vec2<float> const& center, float radius) const {
    float reach = radius * 1.4142135f;
    Vec2<float> corner(reach, reach);
    uint32_t candidates = getSectorsInBox(out, AABB2D<float>(center - corner, center + corner));
    uint32_t kept = 0;
    for (uint32_t i = 0; i < candidates; ++i) {
        SectorGridInfo cell = getSectorGridInfo(out[i]);
        AABB2D<float> grown(Vec2<float>(cell.mMinX - 0.0002f, cell.mMinY - 0.0002f),
                            Vec2<float>(cell.mMinX + cell.mEdgeLength + 0.0002f,
                                        cell.mMinY + cell.mEdgeLength + 0.0002f));
        if (Common::Geom::Intersect::AABBCircleIntersect(grown, center, radius)) {
            out[kept++] = out[i];
        }
    }
    return kept;
}

uint32_t GridSectorLayout::getSectorsOnLine(uint32_t* out, Vec2<float> const& start, Vec2<float> const& end) const {
    // A point at infinity or NaN gives no line to walk.
    if (getNumSectors() == 0 || !std::isfinite(start.mX) || !std::isfinite(start.mY) || !std::isfinite(end.mX) ||
        !std::isfinite(end.mY)) {
        return 0;
    }
    Vec2<float> delta = end - start;
    if (delta.mX == 0.0f && delta.mY == 0.0f) {
        uint32_t id = getSectorID(start);
        if (id == INVALID_SECTOR) {
            return 0;
        }
        out[0] = id;
        return 1;
    }

    // Clip the ray to the grid (Liang-Barsky). An axis the ray runs parallel to limits
    // nothing while the ray lies inside its slab and rejects the ray otherwise.
    AABB2D<float> grid = getFullBoundingBox();
    float entry = 0.0f;
    float exit = 3.4028235e38f;
    float const starts[2] = {start.mX, start.mY};
    float const deltas[2] = {delta.mX, delta.mY};
    float const lows[2] = {grid.mMin.mX, grid.mMin.mY};
    float const highs[2] = {grid.mMax.mX, grid.mMax.mY};
    for (int axis = 0; axis < 2; ++axis) {
        if (deltas[axis] == 0.0f) {
            if (!(starts[axis] >= lows[axis] && starts[axis] <= highs[axis])) {
                return 0;
            }
            continue;
        }
        float t0 = (lows[axis] - starts[axis]) / deltas[axis];
        float t1 = (highs[axis] - starts[axis]) / deltas[axis];
        if (deltas[axis] < 0.0f) {
            float swap = t0;
            t0 = t1;
            t1 = swap;
        }
        entry = t0 > entry ? t0 : entry;
        exit = t1 < exit ? t1 : exit;
    }
    if (exit < entry) {
        return 0;
    }
    Vec2<float> from = start + delta * entry;
    Vec2<float> to = start + delta * exit;

    float fx = (from.mX - mMinX) / mSectorSize;
    float fy = (from.mY - mMinY) / mSectorSize;
    // The clipped start lies on the grid; rounding may put it a hair outside, so its cell is
    // clamped into the grid.
    int64_t cx = cellOf(fx, 0, mDimX - 1);
    int64_t cy = cellOf(fy, 0, mDimY - 1);
    int64_t lastX = cellOf((to.mX - mMinX) / mSectorSize, -1, mDimX);
    int64_t lastY = cellOf((to.mY - mMinY) / mSectorSize, -1, mDimY);

    Vec2<float> direction = delta;
    direction.normalize();
    int64_t stepX = direction.mX >= 0.0f ? 1 : -1;
    int64_t stepY = direction.mY >= 0.0f ? 1 : -1;
    // Along an axis the ray does not move on, the next border is never reached.
    float const never = std::numeric_limits<float>::infinity();
    float tMaxX = never;
    float tDeltaX = never;
    if (direction.mX != 0.0f) {
        tMaxX = (stepX > 0 ? static_cast<float>(cx + 1) - fx : static_cast<float>(cx) - fx) / direction.mX;
        tDeltaX = static_cast<float>(stepX) / direction.mX;
    }
    float tMaxY = never;
    float tDeltaY = never;
    if (direction.mY != 0.0f) {
        tMaxY = (stepY > 0 ? static_cast<float>(cy + 1) - fy : static_cast<float>(cy) - fy) / direction.mY;
        tDeltaY = static_cast<float>(stepY) / direction.mY;
    }

    // Every step enters a new cell and moves toward the border, so the walk leaves the grid
    // after at most dim x + dim y steps; the bound only guards against arithmetic surprises.
    uint32_t count = 0;
    for (uint64_t steps = 0; steps <= static_cast<uint64_t>(mDimX) + mDimY; ++steps) {
        if (cx < 0 || cy < 0 || cx >= mDimX || cy >= mDimY) {
            break;
        }
        out[count++] = static_cast<uint32_t>(cx + cy * mDimX);
        if (count == getNumSectors() || (cx == lastX && cy == lastY)) {
            break;
        }
        if (tMaxY > tMaxX) {
            cx += stepX;
            tMaxX += tDeltaX;
        } else {
            cy += stepY;
            tMaxY += tDeltaY;
        }
    }
    return count;
}

AABB2D<float> GridSectorLayout::getFullBoundingBox() const {
    float x0 = mMinX;
    float x1 = mMinX + mSectorSize * static_cast<float>(mDimX);
    float y0 = mMinY;
    float y1 = mMinY + mSectorSize * static_cast<float>(mDimY);
    return AABB2D<float>(Vec2<float>(x0 < x1 ? x0 : x1, y0 < y1 ? y0 : y1),
                         Vec2<float>(x0 < x1 ? x1 : x0, y0 < y1 ? y1 : y0));
}

float GridSectorLayout::getSectorSize() const { return mSectorSize; }

Common::Container::Vector<uint32_t> GridSectorLayout::getSectorNeighbours(uint32_t sectorID) const {
    Common::Container::Vector<uint32_t> neighbours(allocatorOf(*this));
    if (mDimX == 0) {
        return neighbours;
    }
    uint32_t column = sectorID % mDimX;
    uint32_t row = sectorID / mDimX;
    if (column > 0) {
        neighbours.push_back(sectorID - 1);
    }
    if (column + 1 < mDimX) {
        neighbours.push_back(sectorID + 1);
    }
    if (row > 0) {
        neighbours.push_back(sectorID - mDimX);
    }
    if (row + 1 < mDimY) {
        neighbours.push_back(sectorID + mDimX);
    }
    return neighbours;
}

}  // namespace Map
}  // namespace VESK
