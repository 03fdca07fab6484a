#ifndef VESK_COMMON_PARSER_VRML2_SHAPENODE_H
#define VESK_COMMON_PARSER_VRML2_SHAPENODE_H

#include <vesk/common/parser/vrml2/geometrynode.h>
#include <vesk/common/parser/vrml2/scenenode.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

/// "Shape" (type SCENENODE_SHAPE): a geometry node with its appearance.
class VESKCOMMON_API ShapeNode : public SceneNode {
public:
    ShapeNode();
    ShapeNode(ShapeNode const& other);  ///< copies the type and parent; node fields start empty
    ~ShapeNode() override;

    void parseFields(ParseInterface* pi) override;
    SceneNode* clone(SharedPtr<Memory::Allocator> const& allocator) const override;
    char const* getNodeName() const override;

    SceneNode* mAppearance;    ///< "appearance", owned, default null (any scene node is accepted)
    GeometryNode* mGeometry;   ///< "geometry", owned, default null
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
