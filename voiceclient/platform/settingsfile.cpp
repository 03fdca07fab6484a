#include "platform/fileio.h"
#include "platform/settingsfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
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

/// Makes the folders on the way to `path`'s folder that are missing. False when one cannot be
/// made.
bool makeParentFolders(std::string const& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        std::string const folder = path.substr(0, slash);
        if (::mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
    }
    return true;
}

/// The name of the file that `path` reaches when it is a symbolic link: each link of the
/// chain followed in turn, up to a name that is no link or not there yet. False for a chain
/// longer than MAX_SETTINGS_LINKS or a link that cannot be read.
bool followLinks(std::string const& path, std::string& target) {
    target = path;
    for (unsigned followed = 0;; ++followed) {
        struct stat status {};
        if (::lstat(target.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) {
            return true;  // what is not there yet is made under this name
        }
        if (followed == MAX_SETTINGS_LINKS) {
            return false;
        }
        std::string link(static_cast<std::size_t>(PATH_MAX), '\0');
        ssize_t const length = ::readlink(target.c_str(), &link[0], link.size());
        // The kernel keeps a link's text shorter than PATH_MAX, so a full buffer means failure.
        if (length <= 0 || static_cast<std::size_t>(length) == link.size()) {
            return false;
        }
        link.resize(static_cast<std::size_t>(length));
        if (link[0] == '/') {
            target = link;
        } else {
            std::size_t const slash = target.rfind('/');
            target = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) + link;
        }
    }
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

bool writeSettingsFile(std::string const& path, std::string const& text) {
    std::string target;
    if (path.empty() || !makeParentFolders(path) || !followLinks(path, target)) {
        return false;
    }
    // A short name of this call's own in the target's folder, whatever the length of the
    // target's name: mkostemp creates it exclusively, readable and writable by the owner only.
    std::size_t const slash = target.rfind('/');
    std::string temporary = (slash == std::string::npos ? std::string() : target.substr(0, slash + 1)) +
                            ".settings.XXXXXX";
    int const fd = ::mkostemp(&temporary[0], O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    bool ok = writeAll(fd, text.data(), text.size());
    // Only now, the text in: the old file's bits never let anyone else see a part of it.
    struct stat old {};
    if (ok && ::stat(target.c_str(), &old) == 0) {
        ok = ::fchmod(fd, old.st_mode & 0777) == 0;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

}  // namespace VoiceClient
}  // namespace VESK
