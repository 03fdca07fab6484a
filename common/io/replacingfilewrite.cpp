#include <vesk/common/callback/callbackfilestream.h>
#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/interface.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/io/replacingfilewrite.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/platform/file.h>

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

}  // namespace

BasicString<char> ReplacingFileWrite::getTemporaryName(BasicString<char> const& fileName) {
    Platform::PathParts parts;
    Platform::splitPath(fileName.getCString(), parts);
    BasicString<char> const name = parts.baseName + parts.extension;
    Crypto::MD5Builder digest(Interface::getGlobalAllocator());
    digest.add(name.getCString(), name.getLength());
    Crypto::MD5Sum const sum = digest.computeSum();
    static char const HEX[] = "0123456789abcdef";
    char hex[2 * NAME_DIGEST_BYTES];
    for (unsigned int i = 0; i < NAME_DIGEST_BYTES; ++i) {
        hex[2 * i] = HEX[sum.mDigest[i] >> 4];
        hex[2 * i + 1] = HEX[sum.mDigest[i] & 0xF];
    }
    return parts.drive + parts.directory + "." + BasicString<char>(hex, sizeof(hex)) + TEMPORARY_SUFFIX;
}

void ReplacingFileWrite::write(SharedPtr<FileIOCallback> const& fileIO, BasicString<char> const& fileName,
                               std::function<void(Stream*)> const& writer) {
    BasicString<char> const target = replacedFile(*fileIO, fileName);
    BasicString<char> const temporary = getTemporaryName(target);
    if (fileIO->removeFile(temporary) == FileIOCallback::RESULT_NOT_SUPPORTED) {
        writeStaged(fileIO, fileName, writer);
        return;
    }
    try {
        CallbackFileStream stream(fileIO);
        stream.open(temporary, FileIOCallback::OPEN_CREATE);
        // Before any content goes in, so that it is never more open than the old file was.
        // A file system without permission bits still takes the save: the result is not needed.
        fileIO->copyPermissions(target, temporary);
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
        int const synced = stream.sync();
        stream.close();
        throwUnlessSynced(*fileIO, fileName, synced);
        if (fileIO->renameFile(temporary, target) < 0) {
            throwFileFailure(*fileIO, fileName, "ReplacingFileWrite: the file could not be replaced");
        }
    } catch (...) {
        fileIO->removeFile(temporary);  // closed by now: the stream went with its scope
        throw;
    }
}

}  // namespace IO
}  // namespace Common
}  // namespace VESK
