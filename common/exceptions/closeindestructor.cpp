/*
 * Logs the exception currently being handled, whichever of the two families it belongs to.
 */
#include "exceptions/closeindestructor.h"

#include <vesk/common/debug/logreporter.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/library.h>

#include <exception>

namespace VESK {
namespace Common {
namespace Exceptions {

void reportCloseFailure(char const* failure) {
    try {
        // Rethrows the current exception to sort it by type; with none being handled, this would
        // call std::terminate.
        throw;
    } catch (Exception* e) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR, failure << e->mMessage);
        delete e;
    } catch (std::exception const& e) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR, failure << e.what());
    }
}

}  // namespace Exceptions
}  // namespace Common
}  // namespace VESK
