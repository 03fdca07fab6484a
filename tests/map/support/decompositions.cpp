/*
 * Makes polygons for the convex decompositions to cut and examines the pieces that come out.
 * Pieces refer to vertices by id, so the checks take coordinates from the set that owns the
 * vertices and take ids and neighbours from the output set. Entry k of a polygon holds a vertex
 * and the neighbour across the edge from that vertex to the next, with the last edge closing the
 * loop. Input outlines and pieces run in opposite directions in the working plane, which is why
 * signs and edge directions are swapped where the two are compared.
 */
#include "map/support/decompositions.h"

#include "map/support/polygonsets.h"
#include "map/support/voxelscenes.h"

#include <vesk/common/container/list.h>
#include <vesk/common/geom/utility.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/build/navmeshconnector.h>
#include <vesk/map/build/outlinepolygon.h>
#include <vesk/map/build/polygonedgereducer.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <utility>
#include <vector>

using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::Build::IndexedSurfacePolygon;
using VESK::Map::Build::IndexedSurfacePolygonSet;
using VESK::Map::Build::NavMeshBuildConfig;
using VESK::Map::Build::NavMeshConnector;
using VESK::Map::Build::OutlinePolygon;
using VESK::Map::Build::PolygonEdgeReducer;

namespace VeskTest {

namespace {

// Twice the signed area of `ids` in the plane that the decompositions work in.
double doubleArea(IndexedSurfacePolygonSet const& set, std::vector<uint32_t> const& ids, Vec3<float> const& up) {
    // The shoelace sum over the plane axes u and v: positive for counter-clockwise corners,
    // negative for clockwise ones. The unit square (0,0), (1,0), (1,1), (0,1) adds 0 + 1 + 1 + 0 =
    // 2, twice its area.
    Vec3<float> u;
    Vec3<float> v;
    VESK::Common::Geom::Utility::GetPlaneCoordSystem(u, v, up);
    double area = 0.0;
    for (std::size_t k = 0; k < ids.size(); ++k) {
        Vec3<float> const& a = set.mVertices[ids[k]];
        Vec3<float> const& b = set.mVertices[ids[(k + 1) % ids.size()]];
        // The cast makes each product a double, which holds the product of two floats without
        // rounding.
        area += static_cast<double>(a.dot(u)) * b.dot(v) - static_cast<double>(b.dot(u)) * a.dot(v);
    }
    return area;
}

// A piece's corners, read from the set its vertex ids belong to.
std::string cornersOf(IndexedSurfacePolygonSet const& vertices, IndexedSurfacePolygon const& piece) {
    std::string text;
    for (auto const& entry : piece.mPolygon) {
        Vec3<float> const& p = vertices.mVertices.at(entry.mVertexID);
        text += "(" + std::to_string(p.mX) + "," + std::to_string(p.mY) + "," + std::to_string(p.mZ) + ")";
    }
    return text;
}

// Keeps the order of the entries, so index k here and in mPolygon mean the same corner. The cover
// check relies on this when it reads the neighbour of edge k.
std::vector<uint32_t> idsOf(IndexedSurfacePolygon const& polygon) {
    std::vector<uint32_t> ids;
    for (auto const& entry : polygon.mPolygon) {
        ids.push_back(entry.mVertexID);
    }
    return ids;
}

}  // namespace

// A triangle whose edge from 1 to 2 borders polygon 4 reads "0- 1>4 2-". Neighbours are printed as
// stored, not counted from `first`; a `first` at or past the end gives an empty text.
std::string pieces(IndexedSurfacePolygonSet const& set, std::size_t first) {
    std::string text;
    for (std::size_t i = first; i < set.mPolygons.size(); ++i) {
        text += i == first ? "" : " | ";
        auto const& entries = set.mPolygons[i].mPolygon;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            text += (k == 0 ? "" : " ") + std::to_string(entries[k].mVertexID);
            text += entries[k].mNeighbourID == GlobalNodeID::INVALID_NODEID
                        ? std::string("-")
                        : ">" + std::to_string(entries[k].mNeighbourID);
        }
    }
    return text;
}

// Repeatable for a seed: the values of mt19937 are fixed by the C++ standard, and plain remainders
// are used instead of the library's distributions, whose results may differ between
// implementations. The order of the draws is part of the pattern, so an added draw changes what
// follows it.
IndexedSurfacePolygonSet randomVoxelOutlines(unsigned seed, Vec3<float>& up) {
    std::mt19937 random(seed);
    // Side lengths run from 3 to 8 cells and densities from 40 to 94 percent; seed 7 gives a side
    // of 3 + 1 = 4.
    int const size = 3 + static_cast<int>(seed % 6);
    int const density = 40 + static_cast<int>(random() % 55);
    Scene scene;
    for (int x = 0; x < size; ++x) {
        for (int y = 0; y < size; ++y) {
            if (static_cast<int>(random() % 100) < density) {
                // Multiples of 4 mix surfaces 1 and 2. As those seeds are even, mixed patterns
                // also go through the reduction below. For other seeds nothing is drawn here.
                uint16_t const surface = static_cast<uint16_t>(seed % 4 == 0 ? 1 + random() % 2 : 1);
                scene.cell(x, y, 0.5f, Verdict{true, surface});
            }
        }
    }
    SceneOptions options;
    // Seeds 6, 7 and 8 give the axes 1, 4 and 0.
    options.mainAxis = seed % 3 == 0 ? 1 : (seed % 3 == 1 ? 4 : 0);
    VESK::Common::Container::List<OutlinePolygon> outlines(VESK::Map::Interface::getGlobalAllocator());
    traceOutlines(scene, options, outlines);
    IndexedSurfacePolygonSet in = newPolygonSet();
    addOutlines(in, outlines);
    up = NavMeshBuildConfig::MAIN_AXES[options.mainAxis];
    if (seed % 2 == 0) {
        NavMeshConnector connector(1.0f);
        // For an up vector of length 1 along a coordinate axis, the sum of the components is its
        // sign, 1 or -1.
        connector.connect(in, 2.0f, 2.0f, up.mX + up.mY + up.mZ,
                          NavMeshBuildConfig::VERTICAL_COMPONENTS[options.mainAxis]);
        PolygonEdgeReducer reducer(up, 1.0f);
        reducer.reduce(in);
    }
    return in;
}

void expectPiecesCoverPolygon(IndexedSurfacePolygonSet const& in, uint32_t polygonIndex,
                              IndexedSurfacePolygonSet const& out, uint32_t firstPiece, Vec3<float> const& up,
                              double turnTolerance) {
    IndexedSurfacePolygon const& polygon = in.mPolygons[polygonIndex];
    uint32_t const count = static_cast<uint32_t>(out.mPolygons.size());
    // A failed ASSERT leaves only this function; the calling test runs on.
    ASSERT_GT(count, firstPiece);
    double area = 0.0;
    std::vector<std::pair<uint32_t, uint32_t>> outlineEdges;
    for (uint32_t p = firstPiece; p < count; ++p) {
        IndexedSurfacePolygon const& piece = out.mPolygons[p];
        EXPECT_EQ(polygon.mHeightClass, piece.mHeightClass);
        EXPECT_EQ(polygon.mSurfaceTypeID, piece.mSurfaceTypeID);
        std::vector<uint32_t> const ids = idsOf(piece);
        ASSERT_GE(ids.size(), 3u);
        // Convex: counter-clockwise in the mirrored plane, straight turns allowed.
        for (std::size_t k = 0; k < ids.size(); ++k) {
            // A straight corner has area 0 and passes; with a tolerance of 0.001, a corner of
            // -0.001 still does.
            std::vector<uint32_t> const turn = {ids[k], ids[(k + 1) % ids.size()], ids[(k + 2) % ids.size()]};
            EXPECT_GE(doubleArea(in, turn, up), -turnTolerance) << cornersOf(in, piece);
        }
        // Must be above zero, which also catches a piece whose corners all lie on one line and so
        // pass the turn test.
        double const pieceArea = doubleArea(in, ids, up);
        EXPECT_GT(pieceArea, 0.0) << cornersOf(in, piece);
        area += pieceArea;
        for (std::size_t k = 0; k < ids.size(); ++k) {
            uint32_t const a = ids[k];
            uint32_t const b = ids[(k + 1) % ids.size()];
            uint32_t const neighbour = piece.mPolygon[k].mNeighbourID;
            if (neighbour == GlobalNodeID::INVALID_NODEID) {
                // Stored reversed, to match the direction of the input outline: a piece's edge
                // from 4 to 3 is the outline's edge from 3 to 4.
                outlineEdges.push_back(std::make_pair(b, a));
                continue;
            }
            // A cut: the piece across holds the same edge the other way, naming this one.
            ASSERT_TRUE(neighbour >= firstPiece && neighbour < count && neighbour != p) << neighbour;
            std::vector<uint32_t> const across = idsOf(out.mPolygons[neighbour]);
            bool mutual = false;
            for (std::size_t j = 0; j < across.size(); ++j) {
                mutual = mutual || (across[j] == b && across[(j + 1) % across.size()] == a &&
                                    out.mPolygons[neighbour].mPolygon[j].mNeighbourID == p);
            }
            EXPECT_TRUE(mutual) << cornersOf(in, piece) << " / " << cornersOf(in, out.mPolygons[neighbour]);
        }
    }
    // The outline's own area is negative in this plane, hence the minus. Both sides are doubled
    // areas, so the tolerance applies to the doubled value.
    EXPECT_NEAR(-doubleArea(in, idsOf(polygon), up), area, 1e-6);
    // Every outline edge lies in exactly one piece.
    std::vector<std::pair<uint32_t, uint32_t>> inputEdges;
    std::vector<uint32_t> const ids = idsOf(polygon);
    for (std::size_t k = 0; k < ids.size(); ++k) {
        inputEdges.push_back(std::make_pair(ids[k], ids[(k + 1) % ids.size()]));
    }
    // Sorting makes the order of pieces irrelevant but keeps repeats, so an outline edge that is
    // missing or held by two pieces makes the lists differ.
    std::sort(inputEdges.begin(), inputEdges.end());
    std::sort(outlineEdges.begin(), outlineEdges.end());
    EXPECT_EQ(inputEdges, outlineEdges);
}

// Sums the edges that have a neighbour. A unit square cut along its diagonal adds 1.414 from each
// triangle, and half of that sum is the length of the cut. The halving presumes neighbours named
// from both sides, which expectPiecesCoverPolygon checks.
double cutLength(IndexedSurfacePolygonSet const& vertices, IndexedSurfacePolygonSet const& out, uint32_t firstPiece) {
    double length = 0.0;
    for (uint32_t p = firstPiece; p < out.mPolygons.size(); ++p) {
        auto const& entries = out.mPolygons[p].mPolygon;
        for (std::size_t k = 0; k < entries.size(); ++k) {
            if (entries[k].mNeighbourID == GlobalNodeID::INVALID_NODEID) {
                continue;
            }
            Vec3<float> const d = vertices.mVertices[entries[(k + 1) % entries.size()].mVertexID] -
                                  vertices.mVertices[entries[k].mVertexID];
            length += std::sqrt(static_cast<double>(d.dot(d)));
        }
    }
    return length / 2.0;  // every cut is counted from both sides
}

}  // namespace VeskTest
