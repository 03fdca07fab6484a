#ifndef VESK_COMMON_PARSER_XML_XMLPARSEREXCEPTION_H
#define VESK_COMMON_PARSER_XML_XMLPARSEREXCEPTION_H

#include <vesk/common/parser/parserexception.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace XML {

/// A syntax error in an XML document, with the line and column where it was found.
class VESKCOMMON_API XMLParserException : public ParserException {
public:
    XMLParserException(BasicString<char> const& message, unsigned int line, unsigned int row);
    BasicString<char> getExceptionName() const override;
};

}  // namespace XML
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
