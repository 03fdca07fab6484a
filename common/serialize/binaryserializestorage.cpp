#include <vesk/common/serialize/binaryserializestorage.h>

#include "exceptions/closeindestructor.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/library.h>
#include <vesk/common/serialize/serializeexception.h>

namespace VESK {
namespace Common {
namespace Serialize {

namespace {

constexpr int64_t TABLE_POSITION_OFFSET = 6;
constexpr uint32_t NAME_INDEX_SIZE = 4;

char const* const CORRUPT_INSTANCE_TABLE = "The stream is corrupted. The instance name lookup table is not valid";
char const* const CORRUPT_TYPE_TABLE = "The stream is corrupted. The type name lookup table is not valid";
char const* const UNEXPECTED_END = "The stream is corrupted. It ends inside an item";

uint32_t fixedSizeOf(uint8_t type) {
    switch (type) {
        case SerializeStorage::ITEM_BOOL:
        case SerializeStorage::ITEM_UINT08:
        case SerializeStorage::ITEM_INT08:
            return 1;
        case SerializeStorage::ITEM_UINT16:
        case SerializeStorage::ITEM_INT16:
            return 2;
        case SerializeStorage::ITEM_UINT32:
        case SerializeStorage::ITEM_INT32:
        case SerializeStorage::ITEM_FLOAT32:
            return 4;
        case SerializeStorage::ITEM_UINT64:
        case SerializeStorage::ITEM_INT64:
        case SerializeStorage::ITEM_FLOAT64:
            return 8;
        default:
            return 0;
    }
}

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

bool BinarySerializeStorage::BinaryPosition::equals(SharedPtr<Position> const& other) const {
    BinaryPosition const* position = dynamic_cast<BinaryPosition const*>(other.get());
    return position != nullptr && position->mPosition == mPosition;
}

BinarySerializeStorage::BinarySerializeStorage(SerializeMode mode, Platform::Endian::Endiness byteOrder)
    : SerializeStorage(mode),
      mTableAllocator(getAllocatorOrTemp()),
      mStream(nullptr),
      mByteOrderByte(static_cast<uint8_t>(byteOrder)),
      mBigEndian(mByteOrderByte != Platform::Endian::ENDIAN_LITTLE),
      mFeatures(FEAT_NAMES | FEAT_STREAMIDS),
      mInstanceLookup(NameLess(), Memory::STLAllocator<NameLookup::value_type>(mTableAllocator)),
      mTypeLookup(NameLess(), Memory::STLAllocator<NameLookup::value_type>(mTableAllocator)),
      mInstanceNames(mTableAllocator),
      mTypeNames(mTableAllocator),
      mReadPosition(0),
      mReadLimit(0),
      mScratch(mTableAllocator),
      mWideScratch(mTableAllocator) {}

BinarySerializeStorage::~BinarySerializeStorage() {
    Exceptions::closeInDestructor(*this, "Closing the storage failed: ");
}

void BinarySerializeStorage::setFeatures(uint32_t features) {
    VESK_ASSERT_COND(getSerializeMode() == SMODE_OUTPUT, "this->getSerializeMode() == SMODE_OUTPUT",
                     "Serializer features can only be set on an output stream");
    if (getSerializeMode() != SMODE_OUTPUT) {
        return;
    }
    VESK_ASSERT_COND(mStream == nullptr, "this->mStream == NULL",
                     "Serializer features can only be set on an unopened stream");
    if (mStream != nullptr) {
        return;
    }
    mFeatures = features;
}

void BinarySerializeStorage::resetTables() {
    mInstanceLookup.clear();
    mTypeLookup.clear();
    mInstanceNames.clear();
    mTypeNames.clear();
}

void BinarySerializeStorage::requireMode(SerializeMode mode) const {
    if (mStream == nullptr || getSerializeMode() != mode) {
        throw new Exceptions::InvalidStateException(mode == SMODE_OUTPUT
                                                        ? "The BinarySerializeStorage is not open for writing"
                                                        : "The BinarySerializeStorage is not open for reading");
    }
}

// ---------------------------------------------------------------------------------------
// Open and close

bool BinarySerializeStorage::open(IO::Stream* stream) {
    VESK_ASSERT_COND(stream != nullptr, "stream", "Stream cannot be NULL");
    VESK_ASSERT_COND(mStream == nullptr, "this->mStream == NULL", "The storage is already bound to a stream");
    if (stream == nullptr || mStream != nullptr) {
        return false;
    }
    resetTables();
    Debug::LogReporter* log = Library::getLogReporter();

    if (getSerializeMode() == SMODE_OUTPUT) {
        if (!stream->canWrite()) {
            VESK_LOG(log, Debug::LT_ERROR, "IO stream has to be writable for an output serialize stream");
            return false;
        }
        if (!stream->canSeek()) {
            VESK_LOG(log, Debug::LT_ERROR, "IO stream has to be seekable for an output serialize stream");
            return false;
        }
        uint8_t header[HEADER_SIZE];
        uint8_t* out = header;
        *out++ = MAGIC;
        *out++ = mByteOrderByte;
        out = putUInt(out, VERSION, 4);
        out = putUInt(out, 0, 8);  // the table position, patched by close
        putUInt(out, mFeatures, 4);
        stream->write(header, HEADER_SIZE);
        mStream = stream;
        return true;
    }

    if (!stream->canRead()) {
        VESK_LOG(log, Debug::LT_ERROR, "IO stream has to be readable for an input serialize stream");
        return false;
    }
    if (!stream->canSeek()) {
        VESK_LOG(log, Debug::LT_ERROR, "IO stream has to be seekable for an input serialize stream");
        return false;
    }
    mStream = stream;
    mReadPosition = stream->getPosition();
    mReadLimit = stream->getLength();

    uint8_t header[HEADER_SIZE];
    if (!readRaw(header, 1) || header[0] != MAGIC) {
        mStream = nullptr;
        VESK_LOG(log, Debug::LT_ERROR, "Wrong stream, this is no BinarySerializeStorage stream !");
        return false;
    }
    if (!readRaw(header + 1, HEADER_SIZE - 1)) {
        mStream = nullptr;
        VESK_LOG(log, Debug::LT_ERROR, "Stream is corrupted, the BinarySerializeStorage header is incomplete");
        return false;
    }
    mByteOrderByte = header[1];
    mBigEndian = mByteOrderByte != Platform::Endian::ENDIAN_LITTLE;
    if (mByteOrderByte != Platform::Endian::getSystemEncoding()) {
        VESK_LOG(log, Debug::LT_WARNING,
                 "PERFORMANCE WARNING: Stream stored has not the same endiness as the current system, byte swapping enabled !");
    }
    uint32_t version = static_cast<uint32_t>(getUInt(header + 2, 4));
    if (version != VERSION) {
        mStream = nullptr;
        VESK_LOG(log, Debug::LT_ERROR,
                 "The input stream has a wrong version for this serialize storage. We found version '"
                     << static_cast<int32_t>(version) << "' but expected version '" << VERSION << "'");
        return false;
    }
    uint64_t tablePosition = getUInt(header + 6, 8);
    if (tablePosition == 0) {
        // A stream its writer never closed: refused like any other bad position, so that a
        // reader may open storages of outside files without a try of its own.
        mStream = nullptr;
        VESK_LOG(log, Debug::LT_ERROR, "Stream is corrupted, no lookup table stored in the stream");
        return false;
    }
    uint64_t itemsStart = mReadPosition;
    if (tablePosition < itemsStart || tablePosition > mReadLimit) {
        mStream = nullptr;
        VESK_LOG(log, Debug::LT_ERROR, "Stream is corrupted, the lookup table position " << tablePosition
                                           << " lies outside the stream of " << mReadLimit << " bytes");
        return false;
    }
    stream->seek(static_cast<int64_t>(tablePosition), IO::Stream::SORIGIN_BEGIN);
    mReadPosition = tablePosition;
    if (!readNameTable(mInstanceNames) || !readNameTable(mTypeNames)) {
        mStream = nullptr;
        resetTables();
        VESK_LOG(log, Debug::LT_ERROR, "Stream is corrupted, the lookup table does not fit into the stream");
        return false;
    }
    stream->seek(static_cast<int64_t>(itemsStart), IO::Stream::SORIGIN_BEGIN);
    mReadPosition = itemsStart;
    mReadLimit = tablePosition;
    mFeatures = static_cast<uint32_t>(getUInt(header + 14, 4));
    return true;
}

bool BinarySerializeStorage::readNameTable(NameTable& table) {
    uint8_t field[4];
    if (!readRaw(field, 4)) {
        return false;
    }
    uint64_t count = getUInt(field, 4);
    // Every name takes at least its 2-byte length: a larger count cannot be real.
    if (count > (mReadLimit - mReadPosition) / 2) {
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        if (!readRaw(field, 2)) {
            return false;
        }
        uint32_t length = static_cast<uint32_t>(getUInt(field, 2));
        mScratch.resize(length);
        if (!readRaw(mScratch.data(), length)) {
            return false;
        }
        table.push_back(BasicString<char>(reinterpret_cast<char const*>(mScratch.data()), length));
    }
    return true;
}

void BinarySerializeStorage::close() {
    if (mStream == nullptr) {
        return;
    }
    IO::Stream* stream = mStream;
    mStream = nullptr;  // unbound even when writing the tables fails
    if (getSerializeMode() != SMODE_OUTPUT) {
        return;
    }
    uint64_t tablePosition = stream->getPosition();
    writeNameTable(stream, mInstanceNames);
    writeNameTable(stream, mTypeNames);
    uint8_t field[8];
    putUInt(field, tablePosition, 8);
    stream->seek(TABLE_POSITION_OFFSET, IO::Stream::SORIGIN_BEGIN);
    stream->write(field, 8);
    stream->seek(0, IO::Stream::SORIGIN_END);
}

void BinarySerializeStorage::writeNameTable(IO::Stream* stream, NameTable& table) {
    mScratch.resize(4);
    putUInt(mScratch.data(), table.size(), 4);
    for (uint32_t i = 0; i < table.size(); ++i) {
        BasicString<char> const& name = table[i];
        size_t at = mScratch.size();
        mScratch.resize(at + 2 + name.getLength());
        uint8_t* out = putUInt(mScratch.data() + at, name.getLength(), 2);
        std::memcpy(out, name.getCString(), name.getLength());
    }
    stream->write(mScratch.data(), mScratch.size());
}

// ---------------------------------------------------------------------------------------
// Positions

SharedPtr<SerializeStorage::Position> BinarySerializeStorage::getPosition() {
    if (mStream == nullptr) {
        throw new Exceptions::InvalidStateException("The BinarySerializeStorage is not open");
    }
    return SharedPtr<Position>(new (mTableAllocator) BinaryPosition(mStream->getPosition()));
}

void BinarySerializeStorage::setPosition(SharedPtr<Position> const& position) {
    if (mStream == nullptr) {
        throw new Exceptions::InvalidStateException("The BinarySerializeStorage is not open");
    }
    BinaryPosition const* binary = dynamic_cast<BinaryPosition const*>(position.get());
    if (binary == nullptr) {
        throw new Exceptions::ArgumentException("position", "Not a position of a BinarySerializeStorage");
    }
    mStream->seek(static_cast<int64_t>(binary->getStreamPosition()), IO::Stream::SORIGIN_BEGIN);
    mReadPosition = binary->getStreamPosition();
}

// ---------------------------------------------------------------------------------------
// Byte order

uint8_t* BinarySerializeStorage::putUInt(uint8_t* out, uint64_t value, uint32_t size) const {
    for (uint32_t i = 0; i < size; ++i) {
        uint32_t shift = 8 * (mBigEndian ? size - 1 - i : i);
        out[i] = static_cast<uint8_t>(value >> shift);
    }
    return out + size;
}

uint64_t BinarySerializeStorage::getUInt(uint8_t const* in, uint32_t size) const {
    uint64_t value = 0;
    for (uint32_t i = 0; i < size; ++i) {
        uint32_t shift = 8 * (mBigEndian ? size - 1 - i : i);
        value |= static_cast<uint64_t>(in[i]) << shift;
    }
    return value;
}

// ---------------------------------------------------------------------------------------
// Writing

uint32_t BinarySerializeStorage::intern(NameTable& table, NameLookup& lookup, char const* name,
                                        char const* argumentName) {
    if (name == nullptr) {
        name = "";
    }
    size_t length = std::strlen(name);
    if (length > MAX_STRING_LENGTH) {
        throw new Exceptions::ArgumentOutOfRangeException(
            argumentName, "A name of a BinarySerializeStorage has at most 65535 bytes");
    }
    NameLookup::const_iterator found = lookup.find(name);
    if (found != lookup.end()) {
        return found->second;
    }
    uint32_t index = table.size();
    table.push_back(BasicString<char>(name, static_cast<unsigned int>(length)));
    lookup.insert(NameLookup::value_type(table[index].getCString(), index));
    return index;
}

uint8_t* BinarySerializeStorage::putItemStart(uint8_t* out, ItemType type, char const* name) {
    if (hasStreamIds()) {
        *out++ = static_cast<uint8_t>(type);
    }
    if (hasNames()) {
        out = putUInt(out, intern(mInstanceNames, mInstanceLookup, name, "name"), NAME_INDEX_SIZE);
    }
    return out;
}

void BinarySerializeStorage::writeFixed(ItemType type, char const* name, uint64_t bits) {
    requireMode(SMODE_OUTPUT);
    uint8_t item[16];
    uint8_t* out = putItemStart(item, type, name);
    out = putUInt(out, bits, fixedSizeOf(type));
    mStream->write(item, static_cast<uint64_t>(out - item));
}

void BinarySerializeStorage::writeString(ItemType type, char const* name, void const* bytes, uint32_t length,
                                         uint32_t unitSize) {
    uint8_t start[8];
    uint8_t* out = putItemStart(start, type, name);
    out = putUInt(out, length, 2);
    mStream->write(start, static_cast<uint64_t>(out - start));
    if (length > 0) {
        mStream->write(bytes, static_cast<uint64_t>(length) * unitSize);
    }
}

void BinarySerializeStorage::writeClassEnter(char const* name, char const* typeName, char const* className,
                                             uint32_t version) {
    requireMode(SMODE_OUTPUT);
    uint8_t item[24];
    uint8_t* out = putItemStart(item, ITEM_CLASS_ENTER, name);
    out = putUInt(out, intern(mTypeNames, mTypeLookup, typeName, "typeName"), NAME_INDEX_SIZE);
    out = putUInt(out, intern(mTypeNames, mTypeLookup, className, "className"), NAME_INDEX_SIZE);
    out = putUInt(out, version, 4);
    mStream->write(item, static_cast<uint64_t>(out - item));
}

void BinarySerializeStorage::writeClassExit() {
    requireMode(SMODE_OUTPUT);
    if (hasStreamIds()) {
        uint8_t tag = ITEM_CLASS_EXIT;
        mStream->write(&tag, 1);
    }
}

void BinarySerializeStorage::write(char const* name, BasicString<wchar_t> const& value) {
    requireMode(SMODE_OUTPUT);
    // UTF-16 units, always little-endian, whatever the storage's byte order.
    mScratch.clear();
    uint32_t units = 0;
    for (unsigned int i = 0; i < value.getLength(); ++i) {
        uint32_t character = static_cast<uint32_t>(value.getCString()[i]);
        if (character > 0x10FFFF) {
            throw new Exceptions::ArgumentOutOfRangeException(
                "value", "A WString of a BinarySerializeStorage holds no character above U+10FFFF");
        }
        uint32_t pair[2] = {character, 0};
        uint32_t count = 1;
        if (character > 0xFFFF) {
            character -= 0x10000;
            pair[0] = 0xD800 + (character >> 10);
            pair[1] = 0xDC00 + (character & 0x3FF);
            count = 2;
        }
        for (uint32_t k = 0; k < count; ++k) {
            mScratch.push_back(static_cast<uint8_t>(pair[k]));
            mScratch.push_back(static_cast<uint8_t>(pair[k] >> 8));
        }
        units += count;
    }
    if (units > MAX_STRING_LENGTH) {
        throw new Exceptions::ArgumentOutOfRangeException(
            "value", "A WString of a BinarySerializeStorage has at most 65535 16-bit units");
    }
    writeString(ITEM_WSTRING, name, mScratch.data(), units, 2);
}

void BinarySerializeStorage::write(char const* name, BasicString<char> const& value) {
    requireMode(SMODE_OUTPUT);
    if (value.getLength() > MAX_STRING_LENGTH) {
        throw new Exceptions::ArgumentOutOfRangeException(
            "value", "A BString of a BinarySerializeStorage has at most 65535 characters");
    }
    writeString(ITEM_BSTRING, name, value.getCString(), value.getLength(), 1);
}

void BinarySerializeStorage::write(char const* name, double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    writeFixed(ITEM_FLOAT64, name, bits);
}

void BinarySerializeStorage::write(char const* name, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    writeFixed(ITEM_FLOAT32, name, bits);
}

void BinarySerializeStorage::write(char const* name, int64_t value) {
    writeFixed(ITEM_INT64, name, static_cast<uint64_t>(value));
}
void BinarySerializeStorage::write(char const* name, uint64_t value) { writeFixed(ITEM_UINT64, name, value); }
void BinarySerializeStorage::write(char const* name, int32_t value) {
    writeFixed(ITEM_INT32, name, static_cast<uint32_t>(value));
}
void BinarySerializeStorage::write(char const* name, uint32_t value) { writeFixed(ITEM_UINT32, name, value); }
void BinarySerializeStorage::write(char const* name, int16_t value) {
    writeFixed(ITEM_INT16, name, static_cast<uint16_t>(value));
}
void BinarySerializeStorage::write(char const* name, uint16_t value) { writeFixed(ITEM_UINT16, name, value); }
void BinarySerializeStorage::write(char const* name, char value) {
    writeFixed(ITEM_INT08, name, static_cast<uint8_t>(value));
}
void BinarySerializeStorage::write(char const* name, uint8_t value) { writeFixed(ITEM_UINT08, name, value); }
void BinarySerializeStorage::write(char const* name, bool value) { writeFixed(ITEM_BOOL, name, value ? 1 : 0); }

// ---------------------------------------------------------------------------------------
// Reading

bool BinarySerializeStorage::readRaw(void* buffer, uint64_t numBytes) {
    uint64_t left = mReadLimit > mReadPosition ? mReadLimit - mReadPosition : 0;
    if (numBytes > left) {
        return false;
    }
    if (numBytes == 0) {
        return true;
    }
    uint64_t delivered = mStream->read(buffer, numBytes);
    mReadPosition += delivered;
    return delivered == numBytes;
}

void BinarySerializeStorage::readExact(void* buffer, uint64_t numBytes) {
    if (!readRaw(buffer, numBytes)) {
        throw new SerializeException(UNEXPECTED_END);
    }
}

void BinarySerializeStorage::readTag(ItemType expected) {
    if (!hasStreamIds()) {
        return;
    }
    uint8_t tag;
    readExact(&tag, 1);
    if (tag != expected) {
        BasicString<char> expectedText = getItemTypeText(expected);
        BasicString<char> foundText = getItemTypeText(tag);
        throw new TypeMismatchException("Expected an item of type: '" + expectedText + "' but found an item of type: '" +
                                            foundText + "'",
                                        expectedText, foundText);
    }
}

char const* BinarySerializeStorage::instanceName(uint8_t const* field) const {
    uint64_t index = getUInt(field, NAME_INDEX_SIZE);
    if (index >= mInstanceNames.size()) {
        throw new SerializeException(CORRUPT_INSTANCE_TABLE);
    }
    return mInstanceNames[static_cast<uint32_t>(index)].getCString();
}

char const* BinarySerializeStorage::typeName(uint8_t const* field) const {
    uint64_t index = getUInt(field, NAME_INDEX_SIZE);
    if (index >= mTypeNames.size()) {
        throw new SerializeException(CORRUPT_TYPE_TABLE);
    }
    return mTypeNames[static_cast<uint32_t>(index)].getCString();
}

uint64_t BinarySerializeStorage::readFixed(ItemType type, char const*& name) {
    requireMode(SMODE_INPUT);
    readTag(type);
    uint32_t nameBytes = hasNames() ? NAME_INDEX_SIZE : 0;
    uint32_t valueBytes = fixedSizeOf(type);
    uint8_t item[12];
    readExact(item, nameBytes + valueBytes);
    char const* itemName = hasNames() ? instanceName(item) : nullptr;
    uint64_t bits = getUInt(item + nameBytes, valueBytes);
    name = itemName;
    return bits;
}

uint32_t BinarySerializeStorage::readStringStart(ItemType type, char const*& name) {
    requireMode(SMODE_INPUT);
    readTag(type);
    uint32_t nameBytes = hasNames() ? NAME_INDEX_SIZE : 0;
    uint8_t start[6];
    readExact(start, nameBytes + 2);
    name = hasNames() ? instanceName(start) : nullptr;
    return static_cast<uint32_t>(getUInt(start + nameBytes, 2));
}

void BinarySerializeStorage::readClassEnter(char const*& name, char const*& typeNameOut, char const*& className,
                                            uint32_t& version) {
    requireMode(SMODE_INPUT);
    readTag(ITEM_CLASS_ENTER);
    uint32_t nameBytes = hasNames() ? NAME_INDEX_SIZE : 0;
    uint8_t item[16];
    readExact(item, nameBytes + 12);
    char const* itemName = hasNames() ? instanceName(item) : nullptr;
    char const* type = typeName(item + nameBytes);
    char const* concrete = typeName(item + nameBytes + 4);
    version = static_cast<uint32_t>(getUInt(item + nameBytes + 8, 4));
    name = itemName;
    typeNameOut = type;
    className = concrete;
}

void BinarySerializeStorage::readClassExit() {
    requireMode(SMODE_INPUT);
    readTag(ITEM_CLASS_EXIT);
}

void BinarySerializeStorage::read(char const*& name, BasicString<wchar_t>& value) {
    char const* itemName = nullptr;
    uint32_t units = readStringStart(ITEM_WSTRING, itemName);
    mScratch.resize(static_cast<size_t>(units) * 2);
    readExact(mScratch.data(), mScratch.size());
    mWideScratch.clear();
    for (uint32_t i = 0; i < units; ++i) {
        uint32_t unit = mScratch[2 * i] | static_cast<uint32_t>(mScratch[2 * i + 1]) << 8;
        if (unit == 0) {
            break;
        }
        if (isHighSurrogate(unit) && i + 1 < units) {
            uint32_t next = mScratch[2 * i + 2] | static_cast<uint32_t>(mScratch[2 * i + 3]) << 8;
            if (isLowSurrogate(next)) {
                unit = 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00);
                ++i;
            }
        }
        mWideScratch.push_back(static_cast<wchar_t>(unit));
    }
    value = BasicString<wchar_t>(mWideScratch.data(), static_cast<unsigned int>(mWideScratch.size()));
    name = itemName;
}

void BinarySerializeStorage::read(char const*& name, BasicString<char>& value) {
    char const* itemName = nullptr;
    uint32_t length = readStringStart(ITEM_BSTRING, itemName);
    mScratch.resize(length);
    readExact(mScratch.data(), length);
    void const* zero = length > 0 ? std::memchr(mScratch.data(), 0, length) : nullptr;
    uint32_t kept = zero != nullptr ? static_cast<uint32_t>(static_cast<uint8_t const*>(zero) - mScratch.data()) : length;
    value = BasicString<char>(reinterpret_cast<char const*>(mScratch.data()), kept);
    name = itemName;
}

void BinarySerializeStorage::read(char const*& name, double& value) {
    uint64_t bits = readFixed(ITEM_FLOAT64, name);
    std::memcpy(&value, &bits, sizeof(value));
}

void BinarySerializeStorage::read(char const*& name, float& value) {
    uint32_t bits = static_cast<uint32_t>(readFixed(ITEM_FLOAT32, name));
    std::memcpy(&value, &bits, sizeof(value));
}

void BinarySerializeStorage::read(char const*& name, int64_t& value) {
    value = static_cast<int64_t>(readFixed(ITEM_INT64, name));
}
void BinarySerializeStorage::read(char const*& name, uint64_t& value) { value = readFixed(ITEM_UINT64, name); }
void BinarySerializeStorage::read(char const*& name, int32_t& value) {
    value = static_cast<int32_t>(static_cast<uint32_t>(readFixed(ITEM_INT32, name)));
}
void BinarySerializeStorage::read(char const*& name, uint32_t& value) {
    value = static_cast<uint32_t>(readFixed(ITEM_UINT32, name));
}
void BinarySerializeStorage::read(char const*& name, int16_t& value) {
    value = static_cast<int16_t>(static_cast<uint16_t>(readFixed(ITEM_INT16, name)));
}
void BinarySerializeStorage::read(char const*& name, uint16_t& value) {
    value = static_cast<uint16_t>(readFixed(ITEM_UINT16, name));
}
void BinarySerializeStorage::read(char const*& name, char& value) {
    value = static_cast<char>(static_cast<uint8_t>(readFixed(ITEM_INT08, name)));
}
void BinarySerializeStorage::read(char const*& name, uint8_t& value) {
    value = static_cast<uint8_t>(readFixed(ITEM_UINT08, name));
}
void BinarySerializeStorage::read(char const*& name, bool& value) { value = readFixed(ITEM_BOOL, name) != 0; }

uint8_t BinarySerializeStorage::peekNextItemType() {
    requireMode(SMODE_INPUT);
    VESK_ASSERT_COND(hasStreamIds(), "HAS_FEAT_STREAMIDS()",
                     "Needed feature StreamIDs is not enabled for the current stream");
    uint8_t tag = 0;
    if (!readRaw(&tag, 1)) {
        return 0;  // no item left
    }
    mStream->seek(-1, IO::Stream::SORIGIN_CURRENT);
    --mReadPosition;
    return tag;
}

void BinarySerializeStorage::readNextItem(char const*& name, uint32_t& itemType) {
    requireMode(SMODE_INPUT);
    if (!hasStreamIds()) {
        VESK_ASSERT_COND(false, "HAS_FEAT_STREAMIDS()", "Needed feature StreamIDs is not enabled for the current stream");
        name = nullptr;
        itemType = 0;
        return;
    }
    uint8_t type = peekNextItemType();
    itemType = type;
    if (type == ITEM_CLASS_EXIT) {
        readClassExit();
        name = "";
        return;
    }
    if (type != ITEM_CLASS_ENTER) {
        skipItem(type, name);
        return;
    }
    // A class is read whole; nesting is followed with a counter, not by recursion.
    char const* typeText;
    char const* classText;
    uint32_t version;
    readClassEnter(name, typeText, classText, version);
    uint32_t depth = 1;
    while (depth > 0) {
        char const* innerName;
        uint8_t inner = peekNextItemType();
        if (inner == ITEM_CLASS_ENTER) {
            if (depth >= MAX_CLASS_DEPTH) {
                throw new SerializeException("The stream is corrupted. Classes are nested deeper than " +
                                             BasicString<char>(MAX_CLASS_DEPTH) + " levels");
            }
            readClassEnter(innerName, typeText, classText, version);
            ++depth;
        } else if (inner == ITEM_CLASS_EXIT) {
            readClassExit();
            --depth;
        } else {
            skipItem(inner, innerName);
        }
    }
}

void BinarySerializeStorage::skipItem(uint8_t type, char const*& name) {
    switch (type) {
        case ITEM_BSTRING: {
            BasicString<char> value;
            read(name, value);
            return;
        }
        case ITEM_WSTRING: {
            BasicString<wchar_t> value;
            read(name, value);
            return;
        }
        case 0:
            throw new SerializeException("The stream is corrupted. It ends where an item was expected");
        default:
            if (fixedSizeOf(type) == 0) {
                throw new SerializeException("The stream is corrupted. It holds an item of unknown type " +
                                             BasicString<char>(static_cast<unsigned int>(type)));
            }
            readFixed(static_cast<ItemType>(type), name);
            return;
    }
}

}  // namespace Serialize
}  // namespace Common
}  // namespace VESK
