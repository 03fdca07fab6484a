#include <vesk/common/geom/utility.h>
#include <vesk/common/parser/vrml2/boxnode.h>
#include <vesk/common/parser/vrml2/coordinateprop.h>
#include <vesk/common/parser/vrml2/groupnode.h>
#include <vesk/common/parser/vrml2/indexedfacesetnode.h>
#include <vesk/common/parser/vrml2/inlinenode.h>
#include <vesk/common/parser/vrml2/meshgen.h>
#include <vesk/common/parser/vrml2/shapenode.h>
#include <vesk/common/parser/vrml2/transformnode.h>
#include <vesk/common/parser/vrml2/vrml2parserexception.h>

#include "geom/earclipping.h"

#include <cmath>
#include <limits>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

using Math::Vec3;

/// 4 x 4 matrix in column-major order (element (row r, column c) at 4c + r) applied to
/// column vectors; the translation is in elements 12 to 14.
struct MeshGen::Matrix4 {
    float m[16];

    static Matrix4 identity() {
        Matrix4 result;
        for (int i = 0; i < 16; ++i) {
            result.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
        }
        return result;
    }

    /// this = this * other
    void multiply(Matrix4 const& other) {
        Matrix4 product;
        for (int c = 0; c < 4; ++c) {
            for (int r = 0; r < 4; ++r) {
                float sum = 0.0f;
                for (int k = 0; k < 4; ++k) {
                    sum += m[4 * k + r] * other.m[4 * c + k];
                }
                product.m[4 * c + r] = sum;
            }
        }
        *this = product;
    }

    /// this = this * Tr(v)
    void translate(Vec3<float> const& v) {
        for (int i = 0; i < 4; ++i) {
            m[12 + i] += m[i] * v.mX + m[4 + i] * v.mY + m[8 + i] * v.mZ;
        }
    }

    /// this = this * R(axis, angle), the right-handed rotation by `angle` radians.
    void rotate(Vec3<float> axis, float angle) {
        axis.normalize();  // a zero axis stays zero
        float const s = static_cast<float>(std::sin(static_cast<double>(angle)));
        float const c = static_cast<float>(std::cos(static_cast<double>(angle)));
        float const x = axis.mX;
        float const y = axis.mY;
        float const z = axis.mZ;
        Matrix4 rotation = identity();
        rotation.m[0] = x * x + c * (1.0f - x * x);
        rotation.m[1] = (1.0f - c) * x * y + s * z;
        rotation.m[2] = (1.0f - c) * x * z - s * y;
        rotation.m[4] = (1.0f - c) * x * y - s * z;
        rotation.m[5] = y * y + c * (1.0f - y * y);
        rotation.m[6] = (1.0f - c) * y * z + s * x;
        rotation.m[8] = (1.0f - c) * x * z + s * y;
        rotation.m[9] = (1.0f - c) * y * z - s * x;
        rotation.m[10] = z * z + c * (1.0f - z * z);
        multiply(rotation);
    }

    /// this = this * S(s)
    void scale(Vec3<float> const& s) {
        for (int i = 0; i < 4; ++i) {
            m[i] *= s.mX;
            m[4 + i] *= s.mY;
            m[8 + i] *= s.mZ;
        }
    }

    Vec3<float> apply(Vec3<float> const& p) const {
        return Vec3<float>(m[0] * p.mX + m[4] * p.mY + m[8] * p.mZ + m[12],
                           m[1] * p.mX + m[5] * p.mY + m[9] * p.mZ + m[13],
                           m[2] * p.mX + m[6] * p.mY + m[10] * p.mZ + m[14]);
    }
};

namespace {

bool isFinite(Vec3<float> const& v) { return std::isfinite(v.mX) && std::isfinite(v.mY) && std::isfinite(v.mZ); }

// Drops what was appended behind `size`.
template <class T>
void truncate(Container::Vector<T>& list, std::size_t size) {
    list.erase(list.begin() + static_cast<std::ptrdiff_t>(size), list.end());
}

template <class Node>
void traverseAll(Container::Vector<SceneNode*> const& children, Node&& visit) {
    for (SceneNode const* child : children) {
        if (child != nullptr) {
            visit(child);
        }
    }
}

}  // namespace

void MeshGen::createMesh(Container::Vector<Vec3<float>>& vertices, Container::Vector<Geom::IndexedTriangle>& triangles,
                         SceneNode const* root) {
    VESK_ASSERT(root != nullptr, "a mesh needs a scene tree");
    if (root == nullptr) {
        return;
    }
    mVertices = &vertices;
    mTriangles = &triangles;
    mTrianglesLeft = mTriangleBudget;
    std::size_t const vertexCount = vertices.size();
    std::size_t const triangleCount = triangles.size();
    try {
        traverse(root, Matrix4::identity());
    } catch (...) {
        // Nothing half-made stays behind: the lists are as the caller gave them.
        truncate(vertices, vertexCount);
        truncate(triangles, triangleCount);
        mVertices = nullptr;
        mTriangles = nullptr;
        throw;
    }
    mVertices = nullptr;
    mTriangles = nullptr;
}

void MeshGen::spendTriangles(std::size_t count) {
    if (count > mTrianglesLeft) {
        throw new VRML2ParserException("VRML2::MeshGen: the scene exceeds the triangle budget of " +
                                           BasicString<char>(mTriangleBudget) + " triangles",
                                       0, 0, BasicString<char>());
    }
    mTrianglesLeft -= count;
}

void MeshGen::traverse(SceneNode const* node, Matrix4 const& matrix) {
    auto visit = [&](SceneNode const* child) { traverse(child, matrix); };
    // The type tells the class for the built-in nodes; a host's node that borrows a
    // built-in type value is passed over like any other.
    switch (node->mType) {
        case SCENENODE_GROUP:
            if (GroupNode const* group = dynamic_cast<GroupNode const*>(node)) {
                traverseAll(group->mChildren, visit);
            }
            break;
        case SCENENODE_INLINE:
            if (InlineNode const* inlined = dynamic_cast<InlineNode const*>(node)) {
                traverseAll(inlined->mChildren, visit);
            }
            break;
        case SCENENODE_SHAPE:
            if (ShapeNode const* shape = dynamic_cast<ShapeNode const*>(node)) {
                if (shape->mGeometry != nullptr) {
                    convertGeometry(shape->mGeometry, matrix);
                }
            }
            break;
        case SCENENODE_TRANSFORM:
            if (TransformNode const* transform = dynamic_cast<TransformNode const*>(node)) {
                applyTransform(transform, matrix);
            }
            break;
        default:
            break;  // Appearance, Switch and host nodes: nothing below them is visited
    }
}

void MeshGen::applyTransform(TransformNode const* transform, Matrix4 const& matrix) {
    Matrix4 local = matrix;
    local.translate(transform->mTranslation);
    local.translate(transform->mCenter);
    if (transform->mRotation.mAngle != 0.0f) {
        local.rotate(transform->mRotation.mAxis, transform->mRotation.mAngle);
    }
    local.rotate(transform->mScaleOrientation.mAxis, transform->mScaleOrientation.mAngle);
    local.scale(transform->mScale);
    local.rotate(transform->mScaleOrientation.mAxis, -transform->mScaleOrientation.mAngle);
    local.translate(-transform->mCenter);
    traverseAll(transform->mChildren, [&](SceneNode const* child) { traverse(child, local); });
}

void MeshGen::convertGeometry(GeometryNode const* geometry, Matrix4 const& matrix) {
    BoxNode const* box = geometry->mType == GEOMETRY_BOX ? dynamic_cast<BoxNode const*>(geometry) : nullptr;
    IndexedFaceSetNode const* set =
        geometry->mType == GEOMETRY_INDEXEDFACESET ? dynamic_cast<IndexedFaceSetNode const*>(geometry) : nullptr;
    if (box != nullptr) {
        convertBox(box, matrix);
    } else if (set != nullptr) {
        convertIndexedFaceSet(set, matrix);
    } else {
        VESK_ASSERT_ALWAYS("no conversion routine for geometry of type: " << static_cast<unsigned int>(geometry->mType));
    }
}

bool MeshGen::reserveVertices(std::size_t count, uint32_t& base) {
    std::size_t const size = mVertices->size();
    bool const fits = size <= std::numeric_limits<uint32_t>::max() && count <= std::numeric_limits<uint32_t>::max() - size;
    VESK_ASSERT(fits, "the mesh has more vertices than 32-bit indices can reach");
    base = static_cast<uint32_t>(size);
    return fits;
}

void MeshGen::convertBox(BoxNode const* box, Matrix4 const& matrix) {
    // Corners and triangles counter-clockwise seen from outside: faces +z, -x, -z, +x, +y, -y.
    static float const CORNERS[8][3] = {{-1, -1, 1}, {1, -1, 1}, {1, -1, -1}, {-1, -1, -1},
                                        {-1, 1, 1},  {1, 1, 1},  {1, 1, -1},  {-1, 1, -1}};
    static uint32_t const TRIANGLES[12][3] = {{0, 1, 5}, {0, 5, 4}, {3, 0, 4}, {3, 4, 7}, {2, 3, 7}, {2, 7, 6},
                                              {1, 2, 6}, {1, 6, 5}, {4, 5, 6}, {4, 6, 7}, {3, 2, 1}, {3, 1, 0}};
    float const hx = box->mSize.mX * 0.5f;
    float const hy = box->mSize.mY * 0.5f;
    float const hz = box->mSize.mZ * 0.5f;
    Vec3<float> corners[8];
    bool finite = true;
    for (int i = 0; i < 8; ++i) {
        corners[i] = matrix.apply(Vec3<float>(CORNERS[i][0] * hx, CORNERS[i][1] * hy, CORNERS[i][2] * hz));
        finite = finite && isFinite(corners[i]);
    }
    // Every face of a box has a corner beyond the float range once one corner is.
    VESK_ASSERT(finite, "a box with a corner that is not finite after its transforms; left out");
    uint32_t base;
    if (!finite || !reserveVertices(8, base)) {
        return;
    }
    spendTriangles(12);
    for (Vec3<float> const& corner : corners) {
        mVertices->push_back(corner);
    }
    for (uint32_t const* t : TRIANGLES) {
        mTriangles->push_back(Geom::IndexedTriangle(base + t[0], base + t[1], base + t[2]));
    }
}

void MeshGen::convertIndexedFaceSet(IndexedFaceSetNode const* set, Matrix4 const& matrix) {
    CoordinateProp const* coordinate = set->getCoordinate();
    VESK_ASSERT_COND(coordinate != nullptr, "node->mCoord", "need coordinate set in indexed face set for import");
    if (coordinate == nullptr || set->mCoordIndex.empty()) {
        return;
    }
    Container::Vector<Vec3<float>> const& points = coordinate->mPoint;
    uint32_t base;
    if (!reserveVertices(points.size(), base)) {
        return;
    }
    for (Vec3<float> const& point : points) {
        mVertices->push_back(matrix.apply(point));
    }

    SharedPtr<Memory::Allocator> allocator = mVertices->get_allocator().getAllocator();
    Container::Vector<uint32_t> face(allocator);
    Container::Vector<uint32_t> corners(allocator);
    bool faceUsable = true;
    for (int index : set->mCoordIndex) {
        if (index < 0) {
            // -1 ends a face; so does any other negative entry
            if (faceUsable) {
                convertFace(set, points, base, face, corners);
            }
            face.clear();
            faceUsable = true;
        } else if (static_cast<std::size_t>(index) < points.size()) {
            face.push_back(static_cast<uint32_t>(index));
        } else {
            // Only a tree not checked by the parser gets here.
            VESK_ASSERT(false, "coordIndex entry " << index << " is beyond the " << points.size() << " points; face left out");
            faceUsable = false;
        }
    }
    if (set->mCoordIndex.back() >= 0 && faceUsable) {
        convertFace(set, points, base, face, corners);
    }
}

void MeshGen::convertFace(IndexedFaceSetNode const* set, Container::Vector<Vec3<float>> const& points, uint32_t base,
                          Container::Vector<uint32_t> const& face, Container::Vector<uint32_t>& corners) {
    bool finite = true;
    for (uint32_t index : face) {
        finite = finite && isFinite((*mVertices)[base + index]);
    }
    VESK_ASSERT(finite, "a face with a corner that is not finite after its transforms; left out");
    if (!finite) {
        return;
    }
    corners.clear();
    // Over the untransformed points: the choice of triangles does not depend on where the
    // face is placed.
    if (face.size() <= MAX_OPTIMAL_FACE_CORNERS) {
        Geom::Utility::triangulatePolygon(points, face, corners);
    } else if (set->mConvex) {
        // A fan from the first corner is a valid triangulation of a convex face, in linear
        // time: the smallest perimeter costs the cube of the corner count.
        for (std::size_t i = 1; i + 1 < face.size(); ++i) {
            corners.push_back(face[0]);
            corners.push_back(face[i]);
            corners.push_back(face[i + 1]);
        }
    } else {
        VESK_ASSERT(face.size() <= MAX_FACE_CORNERS,
                    "a face of " << face.size() << " corners is more than " << MAX_FACE_CORNERS << "; left out");
        if (face.size() > MAX_FACE_CORNERS) {
            return;
        }
        // A fan could leave the face; ears stay inside a simple one, in quadratic time.
        Geom::clipEars(points, face, corners);
    }
    spendTriangles(corners.size() / 3);
    for (std::size_t i = 0; i + 2 < corners.size(); i += 3) {
        uint32_t const a = base + corners[i];
        uint32_t const b = base + corners[i + 1];
        uint32_t const c = base + corners[i + 2];
        mTriangles->push_back(set->mCcw ? Geom::IndexedTriangle(a, b, c) : Geom::IndexedTriangle(c, b, a));
    }
}

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
