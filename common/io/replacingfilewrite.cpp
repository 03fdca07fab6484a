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
#include <condition_variable>
#include <mutex>
#include <thread>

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

// --- Targets being saved --------------------------------------------------------------
//
// Every save registers its target (the full path the callback gives) for as long as it runs,
// in a list of this thread's, so that a save of a target the same thread is already saving (a
// file callback or a writer that saves again) is refused at once. Staged saves, which write
// over the target itself, also take their turn at the target: a staged save waits only while
// another thread writes the same target out, never for another target, and never for a turn
// that its own thread, or a thread waiting for it, holds.

/// A save in progress, on its thread's stack.
struct SaveInProgress {
    BasicString<char> const* target;  ///< its full path
    SaveInProgress* outer;  ///< the save of this thread that this one runs inside; null for none
};

thread_local SaveInProgress* gThisThreadsSaves = nullptr;

/// A staged save writing its target out (the turn at the target), or waiting for its turn.
struct StagedTurn {
    BasicString<char> const* target;  ///< its full path
    std::thread::id thread;
    bool writing;           ///< holds the turn; else waits for `awaited`
    StagedTurn* awaited;    ///< while waiting: the turn it waits for, null when that one ended
    StagedTurn* next;
};

std::mutex gTurnsLock;
std::condition_variable gTurnEnded;
StagedTurn* gTurns = nullptr;  ///< under gTurnsLock

// The turn at the target of `turn` that another save holds; null when it is free. Under
// gTurnsLock.
StagedTurn* heldTurn(StagedTurn const& turn) {
    for (StagedTurn* other = gTurns; other != nullptr; other = other->next) {
        if (other != &turn && other->writing && *other->target == *turn.target) {
            return other;
        }
    }
    return nullptr;
}

// Whether waiting for `held` would wait for ever: its thread waits, directly or through other
// waiting threads, for a turn that `thread` holds. Under gTurnsLock.
bool waitsForThread(StagedTurn const* held, std::thread::id thread) {
    for (unsigned int steps = 0; held != nullptr && steps < 4096; ++steps) {
        if (held->thread == thread) {
            return true;
        }
        StagedTurn const* waiting = nullptr;
        for (StagedTurn const* other = gTurns; other != nullptr && waiting == nullptr; other = other->next) {
            if (!other->writing && other->thread == held->thread) {
                waiting = other;
            }
        }
        held = waiting != nullptr ? waiting->awaited : nullptr;
    }
    return false;
}

/// Registers a save of `target` on this thread for the save's life; throws FileException when
/// this thread is saving it already.
class ThisThreadsSave {
public:
    ThisThreadsSave(FileIOCallback& fileIO, BasicString<char> const& fileName, BasicString<char> const& target)
        : mSave{&target, gThisThreadsSaves} {
        for (SaveInProgress const* outer = mSave.outer; outer != nullptr; outer = outer->outer) {
            if (*outer->target == target) {
                throw new FileException(fileName, fileIO.getFullPath(fileName),
                                        "ReplacingFileWrite: this thread is already saving the file (a file callback "
                                        "or a writer saved it again from inside its save)");
            }
        }
        gThisThreadsSaves = &mSave;
    }
    ~ThisThreadsSave() { gThisThreadsSaves = mSave.outer; }

    ThisThreadsSave(ThisThreadsSave const&) = delete;
    ThisThreadsSave& operator=(ThisThreadsSave const&) = delete;

private:
    SaveInProgress mSave;
};

/// The turn of a staged save at its target, held for the object's life: waits while another
/// thread holds it, and throws FileException instead when that wait would never end.
class StagedTurnHeld {
public:
    StagedTurnHeld(FileIOCallback& fileIO, BasicString<char> const& fileName, BasicString<char> const& target)
        : mTurn{&target, std::this_thread::get_id(), false, nullptr, nullptr} {
        {
            std::unique_lock<std::mutex> lock(gTurnsLock);
            mTurn.next = gTurns;
            gTurns = &mTurn;
            bool waitsForItself = false;
            for (StagedTurn* held = heldTurn(mTurn); held != nullptr && !waitsForItself; held = heldTurn(mTurn)) {
                waitsForItself = waitsForThread(held, mTurn.thread);
                if (!waitsForItself) {
                    mTurn.awaited = held;
                    gTurnEnded.wait(lock);
                    mTurn.awaited = nullptr;
                }
            }
            if (!waitsForItself) {
                mTurn.writing = true;
                return;
            }
            unlink();
        }
        // Out of the lock: the callback's getFullPath may call the kit.
        throw new FileException(fileName, fileIO.getFullPath(fileName),
                                "ReplacingFileWrite: the file is being saved by a thread that waits for a save of "
                                "this thread (file callbacks that save each other's files)");
    }
    ~StagedTurnHeld() {
        {
            std::lock_guard<std::mutex> const lock(gTurnsLock);
            unlink();
            for (StagedTurn* other = gTurns; other != nullptr; other = other->next) {
                if (other->awaited == &mTurn) {
                    other->awaited = nullptr;
                }
            }
        }
        gTurnEnded.notify_all();
    }

    StagedTurnHeld(StagedTurnHeld const&) = delete;
    StagedTurnHeld& operator=(StagedTurnHeld const&) = delete;

private:
    // Under gTurnsLock.
    void unlink() {
        for (StagedTurn** link = &gTurns; *link != nullptr; link = &(*link)->next) {
            if (*link == &mTurn) {
                *link = mTurn.next;
                return;
            }
        }
    }

    StagedTurn mTurn;
};

/// How a save goes, by what the host's callback offers; the best way it can have is taken.
enum SaveWay {
    WAY_OWNER_ONLY,      ///< createFile: a temporary file only its owner can open until complete
    WAY_NARROWED_FIRST,  ///< removeFile but no createFile: a temporary file opened in mode 3
    WAY_STAGED           ///< neither: the content built in memory, then written over the target
};

/// What one save works on; the staged way uses no temporary file.
struct TemporarySave {
    TemporarySave(SharedPtr<FileIOCallback> const& callback, BasicString<char> const& name, BasicString<char> file)
        : fileIO(callback), fileName(name), target(file), fullPath(callback->getFullPath(target)), stream(callback) {}

    SharedPtr<FileIOCallback> const& fileIO;
    BasicString<char> const& fileName;  ///< as the caller named it: failures name it
    BasicString<char> const target;     ///< the file replaced: where the name's links lead
    BasicString<char> const fullPath;   ///< of the target, as the callback tells it: a save's identity
    BasicString<char> temporary;        ///< this save's own, beside the target
    CallbackFileStream stream;
};

Crypto::MD5Sum digestOf(BasicString<char> const& text) {
    Crypto::MD5Builder digest(Interface::getGlobalAllocator());
    digest.add(text.getCString(), text.getLength());
    return digest.computeSum();
}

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

// Finds out how `save` can go, the best way first: it makes an owner-only temporary file
// when the callback can (left open in the save's stream), else it looks whether the callback
// can remove, and so replace, files.
SaveWay chooseWay(TemporarySave& save) {
    save.temporary = ReplacingFileWrite::getTemporaryName(save.target);
    int created = save.stream.create(save.temporary);
    for (unsigned int attempt = 1; created == FileIOCallback::RESULT_FILE_EXISTS; ++attempt) {
        if (attempt == ReplacingFileWrite::MAX_NAME_ATTEMPTS) {
            throwFileFailure(*save.fileIO, save.fileName, "ReplacingFileWrite: no free name for the temporary file");
        }
        save.temporary = ReplacingFileWrite::getTemporaryName(save.target);
        created = save.stream.create(save.temporary);
    }
    if (created >= 0) {
        return WAY_OWNER_ONLY;
    }
    // The name is this save's alone: removing it touches nothing of anyone else's.
    return save.fileIO->removeFile(save.temporary) == FileIOCallback::RESULT_NOT_SUPPORTED ? WAY_STAGED
                                                                                            : WAY_NARROWED_FIRST;
}

// Runs `steps` on the save's temporary file, and removes that file when they fail.
template <typename Steps>
void removingOnFailure(TemporarySave& save, Steps const& steps) {
    try {
        steps();
    } catch (...) {
        save.stream.close();
        save.fileIO->removeFile(save.temporary);
        throw;
    }
}

// Has `writer` write the content into the open temporary file.
void fill(CallbackFileStream& stream, std::function<void(Stream*)> const& writer) {
    try {
        writer(&stream);
    } catch (Exceptions::Exception* consequence) {
        // A writer that went on after a failed write (its assertion returned) can trip over
        // the file that write left, in terms that hide the cause (a seek out of range):
        // report the cause. A failure of the file itself is reported as it is.
        if (!stream.hasWriteFailed() || dynamic_cast<IOException*>(consequence) != nullptr) {
            throw;
        }
        delete consequence;
    }
    stream.flush();
}

// Commits the complete temporary file to the disk, closes it and renames it over the target.
void commitAndReplace(TemporarySave& save) {
    int const synced = save.stream.sync();
    save.stream.close();
    throwUnlessSynced(*save.fileIO, save.fileName, synced);
    if (save.fileIO->renameFile(save.temporary, save.target) < 0) {
        throwFileFailure(*save.fileIO, save.fileName, "ReplacingFileWrite: the file could not be replaced");
    }
}

void writeOwnerOnly(TemporarySave& save, std::function<void(Stream*)> const& writer) {
    removingOnFailure(save, [&] {
        fill(save.stream, writer);
        // Only now, the content complete: until here no one else could read it.
        keepMode(*save.fileIO, save.target, save.temporary);
        commitAndReplace(save);
    });
}

void writeNarrowedFirst(TemporarySave& save, std::function<void(Stream*)> const& writer) {
    removingOnFailure(save, [&] {
        save.stream.open(save.temporary, FileIOCallback::OPEN_CREATE);
        // Made with the callback's usual mode: narrow it before any content goes in.
        keepMode(*save.fileIO, save.target, save.temporary);
        fill(save.stream, writer);
        commitAndReplace(save);
    });
}

// The callback has no way to replace a file: build the content aside, then write it out
// through the file's own name, so a link stays a link and the file its mode. The saves of
// one target in this process take turns at writing out, so that each leaves its whole
// content; nothing keeps out other processes or readers meanwhile.
void writeStaged(TemporarySave const& save, std::function<void(Stream*)> const& writer) {
    Memory::MemoryStream staged(save.fileName, ReplacingFileWrite::STAGING_BLOCK_SIZE);
    writer(&staged);
    staged.seek(0, Stream::SORIGIN_BEGIN);
    StagedTurnHeld const turn(*save.fileIO, save.fileName, save.fullPath);
    CallbackFileStream target(save.fileIO);
    target.open(save.fileName, FileIOCallback::OPEN_CREATE);
    char chunk[COPY_CHUNK];
    for (uint64_t got = staged.read(chunk, COPY_CHUNK); got > 0; got = staged.read(chunk, COPY_CHUNK)) {
        target.write(chunk, got);
    }
    target.flush();
    int const synced = target.sync();
    target.close();
    throwUnlessSynced(*save.fileIO, save.fileName, synced);
}

}  // namespace

BasicString<char> ReplacingFileWrite::getTemporaryName(BasicString<char> const& fileName) {
    Platform::PathParts parts;
    Platform::splitPath(fileName.getCString(), parts);
    Crypto::MD5Sum const sum = digestOf(parts.baseName + parts.extension);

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
    TemporarySave save(fileIO, fileName, replacedFile(*fileIO, fileName));
    ThisThreadsSave const registered(*fileIO, fileName, save.fullPath);
    switch (chooseWay(save)) {
        case WAY_OWNER_ONLY:
            writeOwnerOnly(save, writer);
            return;
        case WAY_NARROWED_FIRST:
            writeNarrowedFirst(save, writer);
            return;
        case WAY_STAGED:
            writeStaged(save, writer);
            return;
    }
}

}  // namespace IO
}  // namespace Common
}  // namespace VESK
