#include "platform/settingsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace VESK {
namespace VoiceClient {

namespace {

std::string cannotRead(int error) {
    return "cannot be read: " + std::generic_category().message(error);
}

std::string largerThan(std::size_t maxBytes) {
    return "larger than " + std::to_string(maxBytes) + " bytes";
}

}  // namespace

SettingsFileRead readSettingsFile(std::string const& path, std::size_t maxBytes, std::string& content,
                                  std::string& why) {
    content.clear();
    why.clear();
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
    int const fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return SETTINGS_MISSING;
        }
        why = cannotRead(errno);
        return SETTINGS_REFUSED;
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0) {
        why = cannotRead(errno);
    } else if (!S_ISREG(status.st_mode)) {
        why = "not a regular file";
    } else if (static_cast<unsigned long long>(status.st_size) > maxBytes) {
        why = largerThan(maxBytes);
    }
    char buffer[8192];
    while (why.empty()) {
        ssize_t const got = ::read(fd, buffer, sizeof(buffer));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            why = cannotRead(errno);
        } else if (got == 0) {
            break;
        } else if (content.size() + static_cast<std::size_t>(got) > maxBytes) {
            why = largerThan(maxBytes);  // it grew since fstat()
        } else {
            content.append(buffer, static_cast<std::size_t>(got));
        }
    }
    ::close(fd);
    if (!why.empty()) {
        content.clear();
        return SETTINGS_REFUSED;
    }
    return SETTINGS_READ;
}

}  // namespace VoiceClient
}  // namespace VESK
