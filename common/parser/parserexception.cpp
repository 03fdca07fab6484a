#include <vesk/common/parser/parserexception.h>

namespace VESK {
namespace Common {
namespace Parser {

ParserException::ParserException(BasicString<char> const& message, unsigned int line, unsigned int row)
    : Exception(message), mLine(line), mRow(row) {}

BasicString<char> ParserException::getExceptionName() const { return "ParserException"; }

void ParserException::getExceptionParameter(ParameterList& params) const {
    params.push_back(ParameterList::value_type("Line", BasicString<char>(mLine)));
    params.push_back(ParameterList::value_type("Row", BasicString<char>(mRow)));
}

}  // namespace Parser
}  // namespace Common
}  // namespace VESK
