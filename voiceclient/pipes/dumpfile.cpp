/*
 * Keeps a diagnostic file open between chunks, with a mutex around the descriptor and an atomic
 * flag that lets append() return early.
 */
#include "pipes/dumpfile.h"

#include "platform/fileio.h"
#include "platform/texttrim.h"

#include <fcntl.h>
#include <unistd.h>


namespace VESK {
namespace VoiceClient {

bool DumpFile::open(std::string const& name) {
    close();
    std::string const path = trimBlanks(name);
    if (path.empty()) {
        return false;
    }
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return false;
    }
    std::lock_guard<std::mutex> guard(mLock);
    mFd = fd;
    mOn = true;
    return true;
}

void DumpFile::append(void const* data, std::size_t length) {
    // Read without the lock, so a dump that is off costs no locking per chunk.
    if (!mOn.load() || length == 0) {
        return;
    }
    std::lock_guard<std::mutex> guard(mLock);
    // The descriptor is tested again because close() may have run since the flag was read.
    if (mFd >= 0 && !writeAll(mFd, data, length)) {
        ::close(mFd);
        mFd = -1;
        mOn = false;
    }
}

void DumpFile::close() {
    std::lock_guard<std::mutex> guard(mLock);
    if (mFd >= 0) {
        ::close(mFd);
        mFd = -1;
    }
    mOn = false;
}

}  // namespace VoiceClient
}  // namespace VESK
