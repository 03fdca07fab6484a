#ifndef VESK_COMMON_PARSER_PARSEREXCEPTION_H
#define VESK_COMMON_PARSER_PARSEREXCEPTION_H

#include <vesk/common/exceptions/exception.h>

namespace VESK {
namespace Common {
namespace Parser {

/// Base of the XML and VRML 2.0 parse errors: the message and where the error lies, as the
/// parameters "Line" and then "Row" (both decimal).
class VESKCOMMON_API ParserException : public Exceptions::Exception {
public:
    ParserException(BasicString<char> const& message, unsigned int line, unsigned int row);
    BasicString<char> getExceptionName() const override;

    unsigned int mLine;
    unsigned int mRow;

protected:
    void getExceptionParameter(ParameterList& params) const override;
};

}  // namespace Parser
}  // namespace Common
}  // namespace VESK

#endif
