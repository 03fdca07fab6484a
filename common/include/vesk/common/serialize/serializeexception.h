#ifndef VESK_COMMON_SERIALIZE_SERIALIZEEXCEPTION_H
#define VESK_COMMON_SERIALIZE_SERIALIZEEXCEPTION_H

#include <vesk/common/exceptions/exception.h>

namespace VESK {
namespace Common {
namespace Serialize {

/// Stored data is corrupt or does not match what the reader expects.
class VESKCOMMON_API SerializeException : public Exceptions::Exception {
public:
    explicit SerializeException(BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

/// The next stored item has another type than the one asked for. Its parameters are
/// "FoundType" and then "ExpectedType".
class VESKCOMMON_API TypeMismatchException : public SerializeException {
public:
    TypeMismatchException(BasicString<char> const& message, BasicString<char> const& expectedType,
                          BasicString<char> const& foundType);
    BasicString<char> getExceptionName() const override;

    BasicString<char> mExpectedType;
    BasicString<char> mFoundType;

protected:
    void getExceptionParameter(ParameterList& params) const override;
};

}  // namespace Serialize
}  // namespace Common
}  // namespace VESK

#endif
