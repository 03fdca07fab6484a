#include "debugger/tcpconnectionlayer.h"
#include "debugger/tcpincommingconnectionhandler.h"
#include "debugger/tcppacketreceivehandler.h"
#include "exceptions/caughtexception.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/debugger/connectionowner.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/reactor.h>
#include <vesk/common/network/sockets/socketerror.h>
#include <vesk/common/network/sockets/tcpsocket.h>
#include <vesk/common/network/tcppacketsendhandler.h>
#include <vesk/common/platform/time.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace VESK {
namespace Common {
namespace Debugger {

using Network::Sockets::HostAddress;
using Network::Sockets::TCPSocket;

namespace {

/// Which bound a refused send passed; the client is dropped at the next process.
enum Overflow { OVERFLOW_NONE, OVERFLOW_CONNECTION, OVERFLOW_TOTAL };

}  // namespace

struct TCPConnectionLayer::TCPConnection : public Memory::MemoryManaged {
    TCPConnection(TCPSocket* socket, HostAddress const& peer, Platform::MicroSeconds firstFrameDeadline)
        : mSocket(socket),
          mSendHandler(nullptr),
          mReceiveHandler(nullptr),
          mPeer(peer),
          mUnreadBytes(0),
          mRecordBytes(0),
          mOverflow(OVERFLOW_NONE),
          mFirstFrameDeadline(firstFrameDeadline),
          mHeardFrom(false) {}

    /// What the connection holds: its frame that is still arriving, its queued replies and
    /// the owner's records about it.
    uint64_t heldBytes() const { return mSendHandler->getQueuedBytes() + mUnreadBytes + mRecordBytes; }

    TCPSocket* mSocket;
    Network::TCPPacketSendHandler* mSendHandler;
    TCPPacketReceiveHandler* mReceiveHandler;
    HostAddress mPeer;
    uint64_t mUnreadBytes;  ///< of the frame that is still arriving
    uint64_t mRecordBytes;  ///< kept by the owner for this client (holdRecordBytes)
    /// Set when the client is to be dropped at the next process; its bytes no longer count
    /// against the bound of all clients, as they are about to go.
    Overflow mOverflow;
    /// The performance count after which a client that has sent no complete frame is closed.
    Platform::MicroSeconds const mFirstFrameDeadline;
    bool mHeardFrom;  ///< a complete frame of it was dispatched (server thread)
};

namespace {

BasicString<char> addressText(HostAddress const& address) {
    return address.toString() + ":" + BasicString<char>(static_cast<int>(address.getPort()));
}

}  // namespace

TCPConnectionLayer::TCPConnectionLayer(ConnectionOwner* owner, int32_t selectTimeoutMicroseconds,
                                       ConnectionLimits const& limits)
    : ConnectionLayer(owner),
      mReactor(Memory::checkedNew(new (getAllocatorOrTemp()) Network::Reactor(selectTimeoutMicroseconds, &mLock))),
      mConnections(getAllocatorOrTemp()),
      mListenAddress(Network::Sockets::IPV4::ANY, 0),
      mListener(nullptr),
      mAcceptPaused(false),
      mDroppedInCycle(false),
      mLimits(limits),
      mHeldPeak(0),
      mLastRelease(0),
      mReceivePiece() {}

TCPConnectionLayer::~TCPConnectionLayer() {
    if (mReactor != nullptr) {
        close();
    }
}

bool TCPConnectionLayer::connect(HostAddress address) {
    TCPSocket* listener = Memory::checkedNew(new (getAllocatorOrTemp()) TCPSocket(Network::Sockets::ADDRFAMILY_INET4));
    if (listener->getHandle() == -1) {
        int const error = Network::Sockets::getLastSocketError();
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Error during creating listening socket of debugger server: "
                     << Network::Sockets::getErrorText(error).getCString());
        delete listener;
        return false;
    }
    if (!listener->setNonBlocking(true) || !listener->listen(address, LISTEN_BACKLOG)) {
        int const error = Network::Sockets::getLastSocketError();
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Error at start listening on socket of debugger server: "
                     << Network::Sockets::getErrorText(error).getCString());
        delete listener;
        return false;
    }
    TCPIncommingConnectionHandler* handler =
        Memory::checkedNew(new (getAllocatorOrTemp()) TCPIncommingConnectionHandler(listener, this));
    if (!mReactor->registerEventHandler(handler)) {
        delete handler;
        delete listener;
        return false;
    }
    mListenAddress = listener->getLocalAddress();
    mListener = listener;
    return true;
}

void TCPConnectionLayer::pauseAccepting(bool outOfDescriptors) {
    if (!mAcceptPaused) {
        mAcceptPaused = true;
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Cannot accept debugger clients (" << (outOfDescriptors ? "no file descriptor left" : "no memory left")
                                                    << "): trying again every " << ACCEPT_PAUSE_MILLISECONDS
                                                    << " ms");
    }
    mReactor->pauseReading(mListener, int64_t(ACCEPT_PAUSE_MILLISECONDS) * 1000);
}

void TCPConnectionLayer::acceptingAgain() {
    if (mAcceptPaused) {
        mAcceptPaused = false;
        VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE, "Accepting debugger clients again");
    }
}

HostAddress TCPConnectionLayer::getListenAddress() const { return mListenAddress; }

void TCPConnectionLayer::close() {
    delete mReactor;  // closes every socket and deletes every handler, the listener's too
    mReactor = nullptr;
    mListener = nullptr;
    Threading::SpinLockGuard guard(mLock);
    for (auto it = mConnections.begin(); it != mConnections.end(); ++it) {
        delete *it;
    }
    mConnections.clear();
    mOwner = nullptr;
}

TCPConnectionLayer::TCPConnection* TCPConnectionLayer::findConnection(uint32_t connectionID) const {
    return mConnections.isValidID(connectionID) ? mConnections.get(connectionID) : nullptr;
}

Memory::MemoryStream* TCPConnectionLayer::compactCopyOf(IO::Stream& stream) {
    Memory::MemoryStream* memory = dynamic_cast<Memory::MemoryStream*>(&stream);
    uint64_t const length = stream.getLength();
    if (memory == nullptr || length >= COMPACTED_MESSAGE_BYTES) {
        return nullptr;
    }
    Memory::MemoryStream* copy = nullptr;
    bool const copied = Exceptions::runCatching(
        [&] {
            copy = Memory::checkedNew(new (memory->getAllocatorOrTemp()) Memory::MemoryStream(
                memory->getName(), static_cast<uint32_t>(length == 0 ? 1 : length)));
            uint64_t const position = memory->getPosition();
            memory->readToStream(copy);
            memory->seek(static_cast<int64_t>(position), IO::Stream::SORIGIN_BEGIN);
        },
        [](Exceptions::CaughtException const&) {});
    if (!copied) {
        delete copy;  // no room for the copy: the original goes out as it is
        return nullptr;
    }
    return copy;
}

bool TCPConnectionLayer::send(uint32_t connectionID, IO::Stream* stream) {
    VESK_ASSERT(stream != nullptr, "a null stream cannot be sent");
    if (stream == nullptr) {
        return false;
    }
    Memory::MemoryStream* const copy = compactCopyOf(*stream);  // made outside the lock
    IO::Stream* const queued = copy != nullptr ? copy : stream;
    bool known;
    bool taken = false;
    {
        Threading::SpinLockGuard guard(mLock);
        TCPConnection* connection = findConnection(connectionID);
        known = connection != nullptr;
        if (known && connection->mOverflow == OVERFLOW_NONE) {
            uint64_t const length = queued->getLength();
            uint64_t const held = connection->mSendHandler->getQueuedBytes() + connection->mUnreadBytes;
            if (held + length > mLimits.maxBufferedBytes) {
                connection->mOverflow = OVERFLOW_CONNECTION;
            } else if (!makeRoomLocked(connection, connection->mUnreadBytes, length)) {
                connection->mOverflow = OVERFLOW_TOTAL;
            } else {
                connection->mSendHandler->queueMessage(queued);
                mHeldPeak = std::max(mHeldPeak, heldBytesLocked());
                taken = true;
            }
        }
    }
    if (taken) {
        if (copy != nullptr) {
            delete stream;  // the layer owns it now; its copy goes out
        }
        return true;
    }
    delete copy;  // refused: the stream stays the caller's
    if (known) {
        return false;
    }
    VESK_ASSERT_ALWAYS("Tried to send a message to unknown Connection: connectionID (" << connectionID << ")");
    return false;
}

bool TCPConnectionLayer::removeConnection(uint32_t connectionID) {
    TCPConnection* connection;
    {
        Threading::SpinLockGuard guard(mLock);
        connection = findConnection(connectionID);
    }
    if (connection == nullptr) {
        VESK_ASSERT_ALWAYS("Tried to remove a TCPConnection with unknown connectionID (" << connectionID << ")");
        return false;
    }
    mDroppedInCycle = true;
    connection->mReceiveHandler->connectionRemoved();
    bool const told = mOwner == nullptr || mOwner->disconnectClient(connectionID);
    VESK_ASSERT_COND(told, "disconnectClient(connectionID)", "Internal Error during Server::disconnectClient");
    Threading::SpinLockGuard guard(mLock);
    bool const requested = mReactor->removeConnectionRequest(connection->mSocket);
    VESK_ASSERT_COND(requested, "mReactor->removeConnectionRequest(tcpConnection->mSocket)",
                     "Internal Error removing connection from reactor");
    mConnections.remove(connectionID);
    delete connection;
    return true;
}

bool TCPConnectionLayer::addConnection(TCPSocket* socket, HostAddress const& peer) {
    bool full;
    {
        Threading::SpinLockGuard guard(mLock);
        full = mConnections.size() >= mLimits.maxConnections;
    }
    if (full) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Refused connection from " << addressText(peer).getCString() << ": " << mLimits.maxConnections
                                            << " connections are open already");
        delete socket;  // closes it
        return true;    // the listener goes on accepting
    }
    // A reply goes out as its length and then its body, two small writes: with Nagle's
    // algorithm the body would wait for the client's delayed acknowledgement of the length
    // (about 40 ms on Linux) on every request.
    int const noDelay = 1;
    ::setsockopt(socket->getHandle(), IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof(noDelay));
    Platform::MicroSeconds const firstFrameDeadline =
        Platform::Time::getPerformanceCount() + Platform::MicroSeconds(mLimits.firstFrameTimeoutMilliseconds) * 1000;
    TCPConnection* connection =
        Memory::checkedNew(new (getAllocatorOrTemp()) TCPConnection(socket, peer, firstFrameDeadline));
    // Made before the connection enters the table: a send on another thread counts the bytes
    // of every connection's send handler.
    try {
        connection->mSendHandler =
            Memory::checkedNew(new (getAllocatorOrTemp()) Network::TCPPacketSendHandler(socket, mReactor));
    } catch (...) {
        delete connection;
        delete socket;
        throw;
    }
    uint32_t connectionID;
    {
        Threading::SpinLockGuard guard(mLock);
        connectionID = mConnections.add(connection);
    }
    connection->mReceiveHandler =
        Memory::checkedNew(new (getAllocatorOrTemp()) TCPPacketReceiveHandler(socket, this, connectionID));
    bool const sendRegistered = mReactor->registerEventHandler(connection->mSendHandler);
    bool const receiveRegistered = sendRegistered && mReactor->registerEventHandler(connection->mReceiveHandler);
    if (!receiveRegistered) {
        VESK_ASSERT_ALWAYS("ERROR in TCPIncommingConnectionHandler: registration of new read/write handler failed");
        {
            Threading::SpinLockGuard guard(mLock);  // out of the table before its handlers go
            mConnections.remove(connectionID);
        }
        if (sendRegistered) {
            mReactor->unregisterEventHandler(connection->mSendHandler);
        }
        delete connection->mSendHandler;
        delete connection->mReceiveHandler;
        Threading::SpinLockGuard guard(mLock);
        if (sendRegistered) {
            mReactor->removeConnection(socket);  // takes the socket out of the reactor and closes it
        } else {
            delete socket;
        }
        delete connection;
        return false;
    }
    VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE,
             "Accepted connection " << connectionID << " from " << addressText(peer).getCString());
    return mOwner == nullptr || mOwner->notifyNewConnection(connectionID);
}

BasicString<char> TCPConnectionLayer::getPeerText(uint32_t connectionID) const {
    Threading::SpinLockGuard guard(mLock);
    TCPConnection const* connection = findConnection(connectionID);
    return connection == nullptr ? BasicString<char>() : addressText(connection->mPeer);
}

bool TCPConnectionLayer::isOverLimit(uint32_t connectionID) const {
    Threading::SpinLockGuard guard(mLock);
    TCPConnection const* connection = findConnection(connectionID);
    return connection != nullptr && connection->mOverflow != OVERFLOW_NONE;
}

uint64_t TCPConnectionLayer::heldBytesLocked() const {
    uint64_t held = 0;
    for (auto it = mConnections.begin(); it != mConnections.end(); ++it) {
        held += (*it)->heldBytes();
    }
    return held;
}

uint64_t TCPConnectionLayer::stayingHeldBytesLocked() const {
    uint64_t held = 0;
    for (auto it = mConnections.begin(); it != mConnections.end(); ++it) {
        held += (*it)->mOverflow == OVERFLOW_NONE ? (*it)->heldBytes() : 0;
    }
    return held;
}

uint64_t TCPConnectionLayer::getHeldBytes() const {
    Threading::SpinLockGuard guard(mLock);
    return heldBytesLocked();
}

bool TCPConnectionLayer::makeRoomLocked(TCPConnection* requester, uint64_t requesterUnread, uint64_t extra) {
    // Only the clients that stay count, and the requester, with what it asks to hold unread.
    uint64_t const requesterHeld = requester->mOverflow == OVERFLOW_NONE ? 0 : requester->heldBytes();
    uint64_t total = stayingHeldBytesLocked() + requesterHeld + requesterUnread + extra - requester->mUnreadBytes;
    while (total > mLimits.maxTotalBufferedBytes) {
        // Clients that park large frames must not shut out the others: the one holding the
        // most unread bytes goes, the requester itself on a tie.
        TCPConnection* victim = requester;
        uint64_t most = requesterUnread;
        for (auto it = mConnections.begin(); it != mConnections.end(); ++it) {
            TCPConnection* connection = *it;
            if (connection != requester && connection->mOverflow == OVERFLOW_NONE && connection->mUnreadBytes > most) {
                victim = connection;
                most = connection->mUnreadBytes;
            }
        }
        if (victim == requester) {
            return false;
        }
        victim->mOverflow = OVERFLOW_TOTAL;
        total -= victim->heldBytes();
    }
    return true;
}

TCPConnectionLayer::InputHold TCPConnectionLayer::holdUnreadInput(uint32_t connectionID, uint64_t unreadBytes) {
    Threading::SpinLockGuard guard(mLock);
    TCPConnection* connection = findConnection(connectionID);
    if (connection == nullptr || connection->mSendHandler->getQueuedBytes() + unreadBytes > mLimits.maxBufferedBytes) {
        return HOLD_OVER_CONNECTION_LIMIT;
    }
    // A client marked to make room for another takes nothing more.
    if (connection->mOverflow == OVERFLOW_TOTAL || !makeRoomLocked(connection, unreadBytes, 0)) {
        return HOLD_OVER_TOTAL_LIMIT;
    }
    connection->mUnreadBytes = unreadBytes;
    mHeldPeak = std::max(mHeldPeak, heldBytesLocked());
    return HOLD_TAKEN;
}

void TCPConnectionLayer::frameDispatched(uint32_t connectionID) {
    Threading::SpinLockGuard guard(mLock);
    TCPConnection* connection = findConnection(connectionID);
    if (connection != nullptr) {
        connection->mUnreadBytes = 0;
        connection->mHeardFrom = true;
    }
}

bool TCPConnectionLayer::holdRecordBytes(uint32_t connectionID, uint64_t bytes) {
    Threading::SpinLockGuard guard(mLock);
    TCPConnection* connection = findConnection(connectionID);
    if (connection == nullptr || connection->mOverflow != OVERFLOW_NONE) {
        return false;
    }
    // Records are never worth a client: without room they are not kept.
    if (stayingHeldBytesLocked() + bytes > mLimits.maxTotalBufferedBytes) {
        return false;
    }
    connection->mRecordBytes += bytes;
    mHeldPeak = std::max(mHeldPeak, heldBytesLocked());
    return true;
}

void TCPConnectionLayer::dropOverflowedConnections() {
    std::vector<std::pair<uint32_t, Overflow>> overflowed;
    {
        Threading::SpinLockGuard guard(mLock);
        for (auto it = mConnections.begin(); it != mConnections.end(); ++it) {
            if ((*it)->mOverflow != OVERFLOW_NONE) {
                overflowed.emplace_back(it.getID(), (*it)->mOverflow);
            }
        }
    }
    for (auto const& entry : overflowed) {
        uint32_t const connectionID = entry.first;
        if (entry.second == OVERFLOW_TOTAL) {
            VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                     "Dropped connection " << connectionID << " (" << getPeerText(connectionID).getCString()
                                           << "): all connections together would hold more than "
                                           << mLimits.maxTotalBufferedBytes << " bytes");
        } else {
            VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                     "Dropped connection " << connectionID << " (" << getPeerText(connectionID).getCString()
                                           << "): more than " << mLimits.maxBufferedBytes
                                           << " bytes queued for sending");
        }
        removeConnection(connectionID);
    }
}

void TCPConnectionLayer::closeSilentConnections() {
    Platform::MicroSeconds const now = Platform::Time::getPerformanceCount();
    std::vector<uint32_t> due;
    {
        Threading::SpinLockGuard guard(mLock);
        for (auto it = mConnections.begin(); it != mConnections.end(); ++it) {
            if (!(*it)->mHeardFrom && (*it)->mFirstFrameDeadline <= now) {
                due.push_back(it.getID());
            }
        }
    }
    for (uint32_t connectionID : due) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE,
                 "Closed connection " << connectionID << " (" << getPeerText(connectionID).getCString()
                                      << "): no complete frame within " << mLimits.firstFrameTimeoutMilliseconds
                                      << " ms");
        removeConnection(connectionID);
    }
}

void TCPConnectionLayer::releaseFreedMemory() {
    Platform::MicroSeconds const now = Platform::Time::getPerformanceCount();
    if (now - mLastRelease < Platform::MicroSeconds(RELEASE_INTERVAL_MILLISECONDS) * 1000) {
        return;  // the peak stays, so the bytes freed meanwhile are still counted
    }
    {
        Threading::SpinLockGuard guard(mLock);
        uint64_t const held = heldBytesLocked();
        if (mHeldPeak < held + RELEASE_STEP_BYTES) {
            mHeldPeak = std::max(mHeldPeak, held);
            return;
        }
        mHeldPeak = held;
    }
    // The buffers are freed by now: a dispatched frame's with its dispatch, a sent reply's
    // once it is out, a removed client's by the purge just before.
    mLastRelease = now;
    getAllocatorOrTemp()->releaseUnusedMemory();
}

int TCPConnectionLayer::process() {
    dropOverflowedConnections();
    closeSilentConnections();
    if (!mReactor->purgeDirtyConnections()) {
        return -1;
    }
    releaseFreedMemory();
    // A handler that drops its own client answers false and so ends the cycle; the clients
    // behind it wait for the next one, and the server must not take it for a failure and
    // pause, which would slow every other client.
    mDroppedInCycle = false;
    if (!mReactor->handleEvents() && !mDroppedInCycle) {
        return -1;
    }
    Network::Reactor::HandlerList const everyCycle(mReactor->getHandlersNoSocket());
    for (Network::EventHandler* handler : everyCycle) {
        if (!handler->handleEvent()) {
            return -1;
        }
    }
    return 0;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
