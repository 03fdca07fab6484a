/*
 * Gives input and output failures a class tree, so that a handler chooses how much to catch: one
 * kind of failure, anything about a file or a directory, or every IOException. The kit throws
 * exceptions as pointers, so handlers catch pointer types, and a handler for a derived class must
 * stand before one for its base. The file and directory branches carry the names concerned and add
 * them through getExceptionParameter; the classes below them override only getExceptionName.
 */
#ifndef VESK_COMMON_IO_IOEXCEPTION_H
#define VESK_COMMON_IO_IOEXCEPTION_H

#include <vesk/common/exceptions/exception.h>

namespace VESK {
namespace Common {
namespace IO {

/// A failure of file or stream input and output.
class VESKCOMMON_API IOException : public Exceptions::Exception {
public:
    explicit IOException(BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

/// The disk is full.
class VESKCOMMON_API OutOfSpaceException : public IOException {
public:
    // Takes no path and is no DirectoryException: a handler for that type misses a full disk met
    // by FileSystem::createDirectory.
    explicit OutOfSpaceException(BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

/// A failure concerning a directory; names it ("Directory").
class VESKCOMMON_API DirectoryException : public IOException {
public:
    DirectoryException(BasicString<char> const& directory, BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;

    BasicString<char> mDirectory;

protected:
    // Virtual, so the derived directory exceptions report mDirectory without an override of their
    // own.
    void getExceptionParameter(ParameterList& params) const override;
};

class VESKCOMMON_API DirectoryExistsException : public DirectoryException {
public:
    DirectoryExistsException(BasicString<char> const& directory, BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

class VESKCOMMON_API DirectoryNotEmptyException : public DirectoryException {
public:
    DirectoryNotEmptyException(BasicString<char> const& directory, BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

// FileSystem::deleteDirectory throws this for a path that is not a directory; a missing one gives
// an ArgumentException there.
class VESKCOMMON_API DirectoryNotFoundException : public DirectoryException {
public:
    DirectoryNotFoundException(BasicString<char> const& directory, BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

/// A failure concerning a file; names it as given ("Filename") and in full ("FullFilename").
class VESKCOMMON_API FileException : public IOException {
public:
    // All three arguments have the same type, so swapped ones still compile: name as given, full
    // name, message.
    FileException(BasicString<char> const& filename, BasicString<char> const& fullFilename,
                  BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;

    BasicString<char> mFilename;
    BasicString<char> mFullFilename;

protected:
    void getExceptionParameter(ParameterList& params) const override;
};

class VESKCOMMON_API FileNotFoundException : public FileException {
public:
    FileNotFoundException(BasicString<char> const& filename, BasicString<char> const& fullFilename,
                          BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

// The opposite of FileNotFoundException: FileSystem::createNewFile throws it when the name is
// already taken.
class VESKCOMMON_API FileExistException : public FileException {
public:
    FileExistException(BasicString<char> const& filename, BasicString<char> const& fullFilename,
                       BasicString<char> const& message);
    BasicString<char> getExceptionName() const override;
};

}  // namespace IO
}  // namespace Common
}  // namespace VESK

#endif
