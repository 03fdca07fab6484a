#ifndef VESK_COMMON_NETWORK_MESSAGE_MESSAGEREADER_H
#define VESK_COMMON_NETWORK_MESSAGE_MESSAGEREADER_H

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

/// Reads back the typed, big-endian values a MessageBuilder wrote (streamids.h has the table
/// of codes and value bytes). Messages come from peers, so every code, count and length is
/// checked against the bytes really there; a damaged message makes a read answer false,
/// never read past the stream or allocate more than the stream could fill.
///
///     MessageReader reader(body, true);        // seeks to the start
///     unsigned int messageID;
///     BasicString<char> name;
///     if (!reader.read(messageID) || !reader.read(name)) { /* drop the message */ }
///
/// How reads fail:
/// - With types on, each read first verifies the value's code. A missing code logs "Type
///   couldn't be verified by MessageReader: couldn't read the type out of the stream", a
///   different one "MessageReader verification found wrong type: expected(<name>)
///   found(<name>)" (records of type Message of the "Common" reporter, function
///   VESK::Common::Network::Message::MessageReader::verifyGivenType; the code byte stays
///   consumed), and the read answers false. This is no assertion: the caller decides what
///   a false means.
/// - Too few value bytes: false; a scalar or string target is unchanged, a Math::Vec2/Vec3
///   keeps the components read before the shortage.
/// - A string count that is missing raises "number of children of an array/String
///   couldn't be extracted from the stream"; characters that are missing raise, with
///   the condition "retVal", "Couldn't read one BChar after <read> of needed <count>"
///   ("WChar" for wide strings). False, target unchanged.
/// - An array count that is missing raises "Couldn't read the size of the vector"; a
///   missing element "Can't read the (<index>)th element from stream". False, target
///   unchanged.
///
/// Wide strings: UTF-16 units are joined into characters (a surrogate pair into one above
/// U+FFFF; a surrogate without its partner keeps its own value).
///
/// Neither owns the stream (which must outlive it) nor locks. The stream must be seekable
/// and know its length. What a read allocates is bounded by the bytes left in the stream;
/// strings and arrays longer than 64 bytes pass through a buffer of the library's temporary
/// allocator. Exceptions pass through: the stream's own (a closed stream), std::bad_alloc
/// when the string or container allocator cannot hold a value, Memory::OutOfMemoryException
/// when the temporary allocator cannot. One thread at a time.
class VESKCOMMON_API MessageReader {
public:
    /// `stream`: [in] the message (not owned, not null), seeked to its start here.
    /// `useType`: whether each value starts with its code.
    MessageReader(IO::Stream* stream, bool useType);

    MessageReader(MessageReader const&) = delete;
    MessageReader& operator=(MessageReader const&) = delete;

    /// Reads a value of one of the 21 element types or a Container::Vector of one (any other
    /// type does not compile) into `value`; false as described above.
    template <class T>
    bool read(T& value) {
        static_assert(StreamType<T>::SUPPORTED, "not a value type of the message encoding");
        return readValue(value);
    }

    /// Reads a code that was written as a value of its own (STREAM_TYPE_UINT08).
    bool read(StreamIDs& code);

    /// Reads a value of `code` into the object at `data`, which must be of the code's type.
    /// A code outside the table raises "Tried to read not supported StreamIDs variable
    /// (<code>)" and answers false.
    bool read(void* data, StreamIDs code);

    /// As read(data, code), with the codes on or off (`useType`) for this one value only.
    bool readForceUseType(void* data, StreamIDs code, bool useType);

    /// Reads a value whose type the stream names: its code, then the value into `data`. The
    /// object at `data` must be of the type that code names, so this is only for streams the
    /// caller trusts to name it, never for a peer's message. With types off it raises "Read
    /// void* only supported if useType enabled" and answers false; a missing code raises
    /// "couldn't read the type out of the stream" and answers false.
    bool read(void* data);

    /// Reads a block that MessageBuilder::writeStream wrote with its header (a
    /// STREAM_TYPE_ARRAY_UINT08 value) and copies its bytes to the current position of
    /// `target`. False when the code does not verify, the count is missing, or the count
    /// passes the end of the stream (then as readToStream, nothing copied).
    bool readStream(IO::Stream* target);

    /// Copies `numBytes` raw bytes from the current position to `target`. When fewer remain,
    /// raises "Tried to copy more data (<numBytes>) from stream to another stream than is
    /// available from current position (<position>) to end (<length>)", copies nothing and
    /// answers false.
    bool readToStream(IO::Stream* target, uint64_t numBytes);

    /// Whether the position is at the end of the stream.
    bool isFinished() const;

    IO::Stream* getStream() const { return mStream; }
    bool getUseType() const { return mUseType; }

private:
    /// Instantiated in the library for the 42 value types.
    template <class T>
    bool readValue(T& value);

    /// True when types are off or the next byte is `expected`; else logs (see above).
    bool verifyGivenType(StreamIDs const& expected);

    IO::Stream* mStream;
    bool mUseType;
};

}  // namespace Message
}  // namespace Network
}  // namespace Common
}  // namespace VESK

#endif
