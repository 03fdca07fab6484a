/*
 * Checks a grid that cuts a rectangle into square sectors numbered row by row, id = column + row *
 * columns. Helpers build layouts and turn the raw-buffer queries into vectors, so the geometry
 * tests can compare whole id lists, order included. The storage tests write a layout, or hand-made
 * data in its format, to a memory stream and read it back, to pin the stored items and to show
 * which data is turned down.
 */
#include "support/caughtexception.h"
#include "support/testsupport.h"

#include <vesk/common/memory/memorystream.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/common/serialize/serializeexception.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/gridsectorlayout.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace VESK::Common;
using Geom::AABB2D;
using Math::Vec2;
using VESK::Map::GridSectorLayout;
using VESK::Map::SectorGridInfo;

namespace {

// What getSectorID gives for a point outside the grid.
constexpr uint32_t NONE = 0xFFFFFFFF;

GridSectorLayout grid(float minX, float minY, float maxX, float maxY, float size) {
    return GridSectorLayout(AABB2D<float>(Vec2<float>(minX, minY), Vec2<float>(maxX, maxY)), size);
}

AABB2D<float> box(float minX, float minY, float maxX, float maxY) {
    return AABB2D<float>(Vec2<float>(minX, minY), Vec2<float>(maxX, maxY));
}

template <class Query>
std::vector<uint32_t> listed(GridSectorLayout const& layout, Query query) {
    // The queries write to a bare pointer and are not told how much room there is; getNumSectors()
    // slots must be enough. One more slot holds a marker, so a write just past that room shows up.
    // An empty layout gets the marker slot alone.
    std::vector<uint32_t> out(layout.getNumSectors() + 1, 0xDEAD);
    uint32_t count = query(out.data());
    EXPECT_EQ(0xDEADu, out[layout.getNumSectors()]) << "wrote past the room it was given";
    out.resize(count);
    return out;
}

std::vector<uint32_t> inBox(GridSectorLayout const& layout, AABB2D<float> const& b) {
    return listed(layout, [&](uint32_t* out) { return layout.getSectorsInBox(out, b); });
}
std::vector<uint32_t> inRadius(GridSectorLayout const& layout, Vec2<float> const& center, float radius) {
    return listed(layout, [&](uint32_t* out) { return layout.getSectorsInRadius(out, center, radius); });
}
std::vector<uint32_t> onLine(GridSectorLayout const& layout, Vec2<float> const& from, Vec2<float> const& to) {
    return listed(layout, [&](uint32_t* out) { return layout.getSectorsOnLine(out, from, to); });
}

typedef std::vector<uint32_t> Ids;

Ids neighbours(GridSectorLayout const& layout, uint32_t id) {
    Container::Vector<uint32_t> found = layout.getSectorNeighbours(id);
    return Ids(found.begin(), found.end());
}

}  // namespace

// Each dimension is the extent divided by the size, cut to an integer, plus one: 2500 / 1024 gives
// 2, so 3 columns, and 900 / 1024 gives 0, so 1 row. The full box therefore reaches 3 * 1024 =
// 3072, past the 2500 asked for.
TEST(GridSectorLayout, DimensionsAlwaysHaveOneCellMoreThanTheExtentNeeds) {
    GridSectorLayout layout = grid(0, 0, 2500, 900, 1024);
    EXPECT_EQ(3u, layout.getDimX());
    EXPECT_EQ(1u, layout.getDimY());
    EXPECT_EQ(3u, layout.getNumSectors());
    EXPECT_EQ(1024.0f, layout.getSectorSize());
    AABB2D<float> full = layout.getFullBoundingBox();
    EXPECT_EQ(Vec2<float>(0, 0), full.mMin);
    EXPECT_EQ(Vec2<float>(3072, 1024), full.mMax);

    EXPECT_EQ(3u, grid(0, 0, 2048, 0, 1024).getDimX());  // exact multiple: still + 1
    EXPECT_EQ(1u, grid(5, 5, 5, 5, 1024).getNumSectors());

    // Extents that no integer holds are clamped, so the sector count stays defined.
    float const huge = std::numeric_limits<float>::max();
    // The width overflows to infinity in float and is held at MAX_DIMENSION; the NaN height falls
    // back to a single row.
    GridSectorLayout clamped = grid(-huge, 0, huge, std::nanf(""), 1);
    EXPECT_EQ(GridSectorLayout::MAX_DIMENSION, clamped.getDimX());
    EXPECT_EQ(1u, clamped.getDimY());

    // The extents 2600 and 1950 make 3 columns and 2 rows, so id 4 is column 1, row 1.
    SectorGridInfo info = grid(-100, 50, 2500, 2000, 1024).getSectorGridInfo(4);
    EXPECT_EQ(4u, info.mSectorID);
    EXPECT_EQ(-100.0f + 1024, info.mMinX);
    EXPECT_EQ(50.0f + 1024, info.mMinY);
    EXPECT_EQ(1024.0f, info.mEdgeLength);
}

// The cell is the offset from the minimum divided by the size, cut toward zero. Points less than
// one cell below the minimum thus still count as the first column or row: -500 / 1024 is -0.49 and
// becomes 0, while -1500 / 1024 is -1.46 and becomes -1, outside. The upper end has no such slack.
TEST(GridSectorLayout, PointsTruncateTowardZeroAndOutsidePointsHaveNoSector) {
    GridSectorLayout wide = grid(0, 0, 2500, 900, 1024);  // 3 x 1
    GridSectorLayout tall = grid(0, 0, 3000, 1500, 1024);  // 3 x 2
    float const inf = std::numeric_limits<float>::infinity();
    struct Case {
        GridSectorLayout const* layout;
        Vec2<float> point;
        uint32_t id;
    };
    // In the 3 x 2 grid x = 3500 gives column 3; without a check of the column, 3 + 0 * 3 would
    // name the first cell of row 1. Huge, infinite and NaN coordinates need a check before they
    // become integers, since C++ leaves that conversion undefined.
    Case const cases[] = {
        {&wide, {-500, 10}, 0},     // less than a cell left: column 0
        {&wide, {-1500, 10}, NONE},
        {&wide, {10, -1000}, 0},
        {&wide, {10, -1030}, NONE},
        {&wide, {3071, 1023}, 2},
        {&wide, {3072, 10}, NONE},
        {&wide, {10, 1024}, NONE},  // a row beyond the grid
        {&tall, {3500, 10}, NONE},  // column 3 must not wrap into row 1
        {&tall, {1500, 1500}, 4},
        {&tall, {10, 2100}, NONE},
        {&tall, {1e30f, 10}, NONE},
        {&tall, {-1e30f, 10}, NONE},
        {&tall, {10, inf}, NONE},
        {&tall, {std::nanf(""), 10}, NONE},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(testing::Message() << "(" << c.point.mX << ", " << c.point.mY << ")");
        EXPECT_EQ(c.id, c.layout->getSectorID(c.point));
    }
}

// The box is held to the grid, so one that lies wholly outside lists the nearest border cells
// instead of nothing, unlike a point lookup: 5000 to 6000 becomes column 2 and, over rows 0 and 1,
// gives 2 and 5. A listed sector is therefore no proof of overlap.
TEST(GridSectorLayout, BoxesAreClampedIntoTheGridAndListedRowByRow) {
    GridSectorLayout layout = grid(0, 0, 3000, 2000, 1024);  // 3 x 2
    EXPECT_EQ((Ids{0, 1, 2, 3, 4, 5}), inBox(layout, box(-1e9f, -1e9f, 1e9f, 1e9f)));
    EXPECT_EQ((Ids{1, 2, 4, 5}), inBox(layout, box(1500, 10, 2500, 1500)));
    EXPECT_EQ((Ids{2, 5}), inBox(layout, box(5000, 0, 6000, 1500)));  // right of the grid
    EXPECT_EQ((Ids{0, 1}), inBox(layout, box(-10, -900, 1030, -800)));  // below the grid
    EXPECT_EQ((Ids{}), inBox(layout, box(2500, 10, 1500, 20)));          // inverted
    EXPECT_EQ((Ids{}), inBox(GridSectorLayout(), box(0, 0, 1, 1)));       // empty grid
}

TEST(GridSectorLayout, CircleKeepsCellsItTouches) {
    GridSectorLayout layout = grid(0, 0, 3000, 2000, 1024);  // 3 x 2
    EXPECT_EQ((Ids{4}), inRadius(layout, Vec2<float>(1536, 1536), 0));
    EXPECT_EQ((Ids{0, 1, 2, 3, 4, 5}), inRadius(layout, Vec2<float>(0, 0), 4000));
    // Near the corner shared by cells 0, 1, 3 and 4: the search square reaches all four,
    // the circle only those it overlaps.
    EXPECT_EQ((Ids{0, 1, 3}), inRadius(layout, Vec2<float>(1000, 1000), 30));
    // Cell 4 begins at (1024, 1024), 24 away on both axes and so about 33.94 from the centre: out
    // of reach for radius 30, within it for 40. Cells 1 and 3 are 24 away and appear in both
    // lists.
    EXPECT_EQ((Ids{0, 1, 3, 4}), inRadius(layout, Vec2<float>(1000, 1000), 40));
    // Cells are grown by 0.0002: a circle ending just short of a cell still touches it.
    EXPECT_EQ((Ids{0, 1}), inRadius(layout, Vec2<float>(1000, 500), 23.9999f));
    // Cell 1 begins 24 to the right, or 23.9998 once grown: 23.9999 reaches it, 23.99 does not.
    EXPECT_EQ((Ids{0}), inRadius(layout, Vec2<float>(1000, 500), 23.99f));
}

// The second point only sets the direction: a line from 0.5 to 1.5 in a row of three goes on to
// list cell 2 as well. Ids come in the order the line crosses them, and a start outside is allowed
// if the line meets the grid further on.
TEST(GridSectorLayout, LineWalksFromItsStartToTheGridBorder) {
    GridSectorLayout row = grid(0, 0, 2.5f, 0.5f, 1);     // 3 x 1
    GridSectorLayout square = grid(0, 0, 1.5f, 1.5f, 1);  // 2 x 2
    struct Case {
        char const* name;
        GridSectorLayout const* layout;
        Vec2<float> from;
        Vec2<float> to;
        Ids ids;
    };
    // At a shared corner the step in y comes first both ways, 0, 2, 3 going up and 3, 1, 0 going
    // back, so reversing a line does not always reverse its list. A line without length yields the
    // cell it stands in, or nothing outside the grid. Points that are not finite yield nothing.
    Case const cases[] = {
        {"runs on past its end", &row, {0.5f, 0.5f}, {1.5f, 0.5f}, {0, 1, 2}},
        {"backwards", &row, {2.5f, 0.5f}, {1.5f, 0.5f}, {2, 1, 0}},
        {"enters from outside", &row, {-5, 0.5f}, {0.5f, 0.5f}, {0, 1, 2}},
        {"misses", &row, {-5, 2}, {5, 2}, {}},
        {"points away from the grid", &row, {-1, 0.5f}, {-2, 0.5f}, {}},
        {"vertical", &square, {1.5f, 0.2f}, {1.5f, 0.7f}, {1, 3}},
        {"through a corner: y first", &square, {0.5f, 0.5f}, {1.5f, 1.5f}, {0, 2, 3}},
        {"through a corner, backwards", &square, {1.5f, 1.5f}, {0.5f, 0.5f}, {3, 1, 0}},
        {"shallow diagonal", &row, {0.1f, 0.1f}, {2.9f, 0.9f}, {0, 1, 2}},
        {"zero length inside", &square, {1.5f, 0.5f}, {1.5f, 0.5f}, {1}},
        {"zero length outside", &square, {3, 3}, {3, 3}, {}},
        {"NaN", &square, {std::nanf(""), 0.5f}, {1, 1}, {}},
        {"infinite", &square, {0.5f, 0.5f}, {std::numeric_limits<float>::infinity(), 0.5f}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.ids, onLine(*c.layout, c.from, c.to));
    }
    EXPECT_EQ((Ids{}), onLine(GridSectorLayout(), Vec2<float>(0, 0), Vec2<float>(1, 1)));
}

// The order is fixed: left, right, row before, row after, leaving out what lies beyond the border.
// Sector 4 in the middle gives 3, 5, 1, 7; corner sector 8 keeps only 7 and 5. Diagonal cells do
// not count.
TEST(GridSectorLayout, NeighboursShareAnEdge) {
    GridSectorLayout layout = grid(0, 0, 2500, 2500, 1024);  // 3 x 3
    EXPECT_EQ((Ids{3, 5, 1, 7}), neighbours(layout, 4));
    EXPECT_EQ((Ids{1, 3}), neighbours(layout, 0));
    EXPECT_EQ((Ids{7, 5}), neighbours(layout, 8));
    EXPECT_EQ((Ids{}), neighbours(grid(0, 0, 10, 10, 1024), 0));
}

namespace {

// A storage class written by `write`, read back by `read` through a binary storage in memory.
template <class Write, class Read>
void throughStorage(Write const& write, Read const& read) {
    SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
    Memory::MemoryStream stream("layout", 256);
    {
        // The writer is set to big endian and the reader below to little endian, yet the tests
        // expect equal values, so the byte order cannot be taken from the reader's setting alone.
        Serialize::BinarySerializeStorage out(Serialize::SerializeStorage::SMODE_OUTPUT, Platform::Endian::ENDIAN_BIG);
        ASSERT_TRUE(out.open(&stream));
        write(out);
        out.close();
    }
    stream.seek(0, IO::Stream::SORIGIN_BEGIN);
    Serialize::BinarySerializeStorage in(Serialize::SerializeStorage::SMODE_INPUT, Platform::Endian::ENDIAN_LITTLE);
    ASSERT_TRUE(in.open(&stream));
    read(in, allocator);
}

}  // namespace

// Reads the items by hand, so a changed name, order or version fails here even if writer and
// reader were changed together. The name argument is an output that each read sets to the stored
// name. The extents 3000.5 and 1480 make 3 columns and 2 rows.
TEST(GridSectorLayout, StoredAsOneClassWithFiveNamedItems) {
    GridSectorLayout layout = grid(-100.5f, 20, 2900, 1500, 1024);
    throughStorage([&](Serialize::SerializeStorage& out) { layout.writeToStorage(&out); },
                   [&](Serialize::SerializeStorage& in, SharedPtr<Memory::Allocator> const&) {
                       char const* name = nullptr;
                       char const* typeName = nullptr;
                       char const* className = nullptr;
                       uint32_t version = 0;
                       in.readClassEnter(name, typeName, className, version);
                       EXPECT_STREQ("NavMeshSectorLayout", name);
                       EXPECT_STREQ("NavMeshSectorLayout", typeName);
                       EXPECT_STREQ("GridSectorLayout", className);
                       EXPECT_EQ(1u, version);
                       float minX = 0;
                       float minY = 0;
                       uint32_t dimX = 0;
                       uint32_t dimY = 0;
                       float size = 0;
                       in.read(name, minX);
                       EXPECT_STREQ("min_x", name);
                       in.read(name, minY);
                       EXPECT_STREQ("min_y", name);
                       in.read(name, dimX);
                       EXPECT_STREQ("dim_x", name);
                       in.read(name, dimY);
                       EXPECT_STREQ("dim_y", name);
                       in.read(name, size);
                       EXPECT_STREQ("sector_size", name);
                       in.readClassExit();
                       EXPECT_EQ(-100.5f, minX);
                       EXPECT_EQ(20.0f, minY);
                       EXPECT_EQ(3u, dimX);
                       EXPECT_EQ(2u, dimY);
                       EXPECT_EQ(1024.0f, size);
                   });

    throughStorage([&](Serialize::SerializeStorage& out) { layout.writeToStorage(&out); },
                   [&](Serialize::SerializeStorage& in, SharedPtr<Memory::Allocator> const& allocator) {
                       // The result comes as the base type and the caller deletes it; the cast
                       // checks that a grid was made. It must also report the allocator handed in
                       // as its own.
                       VESK::Map::NavMeshSectorLayout* read = GridSectorLayout::createFromStorage(allocator, &in);
                       GridSectorLayout* copy = dynamic_cast<GridSectorLayout*>(read);
                       ASSERT_NE(nullptr, copy);
                       EXPECT_EQ(layout.getMinX(), copy->getMinX());
                       EXPECT_EQ(layout.getMinY(), copy->getMinY());
                       EXPECT_EQ(layout.getDimX(), copy->getDimX());
                       EXPECT_EQ(layout.getDimY(), copy->getDimY());
                       EXPECT_EQ(layout.getSectorSize(), copy->getSectorSize());
                       EXPECT_EQ(allocator.get(), copy->getAllocator());
                       delete read;
                   });
}

// At size 1, 8191.5 and 1.5 give 8192 columns and 2 rows: 8192 * 2 = 16384 sectors, still
// accepted. One more column, 8193 * 2 = 16386, is refused in the last test.
TEST(GridSectorLayout, StoredGridOfAsManySectorsAsIdsIsRead) {
    throughStorage(
        [](Serialize::SerializeStorage& out) {
            GridSectorLayout(AABB2D<float>(Vec2<float>(0, 0), Vec2<float>(8191.5f, 1.5f)), 1).writeToStorage(&out);
        },
        [](Serialize::SerializeStorage& in, SharedPtr<Memory::Allocator> const& allocator) {
            VESK::Map::NavMeshSectorLayout* read = GridSectorLayout::createFromStorage(allocator, &in);
            ASSERT_NE(nullptr, read);
            EXPECT_EQ(16384u, read->getNumSectors());
            delete read;
        });
}

TEST(GridSectorLayout, StoredLayoutsOfAnotherClassAreRefused) {
    // Its items cannot be skipped by a reader that does not know them: the class exit then
    // meets them and the storage reports corrupt data.
    for (bool withItems : {false, true}) {
        SCOPED_TRACE(withItems);
        throughStorage(
            [&](Serialize::SerializeStorage& out) {
                out.writeClassEnter("NavMeshSectorLayout", "NavMeshSectorLayout", "HexSectorLayout", 1);
                if (withItems) {
                    out.write("radius", 7.0f);
                }
                out.writeClassExit();
            },
            [&](Serialize::SerializeStorage& in, SharedPtr<Memory::Allocator> const& allocator) {
                if (!withItems) {
                    // With no items inside, the unknown class can still be left properly, so the
                    // answer is a plain null and no exception.
                    EXPECT_EQ(nullptr, GridSectorLayout::createFromStorage(allocator, &in));
                    return;
                }
                VeskTest::caughtException<Serialize::TypeMismatchException>(
                    [&] { GridSectorLayout::createFromStorage(allocator, &in); });
            });
    }
}

// Bad values give null, not an exception, and the class is still read to its end. A reader that
// returned at the first bad value would leave the remaining items in the way of whatever is stored
// next, which the value written after the class checks.
TEST(GridSectorLayout, StoredGridsTheBuildCannotMakeAreRefused) {
    struct Case {
        char const* name;
        char const* className;
        float minX;
        uint32_t dimX;
        float size;
    };
    Case const cases[] = {
        {"too many columns", "GridSectorLayout", 0, GridSectorLayout::MAX_DIMENSION + 1, 1024},
        {"more sectors than ids", "GridSectorLayout", 0, 8193, 1024},  // 8193 x 2
        {"size 0", "GridSectorLayout", 0, 3, 0},
        {"negative size", "GridSectorLayout", 0, 3, -1024},
        {"NaN size", "GridSectorLayout", 0, 3, std::nanf("")},
        {"infinite corner", "GridSectorLayout", std::numeric_limits<float>::infinity(), 3, 1024},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        throughStorage(
            [&](Serialize::SerializeStorage& out) {
                out.writeClassEnter("NavMeshSectorLayout", "NavMeshSectorLayout", c.className, 1);
                out.write("min_x", c.minX);
                out.write("min_y", 0.0f);
                out.write("dim_x", c.dimX);
                out.write("dim_y", 2u);
                out.write("sector_size", c.size);
                out.writeClassExit();
                out.write("after", 7u);
            },
            [&](Serialize::SerializeStorage& in, SharedPtr<Memory::Allocator> const& allocator) {
                EXPECT_EQ(nullptr, GridSectorLayout::createFromStorage(allocator, &in));
                char const* name = nullptr;
                uint32_t after = 0;
                in.read(name, after);  // the layout class was read to its end
                EXPECT_EQ(7u, after);
            });
    }
}
