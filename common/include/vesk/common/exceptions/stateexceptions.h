#ifndef VESK_COMMON_EXCEPTIONS_STATEEXCEPTIONS_H
#define VESK_COMMON_EXCEPTIONS_STATEEXCEPTIONS_H

#include <vesk/common/exceptions/exception.h>

namespace VESK {
namespace Common {
namespace Exceptions {

/// The object cannot do this at all (a stream opened read-only asked to write).
class VESKCOMMON_API NotSupportedException : public Exception {
public:
    explicit NotSupportedException(BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

/// The object cannot do this in its present state (a closed stream asked to read).
class VESKCOMMON_API InvalidStateException : public Exception {
public:
    explicit InvalidStateException(BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

/// The system refused access (a read-only file opened for writing, a directory as a file).
class VESKCOMMON_API UnAuthorizedAccessException : public Exception {
public:
    explicit UnAuthorizedAccessException(BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

}  // namespace Exceptions
}  // namespace Common
}  // namespace VESK

#endif
