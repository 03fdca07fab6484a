#include "platform/errorlog.h"

#include <cstdio>
#include <memory>
#include <mutex>

namespace VESK {
namespace VoiceClient {

namespace {

std::mutex gSinkLock;
std::shared_ptr<ErrorSink const> gSink;  ///< guarded by gSinkLock; null: stderr

}  // namespace

void ErrorLog::setSink(ErrorSink sink) {
    std::shared_ptr<ErrorSink const> next;
    if (sink) {
        next = std::make_shared<ErrorSink const>(std::move(sink));
    }
    std::lock_guard<std::mutex> guard(gSinkLock);
    gSink.swap(next);
}

void ErrorLog::report(std::string const& text) noexcept {
    std::shared_ptr<ErrorSink const> sink;
    {
        std::lock_guard<std::mutex> guard(gSinkLock);
        sink = gSink;
    }
    if (!sink) {
        std::fprintf(stderr, "Tolvar_Voice_Client error: %s\n", text.c_str());
        return;
    }
    try {
        (*sink)(text);
    } catch (...) {
        // A sink that fails loses its record; the reporting thread goes on.
    }
}

void ErrorLog::reportFailure(char const* what, std::exception const* error) noexcept {
    try {
        report(std::string(what != nullptr ? what : "work") + " failed: " +
               (error != nullptr ? error->what() : "unknown exception"));
    } catch (...) {
        // No memory for the text: the short record still says that something failed.
        std::fprintf(stderr, "Tolvar_Voice_Client error: %s failed\n", what != nullptr ? what : "work");
    }
}

}  // namespace VoiceClient
}  // namespace VESK
