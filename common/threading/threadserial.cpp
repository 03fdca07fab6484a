/*
 * Hands each thread a nonzero number on its first call and answers later calls from a thread-local
 * copy, without touching the shared counter.
 */
#include <vesk/common/threading/threadserial.h>

#include <atomic>

namespace VESK {
namespace Common {
namespace Threading {

namespace {

// Starts at 1 because 0 in tSerial means no number has been taken yet.
std::atomic<uint64_t> gNextThreadSerial(1);

thread_local uint64_t tSerial __attribute__((tls_model("initial-exec"))) = 0;

}  // namespace

uint64_t threadSerialOfLibrary() {
    if (tSerial == 0) {
        tSerial = gNextThreadSerial.fetch_add(1, std::memory_order_relaxed);
    }
    return tSerial;
}

}  // namespace Threading
}  // namespace Common
}  // namespace VESK
