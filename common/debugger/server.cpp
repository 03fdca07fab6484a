/*
 * Lets clients debug the host process over TCP. createInstance() makes the single server, and
 * runAsync() builds the transport and starts a thread whose loop pumps the connection layer.
 * dispatchMessage() hands a received message to its handler, and the handlers call back into the
 * methods that connect modules, continue or step a held thread, and register streams. A host
 * thread stopped at a breakpoint waits at mGate until a continue, a step, a disconnect or the end
 * of the run lets it go. mServerLock guards the shared tables and is taken recursively;
 * exitAsync() joins the thread after run() has emptied them.
 */
#include "debugger/breakpointcontrolmsghandlers.h"
#include "debugger/clientassertionfilter.h"
#include "debugger/continuemsghandler.h"
#include "debugger/gethistorymsghandler.h"
#include "debugger/getvariablemsghandler.h"
#include "debugger/identityreplymsghandler.h"
#include "debugger/makestepmsghandler.h"
#include "debugger/messageids.h"
#include "debugger/moduleconnectmsghandler.h"
#include "debugger/moduledisconnectmsghandler.h"
#include "debugger/networkstreamanswermsghandler.h"
#include "debugger/networkstreamderegistermsghandler.h"
#include "debugger/networkstreamregistermsghandler.h"
#include "debugger/peertext.h"
#include "debugger/rpchelper.h"
#include "debugger/rpcmsghandler.h"
#include "debugger/servermessage.h"
#include "debugger/setvariablemsghandler.h"
#include "debugger/setwatchesmsghandler.h"
#include "debugger/tcpconnectionlayer.h"
#include "exceptions/caughtexception.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/networkstream.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/dispatcher.h>
#include <vesk/common/network/message/messagehandler.h>
#include <vesk/common/network/message/streamids.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/reflection/registerstandarddatatypes.h>
#include <vesk/common/threading/thread.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <mutex>

namespace VESK {
namespace Common {
namespace Debugger {

using Network::Sockets::HostAddress;

namespace {

// No lock guards these two pointers, so the host has to call createInstance(), runAsync(),
// exitAsync() and destroyInstance() one after another.
Server* gInstance = nullptr;
// Set from a successful startRun() until exitAsync() has joined the thread, and so also the sign
// that a run exists.
Threading::Thread* gServerThread = nullptr;
// Connection IDs come back once freed; the serial tells the clients of one ID apart for the
// whole process.
std::atomic<uint64_t> gNextClientSerial(1);

// A thread that joins itself would wait forever, so exitAsync() and destroyInstance() raise this
// text and return instead.
char const* const OWN_THREAD_TEXT = "exitAsync() called on the debugger server's own thread";
// Stands for "any" in the step filter: an instance or type ID of this value puts no restriction on
// the breakpoint.
uint32_t const ALL_ONES = 0xFFFFFFFFu;

// The connection layer's longest wait: the wait time in microseconds, computed in 64 bits and
// clamped to what the layer takes.
int32_t selectTimeoutOf(Platform::MilliSeconds waitTime) {
    // A wait of 50 ms becomes 50000. The 64 bits matter for long waits: 3000000 ms gives
    // 3000000000, more than an int32_t holds, and min() has to cut that down before the narrowing
    // cast.
    return static_cast<int32_t>(std::min<int64_t>(int64_t(waitTime) * 1000, Server::MAX_WAIT_MICROSECONDS));
}

// Compares only the top byte in host byte order, so the whole loopback block counts: 0x7F000001 >>
// 24 is 0x7F, which is 127. The "any" address gives 0 and therefore leads to the warning in
// startRun().
bool isLoopback(HostAddress const& address) {
    return (ntohl(address.getOSAddress().sin_addr.s_addr) >> 24) == 127;
}

BasicString<char> addressText(HostAddress const& address) {
    return address.toString() + ":" + BasicString<char>(static_cast<unsigned int>(address.getPort()));
}

}  // namespace

// ---- lifecycle -----------------------------------------------------------------------------

Server::Server(Platform::MilliSeconds waitTime)
    : mListenAddress(Network::Sockets::IPV4::ANY, 0),
      mConnectionLayer(nullptr),
      mDispatcher(nullptr),
      mWaitTime(waitTime),
      mConnectionLimits(),
      mGameTime(0),
      mRunning(true),
      mFunctionRegistrar(getAllocatorOrTemp()),
      mConnectedClients(getAllocatorOrTemp()),
      mModules(getAllocatorOrTemp()),
      mNetworkStreams(NodeIDMap<NetworkStream>::allocator_type(getAllocatorOrTemp())),
      mRetiredNetworkStreams(getAllocatorOrTemp()),
      mLeftNetworkStreams(NodeIDMap<NetworkStream>::allocator_type(getAllocatorOrTemp())),
      mProtocolRequests(0),
      mBreakpointLock(4000),
      mHolding{false, nullptr, nullptr, false},
      mServerThreadID(0) {
    // The filter has to start switched off, or matchesMakeStepFilter() would read unset values at
    // the first breakpoint.
    clearMakeStepFilter();
}

Server::~Server() {
    // Also for a server that never ran, or whose host made modules after the last run ended:
    // whatever is left is deleted here.
    mRunning = false;
    // May follow the clean-up that run() has already done: null transport pointers and empty
    // tables are simply passed over.
    cleanUpRun();
}

// A second call raises an assertion and leaves the first instance alone. It returns before
// ReflectionInterface::init(), so it adds no start that destroyInstance() would not close again.
void Server::createInstance(SharedPtr<Memory::Allocator> const& allocator, Platform::MilliSeconds waitTime) {
    if (gInstance != nullptr) {
        VESK_ASSERT_ALWAYS("there is already an instance of Debugger Server");
        return;
    }
    // A datatype manager that is already in place is used again, so the standard types end up in
    // the one the rest of the process sees. A new one is made only when there is none.
    SharedPtr<Reflection::Datatype::DatatypeManager> manager = Reflection::ReflectionInterface::getDatatypeManager();
    if (manager.isNull()) {
        manager = SharedPtr<Reflection::Datatype::DatatypeManager>(
            Memory::checkedNew(new (allocator) Reflection::Datatype::DatatypeManager()));
    }
    // Called even if the manager was there before, because this start is what destroyInstance(),
    // or the failure path below, gives back with close().
    Reflection::ReflectionInterface::init(manager);
    Reflection::registerStandardDatatypes(Reflection::ReflectionInterface::getDatatypeManager());
    try {
        gInstance = Memory::checkedNew(new (allocator) Server(waitTime));
    } catch (...) {
        Reflection::ReflectionInterface::close();  // no server, no start to count
        throw;
    }
    VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE, "Debugger server was created");
    RPCHelper::createInstance(allocator);
}

// Stops a run if there is one and then deletes the instance. Called without an instance, it only
// raises an assertion.
void Server::destroyInstance() {
    if (gInstance == nullptr) {
        VESK_ASSERT_ALWAYS("There isn't a Debugger Server to destroy");
        return;
    }
    // Both thread checks have to stand here although exitAsync() makes them too: it would merely
    // return false, and the delete below would go ahead while the server thread still works on the
    // instance.
    if (gInstance->isServerThread()) {
        VESK_ASSERT_ALWAYS(OWN_THREAD_TEXT);
        return;
    }
    if (RPCHelper::isHelperThread()) {
        VESK_ASSERT_ALWAYS(RPCHelper::OWN_THREAD_TEXT);
        return;
    }
    if (gServerThread != nullptr) {
        exitAsync();
    }
    // The pointer is cleared only afterwards, so code reached from the destructor still gets the
    // instance from getInstance().
    delete gInstance;
    gInstance = nullptr;
    Reflection::ReflectionInterface::close();
    VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE, "Debugger server was destroyed");
    RPCHelper::destroyInstance();
}

Server* Server::getInstance() { return gInstance; }

// Returns false with a log entry when a run exists or createInstance() was not called yet. After
// exitAsync() a further run is possible, since startRun() builds the transport anew each time.
bool Server::runAsync(HostAddress address) {
    if (gServerThread != nullptr) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "There is already a running debugger server: use getInstance() instead of starting a new one");
        return false;
    }
    if (gInstance == nullptr) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Forgot to call createInstance() before runAsync() ? Debugger Server instance missing");
        return false;
    }
    return gInstance->startRun(address);
}

// Builds what the thread will use before the thread itself: dispatcher, connected layer, then
// handlers. A refused connect, a refused handler or a thread without a handle takes the transport
// down again and returns false, so that a later runAsync() can try once more.
bool Server::startRun(HostAddress const& address) {
    {
        // Held until the handlers are registered, so that no caller of registerMessageHandler() or
        // sendMessage() meets a half-built transport.
        std::lock_guard<Threading::Mutex> guard(mServerLock);
        mListenAddress = address;
        // exitAsync() leaves this false; without setting it again a second run would fall straight
        // through its loop.
        mRunning = true;
        mDispatcher = Memory::checkedNew(new (getAllocatorOrTemp()) Network::Message::Dispatcher());
        // The layer gets the limits when it is made, which is why setConnectionLimits() refuses to
        // change them while a layer exists.
        mConnectionLayer =
            Memory::checkedNew(new (getAllocatorOrTemp())
                                   TCPConnectionLayer(this, selectTimeoutOf(mWaitTime), mConnectionLimits));
        if (!mConnectionLayer->connect(address)) {
            VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                     "Couldn't start debugger server because of error during connect of ConnectionLayer");
            deleteTransport();
            return false;
        }
        // The layer's answer replaces the requested address, so the log, the loopback check and
        // getListenAddress() go by what it reports. The cast holds because the layer was made as a
        // TCPConnectionLayer just above.
        mListenAddress = static_cast<TCPConnectionLayer*>(mConnectionLayer)->getListenAddress();
        // The protocol's handlers; registration stops at the first refusal.
        Network::Message::MessageHandler* const handlers[] = {
            Memory::checkedNew(new (getAllocatorOrTemp()) GetHistoryMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) GetVariableMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) IdentityReplyMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) ContinueMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) MakeStepMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) ModuleConnectMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) ModuleDisconnectMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) NetworkStreamAnswerMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) NetworkStreamDeregisterMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) NetworkStreamRegisterMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) RPCMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) SetBreakpointClientMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) SetBreakpointConditionMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) SetBreakpointMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) SetBreakpointObjectInstanceMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) SetVariableMsgHandler(this)),
            Memory::checkedNew(new (getAllocatorOrTemp()) SetWatchesMsgHandler(this)),
        };
        // Once this is false, the remaining handlers are deleted in the loop, as the dispatcher
        // never took them. Those accepted earlier belong to the dispatcher and go with it in
        // deleteTransport().
        bool registered = true;
        mProtocolRequests = 0;
        for (Network::Message::MessageHandler* handler : handlers) {
            // The subtraction is unsigned, so an ID below the base wraps to a huge number and
            // fails the test against 64. With base B, the ID B + 3 sets bit 3, while B - 1 gives
            // 0xFFFFFFFF and sets none. dispatchMessage() reads these bits to tell the protocol's
            // handlers from the host's.
            uint32_t const offset = handler->getMessageID() - MessageIDs::breakpointStateMessage;
            if (!registered || !mDispatcher->registerHandler(handler)) {
                registered = false;
                delete handler;
            } else if (offset < 64) {
                mProtocolRequests |= uint64_t(1) << offset;
            }
        }
        if (!registered) {
            VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                     "Couldn't start debugger server because of error during register default handler");
            deleteTransport();
            return false;
        }
    }
    VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE,
             "Debugger server listens on " << addressText(mListenAddress).getCString());
    if (!isLoopback(mListenAddress)) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_WARNING,
                 "Debugger server listens on " << addressText(mListenAddress).getCString()
                                               << ", outside the loopback network: every host reaching it may read "
                                                  "and write this process's memory");
    }
    Threading::Thread* thread =
        Memory::checkedNew(new (getAllocatorOrTemp()) Threading::Thread(this, "Debugger server Thread", THREAD_STACK_SIZE));
    if (!thread->hasHandle()) {  // the thread's assertion told why
        delete thread;
        // The lock was given back before the thread was made, so the clean-up has to take it
        // again.
        std::lock_guard<Threading::Mutex> guard(mServerLock);
        deleteTransport();
        return false;
    }
    // Stored only once the thread has its handle, because exitAsync() joins whatever it finds
    // here.
    gServerThread = thread;
    VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE, "Debugger server runs within his own thread");
    return true;
}

// Asks the loop to end and waits for it. The clean-up is done by the server thread at the end of
// run(), so when this returns true the clients, modules and streams of the run are gone as well.
bool Server::exitAsync() {
    if (gInstance == nullptr) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Debugger Server instance doesn't exist, did you call destroyInstance before");
        return false;
    }
    if (gServerThread == nullptr) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Debugger Server thread isn't running - did you start debugger server with runAsync() ?");
        return false;
    }
    if (gInstance->isServerThread()) {
        VESK_ASSERT_ALWAYS(OWN_THREAD_TEXT);
        return false;
    }
    // The helper thread is refused too: run() ends the helper through RPCHelper::exitAsync()
    // before it returns, so a join from that thread would leave the two waiting for each other.
    if (RPCHelper::isHelperThread()) {
        VESK_ASSERT_ALWAYS(RPCHelper::OWN_THREAD_TEXT);
        return false;
    }
    {
        std::lock_guard<Threading::Mutex> guard(gInstance->mServerLock);
        gInstance->mRunning = false;
        // The loop looks at mRunning only between two calls of process(), so the layer is told to
        // stop as well. It may be null if the run has cleaned up already.
        if (gInstance->mConnectionLayer != nullptr) {
            gInstance->mConnectionLayer->requestStop();
        }
    }
    // Must come after the block that holds mServerLock: run() needs that lock to close the gate
    // and clean up, and with it held here the join would never return.
    gServerThread->join();
    delete gServerThread;
    gServerThread = nullptr;
    VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE, "Debugger server was stopped and his thread was deleted");
    return true;
}

// Body of the server thread. It opens the gate, starts the RPC helper and pumps the layer until
// mRunning is false; then it closes the gate, drops the modules' calls, empties the tables and
// ends the helper. The return value is that of the last process() call, or 0 if the loop never
// ran.
int Server::run() {
    mServerThreadID = Threading::Thread::getCurrentID();
    {
        std::lock_guard<Threading::Mutex> guard(mServerLock);
        // Threads are made to wait at breakpoints only during the loop, because only then is
        // someone there to dispatch the continue that lets them go.
        mGate.activate();
    }
    RPCHelper::runAsync();
    int result = 0;
    unsigned int pause = 0;
    while (mRunning) {
        // Runs without mServerLock, since the layer may wait in here and host threads need the
        // lock meanwhile. The pointer stays good because cleanUpRun() deletes the layer later on
        // this same thread.
        result = mConnectionLayer->process();
        if (result == 0) {
            pause = 0;
            continue;
        }
        // A failure that repeats would otherwise turn the loop into a spin on one core.
        pause = pause == 0 ? MIN_FAILURE_PAUSE_MILLISECONDS : std::min(pause * 2, MAX_FAILURE_PAUSE_MILLISECONDS);
        // The pause doubles with each failure in a row and starts over after a success. With a
        // minimum of 10 and a maximum of 100, repeated failures would wait 10, 20, 40, 80, 100 and
        // then stay at 100.
        Threading::Thread::sleep(pause);
    }
    {
        // From here on holds do not wait; a thread held now is let go.
        std::lock_guard<Threading::Mutex> guard(mServerLock);
        // Closing the gate and releasing the held thread happen under one lock and in this order,
        // so no thread can start a new wait that this release would miss.
        mGate.deactivate();
        if (mHolding.breakpointHolding && !mHolding.released) {
            releaseHeldThread();
        }
    }
    // The clean-up deletes the modules: none of their calls may wait or run any more. The
    // server's own calls go on; their results are dropped once the layer is gone.
    if (RPCHelper::getInstance() != nullptr) {
        // No lock is held at this point: forgetting a registrar may have to wait for a running
        // call, and that call may need mServerLock to finish, as in destroyModule().
        RPCHelper::getInstance()->forgetAllRegistrarsBut(&mFunctionRegistrar);
    }
    cleanUpRun();
    RPCHelper::exitAsync();
    // Reset last, so that isServerThread() still answers true for code reached during the
    // clean-up.
    mServerThreadID = 0;
    return result;
}

bool Server::isServerThread() const {
    // Read once into a local, because run() may set the member to 0 between the two tests. 0 means
    // that no server thread runs, and it must not match any caller.
    int const id = mServerThreadID;
    return id != 0 && id == Threading::Thread::getCurrentID();
}

// Expects mServerLock to be held. The layer goes before the dispatcher, so that no message can
// arrive for a dispatcher that is gone. Null pointers are passed over, and the nulls left behind
// are how sendMessage(), registerMessageHandler() and setConnectionLimits() recognise that there
// is no run.
void Server::deleteTransport() {
    if (mConnectionLayer != nullptr) {
        mConnectionLayer->close();
        delete mConnectionLayer;
        mConnectionLayer = nullptr;
    }
    delete mDispatcher;  // and with it every registered handler, the host's too
    mDispatcher = nullptr;
}

// Clients are removed first, while the modules and streams they are tied to still exist; then the
// transport, the modules and the streams go. The assertions at the end check that the tables
// really are empty.
void Server::cleanUpRun() {
    // A thread let go at the end of the run unwinds through the modules deleted below until it
    // leaves enterBreakpoint, which is when it gives the breakpoint lock back.
    Threading::SpinLockGuard breakpoints(mBreakpointLock);
    // Second of the two locks. releaseBreakpointLocks() gives them back in the opposite order, so
    // code that needs both takes mBreakpointLock first.
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    // The layer reports each removal through disconnectClient, which takes the client off the
    // list; a client the layer does not know is disconnected here, so that no module, group or
    // instance keeps pointing at it once it is deleted.
    while (!mConnectedClients.empty()) {
        // Copied out because the removal deletes the ClientInfo it is read from. The front is
        // asked for anew in each round, as the removal takes that entry off the list.
        uint32_t const connectionID = mConnectedClients.front()->connectionID;
        if (mConnectionLayer == nullptr || !mConnectionLayer->removeConnection(connectionID)) {
            disconnectClient(connectionID);
        }
    }
    deleteTransport();
    for (auto it = mModules.begin(); it != mModules.end(); ++it) {
        delete *it;
    }
    mModules.clear();
    deleteNetworkStreams();
    uint32_t const clients = static_cast<uint32_t>(mConnectedClients.size());
    VESK_ASSERT_COND(clients == 0, "", clients << " Clients are still existing");
    VESK_ASSERT_COND(mModules.size() == 0, "", mModules.size() << " Modules are still existing");
    VESK_ASSERT_COND(mNetworkStreams.empty(), "", mNetworkStreams.size() << " NetworkStreams are still existing");
}

// ---- messages and time ---------------------------------------------------------------------

bool Server::registerMessageHandler(Network::Message::MessageHandler* handler) {
    if (handler == nullptr) {
        VESK_ASSERT_ALWAYS("Tried to register a NULL pointer as a new MessageHandler");
        return false;
    }
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    // A dispatcher exists only during a run and is deleted with it, so the host has to register
    // its handlers again after each runAsync().
    if (mDispatcher == nullptr) {
        VESK_ASSERT_ALWAYS("Tried to register a MessageHandler while the debugger server isn't running");
        return false;
    }
    // An accepted handler belongs to the dispatcher, which deletes it at the end of the run. A
    // refused one stays with the caller, just as startRun() deletes its own refused handlers.
    return mDispatcher->registerHandler(handler);
}

bool Server::sendMessage(uint32_t connectionID, Memory::MemoryStream* stream) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    // Without a run the layer is null and the answer is false, so a late RPC result is dropped
    // without an assertion.
    return mConnectionLayer != nullptr && mConnectionLayer->send(connectionID, stream);
}

bool Server::isClientOverLimit(uint32_t connectionID) const {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    return mConnectionLayer != nullptr && mConnectionLayer->isOverLimit(connectionID);
}

// For replies that may come long after the request. If client 7 on connection 3 has left and
// connection 3 now belongs to client 9, the serials differ and nothing is sent. Look-up and send
// share one hold of the lock, so the client cannot change between them.
bool Server::sendMessageToClient(uint32_t connectionID, uint64_t clientSerial, Memory::MemoryStream* stream) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    ClientInfo const* client = findClient(connectionID);
    return client != nullptr && client->serial == clientSerial && sendMessage(connectionID, stream);
}

bool Server::findRPC(BasicString<char> const& name, Reflection::Function::FunctionID& id,
                     Reflection::Function::FunctionRegistrar*& registrar) {
    return findRegisteredRPC(mFunctionRegistrar, name, "Server", id, registrar);
}

namespace {

// The message ID that opens `message` ([in]): an unsigned int value with its type code.
bool readMessageID(IO::Stream& message, uint32_t& messageID) {
    // One byte of type code and four bytes of value. A shorter message or another type code
    // returns false and leaves messageID as it was.
    unsigned char head[5];
    message.seek(0, IO::Stream::SORIGIN_BEGIN);
    if (message.read(head, sizeof(head)) != sizeof(head) || head[0] != Network::Message::STREAM_TYPE_UINT32) {
        return false;
    }
    // The most significant byte comes first: the value bytes 0, 0, 1, 5 give 0x105, which is 261.
    messageID = static_cast<uint32_t>(head[1]) << 24 | static_cast<uint32_t>(head[2]) << 16 |
                static_cast<uint32_t>(head[3]) << 8 | head[4];
    return true;
}

}  // namespace

// Runs the handler with mServerLock held from start to end, which is why handlers may use the
// tables and ClientInfo pointers directly. A message without a readable ID or without a handler is
// counted for its client and dropped.
void Server::dispatchMessage(IO::Stream* message, uint32_t connectionID) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    if (mDispatcher == nullptr || message == nullptr) {
        return;
    }
    uint32_t messageID = 0;
    bool const readable = readMessageID(*message, messageID);
    if (!readable || !mDispatcher->hasHandler(messageID)) {
        noteUnknownMessage(connectionID, readable, messageID);
        return;
    }
    auto const dispatch = [&] {
        // One failed message must not end the server thread, and with it the host.
        Exceptions::runCatching([&] { mDispatcher->dispatch(message, connectionID); },
                                [&](Exceptions::CaughtException const& caught) {
                                    VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                                             "The handler of message " << messageID << " from connection "
                                                                       << connectionID << " failed: " << caught.text);
                                });
    };
    uint32_t const offset = messageID - MessageIDs::breakpointStateMessage;
    ClientInfo const* client = findClient(connectionID);
    // The order of these tests matters: shifting a 64-bit value by 64 or more is undefined, so the
    // offset is checked before the bit. A host handler whose ID happens to lie in the range has no
    // bit set and is dispatched without the filter.
    if (client == nullptr || offset >= 64 || (mProtocolRequests >> offset & 1) == 0) {
        dispatch();  // a host handler's assertions are the host's
        return;
    }
    // Declared before the scope that points to it, so that the scope ends first when the block is
    // left. The serial goes along because the connection ID alone does not identify the client for
    // good.
    ClientAssertionFilter filter(*this, connectionID, client->serial, messageID);
    Debug::ScopedAssertFilter scope(&filter);
    dispatch();
}

// Takes no lock itself, so the caller has to hold mServerLock. Without a layer there is nothing to
// count against, and the answer is true.
bool Server::holdClientRecordBytes(uint32_t connectionID, uint64_t bytes) {
    return mConnectionLayer == nullptr || mConnectionLayer->holdRecordBytes(connectionID, bytes);
}

uint64_t Server::getHeldBytes() const {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    return mConnectionLayer == nullptr ? 0 : mConnectionLayer->getHeldBytes();
}

void Server::noteUnknownMessage(uint32_t connectionID, bool readable, uint32_t messageID) {
    ClientInfo* client = findClient(connectionID);
    // The old count is tested: the first unknown message finds 0 and is logged, the later ones
    // find 1 or more and only add to it. disconnectClient() reports the total.
    if (client == nullptr || client->unknownMessages++ != 0) {
        return;
    }
    if (readable) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Client (" << client->ComputerName.getCString() << ", " << client->UserName.getCString()
                            << ") sent a message of unknown ID " << messageID
                            << "; further unknown messages of this client are only counted");
    } else {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Client (" << client->ComputerName.getCString() << ", " << client->UserName.getCString()
                            << ") sent a message without a readable message ID; further unknown messages of this "
                               "client are only counted");
    }
}

// Limits set here take effect with the next runAsync(). Both checks come before the assignment, so
// a refused set leaves the former limits in force.
bool Server::setConnectionLimits(ConnectionLimits const& limits) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    if (mConnectionLayer != nullptr) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Connection limits can only be set while the debugger server does not run");
        return false;
    }
    if (!limits.isValid()) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Refused connection limits: " << limits.maxConnections << " connections, " << limits.maxBufferedBytes
                                               << " bytes per connection, " << limits.maxFrameBytes
                                               << " bytes per frame, " << limits.maxTotalBufferedBytes
                                               << " bytes in all, " << limits.firstFrameTimeoutMilliseconds
                                               << " ms to the first frame");
        return false;
    }
    mConnectionLimits = limits;
    return true;
}

ConnectionLimits Server::getConnectionLimits() const {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    return mConnectionLimits;
}

void Server::setGameTime(Platform::MilliSeconds const& time) {
    {
        std::lock_guard<Threading::Mutex> guard(mServerLock);
        mGameTime = time;
    }
    // Not under the server lock: a thread inside a break area may be entering a breakpoint,
    // which needs it.
    mBreakAreaLock.lock();
    // Nothing happens between the two calls. Taking the lock just makes the caller wait until it
    // is free, that is, until a thread inside a break area has left it.
    mBreakAreaLock.unlock();
}

Platform::MilliSeconds Server::getSystemTime() { return Platform::Time::getWallTime(); }

HostAddress Server::getListenAddress() const {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    return mListenAddress;
}

bool Server::isBreakpointHolding() const {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    return mHolding.breakpointHolding;
}

// ---- holding and stepping ------------------------------------------------------------------

bool Server::holdBreakpoint(Module* module, BreakpointInstance*, ObjectInstance* instance) {
    // mHolding has room for one held thread only. A second attempt raises an assertion and returns
    // false, and the record of the first stays as it is. The caller must hold mServerLock.
    if (mHolding.breakpointHolding) {
        VESK_ASSERT_ALWAYS("module (" << module->getName().getCString() << ") becomes holding but module ("
                                      << (mHolding.module == nullptr ? "" : mHolding.module->getName().getCString())
                                      << ") is still holding");
        return false;
    }
    clearMakeStepFilter();  // a pending step ends at this hold
    // Written before the wait, because makeContinue() and makeStep() run on other threads and
    // learn from this record which module, and through it which client, may end the hold.
    mHolding = HoldingRecord{true, module, instance, false};
    // Announced at the gate before the server lock goes: a continue dispatched before the wait
    // itself still finds the thread.
    mGate.enterPublic(mServerLock);
    // Cleared by the held thread itself once it is through the gate, not by whoever released it.
    // Until then breakpointHolding stays true with released set, and a further continue finds
    // nothing left to do.
    mHolding = HoldingRecord{false, nullptr, nullptr, false};
    return true;
}

// Grants one pass through the gate and marks the hold as released. Callers hold mServerLock and
// test the mark first, so that one hold gets no second pass. If the gate grants none, the mark
// stays unset and the hold can be released later.
bool Server::releaseHeldThread() {
    if (!mGate.allowOnePublicPass()) {
        return false;
    }
    mHolding.released = true;
    return true;
}

// True when no step is pending, and also for a breakpoint in a module other than the stepped one.
// Within the stepped module both IDs have to match or be ALL_ONES. With a step in module A limited
// to instance 5 and any type, instance 5 of A gives true, instance 6 of A false, and instance 6 of
// module B true.
bool Server::matchesMakeStepFilter(Module* module, uint32_t breakpointTypeID, uint32_t objectInstanceID) {
    MakeStepFilter const& filter = mMakeStepFilter;
    if (filter.client == nullptr) {
        return true;
    }
    if (filter.module == nullptr) {
        VESK_ASSERT_COND(false, "mMakeStepFilter.mModule != NULL", "Internal Error: MakeStep is aktive but no module is set");
        return true;
    }
    if (module != filter.module) {
        return true;
    }
    return (filter.objectInstanceID == ALL_ONES || filter.objectInstanceID == objectInstanceID) &&
           (filter.breakpointTypeID == ALL_ONES || filter.breakpointTypeID == breakpointTypeID);
}

// Drops the client's break flag and pending step first, so this takes effect even when the hold is
// not released. No hold, or one already released, counts as success; a hold in a module of another
// client returns false and goes on waiting.
bool Server::makeContinue(ClientInfo* client) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    client->breakFlag = false;
    if (mMakeStepFilter.client == client) {
        clearMakeStepFilter();
    }
    if (!mHolding.breakpointHolding || mHolding.released) {
        return true;
    }
    if (mHolding.module == nullptr) {
        VESK_ASSERT_COND(false, "mModuleHolding != NULL", "Internal Error: Breakpoint is holding but no holdingModule is set");
        return false;
    }
    if (mHolding.module->getClient() != client) {
        return false;
    }
    if (!releaseHeldThread()) {
        VESK_ASSERT_ALWAYS("Error during make continue in a holding Breakpoint");
        return false;
    }
    return true;
}

// Releases the held thread as a continue does, but leaves a filter behind that limits which
// breakpoints of the module count next. Only the client connected to the holding module may step,
// and only while the hold is not yet released.
bool Server::makeStep(uint32_t connectionID, bool objectInstanceFilter, uint32_t breakpointTypeFilterID) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    if (!mHolding.breakpointHolding || mHolding.released) {
        VESK_ASSERT_ALWAYS("Tried to make step but no Breakpoint is holding");
        return false;
    }
    ClientInfo* client = findClient(connectionID);
    if (client == nullptr) {
        VESK_ASSERT_COND(false, "getClientInfo(clientInfo, connectionID)", "Internal Error: ClientInfo missing");
        return false;
    }
    ClientInfo const* moduleClient = mHolding.module->getClient();
    if (moduleClient != client) {
        VESK_ASSERT_ALWAYS("Client (" << client->ComputerName.getCString() << ", " << client->UserName.getCString()
                                      << ") tried to makeStep but Module (" << mHolding.module->getName().getCString()
                                      << ") that is connected to Client ("
                                      << (moduleClient == nullptr ? "" : moduleClient->ComputerName.getCString())
                                      << ", " << (moduleClient == nullptr ? "" : moduleClient->UserName.getCString())
                                      << ") has a holding breakpoint");
        return false;
    }
    client->breakFlag = false;
    // The filter has to be complete before the release below, as the thread may reach its next
    // breakpoint right after it.
    mMakeStepFilter.module = mHolding.module;
    // Limits the step to the instance that holds now, or leaves it open. The type ID is taken as
    // given, so a caller that accepts any type passes the all-ones value itself.
    mMakeStepFilter.objectInstanceID = objectInstanceFilter ? mHolding.objectInstance->getID() : ALL_ONES;
    mMakeStepFilter.breakpointTypeID = breakpointTypeFilterID;
    mMakeStepFilter.client = client;
    if (!releaseHeldThread()) {
        VESK_ASSERT_ALWAYS("Error during make step in a holding Breakpoint");
        return false;
    }
    return true;
}

void Server::setBreakflagClient(ClientInfo* client) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    ClientInfo* known = client == nullptr ? nullptr : findClient(client->connectionID);
    if (known == nullptr) {
        VESK_ASSERT_ALWAYS("Tried to set Breakflag for unknown Client");
        return;
    }
    known->breakFlag = true;
}

// For a thread that owns both locks: gives back one level of each, in the reverse of the order in
// which cleanUpRun() takes them.
void Server::releaseBreakpointLocks() {
    mServerLock.unlock();
    mBreakpointLock.unlock();
}

// The null client is what switches the filter off. The other members are reset too, so that no
// module pointer outlives the step it was set for.
void Server::clearMakeStepFilter() {
    mMakeStepFilter.client = nullptr;
    mMakeStepFilter.module = nullptr;
    mMakeStepFilter.objectInstanceID = ALL_ONES;
    mMakeStepFilter.breakpointTypeID = ALL_ONES;
}

// ---- clients -------------------------------------------------------------------------------

bool Server::notifyNewConnection(uint32_t connectionID) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    // findClient() stops at the first match, so a second record with the same ID would never be
    // found.
    if (findClient(connectionID) != nullptr) {
        VESK_ASSERT_ALWAYS("Tried to notify about a connection that is already known within the server");
        return false;
    }
    // The serial is drawn once per accepted connection and outlasts the connection ID as a mark of
    // identity: RPC replies and the ownership of network streams are checked against it.
    ClientInfo* client = Memory::checkedNew(new (getAllocatorOrTemp()) ClientInfo(connectionID, gNextClientSerial++));
    try {
        mConnectedClients.push_back(client);
    } catch (...) {
        // The list did not take the pointer, so this is the last place that can delete the record.
        delete client;
        throw;
    }
    return true;
}

// Differs from findClient() in that a miss raises an assertion; it suits callers for whom the
// client has to exist. On a miss the output pointer is left unchanged. The caller holds
// mServerLock.
bool Server::getClientInfo(ClientInfo*& out, uint32_t connectionID) {
    ClientInfo* client = findClient(connectionID);
    if (client != nullptr) {
        out = client;
        return true;
    }
    VESK_ASSERT_ALWAYS("Internal error: missing ClientInfo for connectionID ("
                       << connectionID << "), known Clients (" << mConnectedClients.size() << ")");
    return false;
}

bool Server::getClientToDisconnect(ClientInfo*& out, uint32_t connectionID) {
    if (getClientInfo(out, connectionID)) {
        return true;
    }
    VESK_ASSERT_COND(false, "getClientInfo(ownClInfo, connectionID)", "Tried to disconnect unkown Client (not connected)");
    return false;
}

// Removes everything that points to the client before its record is deleted: step filter, held
// thread, modules, streams. The counts kept in the record are logged last, since they go with it.
// Returns false if the connection is unknown.
bool Server::disconnectClient(uint32_t connectionID) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    ClientInfo* ownClInfo = nullptr;
    if (!getClientToDisconnect(ownClInfo, connectionID)) {
        return false;
    }
    if (mMakeStepFilter.client == ownClInfo) {
        clearMakeStepFilter();
    }
    // Has to come before the modules are disconnected: this test and the one in makeContinue()
    // compare the holding module's client, and once that tie is cut neither would let the thread
    // go.
    if (mHolding.breakpointHolding && mHolding.module != nullptr && mHolding.module->getClient() == ownClInfo) {
        makeContinue(ownClInfo);  // the held thread must not wait for a client that is gone
    }
    for (auto it = mModules.begin(); it != mModules.end(); ++it) {
        Module* module = *it;
        ClientInfo* clInfo = module->getClient();
        if (clInfo != nullptr && clInfo->connectionID == connectionID) {
            VESK_ASSERT_COND(ownClInfo == clInfo, "ownClInfo == clInfo",
                             "Internal Error: module has a matching socket but not the same clientInfo");
            module->disconnectClient();
        }
    }
    retireNetworkStreamsOf(*ownClInfo);
    for (ClientInfo::RaisedAssertion const& raised : ownClInfo->raisedAssertions) {
        // Without repeats there is nothing to add to the first report.
        if (raised.repeats == 0) {
            continue;
        }
        VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE,
                 "Client (" << ownClInfo->ComputerName.getCString() << ", " << ownClInfo->UserName.getCString()
                            << ") raised " << raised.repeats
                            << " more assertions like this one, only counted: " << raised.text.getCString());
    }
    if (ownClInfo->unkeptAssertions != 0) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE,
                 "Client (" << ownClInfo->ComputerName.getCString() << ", " << ownClInfo->UserName.getCString()
                            << ") raised " << ownClInfo->unkeptAssertions
                            << " assertions of kinds beyond those kept, only the first shown");
    }
    // The first unknown message and the first unknown module ID were logged when they came, so a
    // summary is worth a record only from the second on.
    if (ownClInfo->unknownMessages > 1 || ownClInfo->unknownModules > 1) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE,
                 "Client (" << ownClInfo->ComputerName.getCString() << ", " << ownClInfo->UserName.getCString()
                            << ") sent " << ownClInfo->unknownMessages << " messages of unknown IDs and named "
                            << ownClInfo->unknownModules << " unknown module IDs");
    }
    VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE,
             "Disconnecting client (name: " << ownClInfo->ComputerName.getCString()
                                            << ", user: " << ownClInfo->UserName.getCString() << ")");
    removeClientInfo(connectionID);
    return true;
}

// Ends the life of the ClientInfo. Every pointer to it is invalid afterwards, so
// disconnectClient() calls this as its last step.
void Server::removeClientInfo(uint32_t connectionID) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    ClientInfo* client = nullptr;
    if (!getClientToDisconnect(client, connectionID)) {
        return;
    }
    auto iter = std::find(mConnectedClients.begin(), mConnectedClients.end(), client);
    if (iter == mConnectedClients.end()) {
        VESK_ASSERT_COND(false, "iter != mConnectedClients.end()", "Internal Error: Client not found");
        return;
    }
    mConnectedClients.erase(iter);
    delete client;
}

bool Server::setClientInfo(BasicString<char> const& computerName, uint32_t connectionID,
                           BasicString<char> const& userName, uint32_t protocolVersion) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    // The client's names are kept, logged and quoted by their first bytes only: a client may
    // send names of megabytes, and every client may.
    BasicString<char> computer = boundedPeerText(computerName);
    BasicString<char> user = boundedPeerText(userName);
    // Tested before the names are stored, so a client with another protocol version leaves its
    // record as it was. The false return is the only sign the caller gets besides the log.
    if (protocolVersion != PROTOCOL_VERSION) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE,
                 "Client (" << computer.getCString() << ", " << user.getCString()
                            << ") tried to connected with wrong protocolNumber (" << protocolVersion
                            << ") server uses (" << PROTOCOL_VERSION << ")");
        return false;
    }
    ClientInfo* client = findClient(connectionID);
    if (client == nullptr) {
        VESK_ASSERT_ALWAYS("Tried to set ClientInfo (" << computer << ", " << user << ") for not connected socket");
        return false;
    }
    // Exchanges the texts instead of copying them; the former names end up in the two locals and
    // vanish with them.
    client->ComputerName.swap(computer);
    client->UserName.swap(user);
    VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE,
             "Connected client (name: " << client->ComputerName.getCString()
                                        << ", user: " << client->UserName.getCString() << ")");
    return true;
}

// ---- module connect and disconnect ---------------------------------------------------------

ClientInfo* Server::findClient(uint32_t connectionID) const {
    // Takes no lock: both the walk over the list and the pointer returned are good only while the
    // caller keeps mServerLock.
    for (ClientInfo* client : mConnectedClients) {
        if (client->connectionID == connectionID) {
            return client;
        }
    }
    return nullptr;
}

namespace {

BasicString<char> clientText(ClientInfo const& client) {
    return BasicString<char>("Client (") + client.ComputerName + ", " + client.UserName + ")";
}

}  // namespace

// Tells the client the outcome by a code: 0 connected, 1 unknown or not attached, 2 held by
// another client, 3 already held by this one. With forceConnect, a module held by another client
// is taken from it instead of answering 2. An unknown connection raises an assertion and gets no
// reply.
bool Server::connectModule(BasicString<char> const& name, uint32_t connectionID, uint32_t version,
                           bool forceConnect) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    ClientInfo* myClientInfo = findClient(connectionID);
    if (myClientInfo == nullptr) {
        VESK_ASSERT_ALWAYS(
            "Tried to connect client to module but the connectionID determining the client isn't known within the "
            "server");
        return false;
    }
    // The name the client asked for is quoted by its first bytes; a module's own name, which
    // the reply repeats once one is found, is the host's.
    BasicString<char> const moduleText = boundedPeerText(name) + ", version: " + BasicString<char>(version);
    Module* module = nullptr;
    if (!getModule(module, name, version)) {
        sendConnectModuleReply(connectionID, boundedPeerText(name), version, 1,
                               clientText(*myClientInfo) + " tried to connect to unknown module: " + moduleText,
                               nullptr);
        return false;
    }
    BasicString<char> const& moduleName = module->getName();
    if (!module->isAttached()) {
        sendConnectModuleReply(connectionID, moduleName, version, 1,
                               clientText(*myClientInfo) + " tried to connect to known module ( " + moduleText +
                                   " ) that isn't attached",
                               nullptr);
        return false;
    }
    BasicString<char> const secondTime =
        clientText(*myClientInfo) + " tried to connect to module: " + moduleText + ") for second time (is already connected)";
    ClientInfo* holder = module->getClient();
    if (holder == myClientInfo) {
        sendConnectModuleReply(connectionID, moduleName, version, 3, secondTime, nullptr);
        return false;
    }
    if (holder != nullptr) {
        if (!forceConnect) {
            sendConnectModuleReply(connectionID, moduleName, version, 2, secondTime, nullptr);
            return false;
        }
        // The former client is kept in holder because the module no longer names it after this
        // call. Only its tie to the module ends; its record stays in the client list, so its
        // connection ID can still be used for the message.
        module->disconnectClient();
        sendModuleDisconnectForced(holder->connectionID, module->getModuleID(), *myClientInfo);
    }
    // The reply goes out before the module announces anything to its new client.
    sendConnectModuleReply(connectionID, moduleName, version, 0, BasicString<char>(), module);
    module->connectClient(myClientInfo);
    return true;
}

bool Server::sendConnectModuleReply(uint32_t connectionID, BasicString<char> const& name, uint32_t version,
                                    uint8_t code, BasicString<char> const& text, Module const* module) {
    return sendServerMessage(*this, connectionID, "Couldn't send successful module connect message to client",
                             [&](Network::Message::MessageBuilder& builder) {
                                 builder.write(static_cast<unsigned int>(MessageIDs::connectModuleReply));
                                 builder.write(name);
                                 builder.write(static_cast<unsigned int>(version));
                                 builder.write(static_cast<unsigned char>(code));
                                 builder.write(text);
                                 // Only a success carries the module ID and the breakpoint types.
                                 // The module pointer may therefore be null for the other codes
                                 // but not for 0.
                                 if (code == 0) {
                                     builder.write(static_cast<unsigned int>(module->getModuleID()));
                                     module->writeBreakpointTypes(builder);
                                 }
                             });
}

// Goes to the client that lost the module and names the one that took it over.
bool Server::sendModuleDisconnectForced(uint32_t connectionID, uint32_t moduleID, ClientInfo const& newClient) {
    return sendServerMessage(*this, connectionID, "Couldn't send module disconnect forced message to client",
                             [&](Network::Message::MessageBuilder& builder) {
                                 builder.write(static_cast<unsigned int>(MessageIDs::moduleDisconnectForcedMessage));
                                 builder.write(static_cast<unsigned int>(moduleID));
                                 builder.write(newClient.ComputerName);
                                 builder.write(newClient.UserName);
                             });
}

// Answers with code 0 when the module was disconnected, 1 when the ID is unknown and 2 when the
// module belongs to another client or to none. The return value is that of sending the reply, so a
// refusal with code 1 or 2 can still return true.
bool Server::disconnectModule(uint32_t moduleID, uint32_t connectionID) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    ClientInfo* myClientInfo = findClient(connectionID);
    if (myClientInfo == nullptr) {
        VESK_ASSERT_ALWAYS(
            "Tried to disconnect client to module but the socket determining the client isn't known within the server");
        return false;
    }
    uint8_t code = 0;
    BasicString<char> text;
    Module* module = nullptr;
    if (!getModuleForClient(module, moduleID, connectionID)) {
        code = 1;
        text = clientText(*myClientInfo) + " tried to disconnect from module: " + BasicString<char>(moduleID) +
               " that isn't known";
    } else if (module->getClient() != myClientInfo) {
        code = 2;
        text = clientText(*myClientInfo) + " tried to disconnect from module: " + BasicString<char>(moduleID) +
               " that isn't connected to this Client";
    } else {
        // A thread held in this module is let go while the module still has its client, because
        // makeContinue() compares that client with the one passed in.
        if (mHolding.breakpointHolding && mHolding.module == module) {
            makeContinue(myClientInfo);
        }
        module->disconnectClient();
    }
    return sendServerMessage(*this, connectionID, "Couldn't send successful module disconnect message to client",
                             [&](Network::Message::MessageBuilder& builder) {
                                 builder.write(static_cast<unsigned int>(MessageIDs::disconnectModuleReply));
                                 builder.write(static_cast<unsigned int>(moduleID));
                                 builder.write(static_cast<unsigned char>(code));
                                 builder.write(text);
                             });
}

// ---- modules -------------------------------------------------------------------------------

Module* Server::createModule(BasicString<char> const& name, uint32_t const& version, uint32_t maxHistoryLength) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    Module* existing = nullptr;
    // Name and version together identify a module, so the same name with another version is
    // accepted as a separate one.
    if (getModule(existing, name, version)) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Tried to register already registered module (name: " << name.getCString() << ", version: " << version
                                                                       << ")");
        return nullptr;
    }
    if (maxHistoryLength == 0) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Tried to create Module with historyLength=0 -> debugger needs history to report holding breakpoints");
        return nullptr;
    }
    // The slot is reserved first because the module is given its ID on construction. If the
    // construction throws, the slot is handed back, or the ID would stay taken with no module
    // behind it.
    uint32_t const id = mModules.allocateID();
    Module* module;
    try {
        module = Memory::checkedNew(new (getAllocatorOrTemp()) Module(name, version, id, this, maxHistoryLength));
    } catch (...) {
        mModules.set(id, nullptr);  // give the slot back
        mModules.remove(id);
        throw;
    }
    mModules.set(id, module);
    VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE,
             "Registered new module (name: " << name.getCString() << ", version: " << version << ", id: " << id
                                             << " )");
    return module;
}

// Deletes a module at the host's request and sets the caller's pointer to null, but only on
// success; after a refusal the module and the pointer are as before. The client is told and
// detached first, then the module leaves the table, its running calls are waited for, and it is
// deleted last.
bool Server::destroyModule(Module*& module) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    if (module == nullptr) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR, "Tried to destroyModule that is a NULL pointer");
        return false;
    }
    uint32_t const id = module->getModuleID();
    if (!mModules.isValidID(id)) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Tried to unregister unknown module (name: " << module->getName().getCString() << ", version: "
                                                              << module->getVersion() << ", id: " << id << " )");
        return false;
    }
    Module* other = mModules.get(id);
    // A valid ID is not enough. The slot has to hold this very object, or the removal below would
    // take another module out of the table.
    if (other != module) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Tried to unregister module (name: "
                     << module->getName().getCString() << ", version: " << module->getVersion() << ", id: " << id
                     << " ) but its moduleID is occupied by another module (name: "
                     << (other == nullptr ? "" : other->getName().getCString())
                     << ", version: " << (other == nullptr ? 0u : other->getVersion())
                     << ", id: " << (other == nullptr ? id : other->getModuleID()) << " )");
        return false;
    }
    if (module->isBreakpointHolding()) {
        // The held thread still runs through the module's tree when it is let go.
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Tried to destroy module (name: " << module->getName().getCString() << ", version: "
                                                   << module->getVersion() << ", id: " << id
                                                   << " ) while one of its breakpoints holds");
        return false;
    }
    RPCHelper* rpc = RPCHelper::getInstance();
    // Such a call would have to wait in forgetRegistrar() for itself to finish, which would never
    // happen.
    if (rpc != nullptr && rpc->isRunningCallOf(&module->getFunctionRegistrar())) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Tried to destroy module (name: " << module->getName().getCString() << ", version: "
                                                   << module->getVersion() << ", id: " << id
                                                   << " ) from within one of its remote procedures");
        return false;
    }
    ClientInfo* client = module->getClient();
    if (client != nullptr) {
        sendServerMessage(*this, client->connectionID, "Couldn't send module shutdown message to client",
                          [id](Network::Message::MessageBuilder& builder) {
                              builder.write(static_cast<unsigned int>(MessageIDs::moduleShutdownMessage));
                              builder.write(static_cast<unsigned int>(id));
                          });
        module->disconnectClient();
    }
    mModules.remove(id);
    if (rpc != nullptr) {
        // Out of the table, no request finds the module any more. A call of it that runs may
        // need the server lock to finish, so it is waited for without any level of the lock:
        // a host handler calls this with the dispatch's level held too.
        unsigned int const levels = mServerLock.unlockFully();
        rpc->forgetRegistrar(&module->getFunctionRegistrar());
        // Takes back as many levels as were given up. With one level from the dispatch and one
        // from the guard above, 2 are released and 2 restored, so the later unlocks still match.
        mServerLock.relock(levels);
    }
    delete module;
    module = nullptr;
    return true;
}

// Logs each miss, while getModuleForClient() does so once per client. The output is written on
// success only, and as the lock is given back on return, the pointer is good only until the module
// is destroyed.
bool Server::getModule(Module*& out, uint32_t const& moduleID) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    if (!mModules.isValidID(moduleID)) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR, "Tried to get unknown module via moduleID: " << moduleID);
        return false;
    }
    Module* module = mModules.get(moduleID);
    if (module == nullptr) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Registered Modules has a NULL pointer to moduleID: " << moduleID);
        return false;
    }
    out = module;
    return true;
}

bool Server::getModuleForClient(Module*& out, uint32_t moduleID, uint32_t connectionID) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    // The ID is validated before it is used for the access, and an entry that is null counts as
    // unknown as well.
    Module* module = mModules.isValidID(moduleID) ? mModules.get(moduleID) : nullptr;
    if (module != nullptr) {
        out = module;
        return true;
    }
    // A client may name any number; one record per client keeps it from flooding the log.
    ClientInfo* client = findClient(connectionID);
    if (client != nullptr && client->unknownModules++ == 0) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Client (" << client->ComputerName.getCString() << ", " << client->UserName.getCString()
                            << ") named unknown module ID " << moduleID
                            << "; further unknown module IDs of this client are only counted");
    }
    return false;
}

// A miss is not logged here: for createModule() it is the normal case, and connectModule() answers
// the client itself.
bool Server::getModule(Module*& out, BasicString<char> const& name, uint32_t const& version) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    for (auto it = mModules.begin(); it != mModules.end(); ++it) {
        Module* module = *it;
        if (module != nullptr && module->getName() == name && module->getVersion() == version) {
            out = module;
            return true;
        }
    }
    return false;
}

// ---- network streams -----------------------------------------------------------------------

bool Server::getNetworkStream(NetworkStream*& out, uint32_t networkStreamID) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    auto found = mNetworkStreams.find(networkStreamID);
    if (found == mNetworkStreams.end()) {
        // A stream whose client has left can still be looked up by its ID, but a registered one
        // takes precedence.
        found = mLeftNetworkStreams.find(networkStreamID);
        if (found == mLeftNetworkStreams.end()) {
            return false;
        }
    }
    out = found->second;
    // From now on the host may keep the pointer, so deregistering or losing the client no longer
    // deletes the stream but sets it aside until the end of the run.
    out->mHandedOut = true;
    return true;
}

bool Server::registerNetworkStream(BasicString<char> const& name, uint32_t networkStreamID, uint32_t length,
                                   uint32_t connectionID) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    ClientInfo* client = findClient(connectionID);
    if (client == nullptr) {
        VESK_ASSERT_ALWAYS("Internal Error: ClientInfo missing during: Tried to register a new NetworkStream");
        return false;
    }
    // Stream IDs are shared by all clients, so an ID that is registered is refused whoever owns
    // it. The second test limits the table as a whole.
    if (mNetworkStreams.count(networkStreamID) != 0 || mNetworkStreams.size() >= MAX_NETWORK_STREAMS) {
        return false;
    }
    uint32_t ownStreams = 0;
    for (auto const& entry : mNetworkStreams) {
        // Counted by serial, so a stream left over from an earlier client with the same connection
        // ID is not charged to this one.
        ownStreams += entry.second->mOwnerSerial == client->serial ? 1 : 0;
    }
    // The new stream is not part of the count yet: with a limit of 8, a count of 7 lets the eighth
    // in and a count of 8 refuses the ninth.
    if (ownStreams >= MAX_NETWORK_STREAMS_PER_CLIENT) {
        return false;
    }
    NetworkStream* stream =
        Memory::checkedNew(new (getAllocatorOrTemp()) NetworkStream(this, networkStreamID, name, length, connectionID));
    stream->mOwnerSerial = client->serial;
    try {
        mNetworkStreams.emplace(networkStreamID, stream);
    } catch (...) {
        delete stream;
        throw;
    }
    // Only the look-up entry goes. The former stream itself is owned by mRetiredNetworkStreams and
    // lives on until the end of the run.
    mLeftNetworkStreams.erase(networkStreamID);  // the new stream is the one the ID names now
    return true;
}

bool Server::deregisterNetworkStream(uint32_t networkStreamID, uint32_t connectionID) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    NetworkStream* stream = findOwnedNetworkStream(networkStreamID, connectionID);
    if (stream == nullptr) {
        return false;
    }
    if (!stream->mHandedOut) {
        // Nobody but the registry knows it, and no reader can be inside it.
        mNetworkStreams.erase(networkStreamID);
        delete stream;
        return true;
    }
    // Kept until the end of the run: the host may still hold the pointer.
    mRetiredNetworkStreams.push_back(stream);
    // Erased only after the stream is in the retired list: if push_back() throws, the stream is
    // still registered and gets deleted with the others.
    mNetworkStreams.erase(networkStreamID);
    // Unlike a stream whose client has left, this one is not entered in mLeftNetworkStreams, so
    // getNetworkStream() stops finding it.
    stream->close();
    stream->detach();
    return true;
}

bool Server::updateNetworkStream(uint32_t networkStreamID, uint32_t connectionID, IO::Stream& data) {
    std::lock_guard<Threading::Mutex> guard(mServerLock);
    // A client can update its own streams only. The ID of another client's stream gives null too
    // and ends in the same assertion as an unknown ID.
    NetworkStream* stream = findOwnedNetworkStream(networkStreamID, connectionID);
    if (stream == nullptr) {
        VESK_ASSERT_ALWAYS("Tried to update unknown NetworkStream");
        return false;
    }
    if (!stream->updateData(data)) {
        VESK_ASSERT_ALWAYS("Update of NetworkStream resulted in Error");
        return false;
    }
    return true;
}

void Server::retireNetworkStreamsOf(ClientInfo const& client) {
    // The iterator is moved by hand, because erasing an entry invalidates it and erase() returns
    // the next one.
    for (auto it = mNetworkStreams.begin(); it != mNetworkStreams.end();) {
        NetworkStream* const stream = it->second;
        if (stream->mOwnerSerial != client.serial) {
            ++it;
            continue;
        }
        if (!stream->mHandedOut) {
            it = mNetworkStreams.erase(it);  // nobody but the registry knows it
            delete stream;
            continue;
        }
        // Kept until the end of the run, as the host may hold it; the reads of a stream whose
        // client is gone answer 0. Without memory for the list entry it stays registered.
        stream->detach();
        // Tells which step failed if the lambda throws. False means the list did not take the
        // stream, so it has to stay in the table to be deleted later. True with a failed entry in
        // mLeftNetworkStreams means the list owns it, and it must leave the table or it would be
        // deleted twice; only the look-up by ID is lost.
        bool retired = false;
        Exceptions::runCatching(
            [&] {
                mRetiredNetworkStreams.push_back(stream);
                retired = true;
                mLeftNetworkStreams[it->first] = stream;
            },
            [](Exceptions::CaughtException const&) {});
        it = retired ? mNetworkStreams.erase(it) : std::next(it);
    }
}

// Returns null alike for an unknown stream, an unknown client and a stream of someone else. The
// caller holds mServerLock.
NetworkStream* Server::findOwnedNetworkStream(uint32_t networkStreamID, uint32_t connectionID) const {
    auto const found = mNetworkStreams.find(networkStreamID);
    ClientInfo const* client = findClient(connectionID);
    // The serial, not the connection ID: a later client may have the same connection ID.
    if (found == mNetworkStreams.end() || client == nullptr || client->serial != found->second->mOwnerSerial) {
        return nullptr;
    }
    return found->second;
}

void Server::deleteNetworkStreams() {
    // Each stream lets its reader go and waits until it has left; a reader needs no lock of
    // ours for that.
    for (auto const& entry : mNetworkStreams) {
        delete entry.second;
    }
    mNetworkStreams.clear();
    // This map owns nothing: its pointers are also in mRetiredNetworkStreams, whose streams are
    // deleted next, so deleting them here would free them twice.
    mLeftNetworkStreams.clear();
    for (NetworkStream* stream : mRetiredNetworkStreams) {
        delete stream;
    }
    mRetiredNetworkStreams.clear();
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
