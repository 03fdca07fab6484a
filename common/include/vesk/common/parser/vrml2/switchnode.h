#ifndef VESK_COMMON_PARSER_VRML2_SWITCHNODE_H
#define VESK_COMMON_PARSER_VRML2_SWITCHNODE_H

#include <vesk/common/container/vector.h>
#include <vesk/common/parser/vrml2/scenenode.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

/// "Switch" (type SCENENODE_SWITCH): alternative subtrees. All choices are kept whatever
/// "whichChoice" says; the mesh generator visits none of them.
class VESKCOMMON_API SwitchNode : public SceneNode {
public:
    SwitchNode();
    SwitchNode(SwitchNode const& other);  ///< copies the values; the choice list starts empty
    ~SwitchNode() override;

    /// Reads the body; the parents of the choices stay unset.
    void parseFields(ParseInterface* pi) override;
    SceneNode* clone(SharedPtr<Memory::Allocator> const& allocator) const override;
    char const* getNodeName() const override;

    Container::Vector<SceneNode*> mChoice;  ///< "choice", owned, default empty
    int mWhichChoice;                       ///< "whichChoice", default 0
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
