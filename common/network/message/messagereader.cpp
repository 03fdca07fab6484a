/*
 * Decodes typed values from a stream of big-endian bytes. When mUseType is on, verifyGivenType
 * first consumes a one-byte type code, then ElementReader takes the value bytes. Callers that
 * learn the type only at run time pass a StreamIDs code, which visitStreamType turns into a C++
 * type for the same readValue. The calls share the position of the one stream, so values must be
 * read in the order they were written, and a failed read does not rewind.
 */
#include <vesk/common/container/vector.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/outofmemoryexception.h>
#include <vesk/common/network/message/messagereader.h>
#include <vesk/common/platform/endian.h>

#include "network/message/streamtypes.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace VESK {
namespace Common {
namespace Network {
namespace Message {

namespace {

// The fixed-width decodings from `WireSize<T>::BYTES` big-endian bytes at `bytes`.
void decode(unsigned char const* bytes, bool& value) { value = *bytes != 0; }
// The one-byte types need their own overloads, because the template below fails its static_assert
// for a size of 1.
void decode(unsigned char const* bytes, char& value) { value = static_cast<char>(*bytes); }
void decode(unsigned char const* bytes, unsigned char& value) { value = *bytes; }
template <class T>
void decode(unsigned char const* bytes, T& value) {
    // The bytes pass through an unsigned integer of the same width, so floats are swapped as bit
    // patterns, and memcpy keeps this valid for unaligned input. The bytes 00 00 01 02 give the
    // int 258.
    if constexpr (sizeof(T) == 2) {
        uint16_t big;
        std::memcpy(&big, bytes, 2);
        uint16_t const native = Platform::Endian::swap16(big);
        std::memcpy(&value, &native, 2);
    } else if constexpr (sizeof(T) == 4) {
        uint32_t big;
        std::memcpy(&big, bytes, 4);
        uint32_t const native = Platform::Endian::swap32(big);
        std::memcpy(&value, &native, 4);
    } else {
        static_assert(sizeof(T) == 8, "2, 4 or 8 bytes");
        uint64_t big;
        std::memcpy(&big, bytes, 8);
        uint64_t const native = Platform::Endian::swap64(big);
        std::memcpy(&value, &native, 8);
    }
}
template <class C>
void decode(unsigned char const* bytes, Math::Vec2<C>& value) {
    decode(bytes, value.mX);
    decode(bytes + sizeof(C), value.mY);
}
template <class C>
void decode(unsigned char const* bytes, Math::Vec3<C>& value) {
    // Components lie packed in x, y, z order: for double they start at bytes 0, 8 and 16.
    decode(bytes, value.mX);
    decode(bytes + sizeof(C), value.mY);
    decode(bytes + 2 * sizeof(C), value.mZ);
}

bool isHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Room for `count` elements: on the stack for the short strings most messages hold, else from
// the library's temporary allocator (Memory::OutOfMemoryException when it has none).
template <class T>
class Scratch {
public:
    explicit Scratch(size_t count) : mData(mSmall) {
        if (count > SMALL) {
            // The allocator takes an unsigned int, so a larger byte size would wrap. With a 4-byte
            // T, a count of 0x40000000 would come out as 0 bytes. The exception is thrown as a
            // pointer and has to be caught as one.
            if (count > std::numeric_limits<unsigned int>::max() / sizeof(T)) {
                throw new Memory::OutOfMemoryException("No Memory available");
            }
            mData = static_cast<T*>(
                Memory::checkedAlloc(Library::getTempAlloc(), static_cast<unsigned int>(count * sizeof(T))));
        }
    }
    ~Scratch() {
        // Only a block from the temporary allocator may be freed; mSmall is part of this object.
        if (mData != mSmall) {
            Library::getTempAlloc()->free(mData);
        }
    }
    // mData may point into the object's own mSmall, so a copied pointer would refer to the other
    // object's storage.
    Scratch(Scratch const&) = delete;
    Scratch& operator=(Scratch const&) = delete;
    T* data() { return mData; }

private:
    static constexpr size_t SMALL = 64;
    // Neither the array nor an allocated block is initialised, and no constructors run on the
    // block, so T has to be a trivial type and be written before it is read.
    T mSmall[SMALL];
    T* mData;
};

// The element decodings: value bytes only, never a code. Each get answers false when the
// stream ends first; it never reads more than the stream holds and sizes nothing by a count
// it has not seen filled.
class ElementReader {
public:
    explicit ElementReader(IO::Stream* stream) : mStream(stream) {}

    /// bool, the integers and floats.
    template <class T>
    bool get(T& value) {
        // On a short read the caller's value stays unchanged.
        unsigned char bytes[WireSize<T>::BYTES];
        if (!take(bytes, sizeof(bytes))) {
            return false;
        }
        decode(bytes, value);
        return true;
    }
    template <class C>
    bool get(Math::Vec2<C>& value) {
        // Components are stored as they arrive, so a failure on the second leaves the first
        // already overwritten.
        return get(value.mX) && get(value.mY);
    }
    template <class C>
    bool get(Math::Vec3<C>& value) {
        return get(value.mX) && get(value.mY) && get(value.mZ);
    }

    bool get(BasicString<char>& value) {
        unsigned int count;
        if (!getCount(count)) {
            return false;
        }
        // The buffer is bounded by what the stream still holds, not by the claimed count. A count
        // of 1000000 with 10 bytes left makes room for 10, reads them and then fails the
        // comparison with count.
        size_t const room = static_cast<size_t>(std::min<uint64_t>(count, bytesLeft()));
        Scratch<char> bytes(room);
        uint64_t const got = room == 0 ? 0 : mStream->read(bytes.data(), room);
        if (got < count) {
            VESK_ASSERT_COND(false, "retVal", "Couldn't read one BChar after " << got << " of needed " << count);
            return false;
        }
        value = BasicString<char>(bytes.data(), count);
        return true;
    }

    bool get(BasicString<wchar_t>& value) {
        unsigned int count;
        if (!getCount(count)) {
            return false;
        }
        // Each unit takes two bytes and only whole units are requested. With a count of 5 and 7
        // bytes left, min(5, 3) * 2 asks for 6 bytes, which yields 3 units and fails below.
        size_t const room = static_cast<size_t>(std::min<uint64_t>(count, bytesLeft() / 2) * 2);
        Scratch<unsigned char> bytes(room);
        uint64_t const got = (room == 0 ? 0 : mStream->read(bytes.data(), room)) / 2;
        if (got < count) {
            VESK_ASSERT_COND(false, "retVal", "Couldn't read one WChar after " << got << " of needed " << count);
            return false;
        }
        // Surrogate pairs join, so the text has at most as many characters as units.
        Scratch<wchar_t> text(count);
        unsigned int length = 0;
        for (unsigned int i = 0; i < count; ++i) {
            uint32_t const unit = unitAt(bytes.data(), i);
            // A high unit joins the low unit after it: D83D DE00 becomes 0x10000 + 0xF400 + 0x200
            // = 0x1F600. The check on i + 1 keeps the look-ahead inside the units that were read.
            if (isHighSurrogate(unit) && i + 1 < count && isLowSurrogate(unitAt(bytes.data(), i + 1))) {
                text.data()[length++] =
                    static_cast<wchar_t>(0x10000 + ((unit - 0xD800) << 10) + (unitAt(bytes.data(), i + 1) - 0xDC00));
                ++i;
            } else {
                // Ordinary units and surrogates without a partner pass through unchanged.
                text.data()[length++] = static_cast<wchar_t>(unit);
            }
        }
        value = BasicString<wchar_t>(text.data(), length);
        return true;
    }

    template <class E>
    bool get(Container::Vector<E>& values) {
        unsigned int count;
        if (!get(count)) {
            VESK_ASSERT_ALWAYS("Couldn't read the size of the vector");
            return false;
        }
        // Grows only with elements that arrived: a damaged count cannot reserve more than the
        // rest of the stream could hold.
        size_t const room = static_cast<size_t>(std::min<uint64_t>(count, bytesLeft() / WireSize<E>::BYTES));
        // Elements collect in a local vector that replaces the caller's at the end, so a failure
        // leaves values as it was. It uses the same allocator because the two swap contents.
        Container::Vector<E> read(values.get_allocator().getAllocator());
        read.reserve(room);
        if constexpr (WireSize<E>::FIXED) {
            // All the elements there are in one read, then decoded from memory.
            size_t const width = WireSize<E>::BYTES;
            Scratch<unsigned char> bytes(room * width);
            // Dividing by the width drops a partly delivered last element.
            size_t const got = room == 0 ? 0 : mStream->read(bytes.data(), room * width) / width;
            for (size_t i = 0; i < got; ++i) {
                E element = E();
                decode(bytes.data() + i * width, element);
                read.push_back(element);
            }
        }
        // For fixed-width elements this loop has work only when the read above fell short, and it
        // then reports the first missing index and fails. Strings have no fixed width, so they are
        // read one at a time here.
        for (size_t i = read.size(); i < count; ++i) {
            E element = E();
            if (WireSize<E>::FIXED || !get(element)) {
                VESK_ASSERT_ALWAYS("Can't read the (" << i << ")th element from stream");
                return false;
            }
            read.push_back(std::move(element));
        }
        values.swap(read);
        return true;
    }

    /// Bytes from the position to the end of the stream.
    uint64_t bytesLeft() const {
        uint64_t const length = mStream->getLength();
        uint64_t const position = mStream->getPosition();
        // A position past the end counts as nothing left; the plain subtraction would wrap to a
        // huge number.
        return position < length ? length - position : 0;
    }

private:
    bool take(void* bytes, uint64_t count) { return mStream->read(bytes, count) == count; }

    bool getCount(unsigned int& count) {
        if (!get(count)) {
            VESK_ASSERT_ALWAYS("number of children of an array/String couldn't be extracted from the stream");
            return false;
        }
        return true;
    }

    // Joins two big-endian bytes: 00 41 gives 0x41. The caller keeps the index below the number of
    // units read.
    static uint32_t unitAt(unsigned char const* bytes, unsigned int index) {
        return static_cast<uint32_t>(bytes[2 * index]) << 8 | bytes[2 * index + 1];
    }

    IO::Stream* mStream;
};

}  // namespace

// The reader rewinds the stream, so decoding starts at its first byte wherever the position was
// before. The stream must not be null.
MessageReader::MessageReader(IO::Stream* stream, bool useType) : mStream(stream), mUseType(useType) {
    mStream->seek(0, IO::Stream::SORIGIN_BEGIN);
}

// Without type codes this consumes nothing and succeeds. With them it consumes one byte, which
// stays consumed on a mismatch too.
bool MessageReader::verifyGivenType(StreamIDs const& expected) {
    if (!mUseType) {
        return true;
    }
    uint8_t found;
    if (mStream->read(&found, 1) != 1) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE,
                 "Type couldn't be verified by MessageReader: couldn't read the type out of the stream");
        return false;
    }
    if (found != expected) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE,
                 "MessageReader verification found wrong type: expected(" << getStreamIDName(expected) << ") found("
                                                                          << getStreamIDName(StreamIDs(found)) << ")");
        return false;
    }
    return true;
}

// The type check has to run first because the code precedes the value on the wire; if it fails, no
// value bytes are read.
template <class T>
bool MessageReader::readValue(T& value) {
    return verifyGivenType(StreamType<T>::ID) && ElementReader(mStream).get(value);
}

// The code is read as an ordinary unsigned char value, so with mUseType on it has a type code of
// its own in front. The byte is not checked against the known codes.
bool MessageReader::read(StreamIDs& code) {
    unsigned char byte;
    if (!readValue(byte)) {
        return false;
    }
    code = static_cast<StreamIDs>(byte);
    return true;
}

// The caller must pass a pointer to an object of exactly the C++ type that belongs to the code,
// since the cast from void* checks nothing. For an unknown code nothing is read and the result is
// false.
bool MessageReader::read(void* data, StreamIDs code) {
    bool result = false;
    bool const known = visitStreamType(code, [&](auto tag) {
        typedef typename decltype(tag)::Type T;
        result = readValue(*static_cast<T*>(data));
    });
    if (!known) {
        VESK_ASSERT_ALWAYS("Tried to read not supported StreamIDs variable (" << static_cast<unsigned int>(code)
                                                                               << ")");
    }
    return result;
}

// Switches mUseType for a single read and puts the saved setting back when it returns, whether or
// not a value was read.
bool MessageReader::readForceUseType(void* data, StreamIDs code, bool useType) {
    bool const saved = mUseType;
    mUseType = useType;
    bool const result = read(data, code);
    mUseType = saved;
    return result;
}

bool MessageReader::read(void* data) {
    if (!mUseType) {
        VESK_ASSERT_ALWAYS("Read void* only supported if useType enabled");
        return false;
    }
    uint8_t code;
    if (mStream->read(&code, 1) != 1) {
        VESK_ASSERT_ALWAYS("couldn't read the type out of the stream");
        return false;
    }
    // The type code has just been consumed here, so the nested read runs with type codes off;
    // otherwise it would take the first value byte for another code.
    return readForceUseType(data, static_cast<StreamIDs>(code), false);
}

// The layout is that of an unsigned char array: an optional type code, a four-byte count, then the
// bytes. The count goes through ElementReader directly because it has no type code of its own.
bool MessageReader::readStream(IO::Stream* target) {
    unsigned int count;
    if (!verifyGivenType(STREAM_TYPE_ARRAY_UINT08) || !ElementReader(mStream).get(count)) {
        return false;
    }
    return readToStream(target, count);
}

bool MessageReader::readToStream(IO::Stream* target, uint64_t numBytes) {
    uint64_t const length = mStream->getLength();
    uint64_t const position = mStream->getPosition();
    // Checked before copying, so the target receives nothing when the source is too short.
    if (ElementReader(mStream).bytesLeft() < numBytes) {
        VESK_ASSERT_ALWAYS("Tried to copy more data (" << numBytes
                                                       << ") from stream to another stream than is available from "
                                                          "current position ("
                                                       << position << ") to end (" << length << ")");
        return false;
    }
    mStream->readToStream(target, numBytes);
    return true;
}

bool MessageReader::isFinished() const {
    return mStream->getPosition() == mStream->getLength();
}

#define VESK_INSTANTIATE_READ(T)                                  \
    template VESKCOMMON_API bool MessageReader::readValue<T>(T&); \
    template VESKCOMMON_API bool MessageReader::readValue<Container::Vector<T>>(Container::Vector<T>&);
// readValue is defined in this source file, so other translation units link against these
// instantiations: one for each element type and one for its vector.
VESK_STREAM_ELEMENT_TYPES(VESK_INSTANTIATE_READ)
#undef VESK_INSTANTIATE_READ

}  // namespace Message
}  // namespace Network
}  // namespace Common
}  // namespace VESK
