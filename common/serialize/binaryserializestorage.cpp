/*
 * Stores named, typed values in a stream as binary items and reads them back, with the names kept
 * apart in two tables behind the last item. While writing, intern() gives a name its index, the
 * items hold 4-byte indexes, and close() appends the tables and patches their position into the
 * header, so a stream is readable only after close(). Reading runs the other way round:
 * StoredTables takes in header and tables first, then open() seeks back to the items and the read
 * methods turn indexes into names. mStream is null while the storage is closed, and mReadPosition
 * and mReadLimit keep item reads out of the tables.
 */
#include <vesk/common/serialize/binaryserializestorage.h>

#include "exceptions/closeindestructor.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/library.h>
#include <vesk/common/serialize/serializeexception.h>

#include <algorithm>
#include <iterator>
#include <sstream>

namespace VESK {
namespace Common {
namespace Serialize {

namespace {

// Where the table position lies in the header: behind the magic byte, the byte order byte and the
// 4-byte version, 1 + 1 + 4 = 6. StoredTables::read takes the same field from offset 6, so the two
// must change together.
constexpr int64_t TABLE_POSITION_OFFSET = 6;
// Items refer to a name by its index in a table, so a name used a thousand times is stored once
// and costs 4 bytes in an item.
constexpr uint32_t NAME_INDEX_SIZE = 4;

char const* const CORRUPT_INSTANCE_TABLE = "The stream is corrupted. The instance name lookup table is not valid";
char const* const CORRUPT_TYPE_TABLE = "The stream is corrupted. The type name lookup table is not valid";
char const* const UNEXPECTED_END = "The stream is corrupted. It ends inside an item";

// Gives the bytes a value of this type takes behind the item's start. 0 means there is no fixed
// size, which holds for strings, class marks and unknown tags; skipItem relies on that to tell an
// unknown type from a readable one.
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

/// The unsigned number in the `size` bytes at `in`, in the byte order given.
uint64_t unsignedField(uint8_t const* in, uint32_t size, bool bigEndian) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < size; ++i) {
        // The byte at i gets its weight from the byte order: the bytes 01 02 give 0x0201 = 513 in
        // little-endian and 0x0102 = 258 in big-endian. The host's own order plays no part.
        uint32_t shift = 8 * (bigEndian ? size - 1 - i : i);
        value |= static_cast<uint64_t>(in[i]) << shift;
    }
    return value;
}

// The two halves of a UTF-16 pair come from separate ranges, so a unit alone tells whether it
// opens a pair, closes one or is a character by itself.
bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

/// The fewest bytes `count` names of a table take: each its 2-byte length and its bytes, and,
/// as the names of a table differ, at most one of them empty, 256 of one byte, 65536 of two,
/// and so on.
uint64_t leastTableBytes(uint64_t count) {
    // For 300 names this gives 1 empty name of 2 bytes, 256 names of 3 bytes and 43 of 4 bytes: 2
    // + 768 + 172 = 942. As a count has 32 bits, the loop ends by length 4, long before `names`
    // could overflow.
    uint64_t bytes = 0;
    uint64_t names = 1;  // of the length below
    for (uint64_t length = 0; count > 0; ++length, names *= 256) {
        uint64_t const taken = std::min(count, names);
        bytes += taken * (2 + length);
        count -= taken;
    }
    return bytes;
}

/// Bytes a table read asks its stream for at a time, unless the tables are known to end sooner.
constexpr uint64_t TABLE_READ_BLOCK = 65536;
/// The names a table gathers before it first looks for one stored twice.
constexpr size_t MIN_REPEAT_BATCH = 64;

// Finds a name stored twice in a table while the table is read. The names read are sorted in
// batches, each as large as all the names sorted before it, and merged into those: a name
// stored twice shows within twice the names read up to it, and the whole check takes
// O(n log n) comparisons, whatever names a damaged stream holds. The last batch is only
// compared with the sorted names, not merged, which spares the memory a merge takes.
// `Compare` orders two names by index as strcmp does.
template <class Compare>
class RepeatFinder {
public:
    RepeatFinder(SharedPtr<Memory::Allocator> const& allocator, Compare compare)
        : mNames(allocator), mMerged(allocator), mSorted(0), mCompare(compare) {}

    /// Takes name `index` in; false once a name was found twice.
    bool add(uint32_t index) {
        // The caller must have stored the name itself before this call, as a merge started here
        // already compares it.
        mNames.push_back(index);
        // Merges happen at 64 names, then at 128, 256 and so on, since a batch has to grow as
        // large as the sorted part. Doubling keeps the number of merges logarithmic.
        if (mNames.size() - mSorted < std::max(MIN_REPEAT_BATCH, mSorted)) {
            return true;
        }
        // Reserved at the final size, so that the merge below doesn't regrow the vector while it
        // runs.
        mMerged.reserve(mNames.size());
        if (!mergeBatch(true)) {
            return false;
        }
        // After the swap mMerged holds the old order, which is of no more use; its memory goes
        // back at once instead of waiting for the next merge.
        mNames.swap(mMerged);
        mMerged.clear();
        mMerged.shrink_to_fit();
        mSorted = mNames.size();
        return true;
    }
    /// Checks the names taken in since the last merge; false when one is there twice.
    bool finish() { return mergeBatch(false); }

private:
    // Sorts the batch and walks it beside the sorted names, into mMerged when `keep`; false
    // when a name is there twice.
    bool mergeBatch(bool keep) {
        // mNames isn't resized within this method, so the iterators stay valid; the sort merely
        // reorders the entries behind `batch`.
        auto const batch = mNames.begin() + static_cast<std::ptrdiff_t>(mSorted);
        std::sort(batch, mNames.end(), [this](uint32_t a, uint32_t b) { return mCompare(a, b) < 0; });
        auto a = mNames.begin();
        auto b = batch;
        while (a != batch || b != mNames.end()) {
            bool fromBatch = a == batch;
            if (a != batch && b != mNames.end()) {
                // With both sides left, the smaller name goes first. Equal names mean that one of
                // the batch was already among the sorted ones.
                int const order = mCompare(*a, *b);
                if (order == 0) {
                    return false;
                }
                fromBatch = order > 0;
            }
            // Two equal names within the batch are neighbours after the sort. The sorted part
            // needs no such test, as an earlier merge has already found its names distinct.
            if (fromBatch && b + 1 != mNames.end() && mCompare(*b, b[1]) == 0) {
                return false;
            }
            uint32_t const next = fromBatch ? *b++ : *a++;
            if (keep) {
                mMerged.push_back(next);
            }
        }
        return true;
    }

    Container::Vector<uint32_t> mNames;  ///< the first mSorted in order, then the batch
    // Target of a merge and empty between merges, so the indexes are held twice only while one
    // runs.
    Container::Vector<uint32_t> mMerged;
    // Length of the leading part of mNames that is sorted and free of repeats; 0 until the first
    // batch is full.
    size_t mSorted;
    Compare mCompare;
};

}  // namespace

// ---------------------------------------------------------------------------------------
// Stored tables

BinarySerializeStorage::StoredTables::StoredTables(SharedPtr<Memory::Allocator> const& allocator)
    : mAllocator(allocator),
      mBytes(allocator),
      mInstanceNames(allocator),
      mTypeNames(allocator),
      mByteOrder(Platform::Endian::ENDIAN_LITTLE),
      mBigEndian(false),
      mFeatures(0),
      mItemsStart(0),
      mTablePosition(0),
      mEnd(0),
      mLength(0),
      mCursor(0) {}

// Brings the object back to its state after construction. mEnd becomes 0, by which open()
// recognizes tables that were not read, and the pointers handed out by getInstanceName and
// getTypeName become invalid.
void BinarySerializeStorage::StoredTables::clear() {
    // Swapped out, so that the memory goes back, not only the entries.
    Container::Vector<char>(mAllocator).swap(mBytes);
    Container::Vector<uint32_t>(mAllocator).swap(mInstanceNames);
    Container::Vector<uint32_t>(mAllocator).swap(mTypeNames);
    mFailure = BasicString<char>();
    mByteOrder = Platform::Endian::ENDIAN_LITTLE;
    mBigEndian = false;
    mFeatures = 0;
    mItemsStart = 0;
    mTablePosition = 0;
    mEnd = 0;
    mLength = 0;
    mCursor = 0;
}

// Clears first, because clear() empties mFailure too; the other order would lose the reason.
// Returning false lets read() report and leave in one statement.
bool BinarySerializeStorage::StoredTables::fail(BasicString<char> const& failure) {
    clear();
    mFailure = failure;
    return false;
}

// `at` counts from the start of mBytes, not of the stream, and the bytes must have been read
// already, as no range is checked here. The result depends on mBigEndian, which read() sets before
// its first call.
uint64_t BinarySerializeStorage::StoredTables::field(uint64_t at, uint32_t size) const {
    return unsignedField(reinterpret_cast<uint8_t const*>(mBytes.data()) + at, size, mBigEndian);
}

// Reads header and tables from the stream's current position. Unfit content gives false with the
// reason in mFailure, while an exception of the stream is passed on; in both cases no half-read
// tables remain. The stream is left somewhere behind the header, so open() has to seek before it
// reads items.
bool BinarySerializeStorage::StoredTables::read(IO::Stream& stream) {
    clear();
    try {
        uint64_t const start = stream.getPosition();
        mLength = stream.getLength();
        // A position behind the end would make the unsigned difference wrap to a huge number,
        // hence the test.
        uint64_t const available = mLength > start ? mLength - start : 0;
        mBytes.resize(static_cast<size_t>(std::min<uint64_t>(HEADER_SIZE, available)));
        uint64_t const got = mBytes.empty() ? 0 : stream.read(mBytes.data(), mBytes.size());
        if (got < 1 || static_cast<uint8_t>(mBytes[0]) != MAGIC) {
            return fail("Wrong stream, this is no BinarySerializeStorage stream !");
        }
        if (got < HEADER_SIZE) {
            return fail("Stream is corrupted, the BinarySerializeStorage header is incomplete");
        }
        mByteOrder = static_cast<uint8_t>(mBytes[1]);
        // Any value other than little-endian counts as big-endian, the same rule as in the
        // storage's constructor and in open(). It has to be settled before the first multi-byte
        // field is taken.
        mBigEndian = mByteOrder != Platform::Endian::ENDIAN_LITTLE;
        uint32_t const version = static_cast<uint32_t>(field(2, 4));
        if (version != VERSION) {
            return fail("The input stream has a wrong version for this serialize storage. We found version '" +
                        BasicString<char>(static_cast<int32_t>(version)) + "' but expected version '" +
                        BasicString<char>(static_cast<int32_t>(VERSION)) + "'");
        }
        // Both fields are taken out now because mBytes is emptied below and reused for the tables.
        uint64_t const tablePosition = field(6, 8);
        uint32_t const features = static_cast<uint32_t>(field(14, 4));
        if (tablePosition == 0) {
            // A stream its writer never closed: refused like any other bad position, so that a
            // reader may open storages of outside files without a try of its own.
            return fail("Stream is corrupted, no lookup table stored in the stream");
        }
        // The position counts from the beginning of the stream, not from `start`. Keeping it
        // within mLength also keeps the subtraction in fill() from wrapping. A position equal to
        // the length passes here and is refused by the first fill(), which finds no room for a
        // count.
        if (tablePosition < start + HEADER_SIZE || tablePosition > mLength) {
            std::ostringstream text;
            text << "Stream is corrupted, the lookup table position " << tablePosition << " lies outside the stream of "
                 << mLength << " bytes";
            return fail(text.str().c_str());
        }
        stream.seek(static_cast<int64_t>(tablePosition), IO::Stream::SORIGIN_BEGIN);
        // From here on offset 0 of mBytes is the table position; mCursor is still 0 from clear().
        mBytes.clear();
        mTablePosition = tablePosition;
        // The type name count follows the instance name table: 4 bytes the tables surely hold.
        TableResult result = readTable(stream, mInstanceNames, 4);
        // The type table can be found only through the instance table, as it begins where that one
        // ends. A repeated name is reported apart for the two tables; a table that doesn't fit
        // gets one message for both, below.
        if (result == TABLE_READ) {
            result = readTable(stream, mTypeNames, 0);
            if (result == TABLE_REPEATS_A_NAME) {
                return fail(CORRUPT_TYPE_TABLE);
            }
        } else if (result == TABLE_REPEATS_A_NAME) {
            return fail(CORRUPT_INSTANCE_TABLE);
        }
        if (result == TABLE_DOES_NOT_FIT) {
            return fail("Stream is corrupted, the lookup table does not fit into the stream");
        }
        mBytes.shrink_to_fit();
        // Set last, after both tables were read. mEnd is not 0 from then on, which tells open()
        // that the tables may be used.
        mItemsStart = start + HEADER_SIZE;
        mFeatures = features;
        mEnd = tablePosition + mCursor;
        return true;
    } catch (...) {
        // Without this an exception midway would leave some offsets and bytes behind in an object
        // that looks partly read.
        clear();
        throw;
    }
}

// Makes at least `needed` bytes available in mBytes from the cursor on. It gives false when the
// stream is too short for them, or for the `known` bytes that must follow according to the counts
// read so far.
bool BinarySerializeStorage::StoredTables::fill(IO::Stream& stream, uint64_t needed, uint64_t known) {
    // `known` (at least `needed`) is what the tables surely hold from the cursor on: more is
    // never asked for, so no byte after their end is read.
    if (known > mLength - mTablePosition - mCursor) {
        return false;
    }
    uint64_t have = mBytes.size() - mCursor;
    while (have < needed) {
        // Asks for a block, but not for more than `known`. With 1 byte there, 2 needed and 200000
        // known it asks for 65536; with nothing there, 4 needed and 8 known it asks for 8. As
        // `have` is below `needed`, the result is at least 1.
        uint64_t const want = std::min(known, std::max(needed, have + TABLE_READ_BLOCK)) - have;
        size_t const at = mBytes.size();
        mBytes.resize(at + static_cast<size_t>(want));
        uint64_t const got = stream.read(mBytes.data() + at, want);
        // A stream may deliver less than it was asked for. Cutting back to what came keeps
        // mBytes.size() equal to the bytes really read, and the loop asks again for the rest.
        mBytes.resize(at + static_cast<size_t>(got));
        if (got == 0) {
            return false;  // the stream ends before the length it gave
        }
        have += got;
    }
    return true;
}

// Reads one table at the cursor: a 4-byte count, then for a name a 2-byte length and its bytes.
// `names` receives the offset of each name in mBytes, and the cursor ends behind the table.
// `after` is what must still follow it, so that fill() can refuse a short stream early.
BinarySerializeStorage::StoredTables::TableResult BinarySerializeStorage::StoredTables::readTable(
    IO::Stream& stream, Container::Vector<uint32_t>& names, uint64_t after) {
    if (!fill(stream, 4, 4 + after)) {
        return TABLE_DOES_NOT_FIT;
    }
    uint64_t const count = field(mCursor, 4);
    mCursor += 4;
    // Looks the names up through mBytes.data() anew on each call, since fill() may move the bytes
    // as the table grows. For the same reason `names` holds offsets and not pointers.
    auto compare = [this, &names](uint32_t a, uint32_t b) {
        return std::strcmp(mBytes.data() + names[a], mBytes.data() + names[b]);
    };
    RepeatFinder<decltype(compare)> repeats(mAllocator, compare);
    for (uint64_t i = 0; i < count; ++i) {
        // The least that the names after this one can take. With 3 names and `after` 4, at the
        // first name it is 2 + 3 for the other two plus 4, so 9. A huge count in a damaged stream
        // is thus refused at the first name, before memory is taken for the others.
        uint64_t const rest = leastTableBytes(count - i - 1) + after;
        if (!fill(stream, 2, 2 + rest)) {
            return TABLE_DOES_NOT_FIT;
        }
        uint32_t const length = static_cast<uint32_t>(field(mCursor, 2));
        if (!fill(stream, 2 + length, 2 + length + rest)) {
            return TABLE_DOES_NOT_FIT;
        }
        // The name moves over its length, which leaves room for its terminator.
        char* name = mBytes.data() + mCursor;
        // Source and target overlap, hence memmove. The bytes 02 00 'a' 'b' become 'a' 'b' 0 'b',
        // and the cursor then moves on by 4, past the leftover byte.
        std::memmove(name, name + 2, length);
        name[length] = 0;
        names.push_back(static_cast<uint32_t>(mCursor));
        mCursor += 2 + length;
        // Has to follow the push_back above, because the comparison reads names[i].
        if (!repeats.add(static_cast<uint32_t>(i))) {
            return TABLE_REPEATS_A_NAME;
        }
    }
    // The names since the last merge have not been compared yet; in a table of fewer than 64 names
    // that is the whole table.
    if (!repeats.finish()) {
        return TABLE_REPEATS_A_NAME;
    }
    names.shrink_to_fit();
    return TABLE_READ;
}

// The pointer leads into mBytes, so it stays valid until these tables are cleared, read again or
// destroyed.
char const* BinarySerializeStorage::StoredTables::getInstanceName(uint64_t index) const {
    if (index >= mInstanceNames.size()) {
        // An index comes straight from an item and may be anything in a damaged stream. The
        // exception is thrown as a pointer, as elsewhere here, so a handler has to catch a pointer
        // type.
        throw new SerializeException(CORRUPT_INSTANCE_TABLE);
    }
    return mBytes.data() + mInstanceNames[static_cast<size_t>(index)];
}

char const* BinarySerializeStorage::StoredTables::getTypeName(uint64_t index) const {
    if (index >= mTypeNames.size()) {
        throw new SerializeException(CORRUPT_TYPE_TABLE);
    }
    return mBytes.data() + mTypeNames[static_cast<size_t>(index)];
}

bool BinarySerializeStorage::BinaryPosition::equals(SharedPtr<Position> const& other) const {
    // A null position or one of another storage kind gives a null pointer here and so compares as
    // different.
    BinaryPosition const* position = dynamic_cast<BinaryPosition const*>(other.get());
    return position != nullptr && position->mPosition == mPosition;
}

// The byte order given counts for writing; when a stream is opened for reading, the order stored
// in it takes its place. The tables, lookups and scratch buffers share one allocator,
// mTableAllocator.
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
      mOwnTables(mTableAllocator),
      mTables(nullptr),
      mReadPosition(0),
      mReadLimit(0),
      mScratch(mTableAllocator),
      mWideScratch(mTableAllocator) {}

// Closing an output storage still writes its tables, so the stream has to exist until here unless
// close() was called before.
BinarySerializeStorage::~BinarySerializeStorage() {
    Exceptions::closeInDestructor(*this, "Closing the storage failed: ");
}

// The features go into the header when the stream is opened and decide the layout of the items, so
// changing them later would make the two disagree. The plain tests repeat the assertions, which
// keeps the rule where an assertion lets the call go on.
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
    // The lookups go first, as their keys point to the characters of the strings in the name
    // tables cleared below.
    mInstanceLookup.clear();
    mTypeLookup.clear();
    mInstanceNames.clear();
    mTypeNames.clear();
    mTables = nullptr;
}

// A closed storage and one of the other mode get the same message, which names the mode that was
// needed.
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
        // The byte order byte stands before the first multi-byte field, so that a reader knows the
        // order by the time it needs it.
        out = putUInt(out, VERSION, 4);
        // A position of 0 marks a stream that was never closed; StoredTables::read refuses it.
        out = putUInt(out, 0, 8);  // the table position, patched by close
        putUInt(out, mFeatures, 4);
        stream->write(header, HEADER_SIZE);
        // Bound only after the header was written, so a write that throws leaves the storage
        // closed and open() can be called again.
        mStream = stream;
        return true;
    }

    return open(stream, mOwnTables);
}

// Opens an input storage on tables that were read before, which saves reading them again. Only
// their address is kept, so the caller has to keep `tables` alive and unchanged while the storage
// reads and while names read from it are in use.
bool BinarySerializeStorage::open(IO::Stream* stream, StoredTables const& tables) {
    // The other open passes the storage's own tables, which are read here.
    bool const ownTables = &tables == &mOwnTables;
    VESK_ASSERT_COND(stream != nullptr, "stream", "Stream cannot be NULL");
    VESK_ASSERT_COND(mStream == nullptr, "this->mStream == NULL", "The storage is already bound to a stream");
    VESK_ASSERT_COND(getSerializeMode() == SMODE_INPUT, "this->getSerializeMode() == SMODE_INPUT",
                     "Stored tables are read with an input storage");
    // The storage's own tables are exempt, as they are read further down and may still be empty
    // here.
    VESK_ASSERT_COND(ownTables || tables.getEnd() != 0, "tables.getEnd() != 0", "The stored tables were not read");
    if (stream == nullptr || mStream != nullptr || getSerializeMode() != SMODE_INPUT ||
        (!ownTables && tables.getEnd() == 0)) {
        return false;
    }
    resetTables();
    // Frees what an earlier open read, which matters when the tables now come from the caller.
    // Names read through the old own tables become invalid here.
    mOwnTables.clear();
    Debug::LogReporter* log = Library::getLogReporter();
    if (!stream->canRead()) {
        VESK_LOG(log, Debug::LT_ERROR, "IO stream has to be readable for an input serialize stream");
        return false;
    }
    if (!stream->canSeek()) {
        VESK_LOG(log, Debug::LT_ERROR, "IO stream has to be seekable for an input serialize stream");
        return false;
    }
    if (ownTables && !mOwnTables.read(*stream)) {
        VESK_LOG(log, Debug::LT_ERROR, mOwnTables.getFailure().getCString());
        return false;
    }
    mByteOrderByte = tables.getByteOrder();
    mBigEndian = mByteOrderByte != Platform::Endian::ENDIAN_LITTLE;
    // A different byte order costs speed, not correctness, so it is a warning and the open goes
    // on.
    if (mByteOrderByte != Platform::Endian::getSystemEncoding()) {
        VESK_LOG(log, Debug::LT_WARNING,
                 "PERFORMANCE WARNING: Stream stored has not the same endiness as the current system, byte swapping enabled !");
    }
    // Reading the own tables has left the stream near its end, and with tables of the caller it
    // may stand anywhere, so the first item is sought in both cases.
    stream->seek(static_cast<int64_t>(tables.getItemsStart()), IO::Stream::SORIGIN_BEGIN);
    mStream = stream;
    mTables = &tables;
    mReadPosition = tables.getItemsStart();
    // The items end where the tables begin; readRaw refuses to go beyond this.
    mReadLimit = tables.getTablePosition();
    mFeatures = tables.getFeatures();
    return true;
}

// Unbinds the stream, which isn't closed itself and stays with the caller. A second call does
// nothing. Names read from an input storage outlast this call, since the tables stay until the
// next open.
void BinarySerializeStorage::close() {
    if (mStream == nullptr) {
        return;
    }
    IO::Stream* stream = mStream;
    mStream = nullptr;  // unbound even when writing the tables fails
    if (getSerializeMode() != SMODE_OUTPUT) {
        return;
    }
    // Taken before the tables are written, when the stream stands right behind the last item.
    uint64_t tablePosition = stream->getPosition();
    writeNameTable(stream, mInstanceNames);
    writeNameTable(stream, mTypeNames);
    uint8_t field[8];
    putUInt(field, tablePosition, 8);
    // The header is patched last. If writing the tables throws, the position stays 0 and the
    // stream is later refused as unfinished instead of being read with broken tables.
    stream->seek(TABLE_POSITION_OFFSET, IO::Stream::SORIGIN_BEGIN);
    stream->write(field, 8);
    // Leaves the stream behind the tables, not within the header just patched.
    stream->seek(0, IO::Stream::SORIGIN_END);
}

// Builds the whole table in mScratch and writes it with one call. The names "" and "id" take 4 + 2
// + 4 = 10 bytes; no terminators are stored, readTable makes room for them itself.
void BinarySerializeStorage::writeNameTable(IO::Stream* stream, NameTable& table) {
    mScratch.resize(4);
    putUInt(mScratch.data(), table.size(), 4);
    for (uint32_t i = 0; i < table.size(); ++i) {
        BasicString<char> const& name = table[i];
        size_t at = mScratch.size();
        mScratch.resize(at + 2 + name.getLength());
        // The address is taken after the resize, which may have moved the buffer. Two bytes are
        // enough for the length because intern() lets no longer name in.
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

// Takes a position made by getPosition(), and nothing checks that it belongs to the same stream.
void BinarySerializeStorage::setPosition(SharedPtr<Position> const& position) {
    if (mStream == nullptr) {
        throw new Exceptions::InvalidStateException("The BinarySerializeStorage is not open");
    }
    BinaryPosition const* binary = dynamic_cast<BinaryPosition const*>(position.get());
    if (binary == nullptr) {
        throw new Exceptions::ArgumentException("position", "Not a position of a BinarySerializeStorage");
    }
    mStream->seek(static_cast<int64_t>(binary->getStreamPosition()), IO::Stream::SORIGIN_BEGIN);
    // readRaw works out the bytes left from mReadPosition, so it has to follow each seek.
    mReadPosition = binary->getStreamPosition();
}

// ---------------------------------------------------------------------------------------
// Byte order

uint8_t* BinarySerializeStorage::putUInt(uint8_t* out, uint64_t value, uint32_t size) const {
    for (uint32_t i = 0; i < size; ++i) {
        // The counterpart of unsignedField: 0x0102 in 2 bytes becomes 02 01 in little-endian and
        // 01 02 in big-endian. Higher bits that don't fit into `size` bytes are dropped. The
        // return value points behind the field, so calls can be chained.
        uint32_t shift = 8 * (mBigEndian ? size - 1 - i : i);
        out[i] = static_cast<uint8_t>(value >> shift);
    }
    return out + size;
}

uint64_t BinarySerializeStorage::getUInt(uint8_t const* in, uint32_t size) const {
    return unsignedField(in, size, mBigEndian);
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
    // The key points to the string in the table and not to the caller's characters, which may be
    // gone after the call. The strings in the table must therefore not change or move while the
    // lookup is in use.
    lookup.insert(NameLookup::value_type(table[index].getCString(), index));
    return index;
}

// Writes the common start of an item, at most 1 + 4 bytes: the type tag and the name index, each
// only if its feature is on. With names off the name is dropped and doesn't reach the table.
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
    // Checked before putItemStart, so that a call in the wrong mode adds no name to the table.
    requireMode(SMODE_OUTPUT);
    // Needs 1 + 4 + 8 = 13 bytes at most. The item is put together here and written at once, so a
    // name that intern() refuses leaves nothing of the item in the stream.
    uint8_t item[16];
    uint8_t* out = putItemStart(item, type, name);
    out = putUInt(out, bits, fixedSizeOf(type));
    mStream->write(item, static_cast<uint64_t>(out - item));
}

// `length` counts units of `unitSize` bytes and must fit into the 2-byte length field; the callers
// check that as well as the mode. `bytes` may lie in mScratch, so nothing called before the last
// write may touch that buffer.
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
    // Tag, name, two type names and version: at most 1 + 4 + 4 + 4 + 4 = 17 bytes. The two type
    // names are stored even when the names feature is off.
    uint8_t item[24];
    uint8_t* out = putItemStart(item, ITEM_CLASS_ENTER, name);
    out = putUInt(out, intern(mTypeNames, mTypeLookup, typeName, "typeName"), NAME_INDEX_SIZE);
    out = putUInt(out, intern(mTypeNames, mTypeLookup, className, "className"), NAME_INDEX_SIZE);
    out = putUInt(out, version, 4);
    mStream->write(item, static_cast<uint64_t>(out - item));
}

void BinarySerializeStorage::writeClassExit() {
    requireMode(SMODE_OUTPUT);
    // Without tags the end of a class leaves no trace in the stream, and a reader has to know by
    // itself where the class ends.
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
        // A negative wchar_t turns into a large unsigned number and is refused here as well.
        if (character > 0x10FFFF) {
            throw new Exceptions::ArgumentOutOfRangeException(
                "value", "A WString of a BinarySerializeStorage holds no character above U+10FFFF");
        }
        uint32_t pair[2] = {character, 0};
        uint32_t count = 1;
        if (character > 0xFFFF) {
            // U+1F600 less 0x10000 is 0xF600; its upper part 0x3D gives 0xD83D and its lower ten
            // bits 0x200 give 0xDE00. The units are stored low byte first, as 3D D8 00 DE.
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
    // The limit counts units and not characters, as a character above U+FFFF takes two, so it can
    // be tested only after the conversion. Nothing has been written up to here.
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
    // Copies the bit pattern, so the value comes back exactly, and the bits then follow the
    // storage's byte order like an integer.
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
// Signed values go through the unsigned type of the same width: -1 becomes 0xFFFFFFFF, and the
// matching read casts it back the same way.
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
    // setPosition can place the read position behind the limit; then nothing is left, where a
    // plain unsigned difference would wrap.
    uint64_t left = mReadLimit > mReadPosition ? mReadLimit - mReadPosition : 0;
    if (numBytes > left) {
        return false;
    }
    // An empty string ends up here, perhaps with a null buffer, and needs no call to the stream.
    if (numBytes == 0) {
        return true;
    }
    uint64_t delivered = mStream->read(buffer, numBytes);
    // Counts what was really delivered, so mReadPosition agrees with the stream after a short read
    // too.
    mReadPosition += delivered;
    return delivered == numBytes;
}

void BinarySerializeStorage::readExact(void* buffer, uint64_t numBytes) {
    if (!readRaw(buffer, numBytes)) {
        throw new SerializeException(UNEXPECTED_END);
    }
}

// Checks that the next item is of the type asked for. On a mismatch the tag is already consumed,
// so a caller that wants to try another type has to peek first or go back with setPosition.
// Without tags nothing is checked, and the reads must follow the order of the writes.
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
    return mTables->getInstanceName(getUInt(field, NAME_INDEX_SIZE));
}

char const* BinarySerializeStorage::typeName(uint8_t const* field) const {
    return mTables->getTypeName(getUInt(field, NAME_INDEX_SIZE));
}

// Reads tag, name index and value of an item whose size follows from its type. `name` is null when
// the stream holds no names, and it is set only once nothing more can throw.
uint64_t BinarySerializeStorage::readFixed(ItemType type, char const*& name) {
    requireMode(SMODE_INPUT);
    readTag(type);
    uint32_t nameBytes = hasNames() ? NAME_INDEX_SIZE : 0;
    uint32_t valueBytes = fixedSizeOf(type);
    // Room for a 4-byte name index and the largest value of 8 bytes; the tag was read before.
    uint8_t item[12];
    readExact(item, nameBytes + valueBytes);
    char const* itemName = hasNames() ? instanceName(item) : nullptr;
    uint64_t bits = getUInt(item + nameBytes, valueBytes);
    name = itemName;
    return bits;
}

// Stops right behind the length, so the caller has to read the text itself before anything else.
// The length counts bytes for a BSTRING and 16-bit units for a WSTRING.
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
    // The output values are set after the three name lookups, so a bad index leaves the caller's
    // variables as they were.
    version = static_cast<uint32_t>(getUInt(item + nameBytes + 8, 4));
    name = itemName;
    typeNameOut = type;
    className = concrete;
}

// Reads nothing when the stream has no tags, which matches writeClassExit.
void BinarySerializeStorage::readClassExit() {
    requireMode(SMODE_INPUT);
    readTag(ITEM_CLASS_EXIT);
}

void BinarySerializeStorage::read(char const*& name, BasicString<wchar_t>& value) {
    char const* itemName = nullptr;
    uint32_t units = readStringStart(ITEM_WSTRING, itemName);
    mScratch.resize(static_cast<size_t>(units) * 2);
    // The text is read whole before it is decoded, so the next item begins in the right place even
    // if decoding stops early at a zero unit.
    readExact(mScratch.data(), mScratch.size());
    mWideScratch.clear();
    for (uint32_t i = 0; i < units; ++i) {
        uint32_t unit = mScratch[2 * i] | static_cast<uint32_t>(mScratch[2 * i + 1]) << 8;
        // A zero unit ends the text; the units behind it are dropped.
        if (unit == 0) {
            break;
        }
        // A high surrogate that is last, or isn't followed by a low one, is kept as a single unit
        // and not refused.
        if (isHighSurrogate(unit) && i + 1 < units) {
            uint32_t next = mScratch[2 * i + 2] | static_cast<uint32_t>(mScratch[2 * i + 3]) << 8;
            if (isLowSurrogate(next)) {
                // Undoes the split made by write: 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200
                // = 0x1F600. The extra step of i passes the second half.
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
    // As in the wide read, the text ends at its first zero byte. An empty buffer may have no
    // address, so memchr isn't called for length 0.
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

// Gives the tag of the next item without consuming it, or 0 at the end of the items. That makes it
// the way to find the end, since readNextItem throws there.
uint8_t BinarySerializeStorage::peekNextItemType() {
    requireMode(SMODE_INPUT);
    VESK_ASSERT_COND(hasStreamIds(), "HAS_FEAT_STREAMIDS()",
                     "Needed feature StreamIDs is not enabled for the current stream");
    uint8_t tag = 0;
    if (!readRaw(&tag, 1)) {
        return 0;  // no item left
    }
    // Stream and mReadPosition go back together; moving just one would shift the limit that
    // readRaw checks.
    mStream->seek(-1, IO::Stream::SORIGIN_CURRENT);
    --mReadPosition;
    return tag;
}

// Passes over one item and gives its name and type. An item that opens a class is passed with
// everything up to its matching end, and a class end met at the start is consumed by itself, with
// an empty name.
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
    // Counts the classes still open: enter, enter, exit, exit gives 1, 2, 1, 0. A round consumes
    // at least one tag or throws, so the loop ends on damaged streams too; if the items run out
    // inside a class, the peek gives 0 and skipItem throws.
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
            // The names of inner items are read into innerName and dropped, so `name` remains that
            // of the outer class.
            skipItem(inner, innerName);
        }
    }
}

// Skips by reading the value and throwing it away, which also checks its length and name index.
// Class marks must not come here; readNextItem handles them itself.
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
            // Without a known size there is no way to tell where the next item begins, so an
            // unknown tag ends the reading.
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
