#include "debugger/messageids.h"
#include "debugger/peertext.h"
#include "debugger/servermessage.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/networkstream.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/threading/mutex.h>

#include <algorithm>
#include <condition_variable>
#include <mutex>

namespace VESK {
namespace Common {
namespace Debugger {

namespace {

uint32_t const MAX_UINT32 = 0xFFFFFFFFu;
char const* const REQUEST_FAILED_TEXT = "Failed to ask for more data within NetworkStream";

// Guards the state of every network stream. It lives outside the streams so that a reader can
// announce that it has left (gReaderLeft) without touching its stream again, which may be
// deleted as soon as it has.
std::mutex gStateLock;
std::condition_variable gReaderLeft;

// The locks of a reader that asks for data and is announced at the gate: the server lock, then
// the state lock. The server thread handles the answer under both, so it cannot come before the
// reader waits. The gate gives both up for the wait and takes back only the state lock: after
// its pass the reader must not wait for the server lock, which the server thread may hold while
// it waits for the reader to leave (the end of a run deletes the stream).
class AskingLocks {
public:
    explicit AskingLocks(Threading::Mutex& serverLock) : mServerLock(serverLock), mServerHeld(true) {
        mServerLock.lock();
        gStateLock.lock();
    }
    ~AskingLocks() {
        gStateLock.unlock();
        releaseServerLock();
    }
    AskingLocks(AskingLocks const&) = delete;
    AskingLocks& operator=(AskingLocks const&) = delete;

    void unlock() {
        gStateLock.unlock();
        releaseServerLock();
    }
    void lock() { gStateLock.lock(); }

private:
    void releaseServerLock() {
        if (mServerHeld) {
            mServerHeld = false;
            mServerLock.unlock();
        }
    }

    Threading::Mutex& mServerLock;
    bool mServerHeld;
};

}  // namespace

NetworkStream::NetworkStream(Server* server, uint32_t networkStreamID, BasicString<char> const& name, uint32_t length,
                             uint32_t connectionID)
    : mServer(server),
      mNetworkStreamID(networkStreamID),
      mName(name),
      mLength(length),
      mConnectionID(connectionID),
      mOwnerSerial(0),
      mHandedOut(false),
      mPosition(0),
      mClosed(false),
      mDetached(false),
      mReading(false),
      mPendingBytes(0),
      mDataBuffer(nullptr) {
    mGate.activate();
}

NetworkStream::~NetworkStream() {
    close();
    std::unique_lock<std::mutex> guard(gStateLock);
    gReaderLeft.wait(guard, [this] { return !mReading; });
}

bool NetworkStream::isClosed() const {
    std::lock_guard<std::mutex> guard(gStateLock);
    return mClosed;
}

uint64_t NetworkStream::getLength() const {
    std::lock_guard<std::mutex> guard(gStateLock);
    return mLength;
}

uint64_t NetworkStream::getPosition() const {
    std::lock_guard<std::mutex> guard(gStateLock);
    return static_cast<uint64_t>(static_cast<int64_t>(mPosition));
}

uint64_t NetworkStream::read(void* dstBuffer, uint64_t numBytes) {
    if (numBytes == 0) {
        return 0;
    }
    unsigned char* const target = bytesToFill(dstBuffer);
    if (mServer->isServerThread()) {
        VESK_ASSERT_ALWAYS("NetworkStream::read called on the debugger server thread, which would wait for itself");
        return 0;
    }
    VESK_ASSERT_COND(numBytes < MAX_UINT32, "numBytes < V_MAX_UINT32",
                     "NetworkStream doesn't support reading more bytes than V_MAX_UINT32");
    uint32_t const count = static_cast<uint32_t>(numBytes);
    uint64_t delivered = 0;
    {
        AskingLocks locks(mServer->mServerLock);
        int64_t const left = int64_t(mLength) - mPosition;
        VESK_ASSERT_COND(left >= 0 && numBytes <= uint64_t(left), "mPosition + numBytes <= mLength",
                         "Tried to read (" << numBytes << ") bytes but from pos (" << mPosition << ") to end ("
                                           << mLength << ") are only (" << left << ") bytes left");
        if (mReading) {
            VESK_ASSERT_ALWAYS("NetworkStream supports only one thread asking for data via network: "
                               << boundedPeerText(mName) << " is already occupied");
            return 0;
        }
        if (count == 0) {  // 2^32 bytes: nothing to ask for
            return 0;
        }
        mDataBuffer = Memory::checkedNew(
            new (getBufferAllocator()) Memory::MemoryStream("NetworkStream internal Buffer", Server::MESSAGE_BLOCK_SIZE));
        mReading = true;
        mPendingBytes = count;
        bool asked = false;
        try {
            asked = askData();
        } catch (...) {  // no memory for the request
            mPendingBytes = 0;
            endRead();
            throw;
        }
        if (asked) {
            mGate.enterPublic(locks);  // back with the state lock only
            uint64_t const received = mDataBuffer->getLength();
            VESK_ASSERT_COND(received == count, "mDataBuffer->getLength() == numBytes",
                             "NetworkStream didn't receive complete length: (" << count << ") wanted (" << received
                                                                               << ") received");
            // A reader let go early gets what arrived, from the start of the buffer.
            mDataBuffer->seek(0, SORIGIN_BEGIN);
            delivered = mDataBuffer->read(target, received);
        } else {
            mPendingBytes = 0;
            VESK_ASSERT_ALWAYS(REQUEST_FAILED_TEXT);
        }
        endRead();
    }
    return delivered;
}

void NetworkStream::write(void const*, uint64_t) { VESK_ASSERT_ALWAYS("Write not supported in NetworkStream"); }

uint64_t NetworkStream::seek(int64_t offset, SeekOrigin origin) {
    std::lock_guard<std::mutex> guard(gStateLock);
    int64_t base;
    switch (origin) {
        case SORIGIN_CURRENT:
            base = mPosition;
            break;
        case SORIGIN_END:
            base = mLength;
            break;
        case SORIGIN_BEGIN:
            base = 0;
            break;
        default:
            VESK_ASSERT_ALWAYS("Invalid SeekOrigin in origin specified");
            return 0;
    }
    // Taken to 32 bits; summed without signed overflow.
    mPosition = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(base) + static_cast<uint64_t>(offset)));
    if (mPosition < 0 || static_cast<uint32_t>(mPosition) > mLength) {
        VESK_ASSERT_ALWAYS("Offset leads out of range of the stream");
    }
    return static_cast<uint64_t>(static_cast<int64_t>(mPosition));
}

void NetworkStream::close() {
    std::lock_guard<std::mutex> guard(gStateLock);
    if (mPendingBytes != 0) {
        VESK_ASSERT_ALWAYS("BAD ERROR: NetworkStream "
                           << boundedPeerText(mName)
                           << " has a job waiting but should be closed -> waitng Program may be locked permanently");
        releaseReader();
    }
    mPosition = 0;
    mLength = 0;
    mClosed = true;
}

bool NetworkStream::updateData(IO::Stream& data) {
    std::lock_guard<std::mutex> guard(gStateLock);
    uint64_t const length = data.getLength();
    VESK_ASSERT_COND(length < MAX_UINT32, "dataStream->getLength() < V_MAX_UINT32",
                     "NetworkStream received data stream with length > V_MAX_UINT32");
    data.seek(0, SORIGIN_BEGIN);
    VESK_ASSERT_COND(length <= mPendingBytes, "", "NetworkStream received more data than needed");
    if (mPendingBytes == 0) {
        return true;  // nobody waits for it
    }
    uint32_t const count = static_cast<uint32_t>(std::min<uint64_t>(length, mPendingBytes));
    try {
        mDataBuffer->writeFromStream(&data, count);
    } catch (...) {
        releaseReader();
        throw;
    }
    mPosition = static_cast<int32_t>(static_cast<uint32_t>(mPosition) + count);
    mPendingBytes -= count;
    if (mPendingBytes == 0) {
        mGate.allowOnePublicPass();
        return true;
    }
    if (!askData()) {
        VESK_ASSERT_ALWAYS(REQUEST_FAILED_TEXT);
        releaseReader();
        return false;
    }
    return true;
}

void NetworkStream::detach() {
    std::lock_guard<std::mutex> guard(gStateLock);
    mDetached = true;
    if (mPendingBytes != 0) {
        releaseReader();
    }
}

bool NetworkStream::askData() {
    char const* const refusal = "Couldn't send returning message back to client";
    if (mDetached) {
        VESK_ASSERT_ALWAYS(refusal);
        return false;
    }
    uint32_t const count = std::min(mPendingBytes, MAX_BYTES_PER_REQUEST);
    Memory::MemoryStream* message = buildNamedMessage(
        getBufferAllocator(), "NetworkStream askData", [this, count](Network::Message::MessageBuilder& builder) {
            builder.write(static_cast<unsigned int>(MessageIDs::askDataNetworkStreamMessage));
            builder.write(static_cast<unsigned int>(mNetworkStreamID));
            builder.write(static_cast<unsigned int>(mPosition));
            builder.write(static_cast<unsigned int>(count));
        });
    return sendOrDrop(*mServer, mConnectionID, refusal, message);
}

void NetworkStream::endRead() {
    delete mDataBuffer;
    mDataBuffer = nullptr;
    mReading = false;
    gReaderLeft.notify_all();
}

void NetworkStream::releaseReader() {
    mPendingBytes = 0;
    mGate.allowOnePublicPass();
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
