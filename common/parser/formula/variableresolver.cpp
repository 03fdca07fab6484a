#include <vesk/common/parser/formula/variableresolver.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace Formula {

VariableResolver::~VariableResolver() {}

}  // namespace Formula
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
