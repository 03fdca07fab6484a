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
/// R(scaleOrientation)^-1 T(-center) p. An IndexedFaceSet face of up to
/// MAX_OPTIMAL_FACE_CORNERS corners is triangulated with the smallest total triangle perimeter
/// over its untransformed points; a larger one as a fan from its first corner when the set is
/// "convex" (the default), else by clipping ears (triangles inside the face when it is simple
/// in its plane) up to MAX_FACE_CORNERS corners, beyond which it is left out with an
/// assertion. "ccw" FALSE reverses the winding. A face (or a box) with a
/// corner that is not finite after the transforms (huge scales) is left out with an
/// assertion; the set's points are appended all the same.
///
/// At most getTriangleBudget() triangles (DEFAULT_TRIANGLE_BUDGET) are made per createMesh;
/// a scene that needs more throws a VRML2ParserException "VRML2::MeshGen: the scene exceeds
/// the triangle budget of <n> triangles" (line and column 0, no file name) and leaves both
/// lists as it found them.
///
/// One createMesh runs on one thread; the lists and the tree must not change meanwhile.
class VESKCOMMON_API MeshGen : public Memory::MemoryManaged {
public:
    /// Largest face triangulated with the smallest perimeter whatever it claims: that takes
    /// time growing with the cube of the corner count, which stays small up to here; larger
    /// faces take at most quadratic time.
    static constexpr uint32_t MAX_OPTIMAL_FACE_CORNERS = 64;
    /// Largest face of a set that is not "convex" that is triangulated (by clipping ears, as
    /// a fan would not be valid for it).
    static constexpr uint32_t MAX_FACE_CORNERS = 1024;
    /// Triangles one createMesh may make: 16 Mi, beyond the geometry of any level.
    static constexpr uint64_t DEFAULT_TRIANGLE_BUDGET = uint64_t(16) * 1024 * 1024;

    MeshGen()
        : mVertices(nullptr), mTriangles(nullptr), mTriangleBudget(DEFAULT_TRIANGLE_BUDGET), mTrianglesLeft(0) {}
    ~MeshGen() override {}

    /// Sets the number of triangles each later createMesh may make.
    void setTriangleBudget(uint64_t triangles) { mTriangleBudget = triangles; }
    uint64_t getTriangleBudget() const { return mTriangleBudget; }

    /// Appends the geometry of the tree under `root` (not null; not changed) to `vertices`
    /// and `triangles`. What the lists hold stays; the new triangles index the new vertices
    /// by their position in the whole list. Throws (appending nothing) beyond the triangle
    /// budget.
    void createMesh(Container::Vector<Math::Vec3<float>>& vertices, Container::Vector<Geom::IndexedTriangle>& triangles,
                    SceneNode const* root);

private:
    struct Matrix4;

    void traverse(SceneNode const* node, Matrix4 const& matrix);
    void applyTransform(TransformNode const* transform, Matrix4 const& matrix);
    void convertGeometry(GeometryNode const* geometry, Matrix4 const& matrix);
    void convertBox(BoxNode const* box, Matrix4 const& matrix);
    void convertIndexedFaceSet(IndexedFaceSetNode const* set, Matrix4 const& matrix);
    /// Triangulates one face of `set` (indices into `points`, appended from `base`) into
    /// `corners` (scratch) and appends its triangles.
    void convertFace(IndexedFaceSetNode const* set, Container::Vector<Math::Vec3<float>> const& points, uint32_t base,
                     Container::Vector<uint32_t> const& face, Container::Vector<uint32_t>& corners);
    /// Charges `count` triangles to the budget of this createMesh, or throws.
    void spendTriangles(std::size_t count);
    /// Index of the next vertex, or false (with an assertion) when `count` more vertices
    /// would not fit 32-bit indices.
    bool reserveVertices(std::size_t count, uint32_t& base);

    Container::Vector<Math::Vec3<float>>* mVertices;
    Container::Vector<Geom::IndexedTriangle>* mTriangles;
    uint64_t mTriangleBudget;
    uint64_t mTrianglesLeft;  ///< of the budget, during createMesh
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
