#ifndef VESK_COMMON_NETWORK_MESSAGE_MESSAGEBUILDER_H
#define VESK_COMMON_NETWORK_MESSAGE_MESSAGEBUILDER_H

#include <vesk/common/api.h>
#include <vesk/common/network/message/streamids.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {
class Stream;
}
namespace Network {
namespace Message {

/// Writes typed values, big-endian, at the current position of a stream: the body of a
/// message that a MessageReader reads back.
///
///     Memory::MemoryStream* body = new (allocator) Memory::MemoryStream("stream", 65535);
///     MessageBuilder builder(body, true);
///     builder.write(messageID);                 // unsigned int: 07 and four bytes
///     builder.write(BasicString<char>("abc"));  // 0B 00 00 00 03 61 62 63
///
/// With types on, every value starts with its StreamIDs code (streamids.h has the table of
/// codes and value bytes); array elements never carry a code of their own, and a string
/// element keeps its count. Floats travel as their IEEE 754 bits. A wide string travels as
/// UTF-16 units counted in units: a character above U+FFFF as a surrogate pair, one beyond
/// U+10FFFF (or negative) as U+FFFD; a surrogate stored on its own is sent as it is.
///
/// The builder neither owns nor seeks the stream, which must outlive it; each value goes into
/// it before the call returns, in writes of up to 256 bytes. The stream's own exceptions (a
/// closed stream, no memory) pass through, and a value may then be cut short. One thread at
/// a time.
class VESKCOMMON_API MessageBuilder {
public:
    /// `stream`: [in] where the values go (not owned, not null). `useTypes`: whether each
    /// value starts with its code.
    MessageBuilder(IO::Stream* stream, bool useTypes);

    MessageBuilder(MessageBuilder const&) = delete;
    MessageBuilder& operator=(MessageBuilder const&) = delete;

    /// Writes `value`, one of the 21 element types or a Container::Vector of one (any other
    /// type does not compile).
    template <class T>
    void write(T const& value) {
        static_assert(StreamType<T>::SUPPORTED, "not a value type of the message encoding");
        writeValue(value);
    }

    /// Writes a code as a value of its own: STREAM_TYPE_UINT08 (with types on), then the code.
    void write(StreamIDs const& code);

    /// Writes the object at `data` as a value of `code`; `data` must point to an object of
    /// the code's type. A code outside the table raises "Tried to write not supported
    /// StreamIDs variable (<code>)" and writes nothing.
    void write(void const* data, StreamIDs code);

    /// As write(data, code), with the codes on or off (`useType`) for this one value only.
    void writeForceUseType(void const* data, StreamIDs code, bool useType);

    /// Copies `numBytes` from the current position of `source` as one block: unless
    /// `withoutHeader`, the header of a STREAM_TYPE_ARRAY_UINT08 value first (its code with
    /// types on, and the count), so that MessageReader::readStream takes it back. A count
    /// of 0xFFFFFFFF or more raises "numBytes < V_MAX_UINT32" / "Tried to write from a stream
    /// too many bytes: numBytes > V_MAX_UINT32", and the low 32 bits are used. A source
    /// with fewer bytes raises IO::Stream::writeFromStream's assertion.
    void writeStream(IO::Stream* source, uint64_t numBytes, bool withoutHeader);

    IO::Stream* getStream() const { return mStream; }
    bool getUseTypes() const { return mUseTypes; }

private:
    /// Instantiated in the library for the 42 value types.
    template <class T>
    void writeValue(T const& value);

    IO::Stream* mStream;
    bool mUseTypes;
};

}  // namespace Message
}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
