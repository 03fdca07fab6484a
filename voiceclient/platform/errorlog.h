#ifndef VESK_VOICECLIENT_PLATFORM_ERRORLOG_H
#define VESK_VOICECLIENT_PLATFORM_ERRORLOG_H

#include "api.h"

#include <exception>
#include <functional>
#include <string>

namespace VESK {
namespace VoiceClient {

/// Receives one error record: a line of text without a line break.
using ErrorSink = std::function<void(std::string const& text)>;

/// The voice client's one channel for failures that no caller is waiting to hear of: what a
/// thread of the client caught at the top of one unit of its work (a message, a chunk, a timer
/// tick, a task of the window's loop), and the first of each kind of received data that the
/// client drops or holds back. A thread that reports carries on with its next unit.
///
///     setErrorSink([](std::string const& text) { hostLog(text); });
///
/// Without a sink a record goes to stderr as "Tolvar_Voice_Client error: <text>".
///
/// Threads: every function may be called from any thread. The sink runs on the reporting
/// thread, possibly on several at once, with no lock of the client held; it must not throw
/// (what it throws is swallowed) and must not wait for the client's threads.
class TOLVARVOICE_API ErrorLog {
public:
    /// Installs `sink` for every later record; an empty one restores stderr.
    static void setSink(ErrorSink sink);
    /// Reports `text`. Never throws.
    static void report(std::string const& text) noexcept;
    /// Reports that `what` failed with `error` (null: an exception of no known type):
    /// "<what> failed: <error's text>", or "<what> failed: unknown exception". Never throws.
    static void reportFailure(char const* what, std::exception const* error) noexcept;

    /// Runs `work`; an exception that leaves it is reported (reportFailure()) and swallowed.
    /// Returns true when `work` returned, false when it threw.
    template <typename Work>
    static bool runGuarded(char const* what, Work&& work) noexcept {
        try {
            work();
            return true;
        } catch (std::exception const& error) {
            reportFailure(what, &error);
        } catch (...) {
            reportFailure(what, nullptr);
        }
        return false;
    }
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
