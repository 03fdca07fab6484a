#ifndef VESK_VOICECLIENT_PLATFORM_MEMORYSTREAM_H
#define VESK_VOICECLIENT_PLATFORM_MEMORYSTREAM_H

#include "api.h"

#include <cstddef>
#include <mutex>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// A bounded first-in first-out byte queue: writes append, reads take the oldest bytes. When a
/// write would pass the capacity, the oldest bytes are dropped to make room, so the stream
/// always holds the newest bytes written (a device that nobody reads falls behind by at most
/// the capacity).
///
/// Memory grows with what is held, up to the capacity, and is kept when bytes are read.
/// Threads: every operation may be called from any thread.
class TOLVARVOICE_API MemoryStream {
public:
    /// `capacity`: in, bytes; the most the stream holds.
    explicit MemoryStream(std::size_t capacity);

    MemoryStream(MemoryStream const&) = delete;
    MemoryStream& operator=(MemoryStream const&) = delete;

    /// Appends `length` bytes from `data` (null only with `length` 0), dropping the oldest held
    /// bytes that no longer fit. Returns the bytes of `data` now held: `length`, or the capacity
    /// when `length` passes it (only the last bytes of `data` are kept then).
    std::size_t write(void const* data, std::size_t length);
    /// Moves up to `length` of the oldest bytes into `data`. Returns the bytes moved (0 when
    /// empty).
    std::size_t read(void* data, std::size_t length);
    /// Bytes held.
    std::size_t available();
    /// Drops every held byte.
    void clear();
    std::size_t getCapacity() const { return mCapacity; }

private:
    /// Under mLock: makes the buffer hold at least `bytes`, keeping the held bytes in order.
    void reserveLocked(std::size_t bytes);

    std::size_t const mCapacity;
    std::mutex mLock;
    std::vector<unsigned char> mBuffer;  ///< ring; the held bytes start at mHead
    std::size_t mHead = 0;
    std::size_t mSize = 0;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
