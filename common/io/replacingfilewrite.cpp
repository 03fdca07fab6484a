#include <vesk/common/callback/callbackfilestream.h>
#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/interface.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/io/replacingfilewrite.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/platform/file.h>

#include "platform/securerandom.h"

#include <atomic>
#include <cstdint>

#include <unistd.h>

namespace VESK {
namespace Common {
namespace IO {

using Callback::CallbackFileStream;
using Callback::FileIOCallback;

namespace {

/// Bytes copied per step from the staged content to the file.
constexpr unsigned int COPY_CHUNK = 16384;
/// Bytes of the name's digest that name the temporary file (two hexadecimal digits each).
constexpr unsigned int NAME_DIGEST_BYTES = 8;
/// Bytes that make the temporary file's name this save's alone: the process id, a count of
/// the process's saves and 8 random bytes.
constexpr unsigned int UNIQUE_BYTES = 16;

void appendHex(char*& out, uint8_t const* bytes, unsigned int count) {
    static char const HEX[] = "0123456789abcdef";
    for (unsigned int i = 0; i < count; ++i) {
        *out++ = HEX[bytes[i] >> 4];
        *out++ = HEX[bytes[i] & 0xF];
    }
}

void throwFileFailure(FileIOCallback& fileIO, BasicString<char> const& fileName, char const* message) {
    throw new FileException(fileName, fileIO.getFullPath(fileName), message);
}

void throwUnlessSynced(FileIOCallback& fileIO, BasicString<char> const& fileName, int synced) {
    if (synced < 0 && synced != FileIOCallback::RESULT_NOT_SUPPORTED) {
        throwFileFailure(fileIO, fileName, "ReplacingFileWrite: the file could not be committed to the disk");
    }
}

// The callback has no way to replace a file: build the content aside, then write it out.
// The file is written through its own name, so a link stays a link and the file its mode.
void writeStaged(SharedPtr<FileIOCallback> const& fileIO, BasicString<char> const& fileName,
                 std::function<void(Stream*)> const& writer) {
    Memory::MemoryStream staged(fileName, ReplacingFileWrite::STAGING_BLOCK_SIZE);
    writer(&staged);
    staged.seek(0, Stream::SORIGIN_BEGIN);
    CallbackFileStream target(fileIO);
    target.open(fileName, FileIOCallback::OPEN_CREATE);
    char chunk[COPY_CHUNK];
    for (uint64_t got = staged.read(chunk, COPY_CHUNK); got > 0; got = staged.read(chunk, COPY_CHUNK)) {
        target.write(chunk, got);
    }
    target.flush();
    int const synced = target.sync();
    target.close();
    throwUnlessSynced(*fileIO, fileName, synced);
}

// The file a save to `fileName` replaces: where its symbolic links lead, when the callback
// can tell.
BasicString<char> replacedFile(FileIOCallback& fileIO, BasicString<char> const& fileName) {
    BasicString<char> target = fileName;
    int const resolved = fileIO.resolveLinks(fileName, target);
    if (resolved == FileIOCallback::RESULT_NOT_SUPPORTED) {
        return fileName;
    }
    if (resolved < 0) {
        throwFileFailure(fileIO, fileName, "ReplacingFileWrite: the symbolic links of the file could not be followed");
    }
    return target;
}

// Gives `temporary` the permission bits of the file it replaces, or those of a new file
// when there is none yet. A file system without permission bits still takes the save: the
// results are not needed.
void keepMode(FileIOCallback& fileIO, BasicString<char> const& target, BasicString<char> const& temporary) {
    if (fileIO.copyPermissions(target, temporary) == FileIOCallback::RESULT_FILE_NOT_FOUND) {
        fileIO.applyNewFileMode(temporary);
    }
}

}  // namespace

BasicString<char> ReplacingFileWrite::getTemporaryName(BasicString<char> const& fileName) {
    Platform::PathParts parts;
    Platform::splitPath(fileName.getCString(), parts);
    BasicString<char> const name = parts.baseName + parts.extension;
    Crypto::MD5Builder digest(Interface::getGlobalAllocator());
    digest.add(name.getCString(), name.getLength());
    Crypto::MD5Sum const sum = digest.computeSum();

    // What no other save uses at the same time: this process among those running (its id),
    // this save among the process's (a count), and random bits for processes of other
    // machines or id spaces that share the folder. Without random bits the other two still
    // tell the saves of one machine apart.
    static std::atomic<uint32_t> gSaveCount(0);
    uint8_t unique[UNIQUE_BYTES] = {};
    uint32_t const process = static_cast<uint32_t>(::getpid());
    uint32_t const count = gSaveCount.fetch_add(1, std::memory_order_relaxed);
    for (unsigned int i = 0; i < 4; ++i) {
        unique[i] = static_cast<uint8_t>(process >> (24 - 8 * i));
        unique[4 + i] = static_cast<uint8_t>(count >> (24 - 8 * i));
    }
    Platform::SecureRandom::fill(unique + 8, UNIQUE_BYTES - 8);

    char text[2 * (NAME_DIGEST_BYTES + UNIQUE_BYTES) + 1];
    char* out = text;
    appendHex(out, sum.mDigest, NAME_DIGEST_BYTES);
    *out++ = '.';
    appendHex(out, unique, UNIQUE_BYTES);
    return parts.drive + parts.directory + "." + BasicString<char>(text, sizeof(text)) + TEMPORARY_SUFFIX;
}

void ReplacingFileWrite::write(SharedPtr<FileIOCallback> const& fileIO, BasicString<char> const& fileName,
                               std::function<void(Stream*)> const& writer) {
    BasicString<char> const target = replacedFile(*fileIO, fileName);
    CallbackFileStream stream(fileIO);
    BasicString<char> temporary = getTemporaryName(target);
    int created = stream.create(temporary);
    for (unsigned int attempt = 1; created == FileIOCallback::RESULT_FILE_EXISTS; ++attempt) {
        if (attempt == MAX_NAME_ATTEMPTS) {
            throwFileFailure(*fileIO, fileName, "ReplacingFileWrite: no free name for the temporary file");
        }
        temporary = getTemporaryName(target);
        created = stream.create(temporary);
    }
    bool const ownerOnly = created >= 0;
    // A callback without createFile: the name is still this save's alone, and removing it
    // is how a callback that cannot replace files is told apart.
    if (!ownerOnly && fileIO->removeFile(temporary) == FileIOCallback::RESULT_NOT_SUPPORTED) {
        writeStaged(fileIO, fileName, writer);
        return;
    }
    try {
        if (!ownerOnly) {
            stream.open(temporary, FileIOCallback::OPEN_CREATE);
            // Made with the callback's usual mode: narrow it before any content goes in.
            keepMode(*fileIO, target, temporary);
        }
        try {
            writer(&stream);
        } catch (Exceptions::Exception* consequence) {
            // A writer that went on after a failed write (its assertion returned) can trip
            // over the file that write left, in terms that hide the cause (a seek out of
            // range): report the cause. A failure of the file itself is reported as it is.
            if (!stream.hasWriteFailed() || dynamic_cast<IOException*>(consequence) != nullptr) {
                throw;
            }
            delete consequence;
        }
        stream.flush();
        if (ownerOnly) {
            // Only now, the content complete: until here no one else could read it.
            keepMode(*fileIO, target, temporary);
        }
        int const synced = stream.sync();
        stream.close();
        throwUnlessSynced(*fileIO, fileName, synced);
        if (fileIO->renameFile(temporary, target) < 0) {
            throwFileFailure(*fileIO, fileName, "ReplacingFileWrite: the file could not be replaced");
        }
    } catch (...) {
        stream.close();
        fileIO->removeFile(temporary);
        throw;
    }
}

}  // namespace IO
}  // namespace Common
}  // namespace VESK
