#ifndef VESK_COMMON_PARSER_VRML2_GROUPNODE_H
#define VESK_COMMON_PARSER_VRML2_GROUPNODE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/vrml2/scenenode.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

/// "Group" (type SCENENODE_GROUP): a list of children. The root of every parse is a Group.
class VESKCOMMON_API GroupNode : public SceneNode {
public:
    GroupNode();
    GroupNode(GroupNode const& other);  ///< copies the values; the children list starts empty
    ~GroupNode() override;

    /// Reads the body; every child then gets this node as its parent.
    void parseFields(ParseInterface* pi) override;
    SceneNode* clone(SharedPtr<Memory::Allocator> const& allocator) const override;
    char const* getNodeName() const override;

    Container::Vector<SceneNode*> mChildren;  ///< "children", owned, default empty
    Math::Vec3<float> mBBoxCenter;            ///< "bboxCenter", default (0, 0, 0)
    Math::Vec3<float> mBBoxSize;              ///< "bboxSize", default (-1, -1, -1)
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
