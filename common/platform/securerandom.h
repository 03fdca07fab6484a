#ifndef VESK_COMMON_PLATFORM_SECURERANDOM_H
#define VESK_COMMON_PLATFORM_SECURERANDOM_H

// The operating system's cryptographically secure random source, for the library's own use.

#include <cstddef>

namespace VESK {
namespace Common {
namespace Platform {
namespace SecureRandom {

/// Fills `buffer` with `size` secure random bytes: getrandom(), retried when a signal
/// interrupts it, then /dev/urandom when getrandom is unavailable or fails. False when
/// neither source delivered all the bytes. Any thread.
bool fill(void* buffer, std::size_t size);

}  // namespace SecureRandom
}  // namespace Platform
}  // namespace Common
}  // namespace VESK

#endif
