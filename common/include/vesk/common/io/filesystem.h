#ifndef VESK_COMMON_IO_FILESYSTEM_H
#define VESK_COMMON_IO_FILESYSTEM_H

#include <vesk/common/api.h>
#include <vesk/common/io/filestream.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {
namespace IO {

/// The local file system: opens file streams and wraps the path, directory and
/// working-directory services, turning their failures into the kit's exceptions. The XML
/// and VRML parsers open their files through the file system their caller gives them.
///
/// Holds no state. Make it with `new (allocator) FileSystem()`: that allocator also makes
/// the streams it opens (one on the stack uses the global allocator for them). Every
/// operation is virtual, so a host may serve files its own way.
///
/// Paths are taken relative to the process's working directory; '\' is a separator like
/// '/', and "X:" at the start of a path is a drive for the path splitting. The working
/// directory belongs to the process: setCurrentWorkingDir affects every thread.
class VESKCOMMON_API FileSystem : public Memory::MemoryManaged {
public:
    typedef SharedPtr<FileStream, SimpleReferenceCount, StandartObjectPolicy> FileStreamPtr;

    FileSystem();
    ~FileSystem() override;

    /// Always true.
    virtual bool canWrite() const;

    /// A new stream opened with `access` and `mode` (FileStream::open and its exceptions).
    /// On success the caller holds the only reference; on failure the stream is gone.
    virtual FileStreamPtr createFileStream(BasicString<char> const& name, FileStream::FileAccess access,
                                           FileStream::FileMode mode);
    /// An existing file, for reading.
    virtual FileStreamPtr openFile(BasicString<char> const& name);
    /// A new file, for reading and writing; FileExistException when it exists.
    virtual FileStreamPtr createNewFile(BasicString<char> const& name);
    /// A new file of a unique name in the temporary directory ($TMPDIR, else /tmp), made
    /// exclusively, readable and writable by the owner only, open for reading and writing.
    /// getName gives its absolute name. The file stays on disk after the stream is gone:
    /// the caller removes it with deleteFile. IOException when no file can be made.
    virtual FileStreamPtr createTemporaryFile();
    /// An existing file, for reading and writing at its end; FileNotFoundException when it
    /// is missing (append does not create).
    virtual FileStreamPtr appendFile(BasicString<char> const& name);

    /// True when the file can be opened for reading (a directory, or a file without read
    /// permission, counts as missing).
    virtual bool existsFile(BasicString<char> const& name);
    /// Removes the file; a failure is not reported.
    virtual void deleteFile(BasicString<char> const& name);

    /// The last component with its extension: "C:\data\level.xml" gives "level.xml".
    virtual BasicString<char> getFileName(BasicString<char> const& path) const;
    /// The last component without its extension: "level".
    virtual BasicString<char> getFileNameWithoutExtension(BasicString<char> const& path) const;
    /// The extension without its dot ("xml"); empty when there is none.
    virtual BasicString<char> getFileExtension(BasicString<char> const& path) const;
    /// The absolute path, made lexically (the working directory in front of a relative path,
    /// "." and ".." folded, '/' as the separator); the file need not exist. An empty path
    /// throws Exceptions::ArgumentException "path".
    virtual BasicString<char> getFullPath(BasicString<char> const& path) const;
    /// Drive and directory with the trailing separator: "C:\data\".
    virtual BasicString<char> getDirectoryName(BasicString<char> const& path) const;

    /// Changes the process's working directory; an empty path changes nothing.
    /// DirectoryNotFoundException when it cannot be entered.
    virtual void setCurrentWorkingDir(BasicString<char> const& path);
    /// The working directory; IOException when it cannot be read.
    virtual BasicString<char> getCurrentWorkingDir() const;

    /// Makes one directory; its parent must exist. Throws Exceptions::ArgumentException
    /// "dirName" for a malformed path or a missing parent, DirectoryExistsException,
    /// Exceptions::UnAuthorizedAccessException, OutOfSpaceException or IOException.
    virtual void createDirectory(BasicString<char> const& path);
    /// Removes one empty directory; `recursive` changes nothing (nothing is ever removed
    /// from inside). Throws Exceptions::ArgumentException "dirName" when it is missing,
    /// DirectoryNotEmptyException (its entries stay), DirectoryNotFoundException for a path
    /// that is not a directory, Exceptions::UnAuthorizedAccessException or IOException.
    virtual void deleteDirectory(BasicString<char> const& path, bool recursive);
    /// Not available: raises the assertion "not implemented" and answers false.
    virtual bool existsDirectory(BasicString<char> const& path);
};

}  // namespace IO
}  // namespace Common
}  // namespace VESK

#endif
