/*
 * Serialises values into a stream in big-endian form, each optionally preceded by a one-byte type
 * code. The public write calls turn a type code into a C++ type and end in writeValue, which
 * encodes through a short-lived ValueWriter that gathers small pieces in a buffer. Strings and
 * vectors carry a count in front of their elements.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/platform/endian.h>

#include "network/message/streamtypes.h"

#include <cstring>

namespace VESK {
namespace Common {
namespace Network {
namespace Message {

namespace {

// Written as UTF-16 in place of a character that has no UTF-16 form.
constexpr uint16_t REPLACEMENT_CHARACTER = 0xFFFD;

// The fixed-width encodings: WireSize<T>::BYTES big-endian bytes at `bytes`.
void encode(unsigned char* bytes, bool value) { *bytes = value ? 1 : 0; }
void encode(unsigned char* bytes, char value) { *bytes = static_cast<unsigned char>(value); }
void encode(unsigned char* bytes, unsigned char value) { *bytes = value; }
// Copying through an unsigned integer of the same size takes the bit pattern as it is, so
// floating-point values go through the same byte swap as integers.
template <class T>
void encode(unsigned char* bytes, T value) {
    if constexpr (sizeof(T) == 2) {
        uint16_t native;
        std::memcpy(&native, &value, 2);
        uint16_t const big = Platform::Endian::swap16(native);
        std::memcpy(bytes, &big, 2);
    } else if constexpr (sizeof(T) == 4) {
        uint32_t native;
        std::memcpy(&native, &value, 4);
        uint32_t const big = Platform::Endian::swap32(native);
        std::memcpy(bytes, &big, 4);
    } else {
        static_assert(sizeof(T) == 8, "2, 4 or 8 bytes");
        uint64_t native;
        std::memcpy(&native, &value, 8);
        uint64_t const big = Platform::Endian::swap64(native);
        std::memcpy(bytes, &big, 8);
    }
}
// Components are encoded one by one, so padding or member order in the struct does not reach the
// stream.
template <class C>
void encode(unsigned char* bytes, Math::Vec2<C> const& value) {
    encode(bytes, value.mX);
    encode(bytes + sizeof(C), value.mY);
}
template <class C>
void encode(unsigned char* bytes, Math::Vec3<C> const& value) {
    encode(bytes, value.mX);
    encode(bytes + sizeof(C), value.mY);
    encode(bytes + 2 * sizeof(C), value.mZ);
}

// True for code points that take two UTF-16 units. Values above 0x10FFFF are excluded because a
// surrogate pair cannot express them.
bool needsPair(wchar_t c) {
    uint32_t const code = static_cast<uint32_t>(c);
    return code > 0xFFFF && code <= 0x10FFFF;
}

// Writes values into a stream through a small buffer, so that a code, a count and short runs
// of elements leave in one write; flush() hands over the rest. When the stream throws, what
// is still buffered is dropped with the writer.
class ValueWriter {
public:
    explicit ValueWriter(IO::Stream* stream) : mStream(stream), mUsed(0) {}
    ValueWriter(ValueWriter const&) = delete;
    ValueWriter& operator=(ValueWriter const&) = delete;

    void code(StreamIDs id) { put(static_cast<unsigned char>(id)); }

    template <class T>
    void put(T const& value) {
        // Making room first keeps each encoded value whole within the buffer.
        reserve(WireSize<T>::BYTES);
        encode(mBuffer + mUsed, value);
        mUsed += WireSize<T>::BYTES;
    }
    void put(BasicString<char> const& value) {
        unsigned int const length = value.getLength();
        put(length);
        // A string that does not fit goes straight to the stream, after a flush that keeps the
        // bytes in order. After a type code and the length, 5 of 256 bytes are used, so 251
        // characters are still buffered and 252 are not.
        if (length > sizeof(mBuffer) - mUsed) {
            flush();
            mStream->write(value.getCString(), length);
        } else if (length > 0) {
            std::memcpy(mBuffer + mUsed, value.getCString(), length);
            mUsed += length;
        }
    }
    void put(BasicString<wchar_t> const& value) {
        unsigned int const length = value.getLength();
        wchar_t const* text = value.getCString();
        // The count precedes the text and is in UTF-16 units, not characters, so a first pass has
        // to add them up. Both passes must use needsPair, or the count would not match the units
        // written.
        unsigned int units = 0;
        for (unsigned int i = 0; i < length; ++i) {
            units += needsPair(text[i]) ? 2 : 1;
        }
        put(units);
        for (unsigned int i = 0; i < length; ++i) {
            uint32_t const c = static_cast<uint32_t>(text[i]);
            if (needsPair(text[i])) {
                // For 0x1F600 the remainder is 0xF600: its upper bits 0x3D give 0xD83D and its
                // lower ten bits 0x200 give 0xDE00.
                put(static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10)));
                put(static_cast<unsigned short>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                put(static_cast<unsigned short>(c <= 0xFFFF ? c : REPLACEMENT_CHARACTER));
            }
        }
    }
    // Elements go through the put overloads, so strings in a vector each bring their own length,
    // but no element gets a type code.
    template <class E>
    void put(Container::Vector<E> const& values) {
        put(static_cast<unsigned int>(values.size()));
        for (auto it = values.begin(); it != values.end(); ++it) {
            put(static_cast<E const&>(*it));  // the bool proxy becomes a bool
        }
    }

    // The writer has no destructor that does this, so each user must call it after the last put.
    void flush() {
        if (mUsed > 0) {
            mStream->write(mBuffer, mUsed);
            mUsed = 0;
        }
    }

private:
    void reserve(size_t bytes) {
        if (bytes > sizeof(mBuffer) - mUsed) {
            flush();
        }
    }

    IO::Stream* mStream;
    unsigned char mBuffer[256];
    size_t mUsed;
};

}  // namespace

MessageBuilder::MessageBuilder(IO::Stream* stream, bool useTypes) : mStream(stream), mUseTypes(useTypes) {}

template <class T>
void MessageBuilder::writeValue(T const& value) {
    ValueWriter writer(mStream);
    if (mUseTypes) {
        writer.code(StreamType<T>::ID);
    }
    writer.put(value);
    writer.flush();
}

// The code is written here as an ordinary unsigned char value, so with mUseTypes set it gets a
// type code of its own in front.
void MessageBuilder::write(StreamIDs const& code) {
    writeValue(static_cast<unsigned char>(code));
}

void MessageBuilder::write(void const* data, StreamIDs code) {
    // The tag passed to the lambda carries the C++ type that belongs to the code. Nothing checks
    // data against it, so the caller must point at an object of exactly that type.
    bool const known = visitStreamType(code, [&](auto tag) {
        typedef typename decltype(tag)::Type T;
        writeValue(*static_cast<T const*>(data));
    });
    if (!known) {
        VESK_ASSERT_ALWAYS("Tried to write not supported StreamIDs variable (" << static_cast<unsigned int>(code)
                                                                                << ")");
    }
}

void MessageBuilder::writeForceUseType(void const* data, StreamIDs code, bool useType) {
    bool const saved = mUseTypes;
    // write() consults mUseTypes, so the flag is switched for this one call.
    mUseTypes = useType;
    write(data, code);
    mUseTypes = saved;
}

// Unless withoutHeader is set, the bytes are framed like a vector of unsigned bytes: optional type
// code, 32-bit count, then the raw content. The count's width is why numBytes must stay below
// 0xFFFFFFFF.
void MessageBuilder::writeStream(IO::Stream* source, uint64_t numBytes, bool withoutHeader) {
    uint64_t const V_MAX_UINT32 = 0xFFFFFFFFu;
    VESK_ASSERT(numBytes < V_MAX_UINT32, "Tried to write from a stream too many bytes: numBytes > V_MAX_UINT32");
    uint32_t const count = static_cast<uint32_t>(numBytes);
    if (!withoutHeader) {
        ValueWriter writer(mStream);
        if (mUseTypes) {
            writer.code(STREAM_TYPE_ARRAY_UINT08);
        }
        writer.put(static_cast<unsigned int>(count));
        // The header must reach the stream before writeFromStream writes to it directly.
        writer.flush();
    }
    mStream->writeFromStream(source, count);
}

// writeValue is defined in this source file, so other files can link only to the types
// instantiated here: each element type and a vector of it.
#define VESK_INSTANTIATE_WRITE(T)                                         \
    template VESKCOMMON_API void MessageBuilder::writeValue<T>(T const&); \
    template VESKCOMMON_API void MessageBuilder::writeValue<Container::Vector<T>>(Container::Vector<T> const&);
VESK_STREAM_ELEMENT_TYPES(VESK_INSTANTIATE_WRITE)
#undef VESK_INSTANTIATE_WRITE

}  // namespace Message
}  // namespace Network
}  // namespace Common
}  // namespace VESK
