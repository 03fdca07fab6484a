#ifndef VESK_COMMON_SERIALIZE_BINARYSERIALIZESTORAGE_H
#define VESK_COMMON_SERIALIZE_BINARYSERIALIZESTORAGE_H

#include <vesk/common/container/segmentvector.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/stlallocator.h>
#include <vesk/common/platform/endian.h>
#include <vesk/common/serialize/serializestorage.h>

#include <cstring>
#include <map>

namespace VESK {
namespace Common {
namespace Serialize {

/// The tagged binary format of the kit's stored objects: navigation meshes, sector caches,
/// saved FSM state and reflected values. Files written on one machine are read on another,
/// also of the other byte order, so every byte is fixed:
///
///     header, 18 bytes:  magic 18 | byte order (1 = little-endian, else big-endian)
///                        | version 3 (4) | table position (8) | features (4)
///     items from offset 18, in write order:
///                        [tag (1)] [name index (4)] value
///     name tables at the table position:
///                        instance name count (4), per name: length (2), bytes;
///                        type name count (4), per name: length (2), bytes
///
/// Multi-byte fields are in the storage's byte order, except the 16-bit units of a WString,
/// which are always little-endian. Strings are a 16-bit length (characters, or UTF-16 units)
/// and the characters without terminator; a class enter is [tag] [name index], type name
/// index, class name index and version (4 bytes each); a class exit is its tag alone, or
/// nothing at all without FEAT_STREAMIDS. Names are stored once per stream (interned) and
/// items carry their 4-byte index.
///
/// The storage must start at position 0 of its stream: close patches the table position at
/// offset 6. The storage never owns its stream; close the storage before the stream.
///
/// Failures: open reports an unsuitable or damaged stream (a stream never closed by its
/// writer, with table position 0, or a name table that holds one name twice, included) as an
/// Error record of the library's log reporter and answers false, with the texts listed at
/// StoredTables::read; it throws nothing of its own. Every count, length, index and position
/// read is checked against the stream: corrupt data makes reads throw SerializeException, an
/// item of another type TypeMismatchException. Writing a name or string longer than 65535 bytes (or
/// UTF-16 units) throws Exceptions::ArgumentOutOfRangeException before any byte of the item
/// is written. Reading or writing on a storage not open in that mode throws
/// Exceptions::InvalidStateException.
///
/// One thread uses a storage and its stream at a time.
class VESKCOMMON_API BinarySerializeStorage : public SerializeStorage {
public:
    /// Feature bits.
    enum Features {
        /// Every item and class start carries the index of its name.
        FEAT_NAMES = 1,
        /// Every item, class start and class end begins with a one-byte type tag;
        /// peekNextItemType and readNextItem need it.
        FEAT_STREAMIDS = 2
    };

    static constexpr uint8_t MAGIC = 18;
    static constexpr uint32_t VERSION = 3;
    static constexpr uint32_t HEADER_SIZE = 18;
    /// The longest name or string value, in bytes or 16-bit units.
    static constexpr uint32_t MAX_STRING_LENGTH = 0xFFFF;
    /// readNextItem refuses classes nested deeper than this.
    static constexpr uint32_t MAX_CLASS_DEPTH = 1024;

    /// What an input storage reads of a stream before any item: the header, checked, and the
    /// two name tables, read in blocks (never a read per name) and checked. open reads them
    /// itself. A reader that must take a stored stream in bounded steps (the stream of a host's
    /// file callback, say) reads them first, learns where the items end, copies those, and
    /// opens the storage over the copy with the tables it read:
    ///
    ///     BinarySerializeStorage::StoredTables tables(allocator);
    ///     if (!tables.read(*file)) { report(tables.getFailure()); return; }
    ///     file->seek(0, IO::Stream::SORIGIN_BEGIN);
    ///     // copy the first tables.getTablePosition() bytes of `file` into `items`
    ///     storage.open(&items, tables);
    ///
    /// The writer stores every name once per table (interned), so a name stored twice marks a
    /// damaged stream, and so does a count of more names than the stream could hold if they
    /// all differed. That is also what bounds the memory: all but the 257 shortest names of a
    /// table take at least 4 bytes of the stream. The tables are held in one block from the
    /// allocator (their bytes, each name then ended by a 0 in place of its length), with 4
    /// bytes per name beside it, and while a table is read, some 4 to 10 bytes more per name
    /// find a name stored twice: at most about 5 times the tables' size while they are read,
    /// and twice it once read (tables of the shortest names come nearest). A block holds less
    /// than 4 GiB: larger tables run out of memory (std::bad_alloc).
    ///
    /// Not thread-safe; once read, several storages may read items with the same tables.
    class VESKCOMMON_API StoredTables {
    public:
        /// Empty tables whose memory comes from `allocator`.
        explicit StoredTables(SharedPtr<Memory::Allocator> const& allocator);
        StoredTables(StoredTables const&) = delete;
        StoredTables& operator=(StoredTables const&) = delete;

        /// Reads the header at the current position of `stream` (in: readable and seekable;
        /// its getLength bounds every count) and the name tables at the table position it
        /// names, and answers true. Reads no byte beyond the tables' end (getEnd), and no
        /// table of a stream whose header is refused. Answers false, the tables empty, with
        /// getFailure() the first failure of these, in the order checked:
        /// - no byte, or a first byte other than MAGIC: "Wrong stream, this is no
        ///   BinarySerializeStorage stream !";
        /// - fewer than HEADER_SIZE bytes: "Stream is corrupted, the BinarySerializeStorage
        ///   header is incomplete";
        /// - another version: "The input stream has a wrong version for this serialize
        ///   storage. We found version '<N>' but expected version '3'" (N as a signed 32-bit
        ///   number);
        /// - table position 0 (a stream its writer never closed): "Stream is corrupted, no
        ///   lookup table stored in the stream"; before the end of the header or beyond the
        ///   stream's length: "Stream is corrupted, the lookup table position <P> lies
        ///   outside the stream of <length> bytes";
        /// - a count or a name that does not fit into the stream (a count of more names than
        ///   would fit if they all differed included): "Stream is corrupted, the lookup table
        ///   does not fit into the stream";
        /// - a name stored twice in the instance name table: "The stream is corrupted. The
        ///   instance name lookup table is not valid"; in the type name table: "The stream is
        ///   corrupted. The type name lookup table is not valid".
        /// The stream's exceptions reach the caller, the tables then empty.
        bool read(IO::Stream& stream);
        /// Why the last read answered false; empty after a read that answered true.
        BasicString<char> const& getFailure() const { return mFailure; }
        /// Forgets what was read and gives its memory back.
        void clear();

        /// Where the items start: right after the header.
        uint64_t getItemsStart() const { return mItemsStart; }
        /// Where the items end and the tables start (absolute, as stored).
        uint64_t getTablePosition() const { return mTablePosition; }
        /// Where the tables end: nothing of the stored object lies beyond.
        uint64_t getEnd() const { return mEnd; }
        /// The byte-order byte as stored: 1 little-endian, anything else big-endian.
        uint8_t getByteOrder() const { return mByteOrder; }
        uint32_t getFeatures() const { return mFeatures; }
        uint32_t getInstanceNameCount() const { return static_cast<uint32_t>(mInstanceNames.size()); }
        uint32_t getTypeNameCount() const { return static_cast<uint32_t>(mTypeNames.size()); }
        /// The instance name `index` (zero-terminated, held by the tables). An index not
        /// below the count throws SerializeException "The stream is corrupted. The instance
        /// name lookup table is not valid".
        char const* getInstanceName(uint64_t index) const;
        /// The type name `index`; as getInstanceName, with "The stream is corrupted. The type
        /// name lookup table is not valid".
        char const* getTypeName(uint64_t index) const;

    private:
        enum TableResult { TABLE_READ, TABLE_DOES_NOT_FIT, TABLE_REPEATS_A_NAME };

        bool fail(BasicString<char> const& failure);
        uint64_t field(uint64_t at, uint32_t size) const;
        bool fill(IO::Stream& stream, uint64_t needed, uint64_t known);
        TableResult readTable(IO::Stream& stream, Container::Vector<uint32_t>& names, uint64_t after);

        SharedPtr<Memory::Allocator> mAllocator;
        /// The tables' bytes from the table position on, each name moved over its length and
        /// ended by a 0.
        Container::Vector<char> mBytes;
        /// Per name, where it starts in mBytes.
        Container::Vector<uint32_t> mInstanceNames;
        Container::Vector<uint32_t> mTypeNames;
        BasicString<char> mFailure;
        uint8_t mByteOrder;
        bool mBigEndian;
        uint32_t mFeatures;
        uint64_t mItemsStart;
        uint64_t mTablePosition;
        uint64_t mEnd;
        uint64_t mLength;   ///< the stream's, while reading
        uint64_t mCursor;   ///< the next byte of mBytes to take in, while reading
    };

    /// A place in the stream: its absolute position.
    class VESKCOMMON_API BinaryPosition : public Position {
    public:
        explicit BinaryPosition(uint64_t position) : mPosition(position) {}
        bool equals(SharedPtr<Position> const& other) const override;
        uint64_t getStreamPosition() const { return mPosition; }

    private:
        uint64_t mPosition;
    };

    /// No stream, empty tables, features FEAT_NAMES | FEAT_STREAMIDS. `byteOrder` is the
    /// order an output storage writes in (its low byte is stored); an input storage takes
    /// the order stored in the stream instead.
    BinarySerializeStorage(SerializeMode mode, Platform::Endian::Endiness byteOrder);
    /// Closes the storage first. A failure of that close (an exception of the stream) is
    /// reported as an Error record, since a destructor cannot throw it on.
    ~BinarySerializeStorage() override;

    /// Sets the feature bits for the stream to be written; only on an output storage before
    /// open (otherwise an assertion, and the features stay). The map library writes sector
    /// objects with 0; everything else uses the default FEAT_NAMES | FEAT_STREAMIDS.
    void setFeatures(uint32_t features);
    uint32_t getFeatures() const { return mFeatures; }

    SharedPtr<Position> getPosition() override;
    void setPosition(SharedPtr<Position> const& position) override;
    /// Output: writes the header (the stream must be writable, then seekable). Input: checks
    /// the header and reads the name tables (the stream must be readable, then seekable) as
    /// StoredTables::read does, from the stream's position. A storage already bound to a
    /// stream, or a null stream, raises an assertion and answers false. A closed storage may
    /// be opened again; it then starts afresh.
    bool open(IO::Stream* stream) override;
    /// Input only: binds `stream` (readable and seekable), whose bytes up to the table
    /// position are those `tables` were read from (the same stream, or a copy of its start),
    /// and reads its items with `tables`, which stay the caller's and unchanged until close;
    /// the tables and the bytes after the table position are not read again. Answers as the
    /// other open; an output storage or `tables` not read raise an assertion and answer false.
    bool open(IO::Stream* stream, StoredTables const& tables);
    /// Output: writes the name tables and patches the table position; both modes unbind the
    /// stream. Nothing happens on an unbound storage.
    void close() override;
    /// As SerializeStorage::readNextItem. Without FEAT_STREAMIDS it raises peekNextItemType's
    /// assertion, reads nothing and reports type 0 and a null name. An unknown tag, the end
    /// of the items or classes nested deeper than MAX_CLASS_DEPTH throw SerializeException.
    void readNextItem(char const*& name, uint32_t& itemType) override;
    /// The next item's tag, not consumed; 0 when no item is left. Without FEAT_STREAMIDS it
    /// raises an assertion and answers the next byte.
    uint8_t peekNextItemType() override;

    void readClassEnter(char const*& name, char const*& typeName, char const*& className,
                        uint32_t& version) override;
    void readClassExit() override;
    /// The value holds the characters up to the first zero character: a stored value with a
    /// zero character comes back cut there. Pairs of UTF-16 surrogates become one character.
    void read(char const*& name, BasicString<wchar_t>& value) override;
    /// Cut at the first zero character, as the WString read.
    void read(char const*& name, BasicString<char>& value) override;
    void read(char const*& name, double& value) override;
    void read(char const*& name, float& value) override;
    void read(char const*& name, int64_t& value) override;
    void read(char const*& name, uint64_t& value) override;
    void read(char const*& name, int32_t& value) override;
    void read(char const*& name, uint32_t& value) override;
    void read(char const*& name, int16_t& value) override;
    void read(char const*& name, uint16_t& value) override;
    void read(char const*& name, char& value) override;
    void read(char const*& name, uint8_t& value) override;
    /// Any byte other than 0 reads as true.
    void read(char const*& name, bool& value) override;

    /// A null name, type name or class name is stored as the empty name.
    void writeClassEnter(char const* name, char const* typeName, char const* className,
                         uint32_t version) override;
    void writeClassExit() override;
    /// Stored as UTF-16 units (characters above U+FFFF as surrogate pairs). A character above
    /// U+10FFFF throws Exceptions::ArgumentOutOfRangeException, as does a value of more than
    /// 65535 units.
    void write(char const* name, BasicString<wchar_t> const& value) override;
    void write(char const* name, BasicString<char> const& value) override;
    void write(char const* name, double value) override;
    void write(char const* name, float value) override;
    void write(char const* name, int64_t value) override;
    void write(char const* name, uint64_t value) override;
    void write(char const* name, int32_t value) override;
    void write(char const* name, uint32_t value) override;
    void write(char const* name, int16_t value) override;
    void write(char const* name, uint16_t value) override;
    void write(char const* name, char value) override;
    void write(char const* name, uint8_t value) override;
    void write(char const* name, bool value) override;

private:
    struct NameLess {
        bool operator()(char const* a, char const* b) const { return std::strcmp(a, b) < 0; }
    };
    typedef std::map<char const*, uint32_t, NameLess, Memory::STLAllocator<std::pair<char const* const, uint32_t>>>
        NameLookup;
    typedef Container::SegmentVector<BasicString<char>> NameTable;

    bool hasNames() const { return (mFeatures & FEAT_NAMES) != 0; }
    bool hasStreamIds() const { return (mFeatures & FEAT_STREAMIDS) != 0; }
    void resetTables();
    void requireMode(SerializeMode mode) const;
    uint8_t* putUInt(uint8_t* out, uint64_t value, uint32_t size) const;
    uint64_t getUInt(uint8_t const* in, uint32_t size) const;

    // Writing.
    uint32_t intern(NameTable& table, NameLookup& lookup, char const* name, char const* argumentName);
    uint8_t* putItemStart(uint8_t* out, ItemType type, char const* name);
    void writeFixed(ItemType type, char const* name, uint64_t bits);
    void writeString(ItemType type, char const* name, void const* bytes, uint32_t length, uint32_t unitSize);
    void writeNameTable(IO::Stream* stream, NameTable& table);

    // Reading. readRaw answers false when fewer bytes are left before the read limit or the
    // stream delivers fewer; readExact throws SerializeException then.
    bool readRaw(void* buffer, uint64_t numBytes);
    void readExact(void* buffer, uint64_t numBytes);
    void readTag(ItemType expected);
    char const* instanceName(uint8_t const* indexField) const;
    char const* typeName(uint8_t const* indexField) const;
    uint64_t readFixed(ItemType type, char const*& name);
    uint32_t readStringStart(ItemType type, char const*& name);
    void skipItem(uint8_t type, char const*& name);

    SharedPtr<Memory::Allocator> mTableAllocator;
    IO::Stream* mStream;
    uint8_t mByteOrderByte;  ///< as stored: 1 little-endian, anything else big-endian
    bool mBigEndian;
    uint32_t mFeatures;
    // Output: the names interned so far.
    NameLookup mInstanceLookup;
    NameLookup mTypeLookup;
    NameTable mInstanceNames;
    NameTable mTypeNames;
    // Input: the tables the items are read with, mOwnTables or the caller's.
    StoredTables mOwnTables;
    StoredTables const* mTables;

    // Input: the stream position as this storage moved it, and where the items end (the
    // table position; the stream's length while the tables are read).
    uint64_t mReadPosition;
    uint64_t mReadLimit;
    Container::Vector<uint8_t> mScratch;
    Container::Vector<wchar_t> mWideScratch;
};

}  // namespace Serialize
}  // namespace Common
}  // namespace VESK

#endif
