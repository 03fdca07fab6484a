/*
 * Packs many named streams into one seekable underlying stream: a header, then the contents back
 * to back, then a table giving each name its start and end. Opening either writes a fresh header
 * or checks an existing one and loads its table into a map. Adding appends at the data end, and
 * reading hands out a view of one range of the shared stream. Only close writes the table and then
 * enters its position in the header, so a new dictionary that is never closed cannot be opened
 * again.
 */
#include <vesk/common/io/packedstreamdictionary.h>

#include "exceptions/closeindestructor.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/io/bufferedstream.h>
#include <vesk/common/io/sectionedstream.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/library.h>

#include <cstring>

namespace VESK {
namespace Common {
namespace IO {

namespace {

// The smallest table entry: name length, an empty name, start and end.
constexpr uint64_t MIN_ENTRY_SIZE = 4 + 8 + 8;

// Writes the most significant byte first: 0x1234 in 4 bytes becomes 00 00 12 34. Returns the place
// after the last byte so that calls can be chained. The size may be at most 8, and higher bits
// that do not fit are dropped.
uint8_t* putBigEndian(uint8_t* out, uint64_t value, uint32_t size) {
    for (uint32_t i = 0; i < size; ++i) {
        out[i] = static_cast<uint8_t>(value >> (8 * (size - 1 - i)));
    }
    return out + size;
}

// The inverse of putBigEndian: 00 00 12 34 gives 0x1234.
uint64_t getBigEndian(uint8_t const* in, uint32_t size) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < size; ++i) {
        value = value << 8 | in[i];
    }
    return value;
}

}  // namespace

StreamDictionary::~StreamDictionary() = default;

// The map's allocator is built from mOwnAllocator, so that member must stay declared before
// mEntries in the class: members are initialised in order of declaration. A buffer size of 0 or
// less makes getStream return unbuffered streams.
PackedStreamDictionary::PackedStreamDictionary(bool skipSeekOnRead, int32_t bufferSize)
    : mOwnAllocator(getAllocatorOrTemp()),
      mStream(nullptr),
      mEntries(NameLess(), Memory::STLAllocator<EntryMap::value_type>(mOwnAllocator)),
      mDataEnd(0),
      mBase(0),
      mModified(false),
      mBufferSize(bufferSize),
      mSkipSeekOnRead(skipSeekOnRead) {}

PackedStreamDictionary::PackedStreamDictionary() : PackedStreamDictionary(false, 8192) {}

// Closes a dictionary its user left open, so the table still gets written. The underlying stream
// must therefore outlive the dictionary unless close was called before; after that a second close
// returns at once.
PackedStreamDictionary::~PackedStreamDictionary() {
    Exceptions::closeInDestructor(*this, "Closing the dictionary failed: ");
}

// The dictionary begins at the stream's current position, so it may follow other data. All stored
// positions count from the start of the stream, not of the dictionary, so the bytes cannot be
// moved to another offset. The stream stays the caller's; it is never deleted or closed here.
bool PackedStreamDictionary::open(Stream* underlyingStream, bool createNew) {
    VESK_ASSERT(underlyingStream, "Stream cannot be NULL");
    VESK_ASSERT_COND(mStream == nullptr, "this->mUnderlyingStream == NULL", "The dictionary is already open");
    // Repeats the asserted conditions, because an assertion may return and let the code go on.
    if (underlyingStream == nullptr || mStream != nullptr) {
        return false;
    }
    Debug::LogReporter* log = Library::getLogReporter();
    if (!underlyingStream->canRead()) {
        VESK_LOG(log, Debug::LT_ERROR, "Underlying stream for packed dictionary must be readable");
        return false;
    }
    if (!underlyingStream->canSeek()) {
        VESK_LOG(log, Debug::LT_ERROR, "Underlying stream for packed dictionary must be seekable");
        return false;
    }

    // An empty stream counts as a new dictionary even without createNew, and so has to be
    // writable.
    if (createNew || underlyingStream->getLength() == 0) {
        if (!underlyingStream->canWrite()) {
            VESK_LOG(log, Debug::LT_ERROR, "Underlying stream for packed dictionary must be writable if createNew enabled");
            return false;
        }
        mBase = underlyingStream->getPosition();
        // Layout: byte 0 the magic, bytes 1 to 4 the version, 5 to 12 the table position, 13 to 20
        // the data end.
        uint8_t header[HEADER_SIZE] = {MAGIC};
        putBigEndian(header + 1, VERSION, 4);  // the two positions stay 0 until close
        underlyingStream->write(header, HEADER_SIZE);
        // Set only after the header is written, so a write that throws leaves the dictionary
        // closed.
        mStream = underlyingStream;
        mDataEnd = mBase + HEADER_SIZE;
        mEntries.clear();
        // Makes close write a table even when nothing is added; otherwise the positions would stay
        // 0 and the empty dictionary could not be opened again.
        mModified = true;
        mName = underlyingStream->getName();
        return true;
    }

    // Needed already now, because readExact and readTable read through mStream; the failure path
    // at the end resets it.
    mStream = underlyingStream;
    mBase = underlyingStream->getPosition();
    uint64_t length = underlyingStream->getLength();
    uint8_t header[HEADER_SIZE] = {};
    char const* error = nullptr;
    if (!readExact(header, 1) || header[0] != MAGIC) {
        error = "Stream does not contain a PackedStreamDictionary";
    } else if (!readExact(header + 1, HEADER_SIZE - 1)) {
        error = "Stream is corrupted, the PackedStreamDictionary header is incomplete";
    }
    uint32_t version = error == nullptr ? static_cast<uint32_t>(getBigEndian(header + 1, 4)) : VERSION;
    // Decoding is harmless after a failed read, since the header was zero-filled and the error is
    // tested before these values are used.
    uint64_t tablePosition = getBigEndian(header + 5, 8);
    uint64_t dataEnd = getBigEndian(header + 13, 8);
    uint64_t dataStart = mBase + HEADER_SIZE;
    if (error != nullptr) {
        VESK_LOG(log, Debug::LT_ERROR, error);
    } else if (version != VERSION) {
        VESK_LOG(log, Debug::LT_ERROR, "Version mismatch for PackedStreamDictionary, expected: " << VERSION
                                           << " found: " << version);
    } else if (tablePosition == 0 || tablePosition < dataStart || tablePosition > length ||
               length - tablePosition < 4) {
        // A position of 0 is what open left there and close never replaced. The length is compared
        // before the subtraction, so that cannot wrap, and 4 bytes must remain for the entry
        // count.
        VESK_LOG(log, Debug::LT_ERROR, "Invalid table index position, stream corrupted or not closed properly!");
    } else if (dataEnd == 0 || dataEnd < dataStart || dataEnd > tablePosition) {
        // The data end may equal the table position, which is how close writes it, and in an empty
        // dictionary it lies directly behind the header.
        VESK_LOG(log, Debug::LT_ERROR, "Invalid data end position, stream corrupted or not closed properly!");
    } else {
        // Must be set before the table is read, since readTable checks each entry's end against
        // it.
        mDataEnd = dataEnd;
        if (readTable(tablePosition)) {
            mName = underlyingStream->getName();
            mModified = false;
            return true;
        }
        VESK_LOG(log, Debug::LT_ERROR, "Stream is corrupted, the table of the PackedStreamDictionary is not valid");
    }
    // Back to the closed state: another open is possible, and close will write nothing to the
    // rejected stream.
    mStream = nullptr;
    mEntries.clear();
    return false;
}

bool PackedStreamDictionary::readExact(void* buffer, uint64_t numBytes) {
    bool success = mStream->read(buffer, numBytes) == numBytes;
    VESK_ASSERT(success, "Cannot read from stream, stream corrupted?");
    return success;
}

// Every length is checked against the bytes left before it is used, so a damaged table is refused
// instead of causing huge allocations. On failure the map may be partly filled; open clears it.
bool PackedStreamDictionary::readTable(uint64_t tablePosition) {
    mEntries.clear();
    mStream->seek(static_cast<int64_t>(tablePosition), Stream::SORIGIN_BEGIN);
    uint64_t left = mStream->getLength() - tablePosition;  // at least 4, checked by open
    uint8_t field[16];
    if (!readExact(field, 4)) {
        return false;
    }
    left -= 4;
    uint64_t count = getBigEndian(field, 4);
    // With 100 bytes left, for instance, at most 5 entries of 20 bytes can follow.
    if (count > left / MIN_ENTRY_SIZE) {
        return false;
    }
    Container::Vector<char> name(mOwnAllocator);
    for (uint64_t i = 0; i < count; ++i) {
        if (!readExact(field, 4)) {
            return false;
        }
        uint64_t nameLength = getBigEndian(field, 4);
        left -= 4;
        if (nameLength > V_PACKED_DICT_MAXNAMELENGTH || nameLength + 16 > left) {
            return false;
        }
        name.resize(nameLength);
        if (!readExact(name.data(), nameLength) || !readExact(field, 16)) {
            return false;
        }
        left -= nameLength + 16;
        Entry entry = {getBigEndian(field, 8), getBigEndian(field + 8, 8)};
        // Equal start and end are allowed and stand for an empty stream.
        if (entry.start < mBase + HEADER_SIZE || entry.start > entry.end || entry.end > mDataEnd) {
            return false;
        }
        // The buffer has no terminating zero, so the length is passed along.
        mEntries.insert(EntryMap::value_type(BasicString<char>(name.data(), static_cast<unsigned int>(nameLength)), entry));
    }
    // Bytes behind the last entry are not an error: after clear, a shorter table can leave remains
    // of older content behind it.
    return true;
}

bool PackedStreamDictionary::canWrite() const { return mStream != nullptr && mStream->canWrite(); }

bool PackedStreamDictionary::canRemove() const { return false; }

bool PackedStreamDictionary::isClosed() const { return mStream == nullptr || mStream->isClosed(); }

bool PackedStreamDictionary::isEmpty() const { return mEntries.empty(); }

BasicString<char> const& PackedStreamDictionary::getName() const { return mName; }

// All refusals come before the first byte is written, so they leave the dictionary unchanged. The
// source is read from its beginning, wherever it stood.
bool PackedStreamDictionary::addStream(Stream* source, BasicString<char> const& name) {
    Debug::LogReporter* log = Library::getLogReporter();
    if (!canWrite()) {
        VESK_LOG(log, Debug::LT_ERROR, "Method addStream requires that the underlying stream is writable");
        return false;
    }
    // The same limit as in readTable; a longer name would make the whole table unreadable at the
    // next open.
    if (name.getLength() > V_PACKED_DICT_MAXNAMELENGTH) {
        VESK_LOG(log, Debug::LT_ERROR,
                 "Stream name exceeds the maximum name length of the dictionary of " << V_PACKED_DICT_MAXNAMELENGTH);
        return false;
    }
    if (containsStream(name)) {
        VESK_LOG(log, Debug::LT_ERROR, "Dictionary contains already a stream with name: " << name);
        return false;
    }
    VESK_ASSERT(source, "Source stream cannot be NULL");
    if (source == nullptr) {
        return false;
    }
    source->seek(0, Stream::SORIGIN_BEGIN);
    // Streams handed out earlier may have moved the shared position. In a reopened dictionary the
    // new data goes over the old table, which close writes again further back.
    mStream->seek(static_cast<int64_t>(mDataEnd), Stream::SORIGIN_BEGIN);
    Entry entry = {mDataEnd, mDataEnd};
    // Copied until a read comes back short: a buffered source passes on its pending writes
    // when read, which its length does not count yet.
    Container::Vector<uint8_t> buffer(mOwnAllocator);
    buffer.resize(COPY_BUFFER_SIZE);
    uint64_t delivered;
    do {
        // When the content is an exact multiple of the buffer size, one more round delivers 0
        // bytes and ends the loop.
        delivered = source->read(buffer.data(), COPY_BUFFER_SIZE);
        mStream->write(buffer.data(), delivered);
    } while (delivered == COPY_BUFFER_SIZE);
    entry.end = mStream->getPosition();
    // Updated only after the whole copy, so if copying throws, the next addStream starts at the
    // old data end again. With a data end of 21 and 100 bytes copied, the entry runs from 21 to
    // 121 and the next one starts at 121.
    mDataEnd = entry.end;
    mModified = true;
    mEntries.insert(EntryMap::value_type(name, entry));
    return true;
}

bool PackedStreamDictionary::removeStream(BasicString<char> const&) {
    VESK_ASSERT_ALWAYS("PackedStreamDictionary does not support removeStream");
    return false;
}

// Returns null for an unknown name. The dictionary keeps no record of the new object, so the
// caller has to release it, and it is usable only while the underlying stream lives.
Stream* PackedStreamDictionary::getStream(BasicString<char> const& name) {
    EntryMap::const_iterator found = mEntries.find(name);
    // The entries remain in the map after close, so finding the name is not enough.
    if (found == mEntries.end() || mStream == nullptr) {
        return nullptr;
    }
    SectionedStream* section = new (mOwnAllocator)
        SectionedStream(name, mStream, found->second.start, found->second.end, mSkipSeekOnRead);
    if (section == nullptr || mBufferSize <= 0) {
        return section;
    }
    // The buffered stream holds the only share of the section and deletes it with itself.
    return new (mOwnAllocator) BufferedStream(BufferedStream::StreamPtr(section), static_cast<uint32_t>(mBufferSize));
}

bool PackedStreamDictionary::containsStream(BasicString<char> const& name) const {
    return mEntries.find(name) != mEntries.end();
}

void PackedStreamDictionary::getStreamNames(Container::Vector<BasicString<char>>& names) const {
    for (EntryMap::value_type const& entry : mEntries) {
        names.push_back(entry.first);
    }
}

// Only forgets the entries; the old bytes stay until new content or the table overwrites them.
// Streams handed out before keep their ranges and would then read the new bytes.
void PackedStreamDictionary::clear() {
    mDataEnd = mBase + HEADER_SIZE;
    mEntries.clear();
    mModified = true;
}

void PackedStreamDictionary::close() {
    if (mStream == nullptr) {
        return;
    }
    Stream* stream = mStream;
    mStream = nullptr;  // let go even when writing the table fails
    mName = BasicString<char>();
    if (stream->isClosed() || !stream->canWrite() || !mModified) {
        return;
    }
    uint64_t tablePosition = stream->seek(static_cast<int64_t>(mDataEnd), Stream::SORIGIN_BEGIN);
    Container::Vector<uint8_t> table(mOwnAllocator);
    table.resize(4);
    putBigEndian(table.data(), mEntries.size(), 4);
    for (EntryMap::value_type const& entry : mEntries) {
        uint32_t length = entry.first.getLength();
        VESK_ASSERT_COND(length <= V_PACKED_DICT_MAXNAMELENGTH, "length <= V_PACKED_DICT_MAXNAMELENGTH",
                         "Name of stream exceeds maximum name length of " << V_PACKED_DICT_MAXNAMELENGTH);
        // Kept as an offset, because the resize may move the storage. An entry named "abc" adds 4
        // + 3 + 16 = 23 bytes.
        size_t at = table.size();
        table.resize(at + 4 + length + 16);
        uint8_t* out = putBigEndian(table.data() + at, length, 4);
        std::memcpy(out, entry.first.getCString(), length);
        out = putBigEndian(out + length, entry.second.start, 8);
        putBigEndian(out, entry.second.end, 8);
    }
    stream->write(table.data(), table.size());
    uint8_t positions[16];
    putBigEndian(putBigEndian(positions, tablePosition, 8), mDataEnd, 8);
    // The header is changed last, so it never points to a table that has not been written. Offset
    // 5 skips magic and version. The stream is left just behind these 16 bytes, so whoever opens
    // it again must first seek back to the start of the dictionary.
    stream->seek(static_cast<int64_t>(mBase + 5), Stream::SORIGIN_BEGIN);
    stream->write(positions, sizeof(positions));
}

}  // namespace IO
}  // namespace Common
}  // namespace VESK
