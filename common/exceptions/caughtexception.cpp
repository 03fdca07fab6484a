/*
 * Turns a caught exception into a text and an out-of-memory flag, so that the caller no longer
 * needs the exception object.
 */
#include "exceptions/caughtexception.h"

#include <vesk/common/memory/outofmemoryexception.h>

#include <new>

namespace VESK {
namespace Common {
namespace Exceptions {

CaughtException takeException(Exception* e) {
    if (e == nullptr) {
        return CaughtException{"null exception", false};
    }
    // Text and flag are both taken before the delete, since the strings and the dynamic type go
    // with the object.
    CaughtException caught{std::string(e->getExceptionName().getCString()) + ": " + e->mMessage.getCString(),
                           dynamic_cast<Memory::OutOfMemoryException*>(e) != nullptr};
    delete e;
    return caught;
}

CaughtException describeException(std::exception const& e) {
    return CaughtException{e.what(), dynamic_cast<std::bad_alloc const*>(&e) != nullptr};
}

}  // namespace Exceptions
}  // namespace Common
}  // namespace VESK
