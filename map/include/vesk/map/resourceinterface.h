#ifndef VESK_MAP_RESOURCEINTERFACE_H
#define VESK_MAP_RESOURCEINTERFACE_H

#include <vesk/common/callback/fileiocallback.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/singleton.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>

namespace VESK {
namespace Map {

/// Opens the files of the map library through the file callback chosen at start-up
/// (the host's, or the default one for local files). One instance lives from the first
/// Interface::initLibrary to the last closeLibrary, made from the map allocator;
/// reach it with ResourceInterface::getInstance(). One thread at a time per stream; the
/// streams may be used on any thread.
class VESKMAP_API ResourceInterface : public Common::Singleton<ResourceInterface> {
public:
    /// Holds one reference to `fileIO` for its whole life.
    explicit ResourceInterface(Common::SharedPtr<Common::Callback::FileIOCallback> const& fileIO);
    ~ResourceInterface() override;

    ResourceInterface(ResourceInterface const&) = delete;
    ResourceInterface& operator=(ResourceInterface const&) = delete;

    /// A Callback::CallbackFileStream over the callback, made from this object's allocator and
    /// opened on `fileName` for reading (mode 1). The open's failures pass through as the
    /// stream's exceptions (IO::FileNotFoundException, Exceptions::UnAuthorizedAccessException,
    /// IO::IOException); the stream is freed then.
    Common::SharedPtr<Common::IO::Stream> openReadStream(Common::BasicString<char> const& fileName);
    /// As openReadStream, opened with mode 3: read and write, created when missing, emptied
    /// when present.
    Common::SharedPtr<Common::IO::Stream> openWriteStream(Common::BasicString<char> const& fileName);

    Common::SharedPtr<Common::Callback::FileIOCallback> const& getFileCallback() const { return mFileIO; }

private:
    Common::SharedPtr<Common::IO::Stream> openStream(Common::BasicString<char> const& fileName, int mode);

    Common::SharedPtr<Common::Callback::FileIOCallback> mFileIO;
};

}  // namespace Map

namespace Common {
extern template class Singleton<Map::ResourceInterface>;
}

}  // namespace VESK

#endif
