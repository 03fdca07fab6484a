#ifndef VESK_TESTS_FUZZ_FUZZSUPPORT_H
#define VESK_TESTS_FUZZ_FUZZSUPPORT_H

// Shared by the fuzz targets. Each target defines
//
//     extern "C" int LLVMFuzzerInitialize(int*, char***) { VeskFuzz::startLibrary(); return 0; }
//     extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) { ... return 0; }
//
// and catches the kit's exceptions (the defined errors of damaged input) with
// VESK_FUZZ_CATCH. Anything else that escapes, a crash, a hang or a sanitizer report is a
// finding.

#include <vesk/common/callback/assertcallback.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/interface.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/memorystream.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace VeskFuzz {

/// Assertions are a defined reaction to bad input: count them, show nothing. Several threads
/// of one target may assert at once (a server thread and its helper threads).
class QuietAssertCallback : public VESK::Common::Callback::AssertCallback {
public:
    void showAssert(char const*, char const*, unsigned int) override { count.fetch_add(1, std::memory_order_relaxed); }
    std::atomic<unsigned long> count{0};
};

/// Starts the common library once for the whole run, with the quiet assert callback.
inline void startLibrary() {
    using namespace VESK::Common;
    Interface::setAssertCallback(SharedPtr<Callback::AssertCallback>(new QuietAssertCallback()));
    Interface::initLibrary();
    std::atexit([] { Interface::closeLibrary(); });
}

/// Fills `stream` with the input and puts its position at 0. Small blocks, so that reads
/// cross block boundaries often.
inline void fill(VESK::Common::Memory::MemoryStream& stream, uint8_t const* data, size_t size) {
    stream.write(data, size);
    stream.seek(0, VESK::Common::IO::Stream::SORIGIN_BEGIN);
}

/// A finding: when `condition` is false, says which `property` broke and ends the run.
inline void require(bool condition, char const* property) {
    if (!condition) {
        std::fprintf(stderr, "property broken: %s\n", property);
        std::abort();
    }
}

}  // namespace VeskFuzz

/// Ends a try block: the kit's exceptions are deleted and the input counts as handled.
#define VESK_FUZZ_CATCH                                          \
    catch (VESK::Common::Exceptions::Exception * kitException) { \
        delete kitException;                                     \
    }

#endif
