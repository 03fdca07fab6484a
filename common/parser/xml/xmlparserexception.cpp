/*
 * Builds the exception for XML parse errors: message, line and row pass unchanged to
 * ParserException, and getExceptionName supplies the class name as text.
 */
#include <vesk/common/parser/xml/xmlparserexception.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

XMLParserException::XMLParserException(BasicString<char> const& message, unsigned int line, unsigned int row)
    : ParserException(message, line, row) {}

BasicString<char> XMLParserException::getExceptionName() const {
    return "XMLParserException";
}

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
