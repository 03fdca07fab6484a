#include <vesk/common/debug/assert.h>
#include <vesk/map/build/navmeshconnector.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include "build/edgetouchtest.h"
#include "memory/mapallocator.h"
#include "navmesh/vec3axis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>

#include <emmintrin.h>

namespace VESK {
namespace Map {
namespace Build {

using Common::Container::Vector;
using Common::Math::Vec2;
using Common::Math::Vec3;

namespace {

constexpr uint32_t INVALID = GlobalNodeID::INVALID_NODEID;
// The vertex box is grown by this much before the cells are laid over it.
constexpr float BOX_MARGIN = 0.0001f;
// Candidates whose direction differs more than this from the reverse of the edge's do not
// run along it.
constexpr float PARALLEL_COSINE = 0.99f;
// Heights are differences of floats: a rise built to the step comes out a few ulps above it
// (8.1f - 7.2f is 0.900000095). Rises within this part of a cube above a limit still pass.
constexpr float STEP_ROUNDING = 0.001f;
constexpr float INFINITE = std::numeric_limits<float>::infinity();
// Float steps of the largest plane coordinate by which two edges that lie on each other may
// stand apart: two sectors round the corners on their common border each from its own box.
constexpr float ROUNDING_STEPS = 8.0f;

bool isBorder(SurfacePolygonEdge const& entry) { return entry.mNeighbourID == INVALID; }

float clampToUnit(float t) { return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t); }

// `direction` scaled to length 1; a zero vector stays zero.
Vec2<float> unit(Vec2<float> direction) {
    direction.normalize();
    return direction;
}

// unit(direction) for the `length` (std::sqrt(direction.lengthSquared())) the caller has formed
// already: the same operations as normalize() after its square root.
Vec2<float> unit(Vec2<float> const& direction, float length) {
    if (length == 0.0f) {
        return direction;
    }
    float const inverse = 1.0f / length;
    return Vec2<float>(direction.mX * inverse, direction.mY * inverse);
}

}  // namespace

// --- grid -------------------------------------------------------------------------------------

NavMeshConnector::Grid::Grid(int32_t vertComp, IndexedSurfacePolygonSet const& set) : Grid(vertComp, set, nullptr) {}

NavMeshConnector::Grid::Grid(int32_t vertComp, IndexedSurfacePolygonSet const& set, CancelWatch* watch)
    : mSet(set),
      mVertComp(vertComp),
      mFirst(vertComp == 0 ? &Vec3<float>::mY : &Vec3<float>::mX),
      mSecond(vertComp == 2 ? &Vec3<float>::mY : &Vec3<float>::mZ),
      mUp(vertComp == 0 ? &Vec3<float>::mX : (vertComp == 1 ? &Vec3<float>::mY : &Vec3<float>::mZ)),
      mValid(false),
      mCellSize(0.0f),
      mGridX(0),
      mGridY(0),
      mCellLists(allocatorOf(*this)),
      mLists(allocatorOf(*this)),
      mNodes(allocatorOf(*this)),
      mFreeNode(NONE),
      mEdges(allocatorOf(*this)),
      mFreeEdges(allocatorOf(*this)),
      mWalk(allocatorOf(*this)),
      mSearch(allocatorOf(*this)),
      mQuery(allocatorOf(*this)),
      mRetired(allocatorOf(*this)),
      mOffGrid(allocatorOf(*this)),
      mBorderEnds(allocatorOf(*this)) {
    VESK_ASSERT_COND(vertComp == 0 || vertComp == 1 || vertComp == 2,
                     "mVertComp == 0 || mVertComp == 1 || mVertComp == 2",
                     "vertical component must be in range of [0 .. 2]");
    if (vertComp < 0 || vertComp > 2) {
        return;
    }

    float minX = INFINITE;
    float minY = INFINITE;
    float maxX = -INFINITE;
    float maxY = -INFINITE;
    for (uint32_t v = 0; v < mSet.mVertices.size(); ++v) {
        Vec2<float> const p = planePoint(v);
        minX = p.mX < minX ? p.mX : minX;
        minY = p.mY < minY ? p.mY : minY;
        maxX = p.mX > maxX ? p.mX : maxX;
        maxY = p.mY > maxY ? p.mY : maxY;
    }
    // Room for every border entry at once: growing a list of millions of ends copies it
    // whole, a long stretch without a look at the cancel flag.
    std::size_t borderEntries = 0;
    for (uint32_t i = 0; i < mSet.mPolygons.size(); ++i) {
        for (SurfacePolygonEdge const& entry : mSet.mPolygons[i].mPolygon) {
            borderEntries += isBorder(entry) ? 1 : 0;
        }
    }
    mBorderEnds.reserve(borderEntries);
    double lengthSum = 0.0;
    uint64_t borderEdges = 0;
    for (uint32_t i = 0; i < mSet.mPolygons.size(); ++i) {
        Vector<SurfacePolygonEdge> const& entries = mSet.mPolygons[i].mPolygon;
        for (uint32_t k = 0; k < entries.size(); ++k) {
            Vec2<float> start;
            Vec2<float> end;
            float height = 0.0f;
            if (!isBorder(entries[k])) {
                continue;
            }
            if (watch != nullptr && watch->advance(1)) {
                return;  // cancelled: an invalid grid, thrown away unfilled
            }
            if (edgeEnds(i, k, start, end, height)) {
                lengthSum += static_cast<double>((end - start).length());
                ++borderEdges;
                mBorderEnds.push_back(BorderEnds{i, k, start, end, height});
            }
        }
    }
    if (borderEdges == 0) {
        return;  // nothing to connect
    }
    float cellSize = static_cast<float>(2.0 * lengthSum / static_cast<double>(borderEdges));
    minX -= BOX_MARGIN;
    minY -= BOX_MARGIN;
    maxX += BOX_MARGIN;
    maxY += BOX_MARGIN;
    if (!(std::isfinite(cellSize) && cellSize > 0.0f) || !std::isfinite(minX) || !std::isfinite(minY) ||
        !std::isfinite(maxX) || !std::isfinite(maxY)) {
        return;
    }
    // Cells per axis: the box grown by one cell on every side, divided into whole cells plus
    // one. Counted in double, so that a tiny cell against a wide box cannot overflow.
    double columns = 0.0;
    double rows = 0.0;
    for (;;) {
        double const width = static_cast<double>((maxX + cellSize) - (minX - cellSize));
        double const height = static_cast<double>((maxY + cellSize) - (minY - cellSize));
        if (!std::isfinite(width) || !std::isfinite(height)) {
            return;  // the box grown by a cell no longer fits a float
        }
        columns = std::floor(width / cellSize) + 1.0;
        rows = std::floor(height / cellSize) + 1.0;
        if (columns * rows <= static_cast<double>(MAX_CELLS)) {
            break;
        }
        cellSize *= 2.0f;
    }
    mCellSize = cellSize;
    mOrigin = Vec2<float>(minX - cellSize, minY - cellSize);
    mGridX = static_cast<int32_t>(columns);
    mGridY = static_cast<int32_t>(rows);
    mCellLists.resize(static_cast<std::size_t>(mGridX) * static_cast<std::size_t>(mGridY), NONE);
    mRetired.assign(1, 0);
    mValid = true;
}

NavMeshConnector::Grid::~Grid() = default;

Vec2<float> NavMeshConnector::Grid::planePoint(uint32_t vertexID) const {
    Vec3<float> const& p = mSet.mVertices[vertexID];
    return Vec2<float>(p.*mFirst, p.*mSecond);
}

bool NavMeshConnector::Grid::edgeEnds(uint32_t polygonID, uint32_t edgeID, Vec2<float>& start, Vec2<float>& end,
                                      float& height) const {
    if (polygonID >= mSet.mPolygons.size()) {
        return false;
    }
    Vector<SurfacePolygonEdge> const& entries = mSet.mPolygons[polygonID].mPolygon;
    if (edgeID >= entries.size()) {
        return false;
    }
    uint32_t const a = entries[edgeID].mVertexID;
    uint32_t const b = entries[edgeID + 1 == entries.size() ? 0 : edgeID + 1].mVertexID;
    if (a >= mSet.mVertices.size() || b >= mSet.mVertices.size() || mVertComp < 0 || mVertComp > 2) {
        return false;
    }
    start = planePoint(a);
    end = planePoint(b);
    height = mSet.mVertices[a].*mUp;
    return true;
}

bool NavMeshConnector::Grid::startsOnGrid(Vec2<float> const& start) const {
    if (!mValid) {
        return false;
    }
    // The same test that lets walkCells begin: true exactly when a walk from `start` meets a cell.
    float const px = (start.mX - mOrigin.mX) / mCellSize;
    float const py = (start.mY - mOrigin.mY) / mCellSize;
    return px >= 0.0f && px < static_cast<float>(mGridX) && py >= 0.0f && py < static_cast<float>(mGridY);
}

Vector<uint32_t> const& NavMeshConnector::Grid::walkCells(Vec2<float> const& start, Vec2<float> const& end) {
    mWalk.clear();
    if (!mValid) {
        return mWalk;
    }
    // Both ends in cell units, (coordinate - origin) / cell size, and whether each lies on
    // the grid, [0, columns) x [0, rows): each lane with the scalar operations, so the same
    // values and answers as one end after the other.
    float const columns = static_cast<float>(mGridX);
    float const rows = static_cast<float>(mGridY);
    __m128 const ends = _mm_setr_ps(start.mX, start.mY, end.mX, end.mY);
    __m128 const origin = _mm_setr_ps(mOrigin.mX, mOrigin.mY, mOrigin.mX, mOrigin.mY);
    __m128 const scaled = _mm_div_ps(_mm_sub_ps(ends, origin), _mm_set1_ps(mCellSize));
    __m128 const size = _mm_setr_ps(columns, rows, columns, rows);
    int const onGrid =
        _mm_movemask_ps(_mm_and_ps(_mm_cmpge_ps(scaled, _mm_setzero_ps()), _mm_cmplt_ps(scaled, size)));
    // Only points on the grid convert to cells (this also keeps NaN out of the conversion).
    if ((onGrid & 3) != 3) {
        return mWalk;
    }
    bool const endOnGrid = (onGrid & 12) == 12;
    // Truncated as static_cast<int32_t> truncates, for the values on the grid.
    alignas(16) int32_t cell[4];
    _mm_store_si128(reinterpret_cast<__m128i*>(cell), _mm_cvttps_epi32(scaled));
    alignas(16) float at[4];
    _mm_store_ps(at, scaled);
    float const px = at[0];
    float const py = at[1];
    int32_t const endX = endOnGrid ? cell[2] : -1;
    int32_t const endY = endOnGrid ? cell[3] : -1;
    int32_t x = cell[0];
    int32_t y = cell[1];
    if (x == endX && y == endY) {
        // Most edges are shorter than a cell and end where they start.
        mWalk.push_back(static_cast<uint32_t>(y) * static_cast<uint32_t>(mGridX) + static_cast<uint32_t>(x));
        return mWalk;
    }

    Vec2<float> const direction = unit(Vec2<float>(at[2] - px, at[3] - py));
    float const dx = direction.mX;
    float const dy = direction.mY;
    // Ray parameters of the next x and y cell borders, and their spacing, in four lanes
    // without a branch on the signs: per axis, (cell + 1 - p) / d ahead, (cell - p) / d
    // behind (cell + 0 is the cell itself) and infinite for d zero or not a number; the
    // spacing 1 / |d|, infinite for d zero.
    __m128 const zero = _mm_setzero_ps();
    __m128 const one = _mm_set1_ps(1.0f);
    __m128 const d = _mm_setr_ps(dx, dy, dx, dy);
    __m128 const ahead = _mm_cmpgt_ps(d, zero);
    __m128 const behind = _mm_cmplt_ps(d, zero);
    __m128 const border = _mm_sub_ps(_mm_add_ps(_mm_cvtepi32_ps(_mm_setr_epi32(x, y, 0, 0)), _mm_and_ps(ahead, one)),
                                     _mm_setr_ps(px, py, 0.0f, 0.0f));
    __m128 const numerator = _mm_shuffle_ps(border, one, _MM_SHUFFLE(0, 0, 1, 0));
    __m128 const denominator = _mm_shuffle_ps(d, _mm_andnot_ps(_mm_set1_ps(-0.0f), d), _MM_SHUFFLE(1, 0, 1, 0));
    __m128 const defined = _mm_shuffle_ps(_mm_or_ps(ahead, behind), _mm_cmpneq_ps(d, zero), _MM_SHUFFLE(1, 0, 1, 0));
    __m128 const parameters = _mm_or_ps(_mm_and_ps(defined, _mm_div_ps(numerator, denominator)),
                                        _mm_andnot_ps(defined, _mm_set1_ps(INFINITE)));
    alignas(16) float t[4];
    _mm_store_ps(t, parameters);
    float tx = t[0];
    float ty = t[1];
    float const stepTX = t[2];
    float const stepTY = t[3];
    int32_t const stepX = dx < 0.0f ? -1 : 1;
    int32_t const stepY = dy < 0.0f ? -1 : 1;
    // Each step moves one cell along a fixed direction, so the walk leaves the grid at the
    // latest after crossing it once.
    while (x >= 0 && x < mGridX && y >= 0 && y < mGridY) {
        mWalk.push_back(static_cast<uint32_t>(y) * static_cast<uint32_t>(mGridX) + static_cast<uint32_t>(x));
        if ((x == endX && y == endY) || (dx == 0.0f && dy == 0.0f)) {
            break;
        }
        if (ty <= tx) {
            y += stepY;
            ty += stepTY;
        } else {
            x += stepX;
            tx += stepTX;
        }
    }
    return mWalk;
}

Vector<uint32_t> const& NavMeshConnector::Grid::searchCells(Vector<uint32_t> const& walk, Vec2<float> const& start,
                                                             Vec2<float> const& end, float rounding) {
    bool const alongY = start.mX == end.mX;
    bool const alongX = start.mY == end.mY;
    if (!mValid || walk.empty() || alongX == alongY) {
        return walk;  // not along one axis (or of zero length): its walk
    }
    // The edge's constant coordinate in cell units, and how near it runs to the cell
    // borders below and above it.
    float const across = alongY ? (start.mX - mOrigin.mX) / mCellSize : (start.mY - mOrigin.mY) / mCellSize;
    float const within = rounding / mCellSize;
    float const below = across - std::floor(across);
    int32_t step = 0;
    if (below <= within) {
        step = -1;
    } else if (1.0f - below <= within) {
        step = 1;
    } else {
        return walk;
    }
    mSearch.assign(walk.begin(), walk.end());
    for (uint32_t cell : walk) {
        int32_t x = static_cast<int32_t>(cell % static_cast<uint32_t>(mGridX));
        int32_t y = static_cast<int32_t>(cell / static_cast<uint32_t>(mGridX));
        (alongY ? x : y) += step;
        if (x >= 0 && x < mGridX && y >= 0 && y < mGridY) {
            mSearch.push_back(static_cast<uint32_t>(y) * static_cast<uint32_t>(mGridX) + static_cast<uint32_t>(x));
        }
    }
    return mSearch;
}

void NavMeshConnector::Grid::appendToCell(uint32_t cell, ConnectorEdge* edge, uint32_t retireKey) {
    uint32_t node = mFreeNode;
    if (node != NONE) {
        mFreeNode = mNodes[node].mNext;
        mNodes[node] = CellNode{edge, NONE, retireKey, edge->mHeight, edge->mDirection, 0.0f};
    } else {
        node = static_cast<uint32_t>(mNodes.size());
        mNodes.push_back(CellNode{edge, NONE, retireKey, edge->mHeight, edge->mDirection, 0.0f});
    }
    linkAtTail(mNodes, cell, node);
    ++edge->mRefCount;
}

template <typename Nodes>
void NavMeshConnector::Grid::linkAtTail(Nodes& nodes, uint32_t cell, uint32_t node) {
    uint32_t list = mCellLists[cell];
    if (list == NONE) {
        list = static_cast<uint32_t>(mLists.size());
        mLists.push_back(CellList{node, node});
        mCellLists[cell] = list;
    } else if (mLists[list].mHead == NONE) {
        mLists[list] = CellList{node, node};
    } else {
        nodes[mLists[list].mTail].mNext = node;
        mLists[list].mTail = node;
    }
}

void NavMeshConnector::Grid::abandon() {
    mValid = false;
    mGridX = 0;
    mGridY = 0;
    mCellLists.clear();
    mLists.clear();
    mNodes.clear();
    mFreeNode = NONE;
}

bool NavMeshConnector::Grid::takeFromCell(uint32_t cell, ConnectorEdge* edge) {
    uint32_t const list = mCellLists[cell];
    if (list == NONE) {
        return false;
    }
    CellList& entries = mLists[list];
    uint32_t previous = NONE;
    for (uint32_t node = entries.mHead; node != NONE; previous = node, node = mNodes[node].mNext) {
        if (mNodes[node].mEdge != edge) {
            continue;
        }
        unlink(entries, previous, node);
        return true;
    }
    return false;
}

void NavMeshConnector::Grid::unlink(CellList& entries, uint32_t previous, uint32_t node) {
    CellNode& entry = mNodes[node];
    if (previous == NONE) {
        entries.mHead = entry.mNext;
    } else {
        mNodes[previous].mNext = entry.mNext;
    }
    if (entries.mTail == node) {
        entries.mTail = previous;
    }
    --entry.mEdge->mRefCount;
    entry.mNext = mFreeNode;
    mFreeNode = node;
}

ConnectorEdge* NavMeshConnector::Grid::findInCell(uint32_t cell, uint32_t polygonID, uint32_t edgeID) const {
    uint32_t const list = mCellLists[cell];
    if (list == NONE) {
        return nullptr;
    }
    for (uint32_t node = mLists[list].mHead; node != NONE; node = mNodes[node].mNext) {
        ConnectorEdge* edge = mNodes[node].mEdge;
        if (listed(mNodes[node]) && edge->mPolygonID == polygonID && edge->mEdgeID == edgeID) {
            return edge;
        }
    }
    return nullptr;
}

ConnectorEdge* NavMeshConnector::Grid::makeRecord(uint32_t polygonID, uint32_t edgeID, float height,
                                                  Vec2<float> const& start, Vec2<float> const& end,
                                                  Vec2<float> const& delta, float lengthSquared, float length,
                                                  Vec2<float> const& direction) {
    ConnectorEdge* edge = nullptr;
    if (!mFreeEdges.empty()) {
        edge = mFreeEdges.back();
        mFreeEdges.pop_back();
        *edge = ConnectorEdge();
    } else {
        mEdges.push_back(ConnectorEdge());
        edge = &mEdges[mEdges.size() - 1];
    }
    edge->mPolygonID = polygonID;
    edge->mEdgeID = edgeID;
    edge->mHeight = height;
    edge->mStart = start;
    edge->mEnd = end;
    edge->mDelta = delta;
    edge->mLengthSquared = lengthSquared;
    edge->mLength = length;
    edge->mDirection = direction;
    return edge;
}

ConnectorEdge* NavMeshConnector::Grid::makeRecord(uint32_t polygonID, uint32_t edgeID, float height,
                                                  Vec2<float> const& start, Vec2<float> const& end) {
    Vec2<float> const delta = end - start;
    float const lengthSquared = delta.lengthSquared();
    float const length = std::sqrt(lengthSquared);
    return makeRecord(polygonID, edgeID, height, start, end, delta, lengthSquared, length, unit(delta, length));
}

void NavMeshConnector::Grid::insertEdge(uint32_t polygonID, uint32_t edgeID) {
    Vec2<float> start;
    Vec2<float> end;
    float height = 0.0f;
    if (!mValid || !edgeEnds(polygonID, edgeID, start, end, height)) {
        return;
    }
    Vector<uint32_t> const& cells = walkCells(start, end);
    if (cells.empty()) {
        return;
    }
    ConnectorEdge* edge = makeRecord(polygonID, edgeID, height, start, end);
    for (uint32_t cell : cells) {
        appendToCell(cell, edge, KEPT_UNTIL_REMOVED);
    }
}

void NavMeshConnector::Grid::fill(CancelWatch& watch) {
    if (!mValid) {
        return;
    }
    mRetired.assign(mSet.mPolygons.size() + 1, 0);
    mOffGrid.assign(mSet.mPolygons.size(), 0);
    // The first nodes go into segments that never move, numbered as mNodes would number
    // them: a growing array of millions of nodes would copy itself whole, a long stretch
    // without a look at the cancel flag. The layout below moves them into mNodes.
    Common::Container::SegmentVector<CellNode, FILL_SEGMENT_SIZE> filled(allocatorOf(*this));
    // The set has not changed since the constructor read its border edges.
    for (BorderEnds const& border : mBorderEnds) {
        if (watch.advance(1)) {
            abandon();  // the grid is thrown away unsearched
            return;
        }
        Vector<uint32_t> const& cells = walkCells(border.mStart, border.mEnd);
        if (cells.empty()) {
            mOffGrid[border.mPolygonID] = 1;
            continue;
        }
        ConnectorEdge* edge =
            makeRecord(border.mPolygonID, border.mEdgeID, border.mHeight, border.mStart, border.mEnd);
        for (uint32_t cell : cells) {
            uint32_t const node = filled.size();
            filled.push_back(CellNode{edge, NONE, border.mPolygonID + 1, edge->mHeight, edge->mDirection, 0.0f});
            linkAtTail(filled, cell, node);
            ++edge->mRefCount;
        }
    }
    mBorderEnds.clear();
    mBorderEnds.shrink_to_fit();
    // The nodes came polygon after polygon, so a cell's list hops across the whole array:
    // lay each list out in a row, in the same order, for the searches that follow. A quarter
    // more room takes the re-insertions of the pass, which add a few percent, without a copy.
    std::size_t const count = filled.size();
    mNodes.clear();
    mNodes.reserve(count + count / 4);
    for (CellList& entries : mLists) {
        uint32_t const head = static_cast<uint32_t>(mNodes.size());
        for (uint32_t node = entries.mHead; node != NONE; node = filled[node].mNext) {
            if (watch.advance(1)) {
                abandon();
                return;
            }
            mNodes.push_back(filled[node]);
            mNodes.back().mNext = static_cast<uint32_t>(mNodes.size());
        }
        if (mNodes.size() > head) {
            mNodes.back().mNext = NONE;
            entries.mHead = head;
            entries.mTail = static_cast<uint32_t>(mNodes.size() - 1);
        }
    }
    // A fresh grid has no freed nodes, so every node sits in a list and was moved.
    mFreeNode = NONE;
}

void NavMeshConnector::Grid::retire(uint32_t polygonID) {
    if (polygonID + 1 < mRetired.size()) {
        mRetired[polygonID + 1] = 1;
    }
}

template <typename Accept>
ConnectorEdge* NavMeshConnector::Grid::firstAccepted(Vector<uint32_t> const& cells, float height, float tolerance,
                                                     Vec2<float> const& direction, Accept const& accept) {
    static_assert(offsetof(CellNode, mDirection) == offsetof(CellNode, mHeight) + 4 &&
                      offsetof(CellNode, mZero) == offsetof(CellNode, mHeight) + 12,
                  "a node's height, direction and zero form one block");
    CellNode* nodes = mNodes.data();
    uint8_t const* retired = mRetired.data();
    // Lane 0 of the product below is the node's height times 0, lanes 1 and 2 the products
    // of the dot product, lane 3 zero times zero.
    __m128 const along = _mm_setr_ps(0.0f, direction.mX, direction.mY, 0.0f);
    __m128 const limits = _mm_setr_ps(tolerance, PARALLEL_COSINE, 0.0f, 0.0f);
    __m128 const sign = _mm_set1_ps(-0.0f);
    __m128 const tested = _mm_set_ss(height);
    for (uint32_t cell : cells) {
        uint32_t const list = mCellLists[cell];
        if (list == NONE) {
            continue;
        }
        CellList& entries = mLists[list];
        uint32_t previous = NONE;
        uint32_t node = entries.mHead;
        while (node != NONE) {
            CellNode& entry = nodes[node];
            uint32_t const next = entry.mNext;
            if (retired[entry.mRetireKey] != 0) {
                // Taken out when its polygon's turn came: unlink it now that the walk is here.
                unlink(entries, previous, node);
                node = next;
                continue;
            }
            // A record listed in several cells may be offered more than once; the first
            // accepted one is the same as in the query's list, where it comes once. Both
            // filters are formed from the node, |height - tested| <= tolerance and
            // -(direction . node direction) >= PARALLEL_COSINE with the scalar operations in
            // their order, and joined into one branch: which records pass them follows no
            // pattern a branch predictor could learn. Polygons all run the same way round,
            // so the edge of the polygon across a border runs against the border's own: an
            // edge that runs with it belongs to a polygon on the same side (the far side of
            // a sliver, say), and a link to it would lead a walk back the way it came.
            __m128 const block = _mm_loadu_ps(&entry.mHeight);  // height, direction x, y, 0
            __m128 const products = _mm_mul_ps(block, along);
            __m128 const dot = _mm_add_ss(_mm_shuffle_ps(products, products, _MM_SHUFFLE(1, 1, 1, 1)),
                                          _mm_shuffle_ps(products, products, _MM_SHUFFLE(2, 2, 2, 2)));
            __m128 const offset = _mm_andnot_ps(sign, _mm_sub_ss(block, tested));
            // lane 0: tolerance >= |height - tested|, lane 1: -dot >= PARALLEL_COSINE
            __m128 const pass = _mm_cmpge_ps(_mm_unpacklo_ps(limits, _mm_xor_ps(sign, dot)),
                                             _mm_unpacklo_ps(offset, _mm_shuffle_ps(limits, limits, 1)));
            if ((_mm_movemask_ps(pass) & 3) == 3 && accept(*entry.mEdge)) {
                return entry.mEdge;
            }
            previous = node;
            node = next;
        }
    }
    return nullptr;
}

bool NavMeshConnector::Grid::removeEdge(uint32_t polygonID, uint32_t edgeID) {
    Vec2<float> start;
    Vec2<float> end;
    float height = 0.0f;
    ConnectorEdge* edgeToRemove = nullptr;
    if (mValid && edgeEnds(polygonID, edgeID, start, end, height)) {
        Vector<uint32_t> const& cells = walkCells(start, end);
        if (!cells.empty()) {
            edgeToRemove = findInCell(cells[0], polygonID, edgeID);
        }
        if (edgeToRemove != nullptr) {
            for (uint32_t cell : cells) {
                takeFromCell(cell, edgeToRemove);
            }
        }
    }
    VESK_ASSERT(edgeToRemove != NULL, "edge not found");
    if (edgeToRemove == nullptr) {
        return false;
    }
    VESK_ASSERT(edgeToRemove->mRefCount == 0, "reference count of the edge must be zero");
    bool const clean = edgeToRemove->mRefCount == 0;
    // Listed in cells its present walk misses: take it out of all, so that no cell keeps
    // pointing at a freed record.
    for (uint32_t cell = 0; cell < mCellLists.size() && edgeToRemove->mRefCount != 0; ++cell) {
        while (takeFromCell(cell, edgeToRemove)) {
        }
    }
    mFreeEdges.push_back(edgeToRemove);
    return clean;
}

Vector<ConnectorEdge*> const& NavMeshConnector::Grid::queryEdges(uint32_t polygonID, uint32_t edgeID,
                                                                 float tolerance) {
    mQuery.clear();
    Vec2<float> start;
    Vec2<float> end;
    float height = 0.0f;
    if (mValid && edgeEnds(polygonID, edgeID, start, end, height)) {
        queryNear(start, end, height, tolerance);
    }
    return mQuery;
}

Vector<ConnectorEdge*> const& NavMeshConnector::Grid::queryNear(Vec2<float> const& start, Vec2<float> const& end,
                                                                float height, float tolerance) {
    mQuery.clear();
    CellNode const* nodes = mNodes.data();
    for (uint32_t cell : walkCells(start, end)) {
        uint32_t const list = mCellLists[cell];
        if (list == NONE) {
            continue;
        }
        for (uint32_t node = mLists[list].mHead; node != NONE; node = nodes[node].mNext) {
            if (!listed(nodes[node]) || !(std::fabs(nodes[node].mHeight - height) <= tolerance)) {
                continue;
            }
            ConnectorEdge* edge = nodes[node].mEdge;
            if (!edge->mQueryMark) {
                edge->mQueryMark = true;
                mQuery.push_back(edge);
            }
        }
    }
    for (ConnectorEdge* edge : mQuery) {
        edge->mQueryMark = false;
    }
    return mQuery;
}

void NavMeshConnector::Grid::getCellEdges(int32_t x, int32_t y, Vector<ConnectorEdge const*>& out) const {
    if (x < 0 || y < 0 || x >= mGridX || y >= mGridY) {
        return;
    }
    uint32_t const cell = static_cast<uint32_t>(y) * static_cast<uint32_t>(mGridX) + static_cast<uint32_t>(x);
    uint32_t const list = mCellLists[cell];
    if (list == NONE) {
        return;
    }
    for (uint32_t node = mLists[list].mHead; node != NONE; node = mNodes[node].mNext) {
        if (listed(mNodes[node])) {
            out.push_back(mNodes[node].mEdge);
        }
    }
}

// --- connection -------------------------------------------------------------------------------

namespace {

/// The largest magnitude of a plane coordinate on `grid` (the box of the set's vertices it
/// was laid over, grown by a cell).
float largestCoordinate(NavMeshConnector::Grid const& grid) {
    Vec2<float> const low = grid.getOrigin();
    float const highX = low.mX + grid.getCellSize() * static_cast<float>(grid.getGridX());
    float const highY = low.mY + grid.getCellSize() * static_cast<float>(grid.getGridY());
    return std::max(std::max(std::fabs(low.mX), std::fabs(highX)), std::max(std::fabs(low.mY), std::fabs(highY)));
}

}  // namespace

/// The work of one connect call on one polygon after another: the queue of edges still to
/// test and the edges to put back into the grid.
class NavMeshConnector::Pass {
public:
    Pass(NavMeshConnector const& connector, IndexedSurfacePolygonSet& set, Grid& grid, float maxStepUp,
         float maxStepDown, float upSign, CancelWatch& watch)
        : mConnector(connector),
          mSet(set),
          mGrid(grid),
          mMaxStepUp(maxStepUp + connector.mStepRounding),
          mMaxStepDown(maxStepDown + connector.mStepRounding),
          mTolerance(mMaxStepUp > mMaxStepDown ? mMaxStepUp : mMaxStepDown),
          mUpSign(upSign),
          mRounding(connector.mStepRounding +
                    ROUNDING_STEPS * std::numeric_limits<float>::epsilon() * largestCoordinate(grid)),
          mPolygonHeight(0.0f),
          mQueue(allocatorOf(connector)),
          mQueueHead(0),
          mReinsert(allocatorOf(connector)),
          mReinsertCells(allocatorOf(connector)),
          mWatch(watch) {}

    void connectPolygon(uint32_t polygonID) {
        Vector<SurfacePolygonEdge> const& entries = mSet.mPolygons[polygonID].mPolygon;
        if (entries.empty()) {
            return;
        }
        if (!hasVertex(entries[0].mVertexID)) {
            return;  // no height to compare its edges with
        }
        int32_t const vertComp = mGrid.getVertComp();
        mPolygonHeight = axisComponent(mSet.mVertices[entries[0].mVertexID], static_cast<uint32_t>(vertComp)) * mUpSign;

        if (mQueueHead != mQueue.size()) {
            Common::Debug::ShowAssertMessage("edgeQueue.empty()", __FILE__, __LINE__);
        }
        mQueue.clear();
        mQueueHead = 0;
        mReinsert.clear();
        mReinsertCells.clear();
        // The polygon's records leave the grid all at once, so that it never matches itself;
        // searches unlink them where they meet them, instead of three walks per edge here.
        mGrid.retire(polygonID);
        // Only the polygon under test gains vertices and links, so its border edges are still
        // the ones the grid was filled with, and fill() noted whether any of them got no record.
        bool const offGrid = mGrid.mOffGrid[polygonID] != 0;
        if (!offGrid) {
            // Every border edge, written in a row without a branch on which entries are borders.
            uint32_t const count = static_cast<uint32_t>(entries.size());
            mQueue.resize(count);
            uint32_t* queue = mQueue.data();
            uint32_t queued = 0;
            for (uint32_t k = 0; k < count; ++k) {
                queue[queued] = k;
                queued += isBorder(entries[k]) ? 1 : 0;
            }
            mQueue.resize(queued);
        }
        for (uint32_t k = 0; offGrid && k < entries.size(); ++k) {
            if (!isBorder(entries[k])) {
                continue;
            }
            Vec2<float> start;
            Vec2<float> end;
            float height = 0.0f;
            // An edge without valid vertices was never inserted; its test reports it. One whose
            // walk starts off the grid got no record either: removeEdge reports that.
            if (mGrid.edgeEnds(polygonID, k, start, end, height) && !mGrid.startsOnGrid(start) &&
                !mGrid.removeEdge(polygonID, k)) {
                continue;
            }
            mQueue.push_back(k);
        }
        while (mQueueHead < mQueue.size()) {
            if (mWatch.advance(1)) {
                // The set is being thrown away: no need to list this polygon's edges again.
                mQueueHead = mQueue.size();
                return;
            }
            testEdge(polygonID, mQueue[mQueueHead++]);
        }
        for (Reinsert const& r : mReinsert) {
            r.mRecord->mEdgeID = r.mEdgeID;
            for (uint32_t c = 0; c < r.mCellCount; ++c) {
                mGrid.appendToCell(mReinsertCells[r.mFirstCell + c], r.mRecord, Grid::KEPT_UNTIL_REMOVED);
            }
        }
    }

private:
    /// An edge linked or rejected for its height, to be listed again once its polygon is
    /// done: its record (made when it was tested, with the same values insertEdge takes),
    /// its walk's cells in mReinsertCells, and its index as later splits shift it.
    struct Reinsert {
        uint32_t mEdgeID;
        ConnectorEdge* mRecord;
        uint32_t mFirstCell;
        uint32_t mCellCount;
    };

    bool hasVertex(uint32_t vertexID) const {
        if (vertexID < mSet.mVertices.size()) {
            return true;
        }
        Common::Debug::ShowAssertMessage("convexPoly.mPolygon[edgeID].mVertexID < convexPolys.mVertices.size()",
                                         __FILE__, __LINE__);
        return false;
    }

    void testEdge(uint32_t polygonID, uint32_t edgeID) {
        Vector<SurfacePolygonEdge>& entries = mSet.mPolygons[polygonID].mPolygon;
        uint32_t const numEdges = static_cast<uint32_t>(entries.size());
        VESK_ASSERT(edgeID < numEdges, "edgeID : " << edgeID << " >= numEdges: " << numEdges);
        if (edgeID >= numEdges || !hasVertex(entries[edgeID].mVertexID)) {
            return;
        }
        Vec2<float> s;
        Vec2<float> e;
        float height = 0.0f;
        if (!mGrid.edgeEnds(polygonID, edgeID, s, e, height)) {
            return;  // its end vertex is reported with the following edge
        }
        Vec2<float> const se = e - s;
        float const lengthSquared = se.lengthSquared();
        float const length = std::sqrt(lengthSquared);
        Vec2<float> const u = unit(se, length);
        // An overlap of exactly half a cube, the least a link takes, often comes out a few
        // float steps short of it (parameters along the edge are quotients): the rounding
        // allowance keeps such facing edges linked.
        float const z = (mConnector.mMinOverlap - mConnector.mStepRounding) / length;
        float const cover = mConnector.mCoverTolerance / length;
        float const onLine = mConnector.mPointOnLineTolerance;

        // Made for every edge, used only for those of non-zero length: no candidate runs along
        // the zero direction of the others.
        EdgeTouchTest const touch(s, e, se, lengthSquared, length, onLine);
        float x = 0.0f;
        float y = 0.0f;
        // Of the candidates that run along the edge (the grid's search checks that), touch it
        // and overlap it enough, the one whose ends lie nearest its line; the first of equals
        // in the query's order. Where a sliver of a polygon lies along the edge, the polygon
        // beyond the sliver passes the tests too, within the tolerances, and a link to it
        // would skip the sliver and leave a wedge that no node covers. Nor is an edge beside
        // a gap taken: only a candidate whose ends lie on the edge's line, within the
        // rounding allowance, lies on it; across a sliver that no polygon covers (where two
        // outlines were reduced apart) the edges stay border edges. A candidate whose ends
        // lie exactly on the line is the nearest there can be, so the search ends there.
        // Listed edges keep the ends their record took: only the polygon under test changes,
        // and its edges are out of the grid.
        float const offLimit = 2.0f * mRounding;
        ConnectorEdge const* candidate = nullptr;
        float nearest = 0.0f;
        auto const alongside = [&](ConnectorEdge const& listed) {
            float along1 = 0.0f;
            float along2 = 0.0f;
            if (!touch.touches(&listed.mStart.mX, along1, along2)) {
                return false;
            }
            float const t1 = clampToUnit(along1);
            float const t2 = clampToUnit(along2);
            float const low = t1 < t2 ? t1 : t2;
            float const high = t1 < t2 ? t2 : t1;
            if (high - low < z) {
                return false;
            }
            float const off = std::fabs(u.cross(listed.mStart - s)) + std::fabs(u.cross(listed.mEnd - s));
            if (off <= offLimit && (candidate == nullptr || off < nearest) &&
                (!mConnector.mSlopedEdges || slopedStep(polygonID, edgeID, listed, s, se, low, high))) {
                candidate = &listed;
                nearest = off;
                x = low;
                y = high;
                return off == 0.0f;  // none can be nearer
            }
            return false;
        };
        Vector<uint32_t> const& cells = mGrid.walkCells(s, e);
        mGrid.firstAccepted(mGrid.searchCells(cells, s, e, mRounding), height,
                            mConnector.mSlopedEdges ? std::numeric_limits<float>::max() : mTolerance, u, alongside);
        if (candidate == nullptr) {
            return;  // stays a border edge, out of the grid
        }
        float const h = candidate->mHeight * mUpSign;
        float const g = mPolygonHeight;
        if (!mConnector.mSlopedEdges && ((h > g && h - g > mMaxStepUp) || (h <= g && g - h > mMaxStepDown))) {
            // too high or too low: stays a border edge
            keep(polygonID, edgeID, height, s, e, se, lengthSquared, length, u, cells);
            return;
        }
        if (x < cover && y > 1.0f - cover) {
            entries[edgeID].mNeighbourID = candidate->mPolygonID;
            keep(polygonID, edgeID, height, s, e, se, lengthSquared, length, u, cells);
        } else if (x < cover && y <= 1.0f - cover) {
            float const at[1] = {y};
            split(polygonID, edgeID, at, 1);
        } else if (x >= cover && y > 1.0f - cover) {
            float const at[1] = {x};
            split(polygonID, edgeID, at, 1);
        } else if (x >= cover && y <= 1.0f - cover) {
            float const at[2] = {x, y};
            split(polygonID, edgeID, at, 2);
        } else {
            VESK_ASSERT_ALWAYS("fourth case ?!? should not happen");
        }
    }

    // Whether `listed` lies within the step limits of edge `edgeID` of polygon `polygonID`
    // (plane start `s`, delta `se`) at both ends of their overlap, edge parameters `low` and
    // `high`: the height difference of two straight edges changes linearly along them.
    bool slopedStep(uint32_t polygonID, uint32_t edgeID, ConnectorEdge const& listed, Vec2<float> const& s,
                    Vec2<float> const& se, float low, float high) const {
        Vector<SurfacePolygonEdge> const& entries = mSet.mPolygons[polygonID].mPolygon;
        if (listed.mPolygonID >= mSet.mPolygons.size()) {
            return false;
        }
        Vector<SurfacePolygonEdge> const& other = mSet.mPolygons[listed.mPolygonID].mPolygon;
        if (listed.mEdgeID >= other.size()) {
            return false;
        }
        uint32_t const ids[4] = {entries[edgeID].mVertexID, entries[(edgeID + 1) % entries.size()].mVertexID,
                                 other[listed.mEdgeID].mVertexID,
                                 other[(listed.mEdgeID + 1) % other.size()].mVertexID};
        for (uint32_t id : ids) {
            if (id >= mSet.mVertices.size()) {
                return false;
            }
        }
        uint32_t const vertComp = static_cast<uint32_t>(mGrid.getVertComp());
        float const h0 = axisComponent(mSet.mVertices[ids[0]], vertComp) * mUpSign;
        float const h1 = axisComponent(mSet.mVertices[ids[1]], vertComp) * mUpSign;
        float const c0 = axisComponent(mSet.mVertices[ids[2]], vertComp) * mUpSign;
        float const c1 = axisComponent(mSet.mVertices[ids[3]], vertComp) * mUpSign;
        float const at[2] = {low, high};
        for (float t : at) {
            Vec2<float> const p = s + se * t;
            float const tau = listed.mLengthSquared > 0.0f
                                  ? clampToUnit((p - listed.mStart).dot(listed.mDelta) / listed.mLengthSquared)
                                  : 0.0f;
            float const rise = (c0 + (c1 - c0) * tau) - (h0 + (h1 - h0) * t);
            if ((rise > 0.0f && rise > mMaxStepUp) || (rise <= 0.0f && -rise > mMaxStepDown)) {
                return false;
            }
        }
        return true;
    }

    // Puts the edge on the re-insertion list with a record of its ends and the cells it crosses.
    void keep(uint32_t polygonID, uint32_t edgeID, float height, Vec2<float> const& start, Vec2<float> const& end,
              Vec2<float> const& delta, float lengthSquared, float length, Vec2<float> const& direction,
              Vector<uint32_t> const& cells) {
        ConnectorEdge* const record =
            mGrid.makeRecord(polygonID, edgeID, height, start, end, delta, lengthSquared, length, direction);
        mReinsert.push_back(Reinsert{edgeID, record, static_cast<uint32_t>(mReinsertCells.size()),
                                     static_cast<uint32_t>(cells.size())});
        mReinsertCells.insert(mReinsertCells.end(), cells.begin(), cells.end());
    }

    // Cuts edge `edgeID` at the ascending parameters `at` (`count` of them) and queues the
    // parts, the last one first.
    void split(uint32_t polygonID, uint32_t edgeID, float const* at, uint32_t count) {
        Vector<SurfacePolygonEdge>& entries = mSet.mPolygons[polygonID].mPolygon;
        uint32_t const next = edgeID + 1 == entries.size() ? 0 : edgeID + 1;
        Vec3<float> const start = mSet.mVertices[entries[edgeID].mVertexID];
        Vec3<float> const end = mSet.mVertices[entries[next].mVertexID];
        for (uint32_t j = 0; j < count; ++j) {
            uint32_t const vertexID = static_cast<uint32_t>(mSet.mVertices.size());
            mSet.mVertices.push_back(start + (end - start) * at[j]);
            entries.insert(entries.begin() + edgeID + 1 + j, SurfacePolygonEdge(vertexID, INVALID));
        }
        // Queued and listed edges behind the cut keep denoting the same edge.
        for (std::size_t q = mQueueHead; q < mQueue.size(); ++q) {
            mQueue[q] += mQueue[q] > edgeID ? count : 0;
        }
        for (Reinsert& listed : mReinsert) {
            listed.mEdgeID += listed.mEdgeID > edgeID ? count : 0;
        }
        for (uint32_t j = count + 1; j > 0; --j) {
            mQueue.push_back(edgeID + j - 1);
        }
    }

    NavMeshConnector const& mConnector;
    IndexedSurfacePolygonSet& mSet;
    Grid& mGrid;
    // The limits with the connector's allowance for rounding, and the larger of the two.
    float const mMaxStepUp;
    float const mMaxStepDown;
    float const mTolerance;
    float const mUpSign;
    // How far to the side of a tested edge an edge lying on it may run: the connector's
    // rounding allowance and a few float steps of the set's largest plane coordinate.
    float const mRounding;
    float mPolygonHeight;
    Vector<uint32_t> mQueue;
    std::size_t mQueueHead;
    Vector<Reinsert> mReinsert;
    Vector<uint32_t> mReinsertCells;
    CancelWatch& mWatch;  ///< one step per edge tested
};

NavMeshConnector::NavMeshConnector(float cubeSize)
    : mMinOverlap(cubeSize * 0.5f),
      mCoverTolerance(cubeSize * 0.25f),
      mPointOnLineTolerance(cubeSize * 0.25f),
      mStepRounding(cubeSize * STEP_ROUNDING) {}

NavMeshConnector::~NavMeshConnector() = default;

void NavMeshConnector::connect(IndexedSurfacePolygonSet& set, float maxStepUp, float maxStepDown, float upSign,
                               int32_t vertComp) {
    std::unique_ptr<Grid> grid(checkedNew(new (allocatorOf(*this)) Grid(vertComp, set, &mCancelWatch)));
    if (!grid->isValid()) {
        return;
    }
    grid->fill(mCancelWatch);
    uint32_t const numPolygons = static_cast<uint32_t>(set.mPolygons.size());
    Pass pass(*this, set, *grid, maxStepUp, maxStepDown, upSign, mCancelWatch);
    for (uint32_t i = 0; i < numPolygons && !mCancelWatch.cancelled(); ++i) {
        pass.connectPolygon(i);
    }
    if (mSlopedEdges && !mCancelWatch.cancelled()) {
        dropOneWayLinks(set);
    }
}

void NavMeshConnector::dropOneWayLinks(IndexedSurfacePolygonSet& set) {
    // Sloped outlines of regions that were not joined are thinned each on its own, so two of
    // them may overlap along a third polygon's side: each edge then finds the third polygon
    // across it, while the third polygon's edge takes only the nearer of the two. A link the
    // polygon across does not return leads where a search from there cannot come back, so
    // the path search and the parts of the mesh would disagree: such an edge stays a border.
    uint32_t const numPolygons = static_cast<uint32_t>(set.mPolygons.size());
    for (uint32_t p = 0; p < numPolygons; ++p) {
        for (SurfacePolygonEdge& entry : set.mPolygons[p].mPolygon) {
            uint32_t const q = entry.mNeighbourID;
            if (q >= numPolygons || q == p) {
                continue;  // a border, or a link the caller keeps outside the set
            }
            bool returned = false;
            for (SurfacePolygonEdge const& back : set.mPolygons[q].mPolygon) {
                if (back.mNeighbourID == p) {
                    returned = true;
                    break;
                }
            }
            if (!returned) {
                entry.mNeighbourID = INVALID;
            }
        }
    }
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
