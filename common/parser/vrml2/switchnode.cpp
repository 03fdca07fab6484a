/*
 * Parses, copies and frees a node that holds a list of child nodes and an integer choice. The
 * children belong to the node, which hands them to deleteNodes() when it is destroyed.
 */
#include <vesk/common/parser/vrml2/parseinterface.h>
#include <vesk/common/parser/vrml2/switchnode.h>

#include "parser/vrml2/nodehelpers.h"

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

SwitchNode::SwitchNode() : SceneNode(SCENENODE_SWITCH), mChoice(getNodeAllocator()), mWhichChoice(0) {}

// Copies mWhichChoice but starts with an empty mChoice, because a copied list of pointers would be
// released by both destructors. clone() fills the list with nodes cloned from the given allocator.
SwitchNode::SwitchNode(SwitchNode const& other)
    : SceneNode(other), mChoice(getNodeAllocator()), mWhichChoice(other.mWhichChoice) {}

SwitchNode::~SwitchNode() { Detail::deleteNodes(mChoice); }

void SwitchNode::parseFields(ParseInterface* pi) {
    MemberDescription description(getNodeAllocator());
    description.addMember("choice", &mChoice, FIELD_MFSCENENODE);
    description.addMember("whichChoice", &mWhichChoice, FIELD_SFINT32);
    pi->parseMemberDescription(description);
}

SceneNode* SwitchNode::clone(SharedPtr<Memory::Allocator> const& allocator) const {
    return Detail::cloneWith(*this, allocator,
                             [&](SwitchNode& copy) { Detail::cloneNodes(copy.mChoice, mChoice, allocator); });
}

char const* SwitchNode::getNodeName() const { return "Switch"; }

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
