#include <vesk/common/parser/vrml2/appearancenode.h>
#include <vesk/common/parser/vrml2/parseinterface.h>

#include "parser/vrml2/nodehelpers.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

AppearanceNode::AppearanceNode()
    : SceneNode(SCENENODE_APPEARANCE), mMaterial(nullptr), mTexture(nullptr), mTextureTransform(nullptr) {}

AppearanceNode::AppearanceNode(AppearanceNode const& other)
    : SceneNode(other), mMaterial(nullptr), mTexture(nullptr), mTextureTransform(nullptr) {}

AppearanceNode::~AppearanceNode() {
    delete mMaterial;
    delete mTexture;
    delete mTextureTransform;
}

void AppearanceNode::parseFields(ParseInterface* pi) {
    MemberDescription description(getNodeAllocator());
    description.addMember("material", &mMaterial, FIELD_SFSCENENODE);
    description.addMember("texture", &mTexture, FIELD_SFSCENENODE);
    description.addMember("textureTransform", &mTextureTransform, FIELD_SFSCENENODE);
    pi->parseMemberDescription(description);
}

SceneNode* AppearanceNode::clone(SharedPtr<Memory::Allocator> const& allocator) const {
    return Detail::cloneWith(*this, allocator, [&](AppearanceNode& copy) {
        copy.mMaterial = Detail::cloneNode(mMaterial, allocator);
        copy.mTexture = Detail::cloneNode(mTexture, allocator);
        copy.mTextureTransform = Detail::cloneNode(mTextureTransform, allocator);
    });
}

char const* AppearanceNode::getNodeName() const { return "Appearance"; }

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
