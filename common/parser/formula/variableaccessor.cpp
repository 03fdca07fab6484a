#include <vesk/common/parser/formula/variableaccessor.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

VariableAccessor::~VariableAccessor() {}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
