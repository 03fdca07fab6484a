#ifndef VESK_COMMON_MEMORY_OUTOFMEMORYEXCEPTION_H
#define VESK_COMMON_MEMORY_OUTOFMEMORYEXCEPTION_H

#include <vesk/common/exceptions/exception.h>

namespace VESK {
namespace Common {
namespace Memory {

/// Base of memory failures; never made by itself.
class VESKCOMMON_API MemoryException : public Exceptions::Exception {
protected:
    explicit MemoryException(BasicString<char> const& message);
};

/// An allocator has no memory left ("No Memory available").
class VESKCOMMON_API OutOfMemoryException : public MemoryException {
public:
    explicit OutOfMemoryException(BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

}  // namespace Memory
}  // namespace Common
}  // namespace VESK

#endif
