#include <vesk/common/parser/vrml2/scenenode.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

SceneNode::~SceneNode() {}

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
