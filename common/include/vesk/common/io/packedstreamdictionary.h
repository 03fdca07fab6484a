#ifndef VESK_COMMON_IO_PACKEDSTREAMDICTIONARY_H
#define VESK_COMMON_IO_PACKEDSTREAMDICTIONARY_H

#include <vesk/common/api.h>
#include <vesk/common/io/streamdictionary.h>
#include <vesk/common/memory/stlallocator.h>

#include <cstdint>
#include <map>

namespace VESK {
namespace Common {
namespace IO {

/// The longest name of a stream in a packed stream dictionary, in bytes.
constexpr uint32_t V_PACKED_DICT_MAXNAMELENGTH = 4096;

/// Named sub-streams packed one after another into a single seekable stream, with a header in
/// front and a name table behind. All integers are big-endian; positions are absolute
/// positions in the underlying stream (they include the base, the position where the
/// dictionary starts):
///
///     header, 21 bytes at the base:  magic 17 | version 1 (4) | table position (8)
///                                    | data end (8)
///     from base + 21:                the stored streams, back to back, in the order added
///     at the table position:         entry count (4), then per entry in ascending name
///                                    order (bytes compared as unsigned): name length (4),
///                                    name bytes, start (8), end (8)
///
/// close writes the table at the data end and the two header positions; a dictionary never
/// closed has 0 there and cannot be opened again. Adding to a reopened dictionary writes
/// over the old table.
///
/// Errors (an unsuitable or damaged stream, a refused addition) are Error records of the
/// library's log reporter and a false result. Every count, length and position read from the
/// stream is checked before use. The dictionary never closes or deletes its underlying
/// stream, which must outlive the dictionary and every stream it hands out.
///
/// One thread uses a dictionary and the streams it hands out at a time; with skip seek on
/// read false, several handed-out streams may be read in turn.
class VESKCOMMON_API PackedStreamDictionary : public StreamDictionary {
public:
    static constexpr uint8_t MAGIC = 17;
    static constexpr uint32_t VERSION = 1;
    static constexpr uint32_t HEADER_SIZE = 21;
    /// Chunk size of addStream's copy.
    static constexpr uint32_t COPY_BUFFER_SIZE = 65536;

    /// Closed and empty. skipSeekOnRead: passed to every sectioned stream getStream makes.
    /// bufferSize: when greater than 0, getStream wraps each stream in a buffered stream of
    /// this many bytes.
    PackedStreamDictionary(bool skipSeekOnRead, int32_t bufferSize);
    /// No seek skipping, 8192-byte buffers.
    PackedStreamDictionary();
    /// Closes the dictionary (see close). A failure of that close (an exception of the
    /// stream) is reported as an Error record, since a destructor cannot throw it on.
    ~PackedStreamDictionary() override;

    PackedStreamDictionary(PackedStreamDictionary const&) = delete;
    PackedStreamDictionary& operator=(PackedStreamDictionary const&) = delete;

    /// Opens the dictionary stored at the stream's current position, or creates a new one
    /// there (createNew, or an empty stream). The stream must be readable and seekable, and
    /// writable to create. A null stream, or a dictionary already open, raises an assertion
    /// and answers false.
    bool open(Stream* underlyingStream, bool createNew);

    /// The underlying stream is present and writable.
    bool canWrite() const override;
    /// Always false.
    bool canRemove() const override;
    /// No underlying stream, or it is closed.
    bool isClosed() const override;
    bool isEmpty() const override;
    /// The underlying stream's name while open, empty otherwise.
    BasicString<char> const& getName() const override;
    /// Copies the whole source (from its start) behind the stored data. Refused with an Error
    /// record when the dictionary cannot write, the name is longer than
    /// V_PACKED_DICT_MAXNAMELENGTH or already stored.
    bool addStream(Stream* source, BasicString<char> const& name) override;
    /// Not supported: raises an assertion and answers false.
    bool removeStream(BasicString<char> const& name) override;
    /// A sectioned stream over the stored bytes, inside a buffered stream unless the buffer
    /// size is 0; made from the dictionary's allocator, owned by the caller.
    Stream* getStream(BasicString<char> const& name) override;
    bool containsStream(BasicString<char> const& name) const override;
    /// Appends the names in ascending order.
    void getStreamNames(Container::Vector<BasicString<char>>& names) const override;
    /// Forgets every entry; the next addition goes to base + 21. The stored bytes stay until
    /// they are overwritten.
    void clear() override;
    /// When modified and the stream is writable: writes the table at the data end and the
    /// two header positions. Then lets go of the stream (which is not closed). Nothing
    /// happens on a closed dictionary.
    void close() override;

private:
    struct Entry {
        uint64_t start;
        uint64_t end;
    };
    struct NameLess {
        bool operator()(BasicString<char> const& a, BasicString<char> const& b) const { return a < b; }
    };
    typedef std::map<BasicString<char>, Entry, NameLess,
                     Memory::STLAllocator<std::pair<BasicString<char> const, Entry>>>
        EntryMap;

    bool readExact(void* buffer, uint64_t numBytes);
    bool readTable(uint64_t tablePosition);

    SharedPtr<Memory::Allocator> mOwnAllocator;
    Stream* mStream;  ///< not owned; null while closed
    BasicString<char> mName;
    EntryMap mEntries;
    uint64_t mDataEnd;
    uint64_t mBase;
    bool mModified;
    int32_t mBufferSize;
    bool mSkipSeekOnRead;
};

}  // namespace IO
}  // namespace Common
}  // namespace VESK

#endif
