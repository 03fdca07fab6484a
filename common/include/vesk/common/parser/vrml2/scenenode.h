#ifndef VESK_COMMON_PARSER_VRML2_SCENENODE_H
#define VESK_COMMON_PARSER_VRML2_SCENENODE_H

#include <vesk/common/parser/vrml2/nodeparsable.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

/// Type values of the built-in scene nodes (SceneNode::mType). The mesh generator
/// dispatches on them; a host's own scene node classes use values not listed here.
enum SceneNodeType {
    SCENENODE_APPEARANCE = 1,
    SCENENODE_GROUP = 10,
    SCENENODE_INLINE = 12,
    SCENENODE_SHAPE = 25,
    SCENENODE_SWITCH = 29,
    SCENENODE_TRANSFORM = 33
};

/// Base of the grouping, shape and appearance nodes: the nodes that stand at the top level
/// of a file, in children lists and in scene-node fields. A host may derive its own scene
/// node classes and register prototypes of them with Parser::registerSceneNode.
class VESKCOMMON_API SceneNode : public NodeParsable<SceneNode> {
public:
    ~SceneNode() override;

    uint16_t mType;      ///< a SceneNodeType value for the built-in classes
    SceneNode* mParent;  ///< the grouping node whose children list holds this node; not owned, may be null

protected:
    explicit SceneNode(uint16_t type) : mType(type), mParent(nullptr) {}
    /// Copies the type and the parent pointer as they are.
    SceneNode(SceneNode const& other) = default;
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
