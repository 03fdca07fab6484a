#ifndef VESK_COMMON_PARSER_VRML2_BOXNODE_H
#define VESK_COMMON_PARSER_VRML2_BOXNODE_H

#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/vrml2/geometrynode.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

/// "Box" (type GEOMETRY_BOX): an axis-aligned box centred on the origin.
class VESKCOMMON_API BoxNode : public GeometryNode {
public:
    BoxNode();
    BoxNode(BoxNode const& other) = default;
    ~BoxNode() override;

    /// Reads the body; a negative component of "size" fails (0 is accepted).
    void parseFields(ParseInterface* pi) override;
    GeometryNode* clone(SharedPtr<Memory::Allocator> const& allocator) const override;
    char const* getNodeName() const override;

    Math::Vec3<float> mSize;  ///< "size", edge lengths, default (2, 2, 2)
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
