#ifndef VESK_MAP_BUILD_EXCEPTIONMESSAGE_H
#define VESK_MAP_BUILD_EXCEPTIONMESSAGE_H

#include <string>

namespace VESK {
namespace Map {
namespace Build {

/// Call only inside a catch (...) handler: the message of the exception being handled, for
/// the build's failure records. A kit exception (thrown as a pointer) is deleted; an
/// std::exception gives its what(), anything else "unknown exception". A thread's
/// cancellation (abi::__forced_unwind) is thrown on, as it must unwind its thread.
std::string takeExceptionMessage();

}  // namespace Build
}  // namespace Map
}  // namespace VESK

#endif
