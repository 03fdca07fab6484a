#include <vesk/common/platform/file.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace VESK {
namespace Common {
namespace Platform {

namespace {

// The most one read or write call is asked to move; the system moves at most about 2 GiB
// per call anyway, and the loops go on with the rest.
constexpr uint64_t MAX_IO_CHUNK = uint64_t(1) << 30;

bool isSeparator(char c) { return c == '/' || c == '\\'; }

FileError errorFromErrno(int code) {
    switch (code) {
        case 0:
            return FERROR_NONE;
        case ENOENT:
        case ENAMETOOLONG:
        case ELOOP:
            return FERROR_NOT_FOUND;
        case EACCES:
        case EPERM:
        case EROFS:
        case EISDIR:
        case ETXTBSY:
        case EBUSY:
            return FERROR_ACCESS_DENIED;
        case EEXIST:
            return FERROR_EXISTS;
        case ENOTEMPTY:
            return FERROR_NOT_EMPTY;
        case ENOTDIR:
            return FERROR_NOT_DIRECTORY;
        case EINVAL:
            return FERROR_INVALID_ARGUMENT;
        case EMFILE:
        case ENFILE:
            return FERROR_TOO_MANY_OPEN_FILES;
        case ENOSPC:
        case EDQUOT:
            return FERROR_NO_SPACE;
        default:
            return FERROR_OTHER;
    }
}

// For operations on a file, or on a directory still to be made, a component of the path that
// is not a directory means the path does not lead anywhere.
FileError pathErrorFromErrno(int code) {
    FileError error = errorFromErrno(code);
    return error == FERROR_NOT_DIRECTORY ? FERROR_NOT_FOUND : error;
}

// `path` with every backslash turned into a slash.
BasicString<char> nativePath(char const* path) {
    BasicString<char> native(path);
    for (unsigned int i = 0; i < native.getLength(); ++i) {
        if (native[i] == '\\') {
            native[i] = '/';
        }
    }
    return native;
}

// `regularOnly`: the file is opened without waiting (a FIFO without a writer would block
// open() for ever) and refused unless it is a regular file; then it blocks again as usual.
int openNative(char const* path, int openFlags, ::mode_t createMode, bool regularOnly, FileError& error) {
    int descriptor;
    do {
        descriptor = ::open(path, openFlags | O_CLOEXEC | (regularOnly ? O_NONBLOCK : 0), createMode);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0) {
        // Opened for writing, a directory is refused by the system; for reading it opens.
        error = errno == EISDIR ? FERROR_IS_DIRECTORY : pathErrorFromErrno(errno);
        return -1;
    }
    struct stat info;
    if (::fstat(descriptor, &info) != 0) {
        error = errorFromErrno(errno);
        ::close(descriptor);
        return -1;
    }
    if (S_ISDIR(info.st_mode)) {
        ::close(descriptor);
        error = FERROR_IS_DIRECTORY;
        return -1;
    }
    if (regularOnly) {
        if (!S_ISREG(info.st_mode)) {
            ::close(descriptor);
            error = FERROR_NOT_REGULAR;
            return -1;
        }
        int statusFlags = ::fcntl(descriptor, F_GETFL);
        if (statusFlags < 0 || ::fcntl(descriptor, F_SETFL, statusFlags & ~O_NONBLOCK) != 0) {
            error = errorFromErrno(errno);
            ::close(descriptor);
            return -1;
        }
    }
    error = FERROR_NONE;
    return descriptor;
}

}  // namespace

int openFile(char const* path, unsigned int flags, FileError& error) {
    unsigned int access = flags & FOPEN_READWRITE;
    bool truncates = (flags & FOPEN_TRUNCATE) != 0;
    if (path == nullptr || access == 0 || (truncates && (access & FOPEN_WRITE) == 0)) {
        error = FERROR_INVALID_ARGUMENT;
        return -1;
    }
    int openFlags = access == FOPEN_READ ? O_RDONLY : (access == FOPEN_WRITE ? O_WRONLY : O_RDWR);
    if ((flags & FOPEN_APPEND) != 0) {
        openFlags |= O_APPEND;
    }
    if ((flags & FOPEN_CREATE) != 0) {
        openFlags |= O_CREAT;
        if ((flags & FOPEN_EXCLUSIVE) != 0) {
            openFlags |= O_EXCL;
        }
    }
    if (truncates) {
        openFlags |= O_TRUNC;
    }
    // What is only read is taken from regular files alone: a FIFO, a device or a socket named
    // by outside input could block the reader or never end.
    bool const readsOnly = access == FOPEN_READ;
    ::mode_t const createMode = (flags & FOPEN_PRIVATE) != 0 ? 0600 : 0666;
    return openNative(nativePath(path).getCString(), openFlags, createMode, readsOnly, error);
}

int createTemporaryFile(BasicString<char>& name, FileError& error) {
    char const* directory = std::getenv("TMPDIR");
    if (directory == nullptr || *directory == 0) {
        directory = P_tmpdir;
    }
    BasicString<char> pattern;
    if (!getFullPath((BasicString<char>(directory) + "/veskXXXXXX").getCString(), pattern)) {
        error = FERROR_NOT_FOUND;
        return -1;
    }
    // mkostemp fills in the X's in place, creates the file exclusively with mode 0600 and
    // tries other names while the one it drew exists.
    int descriptor = ::mkostemp(&pattern[0], O_CLOEXEC);
    if (descriptor < 0) {
        error = pathErrorFromErrno(errno);
        return -1;
    }
    name = pattern;
    error = FERROR_NONE;
    return descriptor;
}

int64_t readFile(int descriptor, void* buffer, uint64_t numBytes, FileError& error) {
    char* bytes = static_cast<char*>(buffer);
    uint64_t done = 0;
    error = FERROR_NONE;
    while (done < numBytes) {
        uint64_t chunk = numBytes - done < MAX_IO_CHUNK ? numBytes - done : MAX_IO_CHUNK;
        ssize_t result = ::read(descriptor, bytes + done, static_cast<size_t>(chunk));
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errorFromErrno(errno);
            // What arrived before the failure is in the buffer: hand it over.
            return done > 0 ? static_cast<int64_t>(done) : -1;
        }
        if (result == 0) {
            break;
        }
        done += static_cast<uint64_t>(result);
    }
    return static_cast<int64_t>(done);
}

int64_t writeFile(int descriptor, void const* buffer, uint64_t numBytes, FileError& error) {
    char const* bytes = static_cast<char const*>(buffer);
    uint64_t done = 0;
    while (done < numBytes) {
        uint64_t chunk = numBytes - done < MAX_IO_CHUNK ? numBytes - done : MAX_IO_CHUNK;
        ssize_t result = ::write(descriptor, bytes + done, static_cast<size_t>(chunk));
        if (result < 0) {
            if (errno == EINTR) {
                continue;
            }
            error = errorFromErrno(errno);
            return -1;
        }
        if (result == 0) {
            // A file that takes nothing would keep this loop turning.
            error = FERROR_OTHER;
            return -1;
        }
        done += static_cast<uint64_t>(result);
    }
    error = FERROR_NONE;
    return static_cast<int64_t>(done);
}

int64_t seekFile(int descriptor, int64_t offset, FileSeekOrigin origin) {
    int whence;
    switch (origin) {
        case FSEEK_BEGIN:
            whence = SEEK_SET;
            break;
        case FSEEK_CURRENT:
            whence = SEEK_CUR;
            break;
        case FSEEK_END:
            whence = SEEK_END;
            break;
        default:
            return -1;
    }
    return static_cast<int64_t>(::lseek(descriptor, static_cast<off_t>(offset), whence));
}

int64_t tellFile(int descriptor) {
    return static_cast<int64_t>(::lseek(descriptor, 0, SEEK_CUR));
}

int64_t getFileLength(int descriptor) {
    struct stat info;
    if (::fstat(descriptor, &info) != 0) {
        return -1;
    }
    return static_cast<int64_t>(info.st_size);
}

bool syncFile(int descriptor) {
    int result;
    do {
        result = ::fsync(descriptor);
    } while (result != 0 && errno == EINTR);
    return result == 0;
}

void closeFile(int descriptor) {
    // Linux releases the descriptor even when close reports EINTR: never repeat it.
    ::close(descriptor);
}

FileError removeFile(char const* path) {
    if (::unlink(nativePath(path).getCString()) != 0) {
        return pathErrorFromErrno(errno);
    }
    return FERROR_NONE;
}

FileError renameFile(char const* from, char const* to) {
    if (::rename(nativePath(from).getCString(), nativePath(to).getCString()) != 0) {
        return pathErrorFromErrno(errno);
    }
    return FERROR_NONE;
}

FileError followLinks(char const* path, BasicString<char>& target) {
    BasicString<char> current = nativePath(path);
    unsigned int followed = 0;
    for (;;) {
        struct stat info;
        if (::lstat(current.getCString(), &info) != 0) {
            // A file still to be made is made under this name; a path that leads nowhere
            // fails where the name is used, in that operation's terms.
            break;
        }
        if (!S_ISLNK(info.st_mode)) {
            break;
        }
        if (followed == MAX_FOLLOWED_LINKS) {
            return FERROR_NOT_FOUND;
        }
        ++followed;
        // The kernel keeps a link's text shorter than PATH_MAX, so a full buffer means failure.
        char text[PATH_MAX];
        ssize_t const length = ::readlink(current.getCString(), text, sizeof(text));
        if (length < 0) {
            return pathErrorFromErrno(errno);
        }
        if (length == 0 || static_cast<size_t>(length) == sizeof(text)) {
            return FERROR_NOT_FOUND;
        }
        BasicString<char> const link(text, static_cast<unsigned int>(length));
        if (text[0] == '/') {
            current = link;
            continue;
        }
        unsigned int directoryLength = current.getLength();
        while (directoryLength > 0 && current[directoryLength - 1] != '/') {
            --directoryLength;
        }
        current = BasicString<char>(current.getCString(), directoryLength) + link;
    }
    target = followed == 0 ? BasicString<char>(path) : current;
    return FERROR_NONE;
}

FileError copyPermissions(char const* from, char const* to) {
    struct stat info;
    if (::stat(nativePath(from).getCString(), &info) != 0) {
        return pathErrorFromErrno(errno);
    }
    if (::chmod(nativePath(to).getCString(), info.st_mode & (S_IRWXU | S_IRWXG | S_IRWXO)) != 0) {
        return pathErrorFromErrno(errno);
    }
    return FERROR_NONE;
}

namespace {

// The "Umask:" line of /proc/self/status (Linux 4.7 and later), in octal.
bool readUmask(::mode_t& mask) {
    FileError error = FERROR_NONE;
    int const descriptor = openNative("/proc/self/status", O_RDONLY, 0, false, error);
    if (descriptor < 0) {
        return false;
    }
    // The line comes early in the file; the first block holds it.
    char text[4096];
    int64_t const length = readFile(descriptor, text, sizeof(text) - 1, error);
    ::close(descriptor);
    if (length <= 0) {
        return false;
    }
    text[length] = 0;
    char const* line = std::strstr(text, "\nUmask:");
    if (line == nullptr) {
        return false;
    }
    char* end = nullptr;
    unsigned long const value = std::strtoul(line + 7, &end, 8);
    if (end == line + 7 || value > 0777) {
        return false;
    }
    mask = static_cast<::mode_t>(value);
    return true;
}

}  // namespace

FileError applyCreationMode(char const* path) {
    ::mode_t mask = 0;
    if (!readUmask(mask)) {
        return FERROR_OTHER;
    }
    if (::chmod(nativePath(path).getCString(), 0666 & ~mask) != 0) {
        return pathErrorFromErrno(errno);
    }
    return FERROR_NONE;
}

FileError makeDirectory(char const* path) {
    if (::mkdir(nativePath(path).getCString(), 0777) != 0) {
        return pathErrorFromErrno(errno);
    }
    return FERROR_NONE;
}

FileError removeDirectory(char const* path) {
    if (::rmdir(nativePath(path).getCString()) != 0) {
        // POSIX allows EEXIST for a directory that still holds entries.
        return errno == EEXIST ? FERROR_NOT_EMPTY : errorFromErrno(errno);
    }
    return FERROR_NONE;
}

FileError changeWorkingDirectory(char const* path) {
    if (::chdir(nativePath(path).getCString()) != 0) {
        return errorFromErrno(errno);
    }
    return FERROR_NONE;
}

bool getWorkingDirectory(BasicString<char>& directory) {
    // The kernel answers at most PATH_MAX characters, so this buffer always suffices.
    char buffer[PATH_MAX];
    if (::getcwd(buffer, sizeof(buffer)) == nullptr) {
        return false;
    }
    directory = buffer;
    return true;
}

bool getFullPath(char const* path, BasicString<char>& fullPath) {
    if (path == nullptr || *path == 0) {
        return false;
    }
    BasicString<char> joined;
    if (!isSeparator(path[0])) {
        if (!getWorkingDirectory(joined)) {
            return false;
        }
        joined += '/';
    }
    joined += path;

    // Fold in place: every component written ('/' and its name) was read from at least as
    // many characters, so the output never overtakes the input.
    char* text = &joined[0];
    unsigned int length = joined.getLength();
    unsigned int out = 0;
    unsigned int in = 0;
    while (in < length) {
        while (in < length && isSeparator(text[in])) {
            ++in;
        }
        unsigned int start = in;
        while (in < length && !isSeparator(text[in])) {
            ++in;
        }
        unsigned int count = in - start;
        if (count == 0 || (count == 1 && text[start] == '.')) {
            continue;
        }
        if (count == 2 && text[start] == '.' && text[start + 1] == '.') {
            while (out > 0 && text[out - 1] != '/') {
                --out;
            }
            if (out > 0) {
                --out;
            }
            continue;
        }
        text[out++] = '/';
        std::memmove(text + out, text + start, count);
        out += count;
    }
    BasicString<char> result(text, out);
    if (out == 0 || isSeparator(path[std::strlen(path) - 1])) {
        result += '/';
    }
    fullPath = result;
    return true;
}

void splitPath(char const* path, PathParts& parts) {
    parts = PathParts();
    if (path == nullptr) {
        return;
    }
    char const* rest = path;
    bool isLetter = (rest[0] >= 'A' && rest[0] <= 'Z') || (rest[0] >= 'a' && rest[0] <= 'z');
    if (isLetter && rest[1] == ':') {
        parts.drive = BasicString<char>(rest, 2);
        rest += 2;
    }
    char const* name = rest;
    for (char const* c = rest; *c != 0; ++c) {
        if (isSeparator(*c)) {
            name = c + 1;
        }
    }
    parts.directory = BasicString<char>(rest, static_cast<unsigned int>(name - rest));
    char const* dot = std::strrchr(name, '.');
    if (dot == nullptr) {
        parts.baseName = name;
    } else {
        parts.baseName = BasicString<char>(name, static_cast<unsigned int>(dot - name));
        parts.extension = dot;
    }
}

}  // namespace Platform
}  // namespace Common
}  // namespace VESK
