#ifndef VESK_COMMON_PARSER_VRML2_INLINENODE_H
#define VESK_COMMON_PARSER_VRML2_INLINENODE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/math/vec3.h>
#include <vesk/common/parser/vrml2/scenenode.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

/// "Inline" (type SCENENODE_INLINE): includes other VRML files. Its "url" field names the
/// files (relative to the including file's directory); each is read when the node is
/// read and its root group becomes a child. "children" is not a field of the text.
class VESKCOMMON_API InlineNode : public SceneNode {
public:
    InlineNode();
    InlineNode(InlineNode const& other);  ///< copies the values; the children list starts empty
    ~InlineNode() override;

    /// Reads the body, then every file of "url" in order (ParseInterface::loadInlineFile).
    void parseFields(ParseInterface* pi) override;
    SceneNode* clone(SharedPtr<Memory::Allocator> const& allocator) const override;
    char const* getNodeName() const override;

    Container::Vector<SceneNode*> mChildren;  ///< the root groups of the included files, owned
    Math::Vec3<float> mBBoxCenter;            ///< "bboxCenter", default (0, 0, 0)
    Math::Vec3<float> mBBoxSize;              ///< "bboxSize", default (-1, -1, -1)
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
