#ifndef VESK_COMMON_DEBUGGER_CONNECTIONLIMITS_H
#define VESK_COMMON_DEBUGGER_CONNECTIONLIMITS_H

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

/// How much of the host's resources the debugger's clients may take. A client beyond a limit is
/// refused or dropped with an Error record (closed with a Message record when it stays silent
/// too long); the host and the other clients go on. The defaults are far above what a real
/// debugging session uses.
///
/// The host sets them on the server before a run (Server::setConnectionLimits); the connection
/// layer copies them when it is made and reads them on the server thread only.
struct ConnectionLimits {
    /// Clients connected at once; a further client is closed as soon as it is accepted.
    static constexpr uint32_t DEFAULT_MAX_CONNECTIONS = 64;
    /// Bytes one client holds in the server: its frame that is still arriving plus its replies
    /// queued for sending (64 MiB). A client over it is dropped.
    static constexpr uint64_t DEFAULT_MAX_BUFFERED_BYTES = 64ull * 1024ull * 1024ull;
    /// The longest frame body a client may announce (16 MiB); a longer one drops the client.
    static constexpr uint32_t DEFAULT_MAX_FRAME_BYTES = 16u * 1024u * 1024u;
    /// Bytes all clients together hold in the server (256 MiB): without it, every client may
    /// take its own maxBufferedBytes, 4 GiB with the default limits. When a frame or reply
    /// would pass it, the client holding the most bytes of unread frames is dropped, so that
    /// clients that park large frames cannot shut out one that sends small requests.
    static constexpr uint64_t DEFAULT_MAX_TOTAL_BUFFERED_BYTES = 256ull * 1024ull * 1024ull;
    /// How long a client may stay connected without having sent one complete frame (10 s):
    /// connections that send nothing would otherwise hold every place. Any frame counts, an
    /// identity or any other request.
    static constexpr uint32_t DEFAULT_FIRST_FRAME_TIMEOUT_MILLISECONDS = 10000;
    /// The former name of DEFAULT_FIRST_FRAME_TIMEOUT_MILLISECONDS.
    [[deprecated("use DEFAULT_FIRST_FRAME_TIMEOUT_MILLISECONDS")]] static constexpr uint32_t
        DEFAULT_IDENTITY_TIMEOUT_MILLISECONDS = DEFAULT_FIRST_FRAME_TIMEOUT_MILLISECONDS;

    /// Clients at once, at least 1.
    uint32_t maxConnections = DEFAULT_MAX_CONNECTIONS;
    /// Unread input plus queued output per client, in bytes, at least 1.
    uint64_t maxBufferedBytes = DEFAULT_MAX_BUFFERED_BYTES;
    /// Body bytes per frame, 1..DEFAULT_MAX_FRAME_BYTES.
    uint32_t maxFrameBytes = DEFAULT_MAX_FRAME_BYTES;
    /// Unread input, queued output and kept records of all clients together, in bytes, at
    /// least 1.
    uint64_t maxTotalBufferedBytes = DEFAULT_MAX_TOTAL_BUFFERED_BYTES;
    union {
        /// Milliseconds from a client's acceptance until its first complete frame must have
        /// arrived, at least 1. A client that sent one is never closed for silence.
        uint32_t firstFrameTimeoutMilliseconds = DEFAULT_FIRST_FRAME_TIMEOUT_MILLISECONDS;
        /// The former name of firstFrameTimeoutMilliseconds, the same field: hosts that set it
        /// keep compiling. (Any frame now counts, not only an identity.)
        [[deprecated("use firstFrameTimeoutMilliseconds")]] uint32_t identityTimeoutMilliseconds;
    };

    /// Whether every limit lies in its range.
    bool isValid() const {
        return maxConnections >= 1 && maxBufferedBytes >= 1 && maxFrameBytes >= 1 &&
               maxFrameBytes <= DEFAULT_MAX_FRAME_BYTES && maxTotalBufferedBytes >= 1 &&
               firstFrameTimeoutMilliseconds >= 1;
    }
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
