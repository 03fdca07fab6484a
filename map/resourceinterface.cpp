/*
 * Opens files through the FileIOCallback given at construction and returns them as shared streams.
 * Reading and writing take the same path through openStream and differ only in the mode.
 */
#include <vesk/common/callback/callbackfilestream.h>
#include <vesk/map/resourceinterface.h>

#include "memory/mapallocator.h"

namespace VESK {
namespace Common {
// An explicit instantiation has to stand in a namespace that encloses its template, so this one is
// placed in Common rather than in Map.
template class Singleton<Map::ResourceInterface>;
}

namespace Map {

using Common::BasicString;
using Common::SharedPtr;

ResourceInterface::ResourceInterface(SharedPtr<Common::Callback::FileIOCallback> const& fileIO) : mFileIO(fileIO) {}

ResourceInterface::~ResourceInterface() = default;

SharedPtr<Common::IO::Stream> ResourceInterface::openReadStream(BasicString<char> const& fileName) {
    return openStream(fileName, Common::Callback::FileIOCallback::OPEN_READ);
}

SharedPtr<Common::IO::Stream> ResourceInterface::openWriteStream(BasicString<char> const& fileName) {
    return openStream(fileName, Common::Callback::FileIOCallback::OPEN_CREATE);
}

SharedPtr<Common::IO::Stream> ResourceInterface::openStream(BasicString<char> const& fileName, int mode) {
    // The stream's memory comes from the allocator that belongs to this object.
    Common::Callback::CallbackFileStream* stream =
        checkedNew(new (allocatorOf(*this)) Common::Callback::CallbackFileStream(mFileIO));
    // The shared pointer owns the stream from here on, so a failed open frees it.
    SharedPtr<Common::IO::Stream> result(stream);
    stream->open(fileName, mode);
    return result;
}

}  // namespace Map
}  // namespace VESK
