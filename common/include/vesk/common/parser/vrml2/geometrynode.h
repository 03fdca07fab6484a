#ifndef VESK_COMMON_PARSER_VRML2_GEOMETRYNODE_H
#define VESK_COMMON_PARSER_VRML2_GEOMETRYNODE_H

#include <vesk/common/parser/vrml2/nodeparsable.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

/// Type values of the built-in geometry nodes (GeometryNode::mType).
enum GeometryNodeType { GEOMETRY_BOX = 0, GEOMETRY_INDEXEDFACESET = 5 };

/// Base of the geometry nodes: the nodes of a Shape's "geometry" field.
class VESKCOMMON_API GeometryNode : public NodeParsable<GeometryNode> {
public:
    ~GeometryNode() override;

    uint8_t mType;  ///< a GeometryNodeType value

protected:
    explicit GeometryNode(uint8_t type) : mType(type) {}
    GeometryNode(GeometryNode const& other) = default;
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
