/*
 * Holds the allocator and file callback the library was started with, and opens files for reading
 * through them. Other code reaches the single instance through startedResources, which needs
 * initLibrary to have run first.
 */
#include <vesk/common/callback/callbackfilestream.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/veskmove2/resourceinterface.h>

#include "libraryresources.h"

namespace VESK {
namespace Common {
// An explicit instantiation has to stand in a namespace enclosing the template, hence the separate
// Common block.
template class Singleton<VeskMove2::ResourceInterface>;
}

namespace VeskMove2 {

using Common::SharedPtr;

ResourceInterface::ResourceInterface(SharedPtr<Common::Memory::Allocator> const& allocator,
                                     SharedPtr<Common::Callback::FileIOCallback> const& fileIO)
    : mAllocator(allocator), mFileIO(fileIO) {}

ResourceInterface::~ResourceInterface() = default;

// The stream comes back already open, and its memory is from this object's allocator.
SharedPtr<Common::IO::Stream> ResourceInterface::openReadStream(Common::BasicString<char> const& fileName) {
    Common::Callback::CallbackFileStream* stream =
        Common::Memory::checkedNew(new (mAllocator) Common::Callback::CallbackFileStream(mFileIO));
    // The shared pointer owns the stream from here on, so a failed open frees it.
    SharedPtr<Common::IO::Stream> result(stream);
    stream->open(fileName, Common::Callback::FileIOCallback::OPEN_READ);
    return result;
}

// The pointer is returned as found, so it is null if the assert lets the program go on.
ResourceInterface* startedResources() {
    ResourceInterface* resources = ResourceInterface::getInstance();
    VESK_ASSERT_COND(resources != nullptr, "ResourceInterface::getInstance() != NULL",
                     "Make a call to VESK::VeskMove2::Interface::initLibrary(...) first !");
    return resources;
}

}  // namespace VeskMove2
}  // namespace VESK
