/*
 * Builds a navigation mesh in memory, without any input file, for searches to run on. The
 * constructor first draws the flags of each cell, then build turns them into sectors in two
 * passes. The first pass makes the polygons of one sector at a time, with links between cells of
 * that sector; the second writes the links that cross a sector border, once all sectors are in the
 * mesh. Both passes find neighbours through nodeAt, so blocked cells and the rim of the floor are
 * treated alike. The mesh belongs to the GridMesh and is deleted with it.
 */
#ifndef VESK_BENCH_SUPPORT_GRIDMESH_H
#define VESK_BENCH_SUPPORT_GRIDMESH_H

// The generated mesh of the path-search benchmarks: a flat floor of 100 x 100 unit squares
// in 4 x 4 sectors (10 000 nodes), with blocked cells and mud drawn from a fixed seed.

#include <vesk/map/build/indexedsurfacepolygonset.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/gridsectorlayout.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "walkerfloor.h"

#include <cstdint>
#include <random>
#include <vector>

namespace VeskBench {

using VESK::Common::SharedPtr;
using VESK::Common::Math::Vec2;
using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::NavMeshContainer;

constexpr uint32_t SECTORS_PER_SIDE = 4;
constexpr uint32_t NODES_PER_SIDE = 25;  // per sector
constexpr uint32_t CELLS = SECTORS_PER_SIDE * NODES_PER_SIDE;
// These IDs tie the surface types registered in the config to the polygons that carry them.
constexpr uint16_t GROUND = 1;
constexpr uint16_t MUD = 2;

/// A flat floor of unit squares (cell x, y spans [x, x + 1] x [y, y + 1] at height 0, up
/// is +z), linked to their neighbours within and across sectors. About one cell in eight
/// is blocked (linked to nothing), three in ten are "mud" (surface MUD, the others "ground").
/// Made from the map library's global allocator: start the map library first.
class GridMesh {
public:
    GridMesh() : mBlocked(CELLS * CELLS, false), mMud(CELLS * CELLS, false) {
        // The fixed seed repeats the same floor on each run. Every cell takes two draws, blocked
        // first and mud second, so adding, removing or swapping a draw changes the whole map. The
        // draws are independent: a blocked cell can also be mud.
        std::mt19937 random(11);
        std::uniform_real_distribution<float> chance(0.0f, 1.0f);
        for (uint32_t cell = 0; cell < CELLS * CELLS; ++cell) {
            mBlocked[cell] = chance(random) < 0.12f;
            mMud[cell] = chance(random) < 0.3f;
        }
        // Comes last because build reads both flag arrays.
        build();
    }
    ~GridMesh() { delete mMesh; }

    GridMesh(GridMesh const&) = delete;
    GridMesh& operator=(GridMesh const&) = delete;

    NavMeshContainer const* get() const { return mMesh; }
    // Does no range check: x and y must be below CELLS. Flags lie row by row, so cell (30, 2) is
    // at 2 * 100 + 30 = 230.
    bool isBlocked(uint32_t x, uint32_t y) const { return mBlocked[y * CELLS + x]; }

private:
    static constexpr uint32_t NONE = 0xFFFFFFFF;

    // Maps a floor cell to its node, or to the invalid ID when it is blocked or off the floor.
    // Callers may pass x - 1 with x = 0: the unsigned value wraps to a huge number and fails the
    // range test. Cell (30, 60) lies in sector 2 * 4 + 1 = 9, at node 10 * 25 + 5 = 255.
    GlobalNodeID nodeAt(uint32_t x, uint32_t y) const {
        if (x >= CELLS || y >= CELLS || isBlocked(x, y)) {
            return GlobalNodeID::INVALID_NODEID;
        }
        uint32_t sector = (y / NODES_PER_SIDE) * SECTORS_PER_SIDE + x / NODES_PER_SIDE;
        return GlobalNodeID(sector, (y % NODES_PER_SIDE) * NODES_PER_SIDE + x % NODES_PER_SIDE);
    }

    void build() {
        using namespace VESK::Common;
        using namespace VESK::Map;
        SharedPtr<Memory::Allocator> const& allocator = VESK::Map::Interface::getGlobalAllocator();
        Build::NavMeshBuildConfig config;
        setUpWalkerFloor(config);
        config.mSurfaceTypes.push_back(SurfaceType("ground", GROUND));
        config.mSurfaceTypes.push_back(SurfaceType("mud", MUD));
        float side = static_cast<float>(CELLS);
        Geom::AABB2D<float> extent(Vec2<float>(0, 0), Vec2<float>(side - 1, side - 1));
        GridSectorLayout* layout = new (allocator) GridSectorLayout(extent, static_cast<float>(NODES_PER_SIDE));
        mMesh = new (allocator) NavMeshContainer(config, layout);

        for (uint32_t sectorID = 0; sectorID < layout->getNumSectors(); ++sectorID) {
            SectorGridInfo cell = layout->getSectorGridInfo(sectorID);
            // The reverse of the sector formula in nodeAt: sector 9 starts at x0 = 25, y0 = 50.
            // The layout must number its sectors row by row, SECTORS_PER_SIDE to a row, for the
            // two to agree.
            uint32_t x0 = (sectorID % SECTORS_PER_SIDE) * NODES_PER_SIDE;
            uint32_t y0 = (sectorID / SECTORS_PER_SIDE) * NODES_PER_SIDE;
            Build::IndexedSurfacePolygonSet set(allocator);
            // Runs to NODES_PER_SIDE inclusive, as 25 cells in a row have 26 corners. Neighbouring
            // cells share them, giving 26 * 26 = 676 vertices per sector.
            for (uint32_t j = 0; j <= NODES_PER_SIDE; ++j) {
                for (uint32_t i = 0; i <= NODES_PER_SIDE; ++i) {
                    set.mVertices.push_back(Vec3<float>(float(x0 + i), float(y0 + j), 0.0f));
                }
            }
            auto vertex = [](uint32_t i, uint32_t j) { return j * (NODES_PER_SIDE + 1) + i; };
            // Neighbours inside the sector by index; those across its border are written
            // into the node edges below.
            auto inside = [&](uint32_t x, uint32_t y, uint32_t fromX, uint32_t fromY) {
                // Both ends are tested, the target by nodeAt and the origin here, so a blocked
                // cell has no links in either direction.
                GlobalNodeID node = nodeAt(x, y);
                return !isBlocked(fromX, fromY) && node.isValid() && node.getSectorID() == sectorID
                           ? node.getNodeIndex()
                           : NONE;
            };
            for (uint32_t j = 0; j < NODES_PER_SIDE; ++j) {
                for (uint32_t i = 0; i < NODES_PER_SIDE; ++i) {
                    uint32_t x = x0 + i;
                    uint32_t y = y0 + j;
                    // Blocked cells get a polygon as well. Leaving them out would shift the later
                    // ones, and the polygon at position j * 25 + i would no longer match the node
                    // index from nodeAt.
                    Build::IndexedSurfacePolygon polygon(allocator);
                    polygon.mSurfaceTypeID = mMud[y * CELLS + x] ? MUD : GROUND;
                    // The corners run clockwise seen from above, and each edge starts at the
                    // vertex it names. The neighbours are therefore left, +y, right and -y, an
                    // order the border pass relies on.
                    polygon.mPolygon.push_back(Build::SurfacePolygonEdge(vertex(i, j), inside(x - 1, y, x, y)));
                    polygon.mPolygon.push_back(Build::SurfacePolygonEdge(vertex(i, j + 1), inside(x, y + 1, x, y)));
                    polygon.mPolygon.push_back(Build::SurfacePolygonEdge(vertex(i + 1, j + 1), inside(x + 1, y, x, y)));
                    polygon.mPolygon.push_back(Build::SurfacePolygonEdge(vertex(i + 1, j), inside(x, y - 1, x, y)));
                    set.mPolygons.push_back(polygon);
                }
            }
            Geom::AABB3D<float> bounds(Vec3<float>(cell.mMinX, cell.mMinY, -1.0f),
                                       Vec3<float>(cell.mMinX + cell.mEdgeLength, cell.mMinY + cell.mEdgeLength, 3.0f));
            NavMeshSector* sector = new (allocator) NavMeshSector(mMesh, cell, bounds, Crypto::MD5Sum());
            sector->setGeometry(set);
            // Computed from the sector as it stands here, before the links across its borders are
            // written.
            sector->computeUniqueID();
            sector->initNodeSearch(true);
            mMesh->setSector(sectorID, sector);
        }

        // Links across sector borders.
        for (uint32_t y = 0; y < CELLS; ++y) {
            for (uint32_t x = 0; x < CELLS; ++x) {
                GlobalNodeID id = nodeAt(x, y);
                if (!id.isValid()) {
                    continue;
                }
                NavMeshNode& node = mMesh->getSector(id.getSectorID())->getNode(id.getNodeIndex());
                // Same order as the polygon edges above, so that the position in this array is
                // also the index into mEdges.
                GlobalNodeID across[4] = {nodeAt(x - 1, y), nodeAt(x, y + 1), nodeAt(x + 1, y), nodeAt(x, y - 1)};
                for (uint32_t edge = 0; edge < 4; ++edge) {
                    // Links inside a sector are already set by index. For cell (24, 0), node 24 of
                    // sector 0, only edge 2 can qualify here: it leads to cell (25, 0), node 0 of
                    // sector 1, if neither cell is blocked.
                    if (across[edge].isValid() && across[edge].getSectorID() != id.getSectorID()) {
                        node.mEdges[edge].mNeighbour = across[edge];
                    }
                }
            }
        }
    }

    std::vector<bool> mBlocked;
    std::vector<bool> mMud;
    NavMeshContainer* mMesh = nullptr;
};

}  // namespace VeskBench

#endif
