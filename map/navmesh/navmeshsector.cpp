#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/geom/utility.h>
#include <vesk/map/bsp/navmeshbspadaptor.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "memory/mapallocator.h"
#include "memory/scratchallocatorset.h"
#include "navmesh/groundsurface.h"
#include "navmesh/hashfeeder.h"
#include "navmesh/vec3axis.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <new>

namespace VESK {
namespace Map {

using Common::Geom::AABB3D;
using Common::Geom::Ray3D;
using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

Vec2<float> planeCoordinates(Vec3<float> const& point, Vec3<float> const& xAxis, Vec3<float> const& yAxis) {
    return Vec2<float>(xAxis.dot(point), yAxis.dot(point));
}

void extend(AABB3D<float>& box, Vec3<float> const& point) {
    box.mMin.mX = point.mX < box.mMin.mX ? point.mX : box.mMin.mX;
    box.mMin.mY = point.mY < box.mMin.mY ? point.mY : box.mMin.mY;
    box.mMin.mZ = point.mZ < box.mMin.mZ ? point.mZ : box.mMin.mZ;
    box.mMax.mX = point.mX > box.mMax.mX ? point.mX : box.mMax.mX;
    box.mMax.mY = point.mY > box.mMax.mY ? point.mY : box.mMax.mY;
    box.mMax.mZ = point.mZ > box.mMax.mZ ? point.mZ : box.mMax.mZ;
}

}  // namespace

// --- construction and geometry -------------------------------------------------------------

NavMeshSector::NavMeshSector(NavMeshContainer* container)
    : NavMeshSector(container, SectorGridInfo(0xFFFFFFFF, 0.0f, 0.0f, 0.0f), AABB3D<float>(), Common::Crypto::MD5Sum()) {}

NavMeshSector::NavMeshSector(NavMeshContainer* container, SectorGridInfo const& gridInfo, AABB3D<float> const& bounds,
                             Common::Crypto::MD5Sum const& inputChecksum)
    : mContainer(container),
      mGridInfo(gridInfo),
      mBounds(bounds),
      mVertices(nullptr),
      mNumVertices(0),
      mNodes(nullptr),
      mNumNodes(0),
      mMiddlePoints(nullptr),
      mEdgeMidpoints(nullptr),
      mEdgeOffsets(nullptr),
      mNodeCorners(nullptr),
      mCorners(nullptr),
      mCornerPlanes(nullptr),
      mNodeBoxes(nullptr),
      mHeightRanges(nullptr),
      mDetailPlanes(nullptr),
      mDetailBoxSizes(nullptr),
      mDetailOffsets(nullptr),
      mDetailGrids(nullptr),
      mDetailGridStarts(nullptr),
      mDetailGridItems(nullptr),
      mCornerHeights(nullptr),
      mNumCornerHeights(0),
      mHeightDetails(nullptr),
      mNumHeightDetails(0),
      mCubeSizeDivider(0),
      mNodeSearch(nullptr),
      mSectorConnections(allocatorOf(*this)),
      mInputChecksum(inputChecksum) {}

NavMeshSector::~NavMeshSector() {
    releaseGeometry();
    clearSectorConnections();
}

void NavMeshSector::releaseGeometry() {
    delete mNodeSearch;
    mNodeSearch = nullptr;
    releasePointTables();
    releaseCornerHeights();
    releaseHeightDetails();
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    for (uint32_t i = 0; i < mNumNodes; ++i) {
        mNodes[i].releaseEdges(allocator.get());
    }
    if (mNodes != nullptr) {
        allocator->free(mNodes);
    }
    if (mVertices != nullptr) {
        allocator->free(mVertices);
    }
    mNodes = nullptr;
    mNumNodes = 0;
    mVertices = nullptr;
    mNumVertices = 0;
}

void NavMeshSector::setGeometry(Build::IndexedSurfacePolygonSet const& geometry) {
    releaseGeometry();
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    uint64_t numVertices = geometry.mVertices.size();
    uint64_t numPolygons = geometry.mPolygons.size();
    mVertices = allocateArray<Vec3<float>>(allocator.get(), numVertices);
    mNumVertices = static_cast<uint32_t>(numVertices);
    for (uint32_t i = 0; i < mNumVertices; ++i) {
        new (&mVertices[i]) Vec3<float>(geometry.mVertices[i]);
    }
    mNodes = allocateArray<NavMeshNode>(allocator.get(), numPolygons);
    for (uint32_t i = 0; i < numPolygons; ++i) {
        Build::IndexedSurfacePolygon const& polygon = geometry.mPolygons[i];
        bool valid = true;
        for (Build::SurfacePolygonEdge const& edge : polygon.mPolygon) {
            valid = valid && edge.mVertexID < numVertices &&
                    (edge.mNeighbourID < numPolygons || edge.mNeighbourID == GlobalNodeID::INVALID_NODEID);
        }
        VESK_ASSERT(valid, "Polygon " << i << " of sector " << getID()
                                      << " names a vertex or a neighbour that does not exist");
        // Each node counts once it is constructed, so that a failure frees exactly those.
        new (&mNodes[i]) NavMeshNode();
        ++mNumNodes;
        if (valid) {
            mNodes[i] = NavMeshNode(allocator, &polygon, getID());
        } else {
            mNodes[i].mHeightClass = polygon.mHeightClass;
            mNodes[i].mSurfaceTypeID = polygon.mSurfaceTypeID;
        }
    }
}

// --- build only ----------------------------------------------------------------------------

void NavMeshSector::setNodeEdges(uint32_t nodeID, NodeEdge const* edges, uint32_t numEdges) {
    VESK_ASSERT_COND(nodeID < mNumNodes, "nodeID < mNumNodes", "Node id out of range");
    if (nodeID >= mNumNodes) {
        return;
    }
    // The point tables describe the old corners, and the new edges may name vertices that
    // are appended after this call: they are made again with the node search.
    releasePointTables();
    NavMeshNode& node = mNodes[nodeID];
    if (node.mNumEdges != numEdges) {
        Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
        NodeEdge* replacement = allocateArray<NodeEdge>(allocator.get(), numEdges);
        node.releaseEdges(allocator.get());
        node.mEdges = replacement;
        node.mNumEdges = numEdges;
    }
    for (uint32_t i = 0; i < numEdges; ++i) {
        new (&node.mEdges[i]) NodeEdge(edges[i]);
    }
}

void NavMeshSector::appendVertices(Vec3<float> const* vertices, uint32_t count) {
    if (count == 0) {
        return;
    }
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    uint64_t const total = static_cast<uint64_t>(mNumVertices) + count;
    Vec3<float>* grown = allocateArray<Vec3<float>>(allocator.get(), total);
    for (uint32_t i = 0; i < mNumVertices; ++i) {
        new (&grown[i]) Vec3<float>(mVertices[i]);
    }
    for (uint32_t i = 0; i < count; ++i) {
        new (&grown[mNumVertices + i]) Vec3<float>(vertices[i]);
    }
    if (mVertices != nullptr) {
        allocator->free(mVertices);
    }
    mVertices = grown;
    mNumVertices = static_cast<uint32_t>(total);
}

void NavMeshSector::compactNodes(uint32_t const* newIndex) {
    delete mNodeSearch;
    mNodeSearch = nullptr;
    releasePointTables();
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < mNumNodes; ++i) {
        if (newIndex[i] == INVALID_NODE_INDEX) {
            mNodes[i].releaseEdges(allocator.get());
            if (hasNodeCornerHeights(i)) {
                --mNumCornerHeights;
            }
            if (mHeightDetails != nullptr && mHeightDetails[i].mNumTriangles != 0) {
                releaseHeightDetail(mHeightDetails[i]);
                --mNumHeightDetails;
            }
            continue;
        }
        // Kept entries count up from 0, so the target slot is free or the node itself.
        mNodes[kept] = mNodes[i];
        if (mCornerHeights != nullptr) {
            // kept <= i: bit i is read before bit kept is written.
            uint8_t const bit = static_cast<uint8_t>(1u << (kept & 7));
            uint8_t& byte = mCornerHeights[kept >> 3];
            byte = hasNodeCornerHeights(i) ? static_cast<uint8_t>(byte | bit) : static_cast<uint8_t>(byte & ~bit);
        }
        if (mHeightDetails != nullptr) {
            mHeightDetails[kept] = mHeightDetails[i];
        }
        ++kept;
    }
    if (mHeightDetails != nullptr) {
        for (uint32_t i = kept; i < mNumNodes; ++i) {
            mHeightDetails[i] = StoredHeightDetail{nullptr, nullptr, 0, 0};
        }
    }
    // The marks behind the kept nodes are cleared, so that none is taken for a node's.
    for (uint32_t i = kept; mCornerHeights != nullptr && i < mNumNodes; ++i) {
        mCornerHeights[i >> 3] = static_cast<uint8_t>(mCornerHeights[i >> 3] & ~(1u << (i & 7)));
    }
    // The slots behind the kept nodes hold stale copies of moved edge pointers.
    for (uint32_t i = kept; i < mNumNodes; ++i) {
        mNodes[i] = NavMeshNode();
    }
    mNumNodes = kept;
    try {
        makePointTables();
    } catch (Common::Exceptions::Exception* e) {
        // Without the tables the points are computed on each call: same answers, slower.
        delete e;
    }
}

// --- node queries --------------------------------------------------------------------------

float NavMeshSector::getClearance(NavMeshNode const& node) const {
    return mContainer->getHeightClassHeight(node.mHeightClass);
}

AABB3D<float> NavMeshSector::getNodeBoundingBox(unsigned int nodeID) const {
    AABB3D<float> box(Vec3<float>(FLT_MAX, FLT_MAX, FLT_MAX), Vec3<float>(-FLT_MAX, -FLT_MAX, -FLT_MAX));
    VESK_ASSERT(nodeID < getNumNodes(), "nodeID out of range");
    if (nodeID >= getNumNodes()) {
        return box;
    }
    NavMeshNode const& node = mNodes[nodeID];
    float clearance = getClearance(node);
    Vec3<float> raise = mContainer->getUpDirection() * clearance;
    for (uint32_t i = 0; i < node.mNumEdges; ++i) {
        Vec3<float> const& corner = mVertices[node.mEdges[i].mVertexID];
        extend(box, corner);
        extend(box, corner + raise);
    }
    // A detail's samples may lie below or above the corners (a bowl, a hump).
    NodeHeightDetail const detail = getNodeHeightDetail(nodeID);
    for (uint32_t i = 0; i < detail.mNumPoints; ++i) {
        extend(box, detail.mPoints[i]);
        extend(box, detail.mPoints[i] + raise);
    }
    uint32_t axis = mContainer->getMainAxis();
    axisComponent(box.mMin, axis) -= 2.0f * mContainer->getCubeSize();
    axisComponent(box.mMax, axis) += clearance;
    return box;
}

Vec3<float> NavMeshSector::computeNodeMiddlePoint(unsigned int nodeID) const {
    NavMeshNode const& node = mNodes[nodeID];
    Vec3<float> sum;
    if (node.mNumEdges == 0) {
        return sum;
    }
    for (uint32_t i = 0; i < node.mNumEdges; ++i) {
        sum += mVertices[node.mEdges[i].mVertexID];
    }
    Vec3<float> middle = sum * (1.0f / static_cast<float>(node.mNumEdges));
    if (!isNodeFlat(nodeID)) {
        // Paths run through the middle: on a bowl or a twisted node the corners' mean may lie
        // off the ground.
        float const ground = getGroundCoordinate(middle, nodeID);
        axisComponent(middle, mContainer->getMainAxis()) = ground;
    }
    return middle;
}

void NavMeshSector::computeNodeHeightRange(unsigned int nodeID, float& low, float& high) const {
    low = FLT_MAX;
    high = -FLT_MAX;
    VESK_ASSERT(nodeID < mNumNodes, "nodeID out of range");
    if (nodeID >= mNumNodes) {
        return;
    }
    uint32_t const axis = mContainer->getMainAxis();
    auto take = [&](Vec3<float> const& point) {
        float const height = axisComponent(point, axis);
        low = std::min(low, height);
        high = std::max(high, height);
    };
    NavMeshNode const& node = mNodes[nodeID];
    // From the first corner's height on, then every corner and sample in order: the same
    // min and max steps, so the same floats, as a search that starts from that corner.
    if (node.mNumEdges != 0 && node.mEdges[0].mVertexID < mNumVertices) {
        low = high = axisComponent(mVertices[node.mEdges[0].mVertexID], axis);
    }
    for (uint32_t i = 0; i < node.mNumEdges; ++i) {
        if (node.mEdges[i].mVertexID < mNumVertices) {
            take(mVertices[node.mEdges[i].mVertexID]);
        }
    }
    NodeHeightDetail const detail = getNodeHeightDetail(nodeID);
    for (uint32_t i = 0; i < detail.mNumPoints; ++i) {
        take(detail.mPoints[i]);
    }
}

Vec3<float> NavMeshSector::computeEdgeMidpoint(unsigned int nodeID, unsigned int edge) const {
    Vec3<float> a;
    Vec3<float> b;
    getEdgeEndpoints(a, b, nodeID, edge);
    Vec3<float> middle = (a + b) * 0.5f;
    if (mHeightDetails != nullptr && mHeightDetails[nodeID].mNumTriangles != 0) {
        // The node across the edge samples it as this one does: both give the same height.
        axisComponent(middle, mContainer->getMainAxis()) = getGroundCoordinate(middle, nodeID);
    }
    return middle;
}

void NavMeshSector::makePointTables() {
    releasePointTables();
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    // The nodes whose ground interpolateGround reads from a detail.
    auto const hasStoredDetail = [this](uint32_t node) {
        return mHeightDetails != nullptr && mHeightDetails[node].mNumTriangles != 0;
    };
    uint64_t numEdges = 0;
    uint64_t numDetailPoints = 0;
    uint64_t numDetailTriangles = 0;
    for (uint32_t i = 0; i < mNumNodes; ++i) {
        numEdges += mNodes[i].mNumEdges;
        if (hasStoredDetail(i)) {
            numDetailPoints += mHeightDetails[i].mNumPoints;
            numDetailTriangles += mHeightDetails[i].mNumTriangles;
        }
    }
    try {
        mMiddlePoints = allocateArray<Vec3<float>>(allocator.get(), mNumNodes);
        mEdgeOffsets = allocateArray<uint32_t>(allocator.get(), mNumNodes);
        mEdgeMidpoints = allocateArray<Vec3<float>>(allocator.get(), numEdges);
        mNodeCorners = allocateArray<NodeCorners>(allocator.get(), mNumNodes);
        mCorners = allocateArray<Vec3<float>>(allocator.get(), numEdges);
        mCornerPlanes = allocateArray<Vec2<float>>(allocator.get(), numEdges);
        mNodeBoxes = allocateArray<NodeBox>(allocator.get(), mNumNodes);
        mHeightRanges = allocateArray<HeightRange>(allocator.get(), mNumNodes);
        if (numDetailPoints != 0) {
            mDetailPlanes = allocateArray<Vec2<float>>(allocator.get(), numDetailPoints);
            mDetailBoxSizes = allocateArray<float>(allocator.get(), numDetailTriangles);
            mDetailOffsets = allocateArray<DetailOffsets>(allocator.get(), mNumNodes);
        }
    } catch (...) {
        releasePointTables();
        throw;
    }
    // Computed by the very code that answers without tables, so the answers stay the same.
    Vec3<float> const& xAxis = mContainer->getXAxis();
    Vec3<float> const& yAxis = mContainer->getYAxis();
    uint32_t offset = 0;
    // A detail's points are corners of several of its triangles, and every ground height on
    // the node looks them up: their plane coordinates are formed once, as interpolateGround
    // forms them, so the heights stay the same, bit for bit.
    DetailOffsets detailOffsets{0, 0};
    for (uint32_t i = 0; i < mNumNodes; ++i) {
        if (mDetailPlanes != nullptr) {
            new (&mDetailOffsets[i]) DetailOffsets(detailOffsets);
            if (hasStoredDetail(i)) {
                StoredHeightDetail const& detail = mHeightDetails[i];
                Vec2<float>* planes = mDetailPlanes + detailOffsets.points;
                for (uint32_t k = 0; k < detail.mNumPoints; ++k) {
                    new (&planes[k]) Vec2<float>(planeCoordinates(detail.mPoints[k], xAxis, yAxis));
                }
                for (uint32_t t = 0; t < detail.mNumTriangles; ++t) {
                    uint8_t const* corners = detail.mTriangles + 3 * t;
                    mDetailBoxSizes[detailOffsets.triangles + t] =
                        GroundSurface::boxSize(planes[corners[0]], planes[corners[1]], planes[corners[2]]);
                }
                detailOffsets.points += detail.mNumPoints;
                detailOffsets.triangles += detail.mNumTriangles;
            }
        }
        // The node's tables before its middle point and edge midpoints, whose heights are
        // read on its ground.
        mEdgeOffsets[i] = offset;
        NodeBox box{FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX};
        for (uint32_t edge = 0; edge < mNodes[i].mNumEdges; ++edge) {
            Vec3<float> const& vertex = mVertices[mNodes[i].mEdges[edge].mVertexID];
            new (&mCorners[offset + edge]) Vec3<float>(vertex);
            Vec2<float> const corner = planeCoordinates(vertex, xAxis, yAxis);
            new (&mCornerPlanes[offset + edge]) Vec2<float>(corner);
            box.minX = std::min(box.minX, corner.mX);
            box.minY = std::min(box.minY, corner.mY);
            box.maxX = std::max(box.maxX, corner.mX);
            box.maxY = std::max(box.maxY, corner.mY);
        }
        new (&mNodeBoxes[i]) NodeBox(box);
        new (&mMiddlePoints[i]) Vec3<float>(computeNodeMiddlePoint(i));
        new (&mNodeCorners[i]) NodeCorners{offset, mNodes[i].mNumEdges, mNodes[i].mHeightClass, isNodeFlat(i)};
        for (uint32_t edge = 0; edge < mNodes[i].mNumEdges; ++edge) {
            new (&mEdgeMidpoints[offset + edge]) Vec3<float>(computeEdgeMidpoint(i, edge));
        }
        HeightRange range{FLT_MAX, -FLT_MAX};
        computeNodeHeightRange(i, range.low, range.high);
        new (&mHeightRanges[i]) HeightRange(range);
        offset += mNodes[i].mNumEdges;
    }
    if (mDetailPlanes != nullptr) {
        try {
            makeDetailGrids();
        } catch (...) {
            releasePointTables();
            throw;
        }
    }
}

void NavMeshSector::makeDetailGrids() {
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    // A grid pays where a point would otherwise weigh many triangles: from this many on.
    constexpr uint32_t LEAST_TRIANGLES = 8;
    constexpr uint32_t MOST_CELLS_PER_SIDE = 8;
    // A triangle lies in the cells of its box in the plane, widened by LIST_MARGIN of its
    // size (see GroundSurface::LISTED_LEAST) and by the rounding of the widened box's sides (a
    // few float steps of the coordinates, taken generously).
    constexpr float ROUNDING = 1e-6f;
    mDetailGrids = allocateArray<DetailGrid>(allocator.get(), mNumNodes);
    uint64_t numStarts = 0;
    for (uint32_t i = 0; i < mNumNodes; ++i) {
        DetailGrid grid{0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0, 0, 0, 0};
        uint32_t const numTriangles =
            mHeightDetails != nullptr ? mHeightDetails[i].mNumTriangles : 0;
        if (numTriangles >= LEAST_TRIANGLES) {
            StoredHeightDetail const& detail = mHeightDetails[i];
            Vec2<float> const* planes = mDetailPlanes + mDetailOffsets[i].points;
            float minX = FLT_MAX;
            float minY = FLT_MAX;
            float maxX = -FLT_MAX;
            float maxY = -FLT_MAX;
            for (uint32_t k = 0; k < detail.mNumPoints; ++k) {
                minX = std::min(minX, planes[k].mX);
                minY = std::min(minY, planes[k].mY);
                maxX = std::max(maxX, planes[k].mX);
                maxY = std::max(maxY, planes[k].mY);
            }
            // About two triangles a cell.
            uint32_t const side = std::min(
                MOST_CELLS_PER_SIDE,
                static_cast<uint32_t>(std::lround(std::sqrt(static_cast<double>(numTriangles) / 2.0))));
            // Any cells will do for the answers (the lists are widened for the rounding of
            // their bounds, and a cell follows a coordinate without ever falling as it rises),
            // but a box of no width, or of points that are not finite, gets none.
            float const perX = static_cast<float>(side) / (maxX - minX);
            float const perY = static_cast<float>(side) / (maxY - minY);
            if (side >= 2 && maxX > minX && maxY > minY && std::isfinite(perX) && std::isfinite(perY)) {
                grid = DetailGrid{minX, minY, maxX, maxY, perX, perY, static_cast<uint32_t>(numStarts), 0,
                                  static_cast<uint8_t>(side), static_cast<uint8_t>(side)};
                numStarts += static_cast<uint64_t>(side) * side + 1;
            }
        }
        new (&mDetailGrids[i]) DetailGrid(grid);
    }
    if (numStarts == 0) {
        return;
    }
    mDetailGridStarts = allocateArray<uint16_t>(allocator.get(), numStarts);
    // Each triangle's cells, as column and row ranges: counted first, then listed.
    struct CellRange {
        uint32_t x0, x1, y0, y1;
    };
    auto const cellsOf = [this](DetailGrid const& grid, uint32_t node, uint32_t t) {
        Vec2<float> const* planes = mDetailPlanes + mDetailOffsets[node].points;
        uint8_t const* corners = mHeightDetails[node].mTriangles + 3 * t;
        Vec2<float> const& a = planes[corners[0]];
        Vec2<float> const& b = planes[corners[1]];
        Vec2<float> const& c = planes[corners[2]];
        float const size = mDetailBoxSizes[mDetailOffsets[node].triangles + t];
        CellRange const all{0, grid.columns - 1u, 0, grid.rows - 1u};
        if (!(size > 0.0f)) {
            return all;  // too thin for outsideBox's bound: it may hold points anywhere
        }
        float const minX = std::min(a.mX, std::min(b.mX, c.mX));
        float const maxX = std::max(a.mX, std::max(b.mX, c.mX));
        float const minY = std::min(a.mY, std::min(b.mY, c.mY));
        float const maxY = std::max(a.mY, std::max(b.mY, c.mY));
        // Beyond BOX_REACH sizes from its box the bound says nothing either: where the grid
        // reaches that far (half as far, generously), the triangle is everywhere.
        float const farthest = std::max(std::max(minX - grid.minX, grid.maxX - maxX),
                                        std::max(minY - grid.minY, grid.maxY - maxY));
        if (!(farthest < 0.5f * size * GroundSurface::BOX_REACH)) {
            return all;
        }
        // Within that reach, the box widened by LIST_MARGIN of the size (and by the rounding
        // of its widened sides) holds every point whose weights a pick among the listed
        // triangles may take.
        float const widenX = GroundSurface::LIST_MARGIN * size +
                             ROUNDING * (std::max(std::fabs(minX), std::fabs(maxX)) + size) + FLT_MIN;
        float const widenY = GroundSurface::LIST_MARGIN * size +
                             ROUNDING * (std::max(std::fabs(minY), std::fabs(maxY)) + size) + FLT_MIN;
        return CellRange{GroundSurface::gridCell(grid.minX, grid.perX, grid.columns, minX - widenX),
                         GroundSurface::gridCell(grid.minX, grid.perX, grid.columns, maxX + widenX),
                         GroundSurface::gridCell(grid.minY, grid.perY, grid.rows, minY - widenY),
                         GroundSurface::gridCell(grid.minY, grid.perY, grid.rows, maxY + widenY)};
    };
    std::fill(mDetailGridStarts, mDetailGridStarts + numStarts, static_cast<uint16_t>(0));
    uint64_t numItems = 0;
    for (uint32_t i = 0; i < mNumNodes; ++i) {
        DetailGrid& grid = mDetailGrids[i];
        if (grid.columns == 0) {
            continue;
        }
        uint16_t* counts = mDetailGridStarts + grid.firstStart + 1;
        for (uint32_t t = 0; t < mHeightDetails[i].mNumTriangles; ++t) {
            CellRange const cells = cellsOf(grid, i, t);
            for (uint32_t y = cells.y0; y <= cells.y1; ++y) {
                for (uint32_t x = cells.x0; x <= cells.x1; ++x) {
                    ++counts[y * grid.columns + x];
                }
            }
        }
        // Offsets of the grid's lists, one after the other from its first item (at most a
        // cell per triangle in each of its 64 cells: they fit 16 bits).
        uint32_t const numCells = static_cast<uint32_t>(grid.columns) * grid.rows;
        for (uint32_t c = 0; c < numCells; ++c) {
            counts[c] = static_cast<uint16_t>(counts[c] + counts[static_cast<int64_t>(c) - 1]);
        }
        grid.firstItem = static_cast<uint32_t>(numItems);
        numItems += counts[numCells - 1];
    }
    mDetailGridItems = allocateArray<uint8_t>(allocator.get(), std::max<uint64_t>(numItems, 1));
    for (uint32_t i = 0; i < mNumNodes; ++i) {
        DetailGrid const& grid = mDetailGrids[i];
        if (grid.columns == 0) {
            continue;
        }
        uint32_t const numCells = static_cast<uint32_t>(grid.columns) * grid.rows;
        // Each list is filled from its start, in the triangles' order, its start moving on as
        // it goes: to where the next list starts, so the starts are then moved back by one.
        uint16_t* starts = mDetailGridStarts + grid.firstStart;
        uint8_t* const items = mDetailGridItems + grid.firstItem;
        for (uint32_t t = 0; t < mHeightDetails[i].mNumTriangles; ++t) {
            CellRange const cells = cellsOf(grid, i, t);
            for (uint32_t y = cells.y0; y <= cells.y1; ++y) {
                for (uint32_t x = cells.x0; x <= cells.x1; ++x) {
                    items[starts[y * grid.columns + x]++] = static_cast<uint8_t>(t);
                }
            }
        }
        for (uint32_t c = numCells - 1; c > 0; --c) {
            starts[c] = starts[c - 1];
        }
        starts[0] = 0;
    }
}

void NavMeshSector::releasePointTables() {
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    for (void* table : {static_cast<void*>(mMiddlePoints), static_cast<void*>(mEdgeMidpoints),
                        static_cast<void*>(mEdgeOffsets), static_cast<void*>(mNodeCorners),
                        static_cast<void*>(mCorners), static_cast<void*>(mCornerPlanes),
                        static_cast<void*>(mNodeBoxes),
                        static_cast<void*>(mHeightRanges), static_cast<void*>(mDetailPlanes),
                        static_cast<void*>(mDetailBoxSizes), static_cast<void*>(mDetailOffsets),
                        static_cast<void*>(mDetailGrids), static_cast<void*>(mDetailGridStarts),
                        static_cast<void*>(mDetailGridItems)}) {
        if (table != nullptr) {
            allocator->free(table);
        }
    }
    mMiddlePoints = nullptr;
    mEdgeMidpoints = nullptr;
    mEdgeOffsets = nullptr;
    mNodeCorners = nullptr;
    mCorners = nullptr;
    mCornerPlanes = nullptr;
    mNodeBoxes = nullptr;
    mHeightRanges = nullptr;
    mDetailPlanes = nullptr;
    mDetailBoxSizes = nullptr;
    mDetailOffsets = nullptr;
    mDetailGrids = nullptr;
    mDetailGridStarts = nullptr;
    mDetailGridItems = nullptr;
}

namespace {

/// The polygon test of a node whose `count` corners `cornerOf(i)` gives: whether `point`
/// lies inside or on the border in the plane of the container's x and y axes.
template <class CornerOf>
bool insidePolygon(NavMeshContainer const& container, Vec3<float> const& point, uint32_t count, CornerOf cornerOf) {
    Vec3<float> const& xAxis = container.getXAxis();
    Vec3<float> const& yAxis = container.getYAxis();
    Vec2<float> p = planeCoordinates(point, xAxis, yAxis);
    // The closing edge first, then the edges in order; points on an edge are inside.
    Vec2<float> a = planeCoordinates(cornerOf(count - 1), xAxis, yAxis);
    for (uint32_t i = 0; i < count; ++i) {
        Vec2<float> b = planeCoordinates(cornerOf(i), xAxis, yAxis);
        if ((b - a).cross(p - a) < 0.0f) {
            return false;
        }
        a = b;
    }
    return true;
}

/// 0 when the even-odd rule puts `point` inside the polygon of `count` corners (count > 0)
/// that `cornerOf(i)` gives, else the squared distance in the plane to its border. Unlike
/// the edge-side test the even-odd rule holds over the whole area of a polygon whose border
/// bends inward by a float step somewhere: the edge-side test extends every edge to a line,
/// and the line of a short edge that is off by a step can pass far inside the polygon.
template <class CornerOf>
float distanceOutsideSquared(NavMeshContainer const& container, Vec3<float> const& point, uint32_t count,
                             CornerOf cornerOf) {
    Vec3<float> const& xAxis = container.getXAxis();
    Vec3<float> const& yAxis = container.getYAxis();
    Vec2<float> const p = planeCoordinates(point, xAxis, yAxis);
    Vec2<float> a = planeCoordinates(cornerOf(count - 1), xAxis, yAxis);
    bool inside = false;
    float nearest = FLT_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        Vec2<float> const b = planeCoordinates(cornerOf(i), xAxis, yAxis);
        Vec2<float> const edge = b - a;
        if ((a.mY > p.mY) != (b.mY > p.mY)) {
            // The x where the edge crosses the point's row, compared without a division.
            float const side = edge.mX * (p.mY - a.mY) - (p.mX - a.mX) * edge.mY;
            inside = (b.mY > a.mY) == (side > 0.0f) ? !inside : inside;
        }
        float const lengthSquared = edge.dot(edge);
        float const along =
            lengthSquared > 0.0f ? std::min(1.0f, std::max(0.0f, (p - a).dot(edge) / lengthSquared)) : 0.0f;
        Vec2<float> const offset = p - (a + edge * along);
        nearest = std::min(nearest, offset.dot(offset));
        a = b;
    }
    return inside ? 0.0f : nearest;
}

/// Whether `point` lies in a flat node's vertical band: its height above the first corner is
/// within [-2 x cube size, the clearance of `heightClass`]. NaN and infinite components fail,
/// since NaN fails every comparison and would pass as inside.
bool inBand(NavMeshContainer const& container, Vec3<float> const& point, Vec3<float> const& firstCorner,
            uint32_t heightClass) {
    if (!std::isfinite(point.mX) || !std::isfinite(point.mY) || !std::isfinite(point.mZ)) {
        return false;
    }
    float const height = container.getUpDirection().dot(point - firstCorner);
    return height >= -2.0f * container.getCubeSize() && height <= container.getHeightClassHeight(heightClass);
}

/// The band of node `nodeID` of `sector`, whose ground is not flat: the point's height above
/// the node's ground under it, with the limits of inBand. Apart, so that the test of a flat
/// node stays small enough to inline.
__attribute__((noinline)) bool inBandOver(NavMeshSector const& sector, NavMeshContainer const& container,
                                          Vec3<float> const& point, unsigned int nodeID, uint32_t heightClass) {
    if (!std::isfinite(point.mX) || !std::isfinite(point.mY) || !std::isfinite(point.mZ)) {
        return false;
    }
    float const height = container.getUpDirection().dot(point) - sector.getGroundHeight(point, nodeID);
    return height >= -2.0f * container.getCubeSize() && height <= container.getHeightClassHeight(heightClass);
}

/// Whether a node whose box in the plane is [minX, maxX] x [minY, maxY] may lie within
/// `reach` of `p`. The box is grown by twice the reach, so that the rounding of the distance
/// to its border never decides: a node that the distance takes in is always let through.
bool boxWithin(float minX, float minY, float maxX, float maxY, Vec2<float> const& p, float reach) {
    float const margin = 2.0f * reach;
    return p.mX >= minX - margin && p.mX <= maxX + margin && p.mY >= minY - margin && p.mY <= maxY + margin;
}

}  // namespace

template <class Visit>
auto NavMeshSector::visitCorners(unsigned int nodeID, Visit visit) const {
    if (mNodeCorners != nullptr) {
        // The node's corners copied side by side: the node search tries several candidates
        // per point, and each would otherwise load the node, its edges and every corner from
        // scattered places.
        NodeCorners const& run = mNodeCorners[nodeID];
        Vec3<float> const* corners = mCorners + run.first;
        return visit(run.count, run.heightClass, run.flat,
                     [corners](uint32_t i) -> Vec3<float> const& { return corners[i]; });
    }
    NavMeshNode const& node = mNodes[nodeID];
    return visit(node.mNumEdges, node.mHeightClass, isNodeFlat(nodeID),
                 [&](uint32_t i) -> Vec3<float> const& { return mVertices[node.mEdges[i].mVertexID]; });
}

inline bool NavMeshSector::isInBand(Vec3<float> const& point, unsigned int nodeID, uint32_t heightClass, bool flat,
                                    Vec3<float> const& firstCorner) const {
    return flat ? inBand(*mContainer, point, firstCorner, heightClass)
                : inBandOver(*this, *mContainer, point, nodeID, heightClass);
}

bool NavMeshSector::isInsidePolygon(Vec3<float> const& point, NavMeshNode const& node) const {
    return insidePolygon(*mContainer, point, node.mNumEdges,
                         [&](uint32_t i) -> Vec3<float> const& { return mVertices[node.mEdges[i].mVertexID]; });
}

NavMeshSector::PointVerdict NavMeshSector::testPoint(Vec3<float> const& point, unsigned int nodeID) const {
    return visitCorners(nodeID, [&](uint32_t count, uint32_t heightClass, bool flat, auto cornerOf) {
        if (count == 0 || !isInBand(point, nodeID, heightClass, flat, cornerOf(0))) {
            return POINT_OUTSIDE_BAND;
        }
        return insidePolygon(*mContainer, point, count, cornerOf) ? POINT_INSIDE : POINT_OUTSIDE_POLYGON;
    });
}

float NavMeshSector::outsideDistance(Vec3<float> const& point, unsigned int nodeID, float reachSquared) const {
    if (!(reachSquared > 0.0f)) {
        return FLT_MAX;
    }
    float const distance = visitCorners(nodeID, [&](uint32_t count, uint32_t, bool, auto cornerOf) {
        return distanceOutsideSquared(*mContainer, point, count, cornerOf);
    });
    return distance <= reachSquared ? distance : FLT_MAX;
}

float NavMeshSector::nodeDistance(Vec3<float> const& point, unsigned int nodeID, float reachSquared) const {
    switch (testPoint(point, nodeID)) {
        case POINT_INSIDE:
            return 0.0f;
        case POINT_OUTSIDE_POLYGON:
            return outsideDistance(point, nodeID, reachSquared);
        case POINT_OUTSIDE_BAND:
            break;
    }
    return FLT_MAX;
}

bool NavMeshSector::isPointInsideNode(Vec3<float> const& point, unsigned int nodeID) const {
    return testPoint(point, nodeID) == POINT_INSIDE;
}

bool NavMeshSector::isPointNearNode(Vec3<float> const& point, unsigned int nodeID) const {
    PointVerdict const verdict = testPoint(point, nodeID);
    if (verdict != POINT_OUTSIDE_POLYGON) {
        return verdict == POINT_INSIDE;
    }
    float const tolerance = mContainer->getPointTolerance(point);
    return outsideDistance(point, nodeID, tolerance * tolerance) != FLT_MAX;
}

bool NavMeshSector::intersectNode(Ray3D<unsigned int, float>& ray, unsigned int nodeID) const {
    NavMeshNode const& node = mNodes[nodeID];
    Vec3<float> delta = ray.mEnd - ray.mStart;
    float length = delta.length();
    if (node.mNumEdges == 0 || length == 0.0f) {
        return false;
    }
    Vec3<float> direction(delta.mX / length, delta.mY / length, delta.mZ / length);
    if (!isNodeFlat(nodeID)) {
        return intersectGround(ray, nodeID, direction, length);
    }
    float distance = length * ray.mFraction;
    if (!Common::Geom::Utility::IntersectRayPlane(distance, ray.mStart, direction,
                                                  mVertices[node.mEdges[0].mVertexID],
                                                  mContainer->getUpDirection())) {
        return false;
    }
    if (!isInsidePolygon(ray.mStart + direction * distance, node)) {
        return false;
    }
    ray.mID = nodeID;
    ray.mFraction = distance / length;
    return true;
}

bool NavMeshSector::intersectSector(Ray3D<unsigned int, float>& ray) const {
    bool hit = false;
    for (uint32_t i = 0; i < mNumNodes; ++i) {
        hit = intersectNode(ray, i) || hit;
    }
    return hit;
}

float NavMeshSector::getDistanceToNearestEdgeOfNode(Vec3<float> const& point, unsigned int nodeID) const {
    NavMeshNode const& node = mNodes[nodeID];
    if (node.mNumEdges < 2) {
        return FLT_MAX;
    }
    Vec3<float> const& xAxis = mContainer->getXAxis();
    Vec3<float> const& yAxis = mContainer->getYAxis();
    Vec2<float> p = planeCoordinates(point, xAxis, yAxis);
    Vec2<float> a = planeCoordinates(mVertices[node.mEdges[node.mNumEdges - 1].mVertexID], xAxis, yAxis);
    float nearest = FLT_MAX;
    for (uint32_t i = 0; i < node.mNumEdges; ++i) {
        Vec2<float> b = planeCoordinates(mVertices[node.mEdges[i].mVertexID], xAxis, yAxis);
        float distance = Common::Geom::Utility::DistancePointToLine2D(a, b, p);
        nearest = distance < nearest ? distance : nearest;
        a = b;
    }
    return nearest;
}

// --- node search ---------------------------------------------------------------------------

uint32_t NavMeshSector::searchNode(Vec3<float> const& point) const {
    // The exact pass alone first, as most points lie inside a node. It notes the candidates
    // whose band holds the point: only those may still lie within the tolerance, since no
    // tolerance widens the band.
    //
    // A flat node that holds the point is the answer at once. Nodes whose ground follows the
    // terrain are built per level and may overlap in the plane a node of the level above or
    // below by a sliver, within its band: a point on one may lie inside the other too, and
    // the first in order would put it on a ground a step away, often in a part nothing joins
    // to its own. So a node that is not flat only stands for the point when no later
    // candidate holding it has its ground nearer the point (the first of equals).
    uint32_t found = INVALID_NODE_INDEX;
    float foundGap = FLT_MAX;
    // True when `node` (holding the point) is the answer at once; else kept when its ground
    // is nearer than the one found so far.
    auto take = [&](uint32_t node, bool flat, Vec3<float> const& firstCorner) {
        if (flat && found == INVALID_NODE_INDEX) {
            return true;
        }
        Vec3<float> const up = mContainer->getUpDirection();
        float const gap = std::fabs(flat ? up.dot(point - firstCorner) : up.dot(point) - getGroundHeight(point, node));
        if (gap < foundGap) {
            found = node;
            foundGap = gap;
        }
        return false;
    };
    if (mNodeSearch == nullptr) {
        bool anyInBand = false;
        for (uint32_t i = 0; i < mNumNodes; ++i) {
            PointVerdict const verdict = testPoint(point, i);
            if (verdict == POINT_INSIDE &&
                visitCorners(i, [&](uint32_t, uint32_t, bool flat, auto cornerOf) { return take(i, flat, cornerOf(0)); })) {
                return i;
            }
            anyInBand = anyInBand || verdict == POINT_OUTSIDE_POLYGON;
        }
        if (found != INVALID_NODE_INDEX) {
            return found;
        }
        return anyInBand ? searchNodeNear(point, nullptr, 0) : INVALID_NODE_INDEX;
    }
    uint32_t const* candidates = nullptr;
    uint32_t count = 0;
    mNodeSearch->findLeaf(point, candidates, count);
    if (mNodeCorners != nullptr && !hasCornerHeights() && !hasHeightDetails()) {
        // Every node flat (the terraced mesh's): the first that holds the point is the
        // answer, and nothing per node asks whether it is flat.
        uint64_t banded = 0;
        for (uint32_t i = 0; i < count; ++i) {
            NodeCorners const& run = mNodeCorners[candidates[i]];
            Vec3<float> const* corners = mCorners + run.first;
            if (run.count == 0 || !inBand(*mContainer, point, corners[0], run.heightClass)) {
                continue;
            }
            banded |= i < TESTED_MASK_BITS ? uint64_t(1) << i : 0;
            if (insidePolygon(*mContainer, point, run.count,
                              [corners](uint32_t corner) -> Vec3<float> const& { return corners[corner]; })) {
                return candidates[i];
            }
        }
        return searchNodeNear(point, candidates, banded);
    }
    uint64_t inBand = 0;
    // A node that is not flat has its band measured from the ground under the point, which
    // is dear on a height detail: its polygon is tested first, and the band of one whose
    // polygon leaves the point out is only asked for when the second look needs it.
    uint64_t bandUnknown = 0;
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t const bit = i < TESTED_MASK_BITS ? uint64_t(1) << i : 0;
        bool const answer =
            visitCorners(candidates[i], [&](uint32_t corners, uint32_t heightClass, bool flat, auto cornerOf) {
            if (corners == 0) {
                return false;
            }
            if (flat) {
                if (!isInBand(point, candidates[i], heightClass, true, cornerOf(0))) {
                    return false;
                }
                inBand |= bit;
                return insidePolygon(*mContainer, point, corners, cornerOf) && take(candidates[i], true, cornerOf(0));
            }
            if (!insidePolygon(*mContainer, point, corners, cornerOf)) {
                bandUnknown |= bit;
                return false;
            }
            if (!inBandOver(*this, *mContainer, point, candidates[i], heightClass)) {
                return false;
            }
            inBand |= bit;
            return take(candidates[i], false, cornerOf(0));
        });
        if (answer) {
            return candidates[i];
        }
    }
    if (found != INVALID_NODE_INDEX) {
        return found;
    }
    for (uint32_t i = 0; bandUnknown != 0 && i < count && i < TESTED_MASK_BITS; ++i) {
        if (((bandUnknown >> i) & 1u) == 0) {
            continue;
        }
        bool const banded = visitCorners(candidates[i], [&](uint32_t, uint32_t heightClass, bool, auto) {
            return inBandOver(*this, *mContainer, point, candidates[i], heightClass);
        });
        inBand |= banded ? uint64_t(1) << i : 0;
    }
    return searchNodeNear(point, candidates, inBand);
}

// Apart, so that the exact pass does not set up its frame.
__attribute__((noinline)) uint32_t NavMeshSector::searchNodeNear(Vec3<float> const& point, uint32_t const* tested,
                                                                 uint64_t inBand) const {
    // No polygon holds the point: the nearest within the tolerance, so that a point in a
    // crack between two nodes, or just past a border it was moved onto, still has its node.
    float const tolerance = mContainer->getPointTolerance(point);
    float bestDistance = tolerance * tolerance;
    uint32_t best = INVALID_NODE_INDEX;
    Vec2<float> const p = planeCoordinates(point, mContainer->getXAxis(), mContainer->getYAxis());
    auto consider = [&](uint32_t const* candidates, uint32_t count) {
        // The leaf of the exact pass: its candidates out of the band stay out, the others
        // are known to be outside their polygons by the exact test.
        bool const known = candidates == tested;
        if (known && inBand == 0 && count <= TESTED_MASK_BITS) {
            return;
        }
        for (uint32_t i = 0; i < count; ++i) {
            bool const outsidePolygon = known && i < TESTED_MASK_BITS;
            if (outsidePolygon && ((inBand >> i) & 1u) == 0) {
                continue;
            }
            uint32_t const node = candidates[i];
            if (mNodeBoxes != nullptr) {
                NodeBox const& box = mNodeBoxes[node];
                if (!boxWithin(box.minX, box.minY, box.maxX, box.maxY, p, tolerance)) {
                    continue;
                }
            }
            float const distance =
                outsidePolygon ? outsideDistance(point, node, bestDistance) : nodeDistance(point, node, bestDistance);
            if (distance != FLT_MAX && (best == INVALID_NODE_INDEX || distance < bestDistance)) {
                bestDistance = distance;
                best = node;
            }
        }
    };
    if (mNodeSearch == nullptr) {
        for (uint32_t i = 0; i < mNumNodes; ++i) {
            consider(&i, 1);
        }
    } else {
        mNodeSearch->visitLeavesNear(point, tolerance, consider);
    }
    return best;
}

void NavMeshSector::initNodeSearch(bool build) {
    delete mNodeSearch;
    mNodeSearch = nullptr;
    if (!build) {
        return;
    }
    if (mMiddlePoints == nullptr) {
        try {
            makePointTables();
        } catch (Common::Exceptions::Exception* e) {
            // Without the tables the points are computed on each call: same answers, slower.
            delete e;
        }
    }
    // The builder's working lists are temporaries: inside a build task they go to the task's
    // scratch memory, which takes no lock; the partition stays with the sector.
    Common::SharedPtr<Common::Memory::Allocator> const lasting = allocatorOf(*this);
    Common::SharedPtr<Common::Memory::Allocator> const& scratch = ScratchAllocatorSet::Lease::current();
    BSPBuilder<NavMeshBSPAdaptor>* builder = checkedNew(
        new (scratch.isNull() ? lasting : scratch) BSPBuilder<NavMeshBSPAdaptor>(this, lasting));
    try {
        mNodeSearch = builder->build();
    } catch (...) {
        delete builder;
        throw;
    }
    delete builder;
}

// --- container settings and memory ----------------------------------------------------------

Vec3<float> NavMeshSector::getUpDirection() const { return mContainer->getUpDirection(); }
Vec3<float> const& NavMeshSector::getXAxis() const { return mContainer->getXAxis(); }
Vec3<float> const& NavMeshSector::getYAxis() const { return mContainer->getYAxis(); }

uint32_t NavMeshSector::getNodeMemoryUsage(unsigned int nodeID) const {
    VESK_ASSERT_COND(nodeID < mNumNodes, "nodeID < mNumNodes", "Node id out of range");
    if (nodeID >= mNumNodes) {
        return 0;
    }
    uint32_t bytes = static_cast<uint32_t>(sizeof(NavMeshNode)) + 8 * mNodes[nodeID].mNumEdges;
    if (mHeightDetails != nullptr && mHeightDetails[nodeID].mNumTriangles != 0) {
        bytes += 16 * mHeightDetails[nodeID].mNumPoints + 3 * mHeightDetails[nodeID].mNumTriangles;
    }
    return bytes;
}

uint32_t NavMeshSector::getMemoryUsage() const {
    uint32_t bytes = static_cast<uint32_t>(sizeof(NavMeshSector)) + 16 * mNumVertices;
    for (uint32_t i = 0; i < mNumNodes; ++i) {
        bytes += getNodeMemoryUsage(i);
    }
    for (SectorConnection const* connection : mSectorConnections) {
        bytes += static_cast<uint32_t>(sizeof(SectorConnection)) + 12 * static_cast<uint32_t>(connection->mEdges.size());
    }
    if (mCornerHeights != nullptr) {
        bytes += (mNumNodes + 7) / 8;
    }
    return bytes;
}

// --- sector connections --------------------------------------------------------------------

SectorConnection* NavMeshSector::findSectorConnection(uint32_t neighbourSectorID) const {
    for (SectorConnection* connection : mSectorConnections) {
        if (connection->mSectorB == neighbourSectorID) {
            return connection;
        }
    }
    return nullptr;
}

void NavMeshSector::addSectorConnection(uint32_t neighbourSectorID) {
    removeSectorConnection(neighbourSectorID);
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    SectorConnection* connection = checkedNew(new (allocator) SectorConnection(allocator, getID(), neighbourSectorID));
    try {
        for (uint32_t nodeID = 0; nodeID < mNumNodes; ++nodeID) {
            NavMeshNode const& node = mNodes[nodeID];
            for (uint32_t edgeID = 0; edgeID < node.mNumEdges; ++edgeID) {
                GlobalNodeID neighbour = node.mEdges[edgeID].mNeighbour;
                if (neighbour.isValid() && neighbour.getSectorID() == neighbourSectorID) {
                    connection->mEdges.push_back(SectorConnectionEdge{nodeID, edgeID, neighbour});
                }
            }
        }
        mSectorConnections.push_back(connection);
    } catch (...) {
        delete connection;
        throw;
    }
}

void NavMeshSector::removeSectorConnection(uint32_t neighbourSectorID) {
    for (size_t i = 0; i < mSectorConnections.size(); ++i) {
        if (mSectorConnections[i]->mSectorB == neighbourSectorID) {
            delete mSectorConnections[i];
            mSectorConnections.erase(mSectorConnections.begin() + static_cast<long>(i));
            return;
        }
    }
}

void NavMeshSector::activateSectorConnection(uint32_t neighbourSectorID) {
    SectorConnection* connection = findSectorConnection(neighbourSectorID);
    if (connection == nullptr || connection->mActive) {
        return;
    }
    for (SectorConnectionEdge const& link : connection->mEdges) {
        if (link.mNodeID < mNumNodes && link.mEdgeID < mNodes[link.mNodeID].mNumEdges) {
            mNodes[link.mNodeID].mEdges[link.mEdgeID].mNeighbour = link.mNeighbour;
        }
    }
    connection->mActive = true;
}

void NavMeshSector::deactivateSectorConnection(uint32_t neighbourSectorID) {
    SectorConnection* connection = findSectorConnection(neighbourSectorID);
    if (connection == nullptr || !connection->mActive) {
        return;
    }
    for (SectorConnectionEdge const& link : connection->mEdges) {
        if (link.mNodeID < mNumNodes && link.mEdgeID < mNodes[link.mNodeID].mNumEdges) {
            mNodes[link.mNodeID].mEdges[link.mEdgeID].mNeighbour = GlobalNodeID::INVALID_NODEID;
        }
    }
    connection->mActive = false;
}

void NavMeshSector::clearSectorConnections() {
    for (SectorConnection* connection : mSectorConnections) {
        delete connection;
    }
    mSectorConnections.clear();
}

// --- identity ------------------------------------------------------------------------------

void NavMeshSector::computeUniqueID() {
    Common::Container::Vector<SectorConnection*> switchedOff(allocatorOf(*this));
    for (SectorConnection* connection : mSectorConnections) {
        if (connection->mActive) {
            deactivateSectorConnection(connection->mSectorB);
            switchedOff.push_back(connection);
        }
    }

    Common::Crypto::MD5Builder builder(allocatorOf(*this));
    {
        HashFeeder feed(builder);
        feed.add(mGridInfo.mSectorID);
        feed.add(mGridInfo.mMinX);
        feed.add(mGridInfo.mMinY);
        feed.add(mGridInfo.mEdgeLength);
        feed.add(mBounds.mMin);
        feed.add(mBounds.mMax);
        for (uint32_t i = 0; i < mNumVertices; ++i) {
            feed.add(mVertices[i]);
        }
        feed.add(mNumVertices);
        feed.add(mNumNodes);
        for (uint32_t i = 0; i < mNumNodes; ++i) {
            NavMeshNode const& node = mNodes[i];
            for (uint32_t e = 0; e < node.mNumEdges; ++e) {
                feed.add(node.mEdges[e].mVertexID);
                feed.add(static_cast<uint32_t>(node.mEdges[e].mNeighbour));
            }
            feed.add(node.mHeightClass);
            feed.add(node.mSurfaceTypeID);
            feed.add(node.mFlags);
        }
        feed.add(mCubeSizeDivider);
        feed.add(static_cast<uint32_t>(mSectorConnections.size()));
        for (SectorConnection const* connection : mSectorConnections) {
            for (SectorConnectionEdge const& link : connection->mEdges) {
                feed.add(link.mNodeID);
                feed.add(link.mEdgeID);
                feed.add(static_cast<uint32_t>(link.mNeighbour));
            }
            feed.add(connection->mSectorA);
            feed.add(connection->mSectorB);
        }
        // Only sectors with corner heights or height details hash them, so flat sectors keep
        // their ids.
        if (mNumCornerHeights != 0) {
            feed.add(mNumCornerHeights);
            for (uint32_t i = 0; i < mNumNodes; ++i) {
                if (hasNodeCornerHeights(i)) {
                    feed.add(i);
                }
            }
        }
        for (uint32_t i = 0; i < mNumNodes && mNumHeightDetails != 0; ++i) {
            StoredHeightDetail const& detail = mHeightDetails[i];
            if (detail.mNumTriangles == 0) {
                continue;
            }
            feed.add(i);
            feed.add(detail.mNumPoints);
            for (uint32_t p = 0; p < detail.mNumPoints; ++p) {
                feed.add(detail.mPoints[p]);
            }
            feed.add(detail.mNumTriangles);
            for (uint32_t t = 0; t < 3 * detail.mNumTriangles; ++t) {
                feed.addByte(detail.mTriangles[t]);
            }
        }
    }
    mUniqueID = builder.computeSum();

    for (SectorConnection* connection : switchedOff) {
        activateSectorConnection(connection->mSectorB);
    }
}

}  // namespace Map
}  // namespace VESK
