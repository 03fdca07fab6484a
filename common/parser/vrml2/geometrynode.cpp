#include <vesk/common/parser/vrml2/geometrynode.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

GeometryNode::~GeometryNode() {}

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
