#ifndef VESK_COMMON_IO_REPLACINGFILEWRITE_H
#define VESK_COMMON_IO_REPLACINGFILEWRITE_H

#include <vesk/common/api.h>
#include <vesk/common/callback/fileiocallback.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/utility/basicstring.h>

#include <functional>

namespace VESK {
namespace Common {
namespace IO {

class Stream;

/// How the kit writes a file by name for the host (saved instance state, navigation mesh
/// files): the old file stays as it was until the new content is complete and on the disk.
///
///     ReplacingFileWrite::write(fileIO, "guard.state", [&](IO::Stream* stream) {
///         writeEverything(stream);   // throws on failure
///     });
///
/// The content goes to a temporary file of this save's own beside the target
/// (getTemporaryName), made with the callback's createFile: it did not exist before, and only
/// its owner may read or write it while the content goes in. Once the writer is done it takes
/// the old file's permission bits (copyPermissions; a new file's, applyNewFileMode, when
/// there is no old file), is committed with the callback's syncFile, closed and renamed over
/// the target with renameFile. A target that is a symbolic link is written through the link:
/// the file at the end of its chain (resolveLinks) is the one replaced, with the temporary
/// file beside it, and the link stays. When anything fails (the writer throws, the disk is
/// full, writeFile answers anything but complete success, syncFile or renameFile answer a
/// failure), the temporary file is removed and the exception reaches the caller: the target
/// is left untouched.
///
/// Through a callback that offers these operations (the kit's default callback does), saves
/// of one target at the same time, on threads or in processes, never touch each other's
/// temporary files: the target ends with the whole content of one of them, the last
/// renamed. A save that was interrupted (the process ended) leaves its temporary file, named
/// after the target as getTemporaryName says, for the host to remove.
///
/// What the callback offers decides the way a save goes, the best it can have:
/// - createFile (with renameFile and removeFile): as above.
/// - removeFile and renameFile without createFile: the temporary file is opened in mode
///   OPEN_CREATE under a name of its own and given the old file's bits at once, before any
///   content; until then it has the callback's usual mode. Otherwise as above.
/// - neither removeFile nor createFile (they answer RESULT_NOT_SUPPORTED; the callback has
///   only the operations every callback has): such a callback cannot replace a file, so the
///   content is built in memory first (the writer's failures leave the target untouched)
///   and only then written over the target through its own name. The saves of one target
///   in this process take turns at that writing, so the target ends with the whole content
///   of the last of them; saves of different targets never wait for each other. But nothing
///   keeps out a save of another process, which can leave a mixture of two contents, nor a
///   reader, which can find a part of one; and a failure while those bytes go out leaves the
///   target incomplete (it is still thrown). A host that saves one file from several
///   processes, or reads it while it is saved, needs a callback that offers renameFile and
///   removeFile (and createFile, so that the content is its owner's alone until complete,
///   and syncFile, so that it is on the disk before it replaces the old file).
///
/// A save from inside a save: the writer and the callback's operations may call the kit,
/// and save other files too, but a save of a target that the same thread is saving already
/// (the target as the callback's getFullPath names it, links followed) throws at once
/// ("ReplacingFileWrite: this thread is already saving the file (a file callback or a writer
/// saved it again from inside its save)"); the outer save goes on. A staged save whose
/// target another thread is writing out waits for it, unless that thread waits, directly or
/// through others, for a save of this one: then it throws at once ("ReplacingFileWrite: the
/// file is being saved by a thread that waits for a save of this thread (file callbacks that
/// save each other's files)").
///
/// Exceptions are the kit's, thrown as pointers: those of the writer and of
/// Callback::CallbackFileStream (IO::IOException for a write that failed), and
/// IO::FileException naming the target for symbolic links that cannot be followed (a
/// loop), a failed syncFile or renameFile, no free temporary name after MAX_NAME_ATTEMPTS
/// tries ("ReplacingFileWrite: no free name for the temporary file"), and the saves from
/// inside a save above. Runs on the calling thread; the callback's operations too. Any
/// number of threads may save at once, through one callback or several. A child process forked while other
/// threads ran (the host's or the kit's) must not call the kit between the fork and an
/// exec: a lock one of those threads held at the fork (an allocator's, a save's) stays held
/// in the child for ever.
class VESKCOMMON_API ReplacingFileWrite {
public:
    /// Ends the temporary file's name.
    static constexpr char const* TEMPORARY_SUFFIX = ".saving";
    /// Block size of the memory the content is built in for a callback without removeFile.
    static constexpr unsigned int STAGING_BLOCK_SIZE = 65536;
    /// Names tried for the temporary file before a save gives up: a name is taken again only
    /// when its random bits repeat, so a second try already means something else is wrong.
    static constexpr unsigned int MAX_NAME_ATTEMPTS = 8;

    /// Writes file `fileName` through `fileIO` (not null) with `writer`, which writes the
    /// whole content to the writable, seekable stream it is handed (from position 0; the
    /// stream stays this call's) and throws on failure.
    static void write(SharedPtr<Callback::FileIOCallback> const& fileIO, BasicString<char> const& fileName,
                      std::function<void(Stream*)> const& writer);

    /// A new name for the temporary file of a save that replaces file `fileName` (links
    /// already followed), at every call: in the same folder, a dot, 16 hexadecimal digits of
    /// the MD5 digest of the file's own name, a dot, 32 hexadecimal digits that no other save
    /// uses at the same time (the process id, a count of the process's saves, random bits),
    /// and TEMPORARY_SUFFIX: 57 bytes whatever the target's length, well inside the usual
    /// 255-byte limit of a name.
    static BasicString<char> getTemporaryName(BasicString<char> const& fileName);

    ReplacingFileWrite() = delete;
};

}  // namespace IO
}  // namespace Common
}  // namespace VESK

#endif
