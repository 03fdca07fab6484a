#include "exceptions/caughtexception.h"

#include <vesk/common/exceptions/exception.h>
#include <vesk/common/memory/outofmemoryexception.h>

#include <cxxabi.h>

#include <exception>
#include <new>

namespace VESK {
namespace Common {
namespace Exceptions {

CaughtException takeCaughtException() {
    try {
        throw;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (Exception* e) {
        CaughtException caught{std::string(), false};
        if (e != nullptr) {
            caught.text = std::string(e->getExceptionName().getCString()) + ": " + e->mMessage.getCString();
            caught.outOfMemory = dynamic_cast<Memory::OutOfMemoryException*>(e) != nullptr;
            delete e;
        } else {
            caught.text = "unknown exception";
        }
        return caught;
    } catch (std::bad_alloc const& e) {
        return CaughtException{e.what(), true};
    } catch (std::exception const& e) {
        return CaughtException{e.what(), false};
    } catch (...) {
        return CaughtException{"unknown exception", false};
    }
}

}  // namespace Exceptions
}  // namespace Common
}  // namespace VESK
