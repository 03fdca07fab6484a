#ifndef VESK_COMMON_PARSER_VRML2_INDEXEDFACESETNODE_H
#define VESK_COMMON_PARSER_VRML2_INDEXEDFACESETNODE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/parser/vrml2/geometricproperty.h>
#include <vesk/common/parser/vrml2/geometrynode.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

class CoordinateProp;

/// "IndexedFaceSet" (type GEOMETRY_INDEXEDFACESET): polygons over the points of a
/// Coordinate node. "coordIndex" lists each face's point indices, a face ending at -1 (or at
/// the end of the list). Only "coord", "coordIndex", "ccw" and "convex" matter to the mesh
/// generator.
class VESKCOMMON_API IndexedFaceSetNode : public GeometryNode {
public:
    IndexedFaceSetNode();
    IndexedFaceSetNode(IndexedFaceSetNode const& other);  ///< copies the values; node fields start empty
    ~IndexedFaceSetNode() override;

    /// Reads the body, then checks the property node types ("color" must be a colour node,
    /// "coord" a coordinate node, ...) and, with "coord" set, that every "coordIndex" entry
    /// is below the number of its points.
    void parseFields(ParseInterface* pi) override;
    GeometryNode* clone(SharedPtr<Memory::Allocator> const& allocator) const override;
    char const* getNodeName() const override;

    /// mCoord as a coordinate node; null when it is not set or not one.
    CoordinateProp const* getCoordinate() const;

    GeometricProperty* mColor;               ///< "color", owned, default null
    GeometricProperty* mCoord;               ///< "coord", owned, default null
    GeometricProperty* mNormal;              ///< "normal", owned, default null
    GeometricProperty* mTexCoord;            ///< "texCoord", owned, default null
    bool mCcw;                               ///< "ccw": faces run counter-clockwise, default true
    Container::Vector<int> mColorIndex;      ///< "colorIndex", default empty
    bool mColorPerVertex;                    ///< "colorPerVertex", default true
    bool mConvex;                            ///< "convex", default true
    Container::Vector<int> mCoordIndex;      ///< "coordIndex", default empty
    float mCreaseAngle;                      ///< "creaseAngle", default 0
    Container::Vector<int> mNormalIndex;     ///< "normalIndex", default empty
    bool mNormalPerVertex;                   ///< "normalPerVertex", default true
    bool mSolid;                             ///< "solid", default true
    Container::Vector<int> mTexCoordIndex;   ///< "texCoordIndex", default empty
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
