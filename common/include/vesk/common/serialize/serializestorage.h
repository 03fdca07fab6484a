#ifndef VESK_COMMON_SERIALIZE_SERIALIZESTORAGE_H
#define VESK_COMMON_SERIALIZE_SERIALIZESTORAGE_H

#include <vesk/common/api.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {

namespace IO {
class Stream;
}

namespace Serialize {

/// Saving and restoring structured state: a sequence of typed, optionally named items,
/// grouped into nested classes that carry a type name, a class name and a version.
///
/// A writer constructs the storage in SMODE_OUTPUT, opens it on a writable, seekable stream,
/// and writes each object as writeClassEnter, one write per member (nested objects as nested
/// classes) and writeClassExit; close (or destruction) finishes the stream. A reader
/// constructs it in SMODE_INPUT, opens it on a readable, seekable stream and calls
/// readClassEnter, the read of each member's type in the writer's order, and readClassExit.
/// Items are matched by order, not by name; names are informational. The reader checks the
/// version that readClassEnter returns itself. The class name carries the concrete class of
/// a polymorphic object, the type name its declared type.
///
/// The name out-parameters of the reads point at text the storage owns and keeps until it
/// is destroyed; they are null when the stream stores no names.
///
/// Corrupt stored data makes reads throw SerializeException (TypeMismatchException when the
/// next item has another type than the one asked for).
///
/// The storage never owns its stream. One thread uses a storage and its stream at a time.
class VESKCOMMON_API SerializeStorage : public Memory::MemoryManaged {
public:
    enum SerializeMode {
        SMODE_INPUT = 0,  ///< reads an existing stream
        SMODE_OUTPUT = 1  ///< writes a new stream
    };

    /// The kinds of stored items, as peekNextItemType and readNextItem report them.
    enum ItemType {
        ITEM_BOOL = 1,
        ITEM_UINT08 = 2,
        ITEM_INT08 = 3,
        ITEM_UINT16 = 4,
        ITEM_INT16 = 5,
        ITEM_UINT32 = 6,
        ITEM_INT32 = 7,
        ITEM_UINT64 = 8,
        ITEM_INT64 = 9,
        ITEM_FLOAT32 = 10,
        ITEM_FLOAT64 = 11,
        ITEM_BSTRING = 12,  ///< BasicString<char>
        ITEM_WSTRING = 13,  ///< BasicString<wchar_t>, stored as 16-bit units
        ITEM_CLASS_ENTER = 14,
        ITEM_CLASS_EXIT = 15
    };

    /// The kind's name in messages: "bool", "uint08", "int08", "uint16", "int16", "uint32",
    /// "int32", "uint64", "int64", "float32", "float64", "BString", "WString", "Class enter",
    /// "Class exit"; any other code gives "unknown (<code>)".
    static BasicString<char> getItemTypeText(uint32_t itemType);

    /// An opaque place in the storage's stream, from getPosition. Valid only while the
    /// storage stays bound to the same stream.
    class VESKCOMMON_API Position : public Memory::MemoryManaged {
    public:
        ~Position() override;
        /// True when `other` is the same place.
        virtual bool equals(SharedPtr<Position> const& other) const = 0;
    };

    ~SerializeStorage() override;

    SerializeMode getSerializeMode() const { return mMode; }

    /// A new position object for the current place.
    virtual SharedPtr<Position> getPosition() = 0;
    /// Returns to a place obtained from getPosition.
    virtual void setPosition(SharedPtr<Position> const& position) = 0;
    /// Binds the storage to `stream` (not owned); true on success.
    virtual bool open(IO::Stream* stream) = 0;
    /// Finishes the stream (output) and unbinds it. The stream is neither flushed nor closed.
    virtual void close() = 0;
    /// Reads whatever item comes next and drops its value; a class is read whole, up to and
    /// including its own end. Reports the item's name and type code (ItemType).
    virtual void readNextItem(char const*& name, uint32_t& itemType) = 0;
    /// The type code of the next item, which is not consumed.
    virtual uint8_t peekNextItemType() = 0;

    virtual void readClassEnter(char const*& name, char const*& typeName, char const*& className,
                                uint32_t& version) = 0;
    virtual void readClassExit() = 0;
    virtual void read(char const*& name, BasicString<wchar_t>& value) = 0;
    virtual void read(char const*& name, BasicString<char>& value) = 0;
    virtual void read(char const*& name, double& value) = 0;
    virtual void read(char const*& name, float& value) = 0;
    virtual void read(char const*& name, int64_t& value) = 0;
    virtual void read(char const*& name, uint64_t& value) = 0;
    virtual void read(char const*& name, int32_t& value) = 0;
    virtual void read(char const*& name, uint32_t& value) = 0;
    virtual void read(char const*& name, int16_t& value) = 0;
    virtual void read(char const*& name, uint16_t& value) = 0;
    /// Signed 8-bit.
    virtual void read(char const*& name, char& value) = 0;
    virtual void read(char const*& name, uint8_t& value) = 0;
    virtual void read(char const*& name, bool& value) = 0;

    virtual void writeClassEnter(char const* name, char const* typeName, char const* className,
                                 uint32_t version) = 0;
    virtual void writeClassExit() = 0;
    virtual void write(char const* name, BasicString<wchar_t> const& value) = 0;
    virtual void write(char const* name, BasicString<char> const& value) = 0;
    virtual void write(char const* name, double value) = 0;
    virtual void write(char const* name, float value) = 0;
    virtual void write(char const* name, int64_t value) = 0;
    virtual void write(char const* name, uint64_t value) = 0;
    virtual void write(char const* name, int32_t value) = 0;
    virtual void write(char const* name, uint32_t value) = 0;
    virtual void write(char const* name, int16_t value) = 0;
    virtual void write(char const* name, uint16_t value) = 0;
    /// Signed 8-bit.
    virtual void write(char const* name, char value) = 0;
    virtual void write(char const* name, uint8_t value) = 0;
    virtual void write(char const* name, bool value) = 0;

protected:
    explicit SerializeStorage(SerializeMode mode);

private:
    SerializeMode mMode;
};

}  // namespace Serialize
}  // namespace Common
}  // namespace VESK

#endif
