#ifndef VESK_COMMON_DEBUGGER_RPCHELPER_H
#define VESK_COMMON_DEBUGGER_RPCHELPER_H

#include <vesk/common/container/list.h>
#include <vesk/common/debugger/mutexgate.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/datatypeid.h>
#include <vesk/common/reflection/function/functionid.h>
#include <vesk/common/threading/mutex.h>
#include <vesk/common/threading/threaded.h>
#include <vesk/common/utility/basicstring.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Memory {
class MemoryStream;
}
namespace Network {
namespace Message {
class MessageBuilder;
class MessageReader;
}  // namespace Message
}  // namespace Network
namespace Reflection {
namespace Function {
class FunctionArgumentList;
class FunctionRegistrar;
}  // namespace Function
}  // namespace Reflection
namespace Debugger {

class Server;

/// The function `name` ([in]) declared in `registrar` ([in]): true with its FunctionID in
/// `id` and `registrar` in `found` ([out]); false, both unchanged, when the name is not
/// declared there. A name declared more than once raises, with the condition
/// "(foundRPC->size() == 1)", "The called RPC isn't unique by name ( <name> ) within <owner>,
/// found ( <count> ) registered RPC for given name" and answers the first declaration.
/// `owner` names the registrar's holder ("Server", "Module ( AI, 1 )").
bool findRegisteredRPC(Reflection::Function::FunctionRegistrar& registrar, BasicString<char> const& name,
                       BasicString<char> const& owner, Reflection::Function::FunctionID& id,
                       Reflection::Function::FunctionRegistrar*& found);

/// Runs the functions that debugging clients call remotely (rpcMessage), one at a time and in
/// the order the requests arrived, on a thread of its own, "RPCHelper Thread", and sends each
/// result (rpcReply) back to the client that asked. The host's functions therefore run on
/// that thread, never on the server thread and never on a host thread.
///
///     RPCHelper::createInstance(allocator);    // Server::createInstance
///     RPCHelper::runAsync();                   // first thing of the server thread
///     RPCHelper::getInstance()->queueCall(call);   // RPCMsgHandler, per request
///     RPCHelper::exitAsync();                  // last thing of the server thread
///     RPCHelper::destroyInstance();            // Server::destroyInstance
///
/// Only the server uses it. The singleton comes from the allocator given to createInstance,
/// and so do its queue, streams and values; it owns the queued calls and their argument
/// streams, not the registrars they name (the server's or a module's).
///
/// Threads: the server thread queues calls (under the server lock, then the queue lock) and
/// starts and stops the helper; the helper's thread takes the queued calls out under the
/// queue lock and runs them and sends their results without it. The helper's thread waits
/// at its gate while the queue is empty: it announces itself under the queue lock, and
/// queueCall lets an announced thread pass, so a call queued between the last look and the
/// wait still runs at once.
///
/// A result goes only to the connection that asked: the call keeps the client's serial, and
/// the result is dropped ("Couldn't send returning message back to client") when no client
/// of that serial holds the connection any more.
///
/// Failures are assertions (source `common/debugger/rpchelper`) or records of the "Common"
/// reporter, as each operation gives them; a failed call is never answered. A host function
/// that throws fails its call alone: the Error record "The remote procedure <name> called by
/// connection <ID> failed: <exception text>", and the helper goes on with the next call.
class RPCHelper : public Threading::Threaded {
public:
    /// The most calls waiting at once: a request beyond them is dropped, so that a client
    /// cannot make the server grow its queue without bound.
    static constexpr unsigned int MAX_QUEUED_CALLS = 1024;
    /// The stack of "RPCHelper Thread": the host's functions run on it.
    static constexpr int THREAD_STACK_SIZE = 1024 * 1024;
    /// The assertion of a stop or destruction asked for on "RPCHelper Thread", which would
    /// wait for itself.
    static constexpr char const* OWN_THREAD_TEXT = "exitAsync() called on the RPCHelper's own thread";

    /// One requested call.
    struct RPCCall {
        uint32_t connectionID;        ///< the connection that asked; the result goes there
        uint64_t clientSerial;        ///< the serial of the client that asked (ClientInfo)
        Reflection::Function::FunctionID functionID;
        Reflection::Function::FunctionRegistrar* registrar;  ///< knows the function; not owned
        Memory::MemoryStream* arguments;  ///< owned: the request's bytes after the name
        BasicString<char> name;           ///< of the function found; echoed in the result
    };

    /// Makes the singleton from `allocator`, bound to the current debugger server, with an
    /// empty queue and an inactive gate. A second one raises "there is already an instance of
    /// RPCHelper" and changes nothing.
    static void createInstance(SharedPtr<Memory::Allocator> const& allocator);
    /// Stops a running thread (as exitAsync) and deletes the singleton with its queued calls,
    /// unrun. Without one it raises "There isn't a RPCHelper to destroy".
    static void destroyInstance();
    /// The singleton, or null.
    static RPCHelper* getInstance();
    /// Activates the gate on the calling thread and starts "RPCHelper Thread": true. False,
    /// logged (Error), with a running thread ("There is already a running RPCHelper: use
    /// getInstance() instead of starting a new one") or without singleton ("Forgot to call
    /// createInstance() before runAsync() ? RPCHelper instance missing").
    static bool runAsync();
    /// Stops the thread after the batch of calls it runs and joins it; calls still queued are
    /// deleted unrun: true. False, logged (Error), without singleton ("RPCHelper instance
    /// doesn't exist, did you call destroyInstance before") or thread ("RPCHelper thread
    /// isn't running - did you start RPCHelper with runAsync() ?"), and on the helper's own
    /// thread ("exitAsync() called on the RPCHelper's own thread", an assertion).
    static bool exitAsync();
    /// Whether the calling thread is "RPCHelper Thread".
    static bool isHelperThread();

    /// Appends `call` ([in]; its argument stream taken over in every case) and wakes the
    /// helper's thread when it waits. A full queue raises "RPC queue is full: the RPC (<name>)
    /// is dropped" and deletes the call. Server thread, under the server lock.
    void queueCall(RPCCall const& call);

    /// Deletes the queued calls of `registrar` ([in]) unrun and, unless called on the
    /// helper's own thread, waits until no function of it runs: afterwards the helper no
    /// longer uses it. The result of a function that ran may still be sent afterwards.
    /// Called without the server lock, which the running function may need.
    void forgetRegistrar(Reflection::Function::FunctionRegistrar const* registrar);
    /// The same for every registrar but `kept` ([in]).
    void forgetAllRegistrarsBut(Reflection::Function::FunctionRegistrar const* kept);
    /// Whether the calling thread is the helper's, running a function of `registrar`.
    bool isRunningCallOf(Reflection::Function::FunctionRegistrar const* registrar) const;

protected:
    /// The thread body: batches of the queued calls, a wait at the gate between them, and
    /// the queued calls deleted when the helper stops. 0.
    int run() override;

private:
    typedef Container::List<RPCCall> CallList;

    explicit RPCHelper(Server* server);
    /// Deletes the queued calls unrun.
    ~RPCHelper() override;

    RPCHelper(RPCHelper const&) = delete;
    RPCHelper& operator=(RPCHelper const&) = delete;

    bool stopThread();
    /// Runs the calls of the current batch, oldest first.
    void processQueue();
    void processCall(RPCCall const& call);
    /// Marks that the running call no longer uses its registrar (its result may still be
    /// on its way) and wakes forgetRegistrar.
    void endRunningCall();
    /// Deletes every call of the queue and the batch unrun.
    void clearQueue();
    /// Deletes the calls of the queue and the batch for which `drop(registrar)` holds, then
    /// waits while such a call runs (not on the helper's thread). Takes the queue lock.
    template <class Drop>
    void forgetCalls(Drop drop);
    /// Reads the value of slot `index` of `arguments` ([in, out]), of `datatype`, from
    /// `reader` ([in]): true. False after the log record "Couldn't read data type from stream"
    /// (Message) when the value is missing or of another code, and after "Should read
    /// unsupported DatatypeID: <ID>" for a datatype that is none of the 42.
    bool setValueFromStream(Network::Message::MessageReader& reader, Reflection::Datatype::DatatypeID datatype,
                            Reflection::Function::FunctionArgumentList& arguments, unsigned int index);
    /// Writes `value` ([in], of `datatype`) as one tagged value to `builder`: true. False
    /// after "Unsupported DatatypeID ( <ID> ) tried to use for casting value and writing to
    /// stream" for a datatype that is none of the 42.
    bool writeValueToStream(Network::Message::MessageBuilder& builder, void const* value,
                            Reflection::Datatype::DatatypeID datatype);
    /// Builds the result of `call` (its name, then `value` of `datatype` when `hasValue`) and
    /// sends it to the client that asked: true when the connection layer took it.
    bool sendResult(RPCCall const& call, void const* value, Reflection::Datatype::DatatypeID datatype,
                    bool hasValue);

    Server* mServer;
    CallList mQueue;  ///< waiting calls, oldest first
    CallList mBatch;  ///< the calls the thread took out and has not yet run
    bool mRunning;
    bool mAnnounced;  ///< the thread announced itself at the gate and was not let through yet
    Reflection::Function::FunctionRegistrar const* mRunningRegistrar;  ///< of the call running now
    mutable Threading::Mutex mQueueLock;  ///< guards the lists, the flags and mRunningRegistrar
    std::condition_variable_any mCallEnded;
    MutexGate mGate;
    std::atomic<int> mThreadID;  ///< the helper's thread ID while it runs, else 0
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
