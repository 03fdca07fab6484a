#include <vesk/common/parser/vrml2/geometricproperty.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

GeometricProperty::~GeometricProperty() {}

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
