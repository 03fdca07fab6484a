/*
 * Builds polygon sets from hand-written corners or from outlines and turns them back into text
 * that a test can compare. Corner lists come from the shape helpers, go into a set as polygons
 * whose entries index the set's shared vertex array, and are read back through those indices. No
 * vertex is reused, so corners at equal positions still get separate indices.
 */
#include "map/support/polygonsets.h"

#include <vesk/map/interface.h>
#include <vesk/map/navmesh/globalnodeid.h>

#include <sstream>

using VESK::Common::Math::Vec3;
using VESK::Map::GlobalNodeID;
using VESK::Map::Build::IndexedSurfacePolygon;
using VESK::Map::Build::IndexedSurfacePolygonSet;
using VESK::Map::Build::OutlinePolygon;
using VESK::Map::Build::SurfacePolygonEdge;

namespace VeskTest {

IndexedSurfacePolygonSet newPolygonSet() {
    return IndexedSurfacePolygonSet(VESK::Map::Interface::getGlobalAllocator());
}

uint32_t addPolygon(IndexedSurfacePolygonSet& set, std::vector<Vec3<float>> const& corners, uint32_t heightClass,
                    uint16_t surfaceTypeID) {
    IndexedSurfacePolygon polygon(set.mPolygons.get_allocator().getAllocator());
    polygon.mHeightClass = heightClass;
    polygon.mSurfaceTypeID = surfaceTypeID;
    for (Vec3<float> const& corner : corners) {
        // The size before the push below is the index the corner is about to get: in a set that
        // already holds 4 vertices, the first corner becomes vertex 4. Swapping the two pushes
        // would shift each index by one.
        polygon.mPolygon.push_back(SurfacePolygonEdge(static_cast<uint32_t>(set.mVertices.size()),
                                                      GlobalNodeID::INVALID_NODEID));
        set.mVertices.push_back(corner);
    }
    set.mPolygons.push_back(polygon);
    return static_cast<uint32_t>(set.mPolygons.size() - 1);
}

std::vector<Vec3<float>> square(float x0, float y0, float x1, float y1, float z) {
    return {Vec3<float>(x0, y0, z), Vec3<float>(x1, y0, z), Vec3<float>(x1, y1, z), Vec3<float>(x0, y1, z)};
}

std::vector<Vec3<float>> corners(std::vector<std::pair<float, float>> const& xy, float z) {
    std::vector<Vec3<float>> out;
    for (auto const& p : xy) {
        out.push_back(Vec3<float>(p.first, p.second, z));
    }
    return out;
}

// The base runs left to right, then the teeth are traced right to left to stay counter-clockwise.
// For 2 teeth: (0,0) (3,0), then (3,11) (2,11) (2,1) (1,1) for t = 1, then (1,11) (0,11) for t =
// 0. The last tooth has no gap to its left, and the edge back to (0,0) closes it.
std::vector<std::pair<float, float>> comb(int teeth) {
    std::vector<std::pair<float, float>> out = {{0, 0}, {2.0f * teeth - 1, 0}};
    for (int t = teeth - 1; t >= 0; --t) {
        out.push_back({2.0f * t + 1, 11});
        out.push_back({2.0f * t, 11});
        if (t > 0) {
            out.push_back({2.0f * t, 1});
            out.push_back({2.0f * t - 1, 1});
        }
    }
    return out;
}

void addOutlines(IndexedSurfacePolygonSet& set, VESK::Common::Container::List<OutlinePolygon> const& outlines) {
    for (OutlinePolygon const& outline : outlines) {
        IndexedSurfacePolygon polygon(set.mPolygons.get_allocator().getAllocator());
        polygon.mHeightClass = outline.mHeightClass;
        polygon.mSurfaceTypeID = outline.mSurfaceTypeID;
        for (uint32_t k = 0; k < outline.mOutline.size(); ++k) {
            // For a bridge, k is a position within this outline, not a polygon index in the set.
            uint32_t const neighbour = outline.mOutline[k].mBridge ? k : GlobalNodeID::INVALID_NODEID;
            polygon.mPolygon.push_back(SurfacePolygonEdge(static_cast<uint32_t>(set.mVertices.size()), neighbour));
            set.mVertices.push_back(outline.mOutline[k].mPosition);
        }
        set.mPolygons.push_back(polygon);
    }
}

std::string shape(IndexedSurfacePolygonSet const& set, uint32_t index) {
    std::ostringstream text;
    IndexedSurfacePolygon const& polygon = set.mPolygons.at(index);
    for (std::size_t k = 0; k < polygon.mPolygon.size(); ++k) {
        SurfacePolygonEdge const& entry = polygon.mPolygon[k];
        Vec3<float> const& p = set.mVertices.at(entry.mVertexID);
        // Adding 0.0f turns a negative zero into plain zero, so it prints as "0" and not "-0". The
        // stream's default precision keeps six significant digits, so smaller differences don't
        // show.
        text << (k == 0 ? "" : " ") << "(" << p.mX + 0.0f << "," << p.mY + 0.0f << "," << p.mZ + 0.0f << ")";
        if (entry.mNeighbourID == GlobalNodeID::INVALID_NODEID) {
            text << "-";
        } else {
            text << entry.mNeighbourID;
        }
    }
    return text.str();
}

std::string shape(IndexedSurfacePolygonSet const& set) {
    std::string text;
    for (uint32_t i = 0; i < set.mPolygons.size(); ++i) {
        // An empty set gives an empty string.
        text += (i == 0 ? "" : " | ") + shape(set, i);
    }
    return text;
}

}  // namespace VeskTest
