#include "support/countingallocator.h"

#include "build/sectortriangleindex.h"

#include <vesk/common/container/vector.h>
#include <vesk/common/geom/aabb2d.h>
#include <vesk/map/navmesh/gridsectorlayout.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>
#include <vector>

using VESK::Common::SharedPtr;
using VESK::Common::Container::Vector;
using VESK::Common::Geom::AABB2D;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Common::Memory::Allocator;
using VESK::Map::GridSectorLayout;
using VESK::Map::Build::gatherAreaOf;
using VESK::Map::Build::GeometryInfo;
using VESK::Map::Build::GridPlane;
using VESK::Map::Build::PlaneRect;
using VESK::Map::Build::rectOf;
using VESK::Map::Build::SectorTriangleIndex;
using VESK::Map::Build::triangleBox;

namespace {

// Triangles in the (x, z) plane at height y = 0 (y is up), each with its own three vertices.
struct Shape {
    std::vector<float> vertices;
    std::vector<uint32_t> indices;

    void add(float x0, float z0, float x1, float z1, float x2, float z2) {
        uint32_t const first = static_cast<uint32_t>(vertices.size() / 3);
        vertices.insert(vertices.end(), {x0, 0.0f, z0, x1, 0.0f, z1, x2, 0.0f, z2});
        indices.insert(indices.end(), {first, first + 1, first + 2});
    }
    // A triangle whose box spans x0..x1 and z0..z1.
    void box(float x0, float z0, float x1, float z1) { add(x0, z0, x1, z0, x0, z1); }
    // A triangle readTriangle refuses: a corner beyond the vertices.
    void broken() { indices.insert(indices.end(), {0, 1, 1000000}); }

    GeometryInfo geometry() const {
        GeometryInfo info;
        info.mVertexData = vertices.data();
        info.mIndexData = indices.data();
        info.mVertexStride = 3 * sizeof(float);
        info.mIndexStride = 3 * sizeof(uint32_t);
        info.mIndexSize = 4;
        info.mVertexCount = static_cast<uint32_t>(vertices.size() / 3);
        info.mTriangleCount = static_cast<uint32_t>(indices.size() / 3);
        return info;
    }
};

GridPlane const PLANE(1);

// Per sector, the numbers of the triangles a full scan gathers: every one readTriangle accepts
// whose plane rectangle meets the sector's gather area, in ascending number.
std::vector<std::vector<uint32_t>> scanned(Vector<GeometryInfo> const& input, GridSectorLayout const& layout) {
    std::vector<std::vector<uint32_t>> lists(layout.getNumSectors());
    uint32_t number = 0;
    for (GeometryInfo const& geometry : input) {
        for (uint32_t t = 0; t < geometry.mTriangleCount; ++t, ++number) {
            Vec3<float> corners[3];
            if (!geometry.readTriangle(t, corners)) {
                continue;
            }
            Vec3<float> min;
            Vec3<float> max;
            triangleBox(corners, min, max);
            for (uint32_t s = 0; s < layout.getNumSectors(); ++s) {
                if (rectOf(min, max, PLANE).meets(gatherAreaOf(layout.getSectorGridInfo(s)))) {
                    lists[s].push_back(number);
                }
            }
        }
    }
    return lists;
}

// Per sector, the candidates the index gives that meet the sector's area (the test a task
// makes on each), walked geometry by geometry as a task walks them.
std::vector<std::vector<uint32_t>> indexed(SectorTriangleIndex const& index, Vector<GeometryInfo> const& input,
                                           GridSectorLayout const& layout) {
    std::vector<std::vector<uint32_t>> lists(layout.getNumSectors());
    for (uint32_t s = 0; s < layout.getNumSectors(); ++s) {
        PlaneRect const area = gatherAreaOf(layout.getSectorGridInfo(s));
        EXPECT_TRUE(index.fits(input, s, area));
        SectorTriangleIndex::Candidates candidates = index.candidatesOf(s);
        for (uint32_t g = 0; g < input.size(); ++g) {
            uint64_t const first = index.firstNumberOf(g);
            uint32_t number = 0;
            uint32_t previous = 0;
            bool any = false;
            while (candidates.next(index.firstNumberOf(g + 1), number)) {
                EXPECT_GE(number, first);
                EXPECT_TRUE(!any || number > previous) << "sector " << s << ": " << number << " after " << previous;
                any = true;
                previous = number;
                Vec3<float> corners[3];
                if (!input[g].readTriangle(static_cast<uint32_t>(number - first), corners)) {
                    ADD_FAILURE() << "sector " << s << " lists the refused triangle " << number;
                    continue;
                }
                Vec3<float> min;
                Vec3<float> max;
                triangleBox(corners, min, max);
                if (rectOf(min, max, PLANE).meets(area)) {
                    lists[s].push_back(number);
                }
            }
        }
        EXPECT_EQ(0u, candidates.size());
    }
    return lists;
}

// The index lists, for every sector, exactly the triangles a full scan gathers and in the same
// order: on a cell's border (touching, within the margin, just beyond it), spanning more
// cells than an own list takes, outside the grid, refused, over two geometries.
TEST(SectorTriangleIndex, ListsForEverySectorWhatAFullScanGathersInTheSameOrder) {
    SharedPtr<Allocator> const allocator(new VeskTest::CountingAllocator());
    // Cells of 2 m from (0, 0): 21 columns (x) by 16 rows (z).
    GridSectorLayout const layout(AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(40, 30)), 2.0f);
    Shape first;
    first.box(12.5f, 12.5f, 13, 13);        // 0: inside one cell
    first.box(15, 2.5f, 20, 3);             // 1: ends on the border x = 20
    first.box(15, 4.5f, 19.99995f, 5);      // 2: ends within the margin of it
    first.box(15, 6.5f, 19.999f, 7);        // 3: ends beyond the margin
    first.box(20.00005f, 8.5f, 25, 9);      // 4: starts within the margin after it
    first.broken();                         // 5: refused
    first.box(-5, -5, 45, 35);              // 6: over every cell
    first.box(-60, 5, -50, 6);              // 7: left of the grid
    first.box(39, 29, 70, 31);              // 8: over the last cell and beyond
    first.add(0, 0, 40, 30, 0, 0.5f);       // 9: a sliver across the grid's diagonal
    first.box(33, 22.5f, 33.5f, 23);        // 10: inside one cell, after the wide ones
    Shape second;
    second.box(9.9999f, 9.9999f, 10, 10);  // 11: a speck at a corner of four cells
    second.box(-1, 14, 41, 16);            // 12: across three whole rows, in the cells' own lists
    second.box(5, 25, 5.5f, 25.5f);        // 13
    Vector<GeometryInfo> input(allocator);
    input.push_back(first.geometry());
    input.push_back(second.geometry());

    SectorTriangleIndex index(allocator);
    ASSERT_TRUE(index.make(input, layout, PLANE));
    std::vector<std::vector<uint32_t>> const expected = scanned(input, layout);
    EXPECT_EQ(expected, indexed(index, input, layout));
    EXPECT_EQ(2u, index.wideCount());  // 6 and 9
    // The rule itself, by hand: a border counts on both sides, within the margin only.
    auto const holds = [&](uint32_t column, uint32_t row, uint32_t number) {
        std::vector<uint32_t> const& list = expected[row * layout.getDimX() + column];
        return std::find(list.begin(), list.end(), number) != list.end();
    };
    EXPECT_TRUE(holds(9, 1, 1) && holds(10, 1, 1));
    EXPECT_TRUE(holds(9, 2, 2) && holds(10, 2, 2));
    EXPECT_TRUE(holds(9, 3, 3) && !holds(10, 3, 3));
    EXPECT_TRUE(holds(9, 4, 4) && holds(10, 4, 4));
    EXPECT_TRUE(holds(4, 4, 11) && holds(5, 4, 11) && holds(4, 5, 11) && holds(5, 5, 11));
    EXPECT_TRUE(holds(0, 0, 6) && holds(20, 15, 6) && holds(20, 15, 8) && holds(0, 6, 12) && holds(20, 8, 12));
    for (std::vector<uint32_t> const& list : expected) {
        EXPECT_TRUE(std::find(list.begin(), list.end(), 7u) == list.end());
    }

    // A task of another input or of a cell not the layout's reads every triangle instead.
    PlaneRect const area = gatherAreaOf(layout.getSectorGridInfo(3));
    EXPECT_TRUE(index.fits(input, 3, area));
    EXPECT_FALSE(index.fits(input, 4, area));
    EXPECT_FALSE(index.fits(input, layout.getNumSectors(), area));
    Vector<GeometryInfo> other(input);
    other[1].mTriangleCount = 2;
    EXPECT_FALSE(index.fits(other, 3, area));
    index.release();
    EXPECT_FALSE(index.fits(input, 3, area));
    EXPECT_EQ(0u, index.bytes());
}

// Far from the origin, in small cells, the division that estimates a triangle's cells rounds:
// the index still lists every triangle a full scan gathers.
TEST(SectorTriangleIndex, MatchesAFullScanOfRandomTrianglesInSmallCellsFarFromTheOrigin) {
    struct Case {
        float origin;
        float sectorSize;
        float largest;  ///< of a triangle's sides
    };
    for (Case const& c : {Case{0.0f, 0.3f, 0.05f}, Case{1234.567f, 0.3f, 0.7f}, Case{-20000.1f, 1.7f, 4.0f},
                          Case{100000.0f, 19.2f, 60.0f}}) {
        SCOPED_TRACE(c.origin);
        SharedPtr<Allocator> const allocator(new VeskTest::CountingAllocator());
        float const extent = 12.0f * c.sectorSize;
        GridSectorLayout const layout(
            AABB2D<float>(Vec2<float>(c.origin, c.origin), Vec2<float>(c.origin + extent, c.origin + extent)),
            c.sectorSize);
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(c.origin - c.sectorSize, c.origin + extent + c.sectorSize);
        std::uniform_real_distribution<float> size(0.0f, c.largest);
        // Corners snapped to cell borders as often as not: the cases that round.
        std::uniform_int_distribution<int> border(0, 13);
        auto const coordinate = [&](bool snap) {
            return snap ? c.origin + static_cast<float>(border(random)) * c.sectorSize : place(random);
        };
        Shape shape;
        for (int t = 0; t < 3000; ++t) {
            float const x = coordinate(t % 2 == 0);
            float const z = coordinate(t % 3 == 0);
            shape.add(x, z, x + size(random), z, x, z + size(random));
        }
        Vector<GeometryInfo> input(allocator);
        input.push_back(shape.geometry());
        SectorTriangleIndex index(allocator);
        ASSERT_TRUE(index.make(input, layout, PLANE));
        EXPECT_EQ(scanned(input, layout), indexed(index, input, layout));
    }
}

}  // namespace
