#ifndef VESK_COMMON_EXCEPTIONS_ARGUMENTEXCEPTION_H
#define VESK_COMMON_EXCEPTIONS_ARGUMENTEXCEPTION_H

#include <vesk/common/exceptions/exception.h>

namespace VESK {
namespace Common {
namespace Exceptions {

/// An argument was not acceptable; names the argument ("ArgumentName").
class VESKCOMMON_API ArgumentException : public Exception {
public:
    ArgumentException(BasicString<char> const& argumentName, BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;

    BasicString<char> mArgumentName;

protected:
    void getExceptionParameter(ParameterList& params) const override;
};

/// An argument lies outside the range the operation accepts.
class VESKCOMMON_API ArgumentOutOfRangeException : public ArgumentException {
public:
    ArgumentOutOfRangeException(BasicString<char> const& argumentName, BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

/// A pointer argument was null.
class VESKCOMMON_API ArgumentNullException : public ArgumentException {
public:
    ArgumentNullException(BasicString<char> const& argumentName, BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

}  // namespace Exceptions
}  // namespace Common
}  // namespace VESK

#endif
