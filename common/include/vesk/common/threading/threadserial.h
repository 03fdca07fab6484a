#ifndef VESK_COMMON_THREADING_THREADSERIAL_H
#define VESK_COMMON_THREADING_THREADSERIAL_H

#include <vesk/common/api.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Threading {

/// The serial of the calling thread as veskcommon keeps it: made on the thread's first call
/// (the next value of one process-wide counter), read from the thread's own storage after.
/// Never 0. Thread IDs are reused once a thread has ended; serials are not, so a record that
/// names a thread that ended is never taken for a thread that came later.
VESKCOMMON_API uint64_t threadSerialOfLibrary();

/// The calling thread's serial, the same value threadSerialOfLibrary answers. Inline, so
/// that a hot path that compares it pays one read of thread storage: each library that
/// compiles this keeps its own copy, filled once per thread from veskcommon's, so every
/// library answers the same number for one thread. The copy uses the initial-exec model (a
/// fixed offset from the thread pointer, no call into the dynamic linker); eight bytes fit
/// the static TLS space the loader keeps even for a library opened later with dlopen.
inline uint64_t currentThreadSerial() {
    static thread_local uint64_t serial __attribute__((tls_model("initial-exec"))) = 0;
    if (__builtin_expect(serial == 0, 0)) {
        serial = threadSerialOfLibrary();
    }
    return serial;
}

}  // namespace Threading
}  // namespace Common
}  // namespace VESK

#endif
