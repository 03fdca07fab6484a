#ifndef VESK_COMMON_IO_STREAMDICTIONARY_H
#define VESK_COMMON_IO_STREAMDICTIONARY_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/utility/basicstring.h>

namespace VESK {
namespace Common {
namespace IO {

class Stream;

/// A set of named sub-streams kept in one stream. Navigation-mesh files and sector caches are
/// such dictionaries: one named sub-stream per stored object, opened by name on demand.
///
/// One thread uses a dictionary and the streams it hands out at a time.
class VESKCOMMON_API StreamDictionary : public Memory::MemoryManaged {
public:
    ~StreamDictionary() override;

    /// Streams can be added.
    virtual bool canWrite() const = 0;
    /// Streams can be removed.
    virtual bool canRemove() const = 0;
    virtual bool isClosed() const = 0;
    /// No stream is stored.
    virtual bool isEmpty() const = 0;
    /// The dictionary's name.
    virtual BasicString<char> const& getName() const = 0;
    /// Stores the whole content of `source` under `name`; true when stored.
    virtual bool addStream(Stream* source, BasicString<char> const& name) = 0;
    /// Removes the stream stored under `name`; true when removed.
    virtual bool removeStream(BasicString<char> const& name) = 0;
    /// A new stream that reads the bytes stored under `name`, owned by the caller (delete it
    /// before the dictionary's stream goes); null when there is no such name.
    virtual Stream* getStream(BasicString<char> const& name) = 0;
    virtual bool containsStream(BasicString<char> const& name) const = 0;
    /// Appends every stored name to `names`.
    virtual void getStreamNames(Container::Vector<BasicString<char>>& names) const = 0;
    /// Forgets every stored stream.
    virtual void clear() = 0;
    virtual void close() = 0;
};

}  // namespace IO
}  // namespace Common
}  // namespace VESK

#endif
