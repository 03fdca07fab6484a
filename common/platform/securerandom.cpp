/*
 * Gets random bytes from the kernel, first by system call and then through the device file. Both
 * helpers loop over short transfers, counting the bytes delivered so far, and succeed only once
 * the buffer is full.
 */
#include "platform/securerandom.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

namespace VESK {
namespace Common {
namespace Platform {
namespace SecureRandom {

namespace {

bool fillFromGetrandom(unsigned char* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = getrandom(out + done, size - done, 0);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        if (got == 0) {
            return false;
        }
        // A request may be met in part: if 256 of 1000 bytes arrive, the next pass asks for 744 at
        // out + 256.
        done += static_cast<std::size_t>(got);
    }
    return true;
}

bool fillFromDevice(unsigned char* out, std::size_t size) {
    int fd;
    do {
        fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        return false;
    }
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = read(fd, out + done, size - done);
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            break;
        }
        done += static_cast<std::size_t>(got);
    }
    close(fd);
    return done == size;
}

}  // namespace

bool fill(void* buffer, std::size_t size) {
    unsigned char* out = static_cast<unsigned char*>(buffer);
    // The device read starts again at the first byte, overwriting whatever a failed getrandom
    // left. A size of 0 succeeds without any system call.
    return fillFromGetrandom(out, size) || fillFromDevice(out, size);
}

}  // namespace SecureRandom
}  // namespace Platform
}  // namespace Common
}  // namespace VESK
