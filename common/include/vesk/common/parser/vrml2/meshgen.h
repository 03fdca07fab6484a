#ifndef VESK_COMMON_PARSER_VRML2_MESHGEN_H
#define VESK_COMMON_PARSER_VRML2_MESHGEN_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/geom/indexedtriangle.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/memory/memorymanaged.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

class SceneNode;
class GeometryNode;
class TransformNode;
class BoxNode;
class IndexedFaceSetNode;

/// Flattens a VRML scene tree (as Parser reads it) into one vertex list and one indexed
/// triangle list in the coordinates of the root, for the navigation-mesh build.
///
/// Only Box and IndexedFaceSet geometry reached through Group, Inline, Transform and Shape
/// nodes contributes; Switch nodes, appearances and everything below them, colours,
/// normals and texture coordinates are ignored. Transforms compose as in VRML 2.0: a child
/// point p appears as T(translation) T(center) R(rotation) R(scaleOrientation) S(scale)
/// R(scaleOrientation)^-1 T(-center) p. Every IndexedFaceSet face is triangulated with the
/// smallest total triangle perimeter over its untransformed points; "ccw" FALSE reverses
/// the winding. A face of more than MAX_FACE_CORNERS corners is left out with an assertion.
///
/// One createMesh runs on one thread; the lists and the tree must not change meanwhile.
class VESKCOMMON_API MeshGen : public Memory::MemoryManaged {
public:
    /// Largest face that is triangulated (the triangulation takes time growing with the
    /// cube of the corner count).
    static constexpr uint32_t MAX_FACE_CORNERS = 1024;

    MeshGen() : mVertices(nullptr), mTriangles(nullptr) {}
    ~MeshGen() override {}

    /// Appends the geometry of the tree under `root` (not null; not changed) to `vertices`
    /// and `triangles`. What the lists hold stays; the new triangles index the new vertices
    /// by their position in the whole list.
    void createMesh(Container::Vector<Math::Vec3<float>>& vertices, Container::Vector<Geom::IndexedTriangle>& triangles,
                    SceneNode const* root);

private:
    struct Matrix4;

    void traverse(SceneNode const* node, Matrix4 const& matrix);
    void applyTransform(TransformNode const* transform, Matrix4 const& matrix);
    void convertGeometry(GeometryNode const* geometry, Matrix4 const& matrix);
    void convertBox(BoxNode const* box, Matrix4 const& matrix);
    void convertIndexedFaceSet(IndexedFaceSetNode const* set, Matrix4 const& matrix);
    /// Index of the next vertex, or false (with an assertion) when `count` more vertices
    /// would not fit 32-bit indices.
    bool reserveVertices(std::size_t count, uint32_t& base);

    Container::Vector<Math::Vec3<float>>* mVertices;
    Container::Vector<Geom::IndexedTriangle>* mTriangles;
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
