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
/// writer, with table position 0, included) as an Error record of the library's log reporter
/// and answers false; it throws nothing of its own. Every count, length, index and position read is checked
/// against the stream: corrupt data makes reads throw SerializeException, an item of
/// another type TypeMismatchException. Writing a name or string longer than 65535 bytes (or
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
    /// the header and reads the name tables (the stream must be readable, then seekable).
    /// A storage already bound to a stream, or a null stream, raises an assertion and
    /// answers false. A closed storage may be opened again; it then starts afresh.
    bool open(IO::Stream* stream) override;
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
    bool readNameTable(NameTable& table);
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
    NameLookup mInstanceLookup;
    NameLookup mTypeLookup;
    NameTable mInstanceNames;
    NameTable mTypeNames;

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
