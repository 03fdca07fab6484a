#ifndef VESK_COMMON_PARSER_VRML2_APPEARANCENODE_H
#define VESK_COMMON_PARSER_VRML2_APPEARANCENODE_H

#include <vesk/common/parser/vrml2/scenenode.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

/// "Appearance" (type SCENENODE_APPEARANCE): the look of a Shape. Its fields accept any
/// scene node; nothing below an Appearance contributes geometry.
class VESKCOMMON_API AppearanceNode : public SceneNode {
public:
    AppearanceNode();
    AppearanceNode(AppearanceNode const& other);  ///< copies the type and parent; node fields start empty
    ~AppearanceNode() override;

    void parseFields(ParseInterface* pi) override;
    SceneNode* clone(SharedPtr<Memory::Allocator> const& allocator) const override;
    char const* getNodeName() const override;

    SceneNode* mMaterial;          ///< "material", owned, default null
    SceneNode* mTexture;           ///< "texture", owned, default null
    SceneNode* mTextureTransform;  ///< "textureTransform", owned, default null
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
