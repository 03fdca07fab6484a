/*
 * Extends the general parser exception with the name of the file being parsed. Message, line and
 * row go to the base class; only the name is kept here.
 */
#include <vesk/common/parser/vrml2/vrml2parserexception.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

VRML2ParserException::VRML2ParserException(BasicString<char> const& message, unsigned int line, unsigned int row,
                                           BasicString<char> const& fileName)
    : ParserException(message, line, row), mFileName(fileName) {}

BasicString<char> VRML2ParserException::getExceptionName() const { return "VRML2ParserException"; }

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK
