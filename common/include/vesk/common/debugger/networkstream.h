#ifndef VESK_COMMON_DEBUGGER_NETWORKSTREAM_H
#define VESK_COMMON_DEBUGGER_NETWORKSTREAM_H

#include <vesk/common/api.h>
#include <vesk/common/debugger/mutexgate.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Memory {
class MemoryStream;
}
namespace Debugger {

class Server;

/// A read-only stream whose bytes stay with a debugging client until the host reads them. The
/// client registers it under an ID of its own with a name (of which the stream keeps the first
/// ClientInfo::MAX_TEXT_BYTES bytes) and a length (registerNetworkStreamMessage); the host finds
/// it on the server and reads and seeks it like any other stream:
///
///     NetworkStream* stream = nullptr;
///     if (Server::getInstance()->getNetworkStream(stream, 7)) {   // the client's ID 7
///         stream->seek(-10, IO::Stream::SORIGIN_END);
///         uint64_t got = stream->read(buffer, 10);               // waits for the client
///     }
///
/// Every read asks the client for the bytes from the position on, at most
/// MAX_BYTES_PER_REQUEST at a time (askDataNetworkStreamMessage: ID, position, count), and the
/// reading thread waits until all have arrived (updateDataNetworkStreamMessage); a client that
/// delivers fewer is asked again for the rest from the new position. The wait has no time
/// limit: the reader is let go early, with the bytes that arrived so far, only when the stream
/// is closed or deregistered, when its client disconnects and at the end of the server's run.
///
/// Ownership: the server makes the stream when the client registers it and owns it. A
/// deregistration closes it and takes it off the registry; once getNetworkStream has handed
/// it out, the object lives until the end of the server's run (exitAsync), so a pointer from
/// getNetworkStream stays valid until then; afterwards it is gone. The data of reads comes
/// from the stream's allocator.
///
/// Threads: read, seek and close come from host threads (the "RPCHelper Thread" of a remotely
/// called function included), one reader at a time; the debugger server thread delivers the
/// data. Never read on the server thread: it is the one that would have to deliver the bytes.
/// All state is guarded by one lock of the network streams, taken inside the server lock.
///
/// Failures are assertions (source `common/debugger/networkstream`), after which the operation
/// goes on with the result that each function states. Once the registering client has
/// disconnected, or the stream was deregistered, nothing is asked any more: a read reports
/// "Couldn't send returning message back to client" and "Failed to ask for more data within
/// NetworkStream" and answers 0.
class VESKCOMMON_API NetworkStream : public IO::Stream {
public:
    /// The most bytes one data request asks for.
    static constexpr uint32_t MAX_BYTES_PER_REQUEST = 64;

    /// A stream of `server` ([in], not owned, outlives the stream) that the client of
    /// `connectionID` registered as `networkStreamID` with `name` ([in]) and `length` (bytes).
    /// Position 0, open. The server makes it (Server::registerNetworkStream).
    NetworkStream(Server* server, uint32_t networkStreamID, BasicString<char> const& name, uint32_t length,
                  uint32_t connectionID);
    /// Closes the stream (close; a waiting reader is let go) and waits until its reader has
    /// left read.
    ~NetworkStream() override;

    NetworkStream(NetworkStream const&) = delete;
    NetworkStream& operator=(NetworkStream const&) = delete;

    bool canRead() const override { return true; }
    bool canWrite() const override { return false; }
    bool canSeek() const override { return true; }
    /// Whether close was called.
    bool isClosed() const override;
    /// The registered length in bytes (0 once closed).
    uint64_t getLength() const override;
    /// The offset of the next byte to ask for, sign-extended (a seek may leave it negative).
    uint64_t getPosition() const override;
    BasicString<char> const& getName() const override { return mName; }

    /// Asks the client for `numBytes` from the position on into `dstBuffer` ([out], at least
    /// `numBytes` bytes; null throws Exceptions::ArgumentNullException) and waits until they
    /// came. Answers the bytes delivered: `numBytes` after a complete read, which moved the
    /// position by as much; fewer when the reader was let go early (the assertion
    /// "mDataBuffer->getLength() == numBytes" / "NetworkStream didn't receive complete length:
    /// (<n>) wanted (<m>) received"); 0 for a read of 0 bytes, which asks nothing.
    /// Reported, the read going on: `numBytes` of 2^32 - 1 or more ("NetworkStream doesn't
    /// support reading more bytes than V_MAX_UINT32"; the low 32 bits are asked for), a read
    /// beyond the length ("Tried to read (<n>) bytes but from pos (<p>) to end (<l>) are only
    /// (<l - p>) bytes left"; the client is asked all the same). Reported with the answer 0,
    /// nothing copied: a second reader while one waits ("NetworkStream supports only one thread
    /// asking for data via network: <name> is already occupied"), a first request that cannot
    /// be sent ("Failed to ask for more data within NetworkStream"), a read on the server
    /// thread ("NetworkStream::read called on the debugger server thread, which would wait for
    /// itself").
    uint64_t read(void* dstBuffer, uint64_t numBytes) override;
    /// Not supported: raises "Write not supported in NetworkStream"; nothing is written.
    void write(void const* buffer, uint64_t numBytes) override;
    /// Moves the position to `offset` from `origin` (taken to 32 bits) and answers it; nothing
    /// is sent. A target below 0 or beyond the length raises "Offset leads out of range of the
    /// stream" and is kept all the same. Another origin raises "Invalid SeekOrigin in origin
    /// specified" and answers 0, the position unchanged.
    uint64_t seek(int64_t offset, SeekOrigin origin) override;
    /// Does nothing.
    void flush() override {}
    /// Sets position and length to 0 and marks the stream closed; it stays registered, and a
    /// later read still asks the client. A waiting reader is let go with what arrived, after
    /// "BAD ERROR: NetworkStream <name> has a job waiting but should be closed -> waitng Program
    /// may be locked permanently".
    void close() override;

    uint32_t getNetworkStreamID() const { return mNetworkStreamID; }
    /// The connection of the client that registered the stream.
    uint32_t getConnectionID() const { return mConnectionID; }

private:
    friend class Server;  // registers, detaches and delivers

    /// The client's data of one updateDataNetworkStreamMessage, `data` ([in], read from its
    /// start): appended to the read in progress, up to the bytes still pending ("NetworkStream
    /// received more data than needed" for the rest, and for data while nobody reads). Lets the
    /// reader go once all arrived, or asks for the rest: false, the reader let go, when that
    /// request cannot be sent. Server thread, server lock held.
    bool updateData(IO::Stream& data);
    /// Nothing is asked of the client any more, and a waiting reader is let go with what
    /// arrived: its client disconnected, or it was deregistered. Server lock held.
    void detach();

    /// Sends the request for the pending bytes (at most MAX_BYTES_PER_REQUEST) from the
    /// position; false, after "Couldn't send returning message back to client", when it
    /// cannot be sent or the stream is detached. Server lock and state lock held.
    bool askData();
    /// The reader's last step: its buffer goes, and whoever waits for it to leave hears so.
    /// State lock held.
    void endRead();
    /// Lets the waiting reader go with what arrived. State lock held.
    void releaseReader();

    Server* const mServer;
    uint32_t const mNetworkStreamID;
    BasicString<char> const mName;
    uint32_t mLength;
    uint32_t const mConnectionID;
    uint64_t mOwnerSerial;  ///< the registering client's serial (ClientInfo::serial), set by the server
    /// getNetworkStream gave the host this stream, which may hold it until the end of the run;
    /// set and read under the server lock.
    bool mHandedOut;
    int32_t mPosition;
    bool mClosed;
    bool mDetached;
    bool mReading;  ///< a reader is inside read, from its start until it has left
    /// The bytes of the read in progress that have not arrived; not 0 exactly while a reader
    /// waits at the gate and has not been let go.
    uint32_t mPendingBytes;
    Memory::MemoryStream* mDataBuffer;  ///< owned; exists only while a read is in progress
    MutexGate mGate;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
