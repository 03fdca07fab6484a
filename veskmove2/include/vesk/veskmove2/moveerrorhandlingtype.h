#ifndef VESK_VESKMOVE2_MOVEERRORHANDLINGTYPE_H
#define VESK_VESKMOVE2_MOVEERRORHANDLINGTYPE_H

#include <cstdint>

namespace VESK {
namespace VeskMove2 {
namespace MoveErrorHandlingType {

/// The kind of error handling a MoveErrorHandlingReport tells of (32-bit). The library
/// never builds such a report and names no values: whoever builds one chooses them, and
/// every 32-bit value is valid.
enum MoveErrorHandlingType : int32_t {};

}  // namespace MoveErrorHandlingType
}  // namespace VeskMove2
}  // namespace VESK

#endif
