#include <vesk/common/parser/vrml2/groupnode.h>
#include <vesk/common/parser/vrml2/parseinterface.h>

#include "parser/vrml2/nodehelpers.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

GroupNode::GroupNode()
    : SceneNode(SCENENODE_GROUP),
      mChildren(getNodeAllocator()),
      mBBoxCenter(0.0f, 0.0f, 0.0f),
      mBBoxSize(-1.0f, -1.0f, -1.0f) {}

GroupNode::GroupNode(GroupNode const& other)
    : SceneNode(other), mChildren(getNodeAllocator()), mBBoxCenter(other.mBBoxCenter), mBBoxSize(other.mBBoxSize) {}

GroupNode::~GroupNode() { Detail::deleteNodes(mChildren); }

void GroupNode::parseFields(ParseInterface* pi) {
    MemberDescription description(getNodeAllocator());
    description.addMember("children", &mChildren, FIELD_MFSCENENODE);
    description.addMember("bboxCenter", &mBBoxCenter, FIELD_SFVEC3F);
    description.addMember("bboxSize", &mBBoxSize, FIELD_SFVEC3F);
    pi->parseMemberDescription(description);
    Detail::setParents(mChildren, this);
}

SceneNode* GroupNode::clone(SharedPtr<Memory::Allocator> const& allocator) const {
    return Detail::cloneWith(*this, allocator,
                             [&](GroupNode& copy) { Detail::cloneNodes(copy.mChildren, mChildren, allocator); });
}

char const* GroupNode::getNodeName() const { return "Group"; }

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
