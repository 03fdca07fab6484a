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

// The element encodings: value bytes only, never a code; one small write per count,
// component or character (a narrow string's bytes go in one).
class ElementWriter {
public:
    explicit ElementWriter(IO::Stream* stream) : mStream(stream) {}

    void put(bool value) { putByte(value ? 1 : 0); }
    void put(char value) { putByte(static_cast<uint8_t>(value)); }
    void put(unsigned char value) { putByte(value); }
    void put(short value) { put(static_cast<unsigned short>(value)); }
    void put(unsigned short value) {
        uint16_t const big = Platform::Endian::swap16(value);
        mStream->write(&big, sizeof(big));
    }
    void put(int value) { put(static_cast<unsigned int>(value)); }
    void put(unsigned int value) {
        uint32_t const big = Platform::Endian::swap32(value);
        mStream->write(&big, sizeof(big));
    }
    void put(int64_t value) { put(static_cast<uint64_t>(value)); }
    void put(uint64_t value) {
        uint64_t const big = Platform::Endian::swap64(value);
        mStream->write(&big, sizeof(big));
    }
    void put(float value) {
        uint32_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        put(static_cast<unsigned int>(bits));
    }
    void put(double value) {
        uint64_t bits;
        std::memcpy(&bits, &value, sizeof(bits));
        put(static_cast<uint64_t>(bits));
    }
    template <class C>
    void put(Math::Vec2<C> const& value) {
        put(value.mX);
        put(value.mY);
    }
    template <class C>
    void put(Math::Vec3<C> const& value) {
        put(value.mX);
        put(value.mY);
        put(value.mZ);
    }
    void put(BasicString<char> const& value) {
        unsigned int const length = value.getLength();
        put(length);
        if (length > 0) {
            mStream->write(value.getCString(), length);
        }
    }
    void put(BasicString<wchar_t> const& value) {
        unsigned int const length = value.getLength();
        wchar_t const* text = value.getCString();
        unsigned int units = 0;
        for (unsigned int i = 0; i < length; ++i) {
            units += needsPair(text[i]) ? 2 : 1;
        }
        put(units);
        for (unsigned int i = 0; i < length; ++i) {
            uint32_t const c = static_cast<uint32_t>(text[i]);
            if (needsPair(text[i])) {
                put(static_cast<unsigned short>(0xD800 + ((c - 0x10000) >> 10)));
                put(static_cast<unsigned short>(0xDC00 + ((c - 0x10000) & 0x3FF)));
            } else {
                put(static_cast<unsigned short>(c <= 0xFFFF ? c : REPLACEMENT_CHARACTER));
            }
        }
    }
    template <class E>
    void put(Container::Vector<E> const& values) {
        put(static_cast<unsigned int>(values.size()));
        for (auto it = values.begin(); it != values.end(); ++it) {
            put(static_cast<E const&>(*it));  // the bool proxy becomes a bool
        }
    }

private:
    static bool needsPair(wchar_t c) {
        uint32_t const code = static_cast<uint32_t>(c);
        return code > 0xFFFF && code <= 0x10FFFF;
    }
    void putByte(uint8_t byte) { mStream->write(&byte, 1); }

    IO::Stream* mStream;
};

}  // namespace

MessageBuilder::MessageBuilder(IO::Stream* stream, bool useTypes) : mStream(stream), mUseTypes(useTypes) {}

template <class T>
void MessageBuilder::writeValue(T const& value) {
    if (mUseTypes) {
        uint8_t const code = StreamType<T>::ID;
        mStream->write(&code, 1);
    }
    ElementWriter(mStream).put(value);
}

void MessageBuilder::write(StreamIDs const& code) {
    writeValue(static_cast<unsigned char>(code));
}

void MessageBuilder::write(void const* data, StreamIDs code) {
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
    mUseTypes = useType;
    write(data, code);
    mUseTypes = saved;
}

void MessageBuilder::writeStream(IO::Stream* source, uint64_t numBytes, bool withoutHeader) {
    uint64_t const V_MAX_UINT32 = 0xFFFFFFFFu;
    VESK_ASSERT(numBytes < V_MAX_UINT32, "Tried to write from a stream too many bytes: numBytes > V_MAX_UINT32");
    uint32_t const count = static_cast<uint32_t>(numBytes);
    if (!withoutHeader) {
        if (mUseTypes) {
            uint8_t const code = STREAM_TYPE_ARRAY_UINT08;
            mStream->write(&code, 1);
        }
        ElementWriter(mStream).put(static_cast<unsigned int>(count));
    }
    mStream->writeFromStream(source, count);
}

#define VESK_INSTANTIATE_WRITE(T)                                         \
    template VESKCOMMON_API void MessageBuilder::writeValue<T>(T const&); \
    template VESKCOMMON_API void MessageBuilder::writeValue<Container::Vector<T>>(Container::Vector<T> const&);
VESK_STREAM_ELEMENT_TYPES(VESK_INSTANTIATE_WRITE)
#undef VESK_INSTANTIATE_WRITE

}  // namespace Message
}  // namespace Network
}  // namespace Common
}  // namespace VESK
