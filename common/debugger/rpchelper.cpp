/*
 * Carries a remote call from the server thread to the helper's thread and its result back.
 * queueCall appends to mQueue; run moves the whole queue into mBatch, and processQueue takes
 * single calls from there, which processCall decodes, executes and answers through sendResult.
 * mQueueLock guards both lists, the flags and mRunningRegistrar, but is not held while a host
 * function runs. mRunningRegistrar tells forgetCalls which registrar is in use, so that a
 * registrar can be withdrawn while the helper runs. The instance must exist before runAsync, and
 * the thread must be joined before the instance is deleted.
 */
#include "debugger/clientassertionfilter.h"
#include "debugger/messageids.h"
#include "debugger/rpchelper.h"
#include "debugger/servermessage.h"
#include "exceptions/caughtexception.h"
#include "network/message/streamtypes.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/network/message/messagereader.h>
#include <vesk/common/reflection/datatype/datatypebase.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/common/reflection/function/functionargumentlist.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/threading/thread.h>

#include <mutex>
#include <type_traits>

namespace VESK {
namespace Common {
namespace Debugger {

using Reflection::Datatype::DatatypeID;
using Reflection::Function::FunctionArgumentList;
using Reflection::Function::FunctionID;
using Reflection::Function::FunctionRegistrar;

namespace {

RPCHelper* gInstance = nullptr;
// Non-null from a successful runAsync until stopThread has joined the thread; this is what counts
// as "running" here.
Threading::Thread* gThread = nullptr;

// A value read from a message: an empty container on the helper's allocator, a default
// value of every other type.
template <class T>
struct ReadTarget {
    // The allocator is ignored but accepted, so that setValueFromStream can construct either form
    // with one expression. `value()` makes plain numbers start at zero.
    explicit ReadTarget(SharedPtr<Memory::Allocator> const&) : value() {}
    T value;
};
template <class E>
struct ReadTarget<Container::Vector<E>> {
    explicit ReadTarget(SharedPtr<Memory::Allocator> const& allocator) : value(allocator) {}
    Container::Vector<E> value;
};

}  // namespace

bool findRegisteredRPC(FunctionRegistrar& registrar, BasicString<char> const& name, BasicString<char> const& owner,
                       FunctionID& id, FunctionRegistrar*& found) {
    Container::Vector<FunctionID> const* declared = registrar.getFunctionIDs(name);
    // An empty list counts as undeclared too, because front() below needs at least one entry.
    if (declared == nullptr || declared->empty()) {
        return false;
    }
    VESK_ASSERT_COND(declared->size() == 1, "(foundRPC->size() == 1)",
                     "The called RPC isn't unique by name ( " << name << " ) within " << owner << ", found ( "
                                                              << declared->size()
                                                              << " ) registered RPC for given name");
    id = declared->front();
    found = &registrar;
    return true;
}

// ---- lifecycle -----------------------------------------------------------------------------

RPCHelper::RPCHelper(Server* server)
    : mServer(server),
      mQueue(getAllocatorOrTemp()),
      mBatch(getAllocatorOrTemp()),
      mRunning(true),
      mAnnounced(false),
      mRunningRegistrar(nullptr),
      mThreadID(0) {}

RPCHelper::~RPCHelper() { clearQueue(); }

void RPCHelper::createInstance(SharedPtr<Memory::Allocator> const& allocator) {
    if (gInstance != nullptr) {
        VESK_ASSERT_ALWAYS("there is already an instance of RPCHelper");
        return;
    }
    gInstance = Memory::checkedNew(new (allocator) RPCHelper(Server::getInstance()));
}

void RPCHelper::destroyInstance() {
    if (gInstance == nullptr) {
        VESK_ASSERT_ALWAYS("There isn't a RPCHelper to destroy");
        return;
    }
    // Without a thread there is nothing to stop and the instance is deleted directly. When
    // stopThread refuses, instance and thread both stay as they are.
    if (gThread != nullptr && !gInstance->stopThread()) {
        return;  // on the helper's own thread: it cannot wait for itself
    }
    delete gInstance;
    gInstance = nullptr;
}

RPCHelper* RPCHelper::getInstance() { return gInstance; }

bool RPCHelper::isHelperThread() {
    if (gInstance == nullptr) {
        return false;
    }
    int const id = gInstance->mThreadID;
    // 0 stands for "no helper thread", so it is ruled out before the comparison.
    return id != 0 && id == Threading::Thread::getCurrentID();
}

bool RPCHelper::runAsync() {
    if (gThread != nullptr) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "There is already a running RPCHelper: use getInstance() instead of starting a new one");
        return false;
    }
    if (gInstance == nullptr) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "Forgot to call createInstance() before runAsync() ? RPCHelper instance missing");
        return false;
    }
    // Gate and flags are set before the thread exists: run looks at mRunning first, and after an
    // earlier stop it is still false, which would end the new thread at once.
    gInstance->mGate.activate();
    {
        std::lock_guard<Threading::Mutex> guard(gInstance->mQueueLock);
        gInstance->mRunning = true;
        gInstance->mAnnounced = false;
    }
    Threading::Thread* thread = Memory::checkedNew(new (gInstance->getAllocatorOrTemp())
                                                       Threading::Thread(gInstance, "RPCHelper Thread", THREAD_STACK_SIZE));
    // gThread is still null here, so a later runAsync can try again.
    if (!thread->hasHandle()) {  // the thread's assertion told why
        delete thread;
        gInstance->mGate.close();
        return false;
    }
    gThread = thread;
    return true;
}

bool RPCHelper::exitAsync() {
    if (gInstance == nullptr) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "RPCHelper instance doesn't exist, did you call destroyInstance before");
        return false;
    }
    if (gThread == nullptr) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                 "RPCHelper thread isn't running - did you start RPCHelper with runAsync() ?");
        return false;
    }
    return gInstance->stopThread();
}

bool RPCHelper::stopThread() {
    if (isHelperThread()) {
        VESK_ASSERT_ALWAYS(OWN_THREAD_TEXT);
        return false;
    }
    {
        // The flag and the gate change under the lock that run holds from its look at mRunning
        // until it enters the gate. The thread therefore either sees the stop or is already at the
        // gate; it cannot slip in between. Clearing mAnnounced keeps a late queueCall from letting
        // a pass through the closed gate.
        std::lock_guard<Threading::Mutex> guard(mQueueLock);
        mRunning = false;
        mAnnounced = false;
        mGate.close();
    }
    // Joined without the lock, which the thread still needs to finish its batch and clear the
    // queue; holding it here would deadlock.
    gThread->join();
    delete gThread;
    gThread = nullptr;
    return true;
}

// ---- the queue -----------------------------------------------------------------------------

void RPCHelper::queueCall(RPCCall const& call) {
    std::lock_guard<Threading::Mutex> guard(mQueueLock);
    // Only mQueue counts. While a batch of 1024 calls runs, another 1024 can wait behind it.
    if (mQueue.size() >= MAX_QUEUED_CALLS) {
        VESK_ASSERT_ALWAYS("RPC queue is full: the RPC (" << call.name << ") is dropped");
        delete call.arguments;
        return;
    }
    // The stream belongs to this method from the start, so it is freed here when the append
    // throws.
    try {
        mQueue.push_back(call);
    } catch (...) {
        delete call.arguments;
        throw;
    }
    // One announcement gives one pass. If two calls arrive while the thread waits, the first
    // clears the flag and opens the gate, the second is only appended, and the thread then takes
    // both in one batch.
    if (mAnnounced) {
        mAnnounced = false;
        mGate.allowOnePublicPass();
    }
}

int RPCHelper::run() {
    mThreadID = Threading::Thread::getCurrentID();
    for (;;) {
        {
            std::unique_lock<Threading::Mutex> lock(mQueueLock);
            if (!mRunning) {
                break;
            }
            if (mQueue.empty()) {
                // Looked at and announced under the lock that queueCall takes: a call queued
                // from now on lets the thread through, even before it waits.
                mAnnounced = true;
                // The lock is handed to the gate because queueCall and stopThread must be able to
                // take it to let the thread go on.
                mGate.enterPublic(lock);
                mAnnounced = false;
                // A pass may mean a new call or a stop, so both conditions are looked at again
                // from the top.
                continue;
            }
            // Takes all waiting calls at once. Later ones collect in mQueue and are not looked at
            // before this batch is done, which keeps the order of arrival; mRunning is not looked
            // at before then either.
            mBatch.splice(mBatch.end(), mQueue);
        }
        processQueue();
    }
    clearQueue();
    mThreadID = 0;
    return 0;
}

void RPCHelper::processQueue() {
    for (;;) {
        CallList current(getAllocatorOrTemp());
        {
            std::lock_guard<Threading::Mutex> guard(mQueueLock);
            if (mBatch.empty()) {
                return;
            }
            // Taking the call out and marking its registrar happen under one lock, so forgetCalls
            // finds each call either in a list or as the running one, never in neither place.
            current.splice(current.end(), mBatch, mBatch.begin());
            mRunningRegistrar = current.front().registrar;
        }
        // A host function that throws fails its call alone; the helper goes on with the next.
        RPCCall const& call = current.front();
        Exceptions::runCatching([&] { processCall(call); }, [&](Exceptions::CaughtException const& caught) {
            VESK_LOG(Library::getLogReporter(), Debug::LT_ERROR,
                     "The remote procedure " << call.name.getCString() << " called by connection "
                                             << call.connectionID << " failed: " << caught.text);
        });
        // processCall normally did this before sending its result, and repeating it does no harm.
        // It matters after an exception or unreadable arguments, when forgetCalls would otherwise
        // wait on a call that is over.
        endRunningCall();  // also when the call was abandoned
        delete current.front().arguments;
    }
}

void RPCHelper::clearQueue() {
    std::lock_guard<Threading::Mutex> guard(mQueueLock);
    // The lists hold plain pointers, so clearing them alone would leak the argument streams.
    for (RPCCall const& call : mQueue) {
        delete call.arguments;
    }
    mQueue.clear();
    for (RPCCall const& call : mBatch) {
        delete call.arguments;
    }
    mBatch.clear();
}

void RPCHelper::endRunningCall() {
    {
        std::lock_guard<Threading::Mutex> guard(mQueueLock);
        mRunningRegistrar = nullptr;
    }
    // Wakes all waiters, since several threads may wait for different registrars and each checks
    // its own condition.
    mCallEnded.notify_all();
}

// First removes the waiting calls, so that none of them can start, then waits for the running one.
// The wait gives up the lock, which endRunningCall needs to report the end.
template <class Drop>
void RPCHelper::forgetCalls(Drop drop) {
    std::unique_lock<Threading::Mutex> lock(mQueueLock);
    for (CallList* list : {&mQueue, &mBatch}) {
        for (auto it = list->begin(); it != list->end();) {
            if (drop(it->registrar)) {
                delete it->arguments;
                it = list->erase(it);
            } else {
                ++it;
            }
        }
    }
    // On the helper's own thread the running call is the caller itself, so waiting would never
    // end.
    if (!isHelperThread()) {
        // Null has to be tested first: the condition of forgetAllRegistrarsBut also holds for null
        // (null != kept), so an idle helper would be waited for without end.
        mCallEnded.wait(lock, [&] { return mRunningRegistrar == nullptr || !drop(mRunningRegistrar); });
    }
}

void RPCHelper::forgetRegistrar(FunctionRegistrar const* registrar) {
    forgetCalls([registrar](FunctionRegistrar const* used) { return used == registrar; });
}

void RPCHelper::forgetAllRegistrarsBut(FunctionRegistrar const* kept) {
    forgetCalls([kept](FunctionRegistrar const* used) { return used != kept; });
}

bool RPCHelper::isRunningCallOf(FunctionRegistrar const* registrar) const {
    // On any other thread the answer is false whatever runs. On the helper's thread it turns false
    // again once endRunningCall has cleared the registrar, even if the result is still being sent.
    if (!isHelperThread()) {
        return false;
    }
    std::lock_guard<Threading::Mutex> guard(mQueueLock);
    return mRunningRegistrar == registrar;
}

// ---- one call ------------------------------------------------------------------------------

void RPCHelper::processCall(RPCCall const& call) {
    SharedPtr<Memory::Allocator> const allocator = getAllocatorOrTemp();
    // Reading starts at the stream's first byte, wherever its position was left.
    call.arguments->seek(0, IO::Stream::SORIGIN_BEGIN);
    Network::Message::MessageReader reader(call.arguments, true);
    FunctionRegistrar::Signature signature(allocator);
    call.registrar->getArgumentSignature(signature, call.functionID);
    FunctionArgumentList arguments(signature, allocator);
    // Values beyond the declared arguments are never read.
    for (unsigned int i = 0; i < arguments.size(); ++i) {
        // The first value that cannot be read ends the call: the function does not run and no
        // reply is sent.
        if (!setValueFromStream(reader, signature[i], arguments, i)) {
            // The client chose the arguments: it must not flood the host with this.
            ClientAssertionFilter filter(*mServer, call.connectionID, call.clientSerial, MessageIDs::rpcMessage);
            // Filter and scope last until the return, so they cover the assertion below.
            Debug::ScopedAssertFilter scope(&filter);
            VESK_ASSERT_ALWAYS("Couldn't set the " << i << "th value out of the stream for an RPC (" << call.name
                                                   << ")");
            return;
        }
    }
    // Asked for before the function runs, because after endRunningCall another thread may withdraw
    // the registrar. From there on only the call's own data and this type are used.
    DatatypeID const returnType = call.registrar->getReturnValueType(call.functionID);
    if (returnType == Reflection::Datatype::VOID_DATATYPE_ID) {
        call.registrar->callFunction(call.functionID, nullptr, arguments);
        // Ends the use of the registrar before sending, so that forgetRegistrar does not have to
        // wait for the network.
        endRunningCall();
        sendResult(call, nullptr, returnType, false);
        return;
    }
    SharedPtr<Reflection::Datatype::DatatypeManager> const& manager =
        Reflection::ReflectionInterface::getDatatypeManager();
    Reflection::Datatype::DatatypeBase* datatype = manager.isNull() ? nullptr : manager->getDatatype(returnType);
    if (datatype == nullptr) {
        // No value to fill: the function runs, and the result fails as for any type the
        // message encoding does not know.
        call.registrar->callFunction(call.functionID, nullptr, arguments);
        endRunningCall();
        sendResult(call, nullptr, returnType, true);
        return;
    }
    // The function fills the datatype's default value; an invoker that refuses the arguments
    // leaves it, and it is sent all the same.
    void* value = datatype->createDefaultValue(allocator);
    // The value is deleted on both ways out. An exception goes on to processQueue, which logs it
    // and continues with the next call.
    try {
        call.registrar->callFunction(value, call.functionID, nullptr, arguments);
        endRunningCall();
        sendResult(call, value, returnType, true);
    } catch (...) {
        datatype->deleteValue(value, allocator);
        throw;
    }
    datatype->deleteValue(value, allocator);
}

bool RPCHelper::setValueFromStream(Network::Message::MessageReader& reader, DatatypeID datatype,
                                   FunctionArgumentList& arguments, unsigned int index) {
    bool read = false;
    // The visitor calls the lambda with the stream type that belongs to `datatype`, so one body
    // serves each supported type. `known` is false when there is no such type; `read` then keeps
    // its initial false.
    bool const known = Network::Message::visitDatatypeStreamType(datatype, [&](auto tag) {
        typedef typename decltype(tag)::Type T;
        ReadTarget<T> target(getAllocatorOrTemp());
        read = reader.read(target.value);
        if (read) {
            arguments.setValue(&target.value, index);
        }
    });
    if (!known) {
        VESK_ASSERT_ALWAYS("Should read unsupported DatatypeID: " << GetIDWrapperValue(datatype));
        return false;
    }
    // The slot was not set in this case, so the caller must not run the function with these
    // arguments.
    if (!read) {
        VESK_LOG(Library::getLogReporter(), Debug::LT_MESSAGE, "Couldn't read data type from stream");
    }
    return read;
}

bool RPCHelper::writeValueToStream(Network::Message::MessageBuilder& builder, void const* value,
                                   DatatypeID datatype) {
    bool const known = Network::Message::visitDatatypeStreamType(datatype, [&](auto tag) {
        typedef typename decltype(tag)::Type T;
        // `value` must point to an object of the type that `datatype` stands for; the cast takes
        // the caller's word for it.
        builder.write(*static_cast<T const*>(value));
    });
    if (!known) {
        VESK_ASSERT_ALWAYS("Unsupported DatatypeID ( " << GetIDWrapperValue(datatype)
                                                       << " ) tried to use for casting value and writing to stream");
    }
    return known;
}

bool RPCHelper::sendResult(RPCCall const& call, void const* value, DatatypeID datatype, bool hasValue) {
    // Starts true, so that the reply of a void function, which has no value to write, counts as
    // complete.
    bool written = true;
    Memory::MemoryStream* stream = buildMessage(getAllocatorOrTemp(), [&](Network::Message::MessageBuilder& builder) {
        builder.write(static_cast<unsigned int>(MessageIDs::rpcReply));
        builder.write(call.name);
        if (hasValue) {
            written = writeValueToStream(builder, value, datatype);
        }
    });
    // The stream already holds the message ID and the name at this point; it is thrown away, so
    // the client never gets a reply that lacks its value.
    if (!written) {
        VESK_ASSERT_ALWAYS("Couldn't write value to stream");
        delete stream;
        return false;
    }
    // The stream is given up only when the server accepts the message; after a refusal it is still
    // owned here and deleted below.
    if (mServer->sendMessageToClient(call.connectionID, call.clientSerial, stream)) {
        return true;
    }
    // A refusal is expected for a client over its limit, so the assertion is raised only when that
    // is not the reason.
    VESK_ASSERT_COND(mServer->isClientOverLimit(call.connectionID), "", "Couldn't send returning message back to client");
    delete stream;
    return false;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
