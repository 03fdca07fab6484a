#ifndef VESK_BENCH_SUPPORT_RECASTCONFIG_H
#define VESK_BENCH_SUPPORT_RECASTCONFIG_H

// The Recast settings the comparison benchmarks share (bench-only; include after Recast.h).

#include <cmath>

namespace VeskBench {

/// Recast settings for cells `cell` metres wide and high, a character `height` metres tall
/// that steps up to `climb` metres and is `radius` metres wide (0: the walkable area is not
/// shrunk), slopes up to `slopeDegrees`, polygons of at most `vertsPerPoly` corners, and
/// Recast's usual region, edge and detail sizes. The bounds and the grid are the caller's.
inline rcConfig recastConfig(float cell, float height, float climb, float radius, float slopeDegrees,
                             int vertsPerPoly) {
    rcConfig config{};
    config.cs = cell;
    config.ch = cell;
    config.walkableSlopeAngle = slopeDegrees;
    config.walkableHeight = static_cast<int>(std::ceil(height / config.ch));
    // 0.9 / 0.3 is 2.9999998 in floats: the small bias keeps the step of three whole cells.
    config.walkableClimb = static_cast<int>(std::floor(climb / config.ch + 1e-4f));
    config.walkableRadius = static_cast<int>(std::ceil(radius / config.cs));
    config.maxEdgeLen = static_cast<int>(12.0f / config.cs);
    config.maxSimplificationError = 1.3f;
    config.minRegionArea = 8 * 8;
    config.mergeRegionArea = 20 * 20;
    config.maxVertsPerPoly = vertsPerPoly;
    config.detailSampleDist = 6.0f * config.cs;
    config.detailSampleMaxError = 1.0f * config.ch;
    return config;
}

}  // namespace VeskBench

#endif
