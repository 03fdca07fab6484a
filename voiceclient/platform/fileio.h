#ifndef VESK_VOICECLIENT_PLATFORM_FILEIO_H
#define VESK_VOICECLIENT_PLATFORM_FILEIO_H

#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>

namespace VESK {
namespace VoiceClient {

/// Writes all `length` bytes of `data` to `fd`, looping over partial writes and EINTR. False
/// when a write fails.
inline bool writeAll(int fd, void const* data, std::size_t length) {
    char const* bytes = static_cast<char const*>(data);
    while (length > 0) {
        ssize_t const wrote = ::write(fd, bytes, length);
        if (wrote < 0 && errno == EINTR) {
            continue;
        }
        if (wrote <= 0) {
            return false;
        }
        bytes += wrote;
        length -= static_cast<std::size_t>(wrote);
    }
    return true;
}

/// Fills `length` bytes at `buffer` from `fd` at `offset`. False when the file ends first or a
/// read fails.
inline bool readAllAt(int fd, uint64_t offset, void* buffer, std::size_t length) {
    char* bytes = static_cast<char*>(buffer);
    while (length > 0) {
        ssize_t const got = ::pread(fd, bytes, length, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        bytes += got;
        length -= static_cast<std::size_t>(got);
        offset += static_cast<uint64_t>(got);
    }
    return true;
}

}  // namespace VoiceClient
}  // namespace VESK

#endif
