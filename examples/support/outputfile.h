#ifndef VESK_EXAMPLES_SUPPORT_OUTPUTFILE_H
#define VESK_EXAMPLES_SUPPORT_OUTPUTFILE_H

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace VeskExample {

/// "" when a file can be made in `folder`, else why not: "not a folder", or the system's
/// reason ("No such file or directory", "Permission denied", ...). Tried by making (and
/// removing) a file there, so that a read-only file system or a missing permission shows
/// before a long run rather than after it.
inline std::string unwritableFolder(std::string const& folder) {
    struct stat info;
    if (::stat(folder.c_str(), &info) != 0) {
        return std::strerror(errno);
    }
    if (!S_ISDIR(info.st_mode)) {
        return "not a folder";
    }
    std::string probe = folder + "/.vesk_example.XXXXXX";
    int const handle = ::mkstemp(&probe[0]);
    if (handle < 0) {
        return std::strerror(errno);
    }
    ::close(handle);
    ::unlink(probe.c_str());
    return std::string();
}

/// "" when `file` can be opened for writing, else the system's reason ("Is a directory",
/// "Not a directory", "Permission denied", ...). Opens it as the later write will, without
/// truncating: a file that was there stays as it was, one made for the probe is removed.
inline std::string unwritableFile(std::string const& file) {
    int handle = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (handle >= 0) {
        ::close(handle);
        ::unlink(file.c_str());
        return std::string();
    }
    if (errno == EEXIST) {
        handle = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
        if (handle >= 0) {
            ::close(handle);
            return std::string();
        }
    }
    return std::strerror(errno);
}

/// Writes `text` as the whole content of `file`; "" when done, else the system's reason.
inline std::string writeWholeFile(std::string const& file, std::string const& text) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr) {
        return std::strerror(errno);
    }
    errno = 0;
    std::size_t const written = std::fwrite(text.data(), 1, text.size(), out);
    int const writeError = written == text.size() ? 0 : (errno != 0 ? errno : EIO);
    int const closeError = std::fclose(out) == 0 ? 0 : errno;
    if (writeError != 0 || closeError != 0) {
        return std::strerror(writeError != 0 ? writeError : closeError);
    }
    return std::string();
}

}  // namespace VeskExample

#endif
