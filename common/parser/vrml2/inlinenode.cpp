#include <vesk/common/parser/vrml2/inlinenode.h>
#include <vesk/common/parser/vrml2/parseinterface.h>

#include "parser/vrml2/nodehelpers.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

InlineNode::InlineNode()
    : SceneNode(SCENENODE_INLINE),
      mChildren(getNodeAllocator()),
      mBBoxCenter(0.0f, 0.0f, 0.0f),
      mBBoxSize(-1.0f, -1.0f, -1.0f) {}

InlineNode::InlineNode(InlineNode const& other)
    : SceneNode(other), mChildren(getNodeAllocator()), mBBoxCenter(other.mBBoxCenter), mBBoxSize(other.mBBoxSize) {}

InlineNode::~InlineNode() { Detail::deleteNodes(mChildren); }

void InlineNode::parseFields(ParseInterface* pi) {
    SharedPtr<Memory::Allocator> allocator = getNodeAllocator();
    Container::Vector<BasicString<char>> urls(allocator);
    MemberDescription description(allocator);
    description.addMember("url", &urls, FIELD_MFSTRING);
    description.addMember("bboxCenter", &mBBoxCenter, FIELD_SFVEC3F);
    description.addMember("bboxSize", &mBBoxSize, FIELD_SFVEC3F);
    pi->parseMemberDescription(description);
    for (BasicString<char> const& url : urls) {
        pi->loadInlineFile(mChildren, url);
    }
}

SceneNode* InlineNode::clone(SharedPtr<Memory::Allocator> const& allocator) const {
    return Detail::cloneWith(*this, allocator,
                             [&](InlineNode& copy) { Detail::cloneNodes(copy.mChildren, mChildren, allocator); });
}

char const* InlineNode::getNodeName() const { return "Inline"; }

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
