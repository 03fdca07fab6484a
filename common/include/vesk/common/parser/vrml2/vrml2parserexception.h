#ifndef VESK_COMMON_PARSER_VRML2_VRML2PARSEREXCEPTION_H
#define VESK_COMMON_PARSER_VRML2_VRML2PARSEREXCEPTION_H

#include <vesk/common/parser/parserexception.h>

namespace VESK {
namespace Common {
namespace Parser {
namespace VRML2 {

/// A VRML 2.0 file could not be read: a syntax error, a value a node refuses, the end of
/// the file inside a statement, or an Inline file that failed (then with the cause as the
/// inner exception). Line and row are where the reader stood when the error was found
/// (line from 1, row = characters read on that line); the file name is the one given to
/// Parser::parse. The report lists "Line" and "Row" only.
class VESKCOMMON_API VRML2ParserException : public ParserException {
public:
    VRML2ParserException(BasicString<char> const& message, unsigned int line, unsigned int row,
                         BasicString<char> const& fileName);
    BasicString<char> getExceptionName() const override;

    BasicString<char> mFileName;
};

}  // namespace VRML2
}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
