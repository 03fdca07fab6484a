#ifndef VESK_VESKMOVE2_RESOURCEINTERFACE_H
#define VESK_VESKMOVE2_RESOURCEINTERFACE_H

#include <vesk/common/callback/fileiocallback.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/singleton.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/veskmove2/api.h>

namespace VESK {
namespace VeskMove2 {

/// The movement library's allocator and file access. One instance lives from
/// Interface::initLibrary to Interface::closeLibrary, made from the common library's global
/// allocator; reach it with ResourceInterface::getInstance() (null while the library is
/// stopped). Every object of the library is made from getResourceAllocator().
///
/// Used on the host's thread only, like the rest of the library.
class VESKMOVE2_API ResourceInterface : public Common::Singleton<ResourceInterface> {
public:
    /// Holds one reference to `allocator` and one to `fileIO` (not empty) for its whole life.
    ResourceInterface(Common::SharedPtr<Common::Memory::Allocator> const& allocator,
                      Common::SharedPtr<Common::Callback::FileIOCallback> const& fileIO);
    ~ResourceInterface() override;

    ResourceInterface(ResourceInterface const&) = delete;
    ResourceInterface& operator=(ResourceInterface const&) = delete;

    /// The allocator every object of the library is made from: the common global allocator
    /// of the time of Interface::initLibrary.
    Common::SharedPtr<Common::Memory::Allocator> const& getResourceAllocator() const { return mAllocator; }
    /// The file callback chosen at start-up: the host's, or the default one for local files.
    Common::SharedPtr<Common::Callback::FileIOCallback> const& getFileCallback() const { return mFileIO; }

    /// A Callback::CallbackFileStream over the file callback, made from the resource
    /// allocator and opened on `fileName` for reading (mode 1). The open's failures pass
    /// through as the stream's exceptions (IO::FileNotFoundException,
    /// Exceptions::UnAuthorizedAccessException, IO::IOException), the stream freed;
    /// Memory::OutOfMemoryException when the allocator has no room for the stream.
    Common::SharedPtr<Common::IO::Stream> openReadStream(Common::BasicString<char> const& fileName);

private:
    Common::SharedPtr<Common::Memory::Allocator> mAllocator;
    Common::SharedPtr<Common::Callback::FileIOCallback> mFileIO;
};

}  // namespace VeskMove2

namespace Common {
extern template class Singleton<VeskMove2::ResourceInterface>;
}

}  // namespace VESK

#endif
