#ifndef VESK_MAP_NAVMESH_NODEHEIGHTDETAIL_H
#define VESK_MAP_NAVMESH_NODEHEIGHTDETAIL_H

#include <vesk/common/math/vec3.h>

#include <cstdint>

namespace VESK {
namespace Map {

/// The floor under one node where it strays from the surface of the node's corners: sample
/// points of the floor and triangles over them, as the build measured them. A node with a
/// height detail takes its ground height from these triangles and nothing else.
///
/// What a height is: the ground height at a point is measured along the mesh's up direction
/// (up . ground point, in metres), at the point's position in the plane of the mesh's x and
/// y axes. Without a detail a node's ground is either flat at its first corner's height (the
/// terraced mesh) or, when the node has corner heights (NavMeshSector::hasNodeCornerHeights),
/// the surface of a fan of triangles from its first corner to each pair of neighbouring
/// corners (the node's plane where the corners are coplanar). Along each border edge that
/// surface runs straight from one corner to the next, so two nodes that share an edge meet
/// there without a step.
///
/// The points are positions in the space of the sector's vertices (the same axes and units).
/// Each triangle names three points by index; together the triangles should cover the
/// node's polygon in the plane (a point that no triangle holds takes the nearest triangle,
/// clamped to it). Points on a border edge should lie on the straight line between that
/// edge's corners, so that the ground stays continuous into the neighbour; points inside
/// may lie anywhere within the node's vertical band. The winding of a triangle does not
/// matter.
///
/// A view: it points into arrays somebody else owns. NavMeshSector::getNodeHeightDetail
/// hands out views of the sector's own copy, valid until the node's detail or the sector's
/// geometry changes; NavMeshSector::setNodeHeightDetail copies what the view shows.
struct NodeHeightDetail {
    /// Triangle corners are stored as one byte each.
    static constexpr uint32_t MAX_POINTS = 255;
    /// Bounds the per-query work: a ground height tests at most every triangle of a detail
    /// (a loaded sector's grid over a detail of many triangles mostly leaves it a few).
    static constexpr uint32_t MAX_TRIANGLES = 255;

    Common::Math::Vec3<float> const* mPoints;  ///< mNumPoints sample points, or null for none
    uint32_t mNumPoints;                       ///< 0 .. MAX_POINTS
    uint8_t const* mTriangles;                 ///< 3 x mNumTriangles point indices, each below mNumPoints
    uint32_t mNumTriangles;                    ///< 0 .. MAX_TRIANGLES

    /// No detail.
    NodeHeightDetail() : mPoints(nullptr), mNumPoints(0), mTriangles(nullptr), mNumTriangles(0) {}
    NodeHeightDetail(Common::Math::Vec3<float> const* points, uint32_t numPoints, uint8_t const* triangles,
                     uint32_t numTriangles)
        : mPoints(points), mNumPoints(numPoints), mTriangles(triangles), mNumTriangles(numTriangles) {}

    /// Whether the view shows no triangle (then it stands for "no detail").
    bool isEmpty() const { return mNumTriangles == 0; }
};

}  // namespace Map
}  // namespace VESK

#endif
