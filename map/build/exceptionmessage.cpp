/*
 * Turns the exception in flight into text by rethrowing it and letting the handler types sort it.
 */
#include <vesk/common/exceptions/exception.h>

#include "build/exceptionmessage.h"

#include <cxxabi.h>
#include <exception>

namespace VESK {
namespace Map {
namespace Build {

std::string takeExceptionMessage() {
    try {
        // With no exception being handled, this ends in std::terminate.
        throw;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (Common::Exceptions::Exception* e) {
        // Copied before the delete, which ends the life of mMessage.
        std::string const message = e->mMessage.getCString();
        delete e;
        return message;
    } catch (std::exception const& e) {
        return e.what();
    } catch (...) {
        return "unknown exception";
    }
}

}  // namespace Build
}  // namespace Map
}  // namespace VESK
