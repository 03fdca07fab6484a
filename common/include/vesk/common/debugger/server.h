#ifndef VESK_COMMON_DEBUGGER_SERVER_H
#define VESK_COMMON_DEBUGGER_SERVER_H

#include <vesk/common/api.h>
#include <vesk/common/container/idvector.h>
#include <vesk/common/container/list.h>
#include <vesk/common/debugger/connectionlimits.h>
#include <vesk/common/debugger/connectionowner.h>
#include <vesk/common/debugger/mutexgate.h>
#include <vesk/common/debugger/nodemaps.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/network/sockets/hostaddress.h>
#include <vesk/common/platform/time.h>
#include <vesk/common/reflection/function/functionid.h>
#include <vesk/common/reflection/function/functionregistrar.h>
#include <vesk/common/threading/mutex.h>
#include <vesk/common/threading/spinlock.h>
#include <vesk/common/threading/threaded.h>
#include <vesk/common/utility/basicstring.h>

#include <atomic>
#include <cstdint>

namespace VESK {
namespace Common {
namespace Memory {
class MemoryStream;
}
namespace Network {
namespace Message {
class Dispatcher;
class MessageHandler;
}  // namespace Message
}  // namespace Network
namespace Threading {
class Thread;
}
namespace Debugger {

class BreakpointInstance;
class ClientInfo;
class ConnectionLayer;
class Module;
class NetworkStream;
class ObjectInstance;

/// The one remote debugger server of the process. The host declares its debuggable modules on
/// it, lets it listen on a TCP address, and later stops and destroys it; while it runs, its own
/// thread ("Debugger server Thread") accepts debugging clients, receives their messages and runs
/// every message handler, the host's own too.
///
///     Network::InitializeNetwork();
///     Server::createInstance(allocator, 100);             // waits at most 100 ms per cycle
///     Module* ai = Server::getInstance()->createModule("AI", 1, 100);
///     ...                                                 // the module's object model
///     Server::runAsync(HostAddress(4711));                // 127.0.0.1:4711
///     ...                                                 // per frame: setGameTime, breakpoints
///     Server::exitAsync();                                // joins the thread; modules are gone
///     Server::destroyInstance();
///     Network::CloseNetwork();
///
/// Security: the protocol carries no credentials, and a client reads and writes the host's
/// memory and calls its functions. Listen on the loopback address (HostAddress(port)) unless
/// every host that can reach the address is trusted: for any address outside 127.0.0.0/8
/// runAsync logs a Warning that every host reaching it may read and write this process's memory.
///
/// Ownership: the server owns, for each run, the dispatcher with every registered handler and
/// the connection layer; it owns the clients, the modules and the network streams its clients
/// registered. The end of a run (exitAsync) and the destruction of the server delete the
/// modules still registered and every network stream of the run, so the host's module and
/// stream pointers are invalid afterwards (a read must not begin once exitAsync was called). Everything comes from the allocator given to
/// createInstance.
///
/// Threads: host threads call the exported operations. The server thread runs the connection
/// layer, accepts and removes clients and runs the handlers under the server lock (a re-entrant
/// mutex), so a handler may call sendMessage and the other operations freely. Lock order,
/// outermost first: the breakpoint lock, the server lock, a module's lock, then the innermost
/// ones (the connection layer's). exitAsync and destroyInstance must not be called on the
/// server thread (from a handler) nor on "RPCHelper Thread" (from a remote procedure): they
/// would wait for themselves. A breakpoint entered under the server lock (from a handler) is
/// refused, since its lock comes first (BreakpointInstance::enterBreakpoint).
///
/// Failures: refusals of runAsync and exitAsync are Error records of the "Common" reporter,
/// misuse of the other operations assertions (source `common/debugger/server`); each operation
/// gives its texts. Lifecycle events are Message records: "Debugger server was created",
/// "Debugger server runs within his own thread", "Debugger server was stopped and his thread was
/// deleted", "Debugger server was destroyed".
class VESKCOMMON_API Server : public Threading::Threaded, public ConnectionOwner {
public:
    /// The only protocol version the server speaks; clients naming another one are told so.
    static constexpr uint32_t PROTOCOL_VERSION = 2;
    /// Block size of every message stream the server writes.
    static constexpr uint32_t MESSAGE_BLOCK_SIZE = 0xffff;
    /// The server thread's stack: host handlers run on it.
    static constexpr int THREAD_STACK_SIZE = 1024 * 1024;
    /// The longest wait of one cycle of the connection layer, in microseconds.
    static constexpr int64_t MAX_WAIT_MICROSECONDS = 2147483647;
    /// The most network streams registered at once, over all clients; a deregistration, and
    /// the disconnect of the stream's client, frees its stream's place.
    static constexpr uint32_t MAX_NETWORK_STREAMS = 1024;
    /// The most network streams one client has registered at once.
    static constexpr uint32_t MAX_NETWORK_STREAMS_PER_CLIENT = 64;
    /// The first pause after a failed cycle of the connection layer, in milliseconds; each
    /// further failure in a row doubles it up to MAX_FAILURE_PAUSE_MILLISECONDS, and a cycle
    /// that succeeds ends the pauses. A cycle that keeps failing (a socket error that repeats)
    /// so costs the server thread next to nothing instead of a whole core.
    static constexpr unsigned int MIN_FAILURE_PAUSE_MILLISECONDS = 1;
    /// The longest pause after failed cycles, in milliseconds; it also delays exitAsync.
    static constexpr unsigned int MAX_FAILURE_PAUSE_MILLISECONDS = 100;

    /// Starts the reflection layer (counted, as ReflectionInterface::init; a new datatype
    /// manager from `allocator` when the layer has none), makes the server from `allocator`
    /// ([in]) and logs "Debugger server was created". `waitTime`: the longest wait of one
    /// cycle of the server thread, in milliseconds; also the longest delay of exitAsync.
    /// A second call raises "there is already an instance of Debugger Server" and changes
    /// nothing.
    static void createInstance(SharedPtr<Memory::Allocator> const& allocator, Platform::MilliSeconds waitTime);
    /// Stops a running server (exitAsync), deletes it with its modules, closes the reflection
    /// layer (counted) and logs "Debugger server was destroyed". Without a server it raises
    /// "There isn't a Debugger Server to destroy"; on the server thread "exitAsync() called on
    /// the debugger server's own thread", on "RPCHelper Thread" "exitAsync() called on the
    /// RPCHelper's own thread"; each changes nothing.
    static void destroyInstance();
    /// The server, or null.
    static Server* getInstance();

    /// Listens on `address` and starts the server thread: true. False, logged (Error), when a
    /// server thread runs already ("There is already a running debugger server: use
    /// getInstance() instead of starting a new one"), without a server ("Forgot to call
    /// createInstance() before runAsync() ? Debugger Server instance missing"), when the
    /// address cannot be listened on ("Couldn't start debugger server because of error during
    /// connect of ConnectionLayer") or a protocol handler cannot be registered ("Couldn't start
    /// debugger server because of error during register default handler"); the server is then
    /// as it was. On success it logs "Debugger server listens on <address>:<port>" (Message),
    /// the warning above for an address outside 127.0.0.0/8, and "Debugger server runs within
    /// his own thread". The network layer must be started (Network::InitializeNetwork).
    static bool runAsync(Network::Sockets::HostAddress address);
    /// Stops the server thread (within one wait time, or the pause after failed cycles of
    /// the connection layer) and joins it: a held host thread is let
    /// go and has left its breakpoint, later holds no longer wait, and the clients, the
    /// connection layer, the handlers and the modules are gone; logs "Debugger server was
    /// stopped and his thread was deleted": true. False, logged (Error), without a server
    /// ("Debugger Server instance doesn't exist, did you call destroyInstance before") or thread
    /// ("Debugger Server thread isn't running - did you start debugger server with runAsync()
    /// ?"), and on the server thread itself or "RPCHelper Thread" (the assertions of
    /// destroyInstance).
    static bool exitAsync();

    /// Adds the host's `handler` ([in], made with `new (allocator)`) for a message ID of its
    /// own: true, and the dispatcher owns and deletes it at the end of the run. It runs on the
    /// server thread under the server lock and answers with sendMessage. False, the handler
    /// still the caller's, for null ("Tried to register a NULL pointer as a new
    /// MessageHandler"), while the server does not run ("Tried to register a MessageHandler
    /// while the debugger server isn't running") and for an ID that has a handler (the
    /// dispatcher's "another messageHandler is already registered for this messageID: <ID>").
    bool registerMessageHandler(Network::Message::MessageHandler* handler);

    /// Queues the finished message `stream` ([in]) for the client `connectionID`: true, and the
    /// connection layer owns and deletes the stream once it is written. False, the stream still
    /// the caller's, for an unknown connection (the layer's assertion) and while no connection
    /// layer exists (before a run and after its end). Any thread.
    bool sendMessage(uint32_t connectionID, Memory::MemoryStream* stream);

    /// Sets the limits ([in]) that the next run applies to its clients (ConnectionLimits: how
    /// many clients, how many bytes each and all together may hold, how long a frame may be,
    /// how soon a client must have sent its first frame): true. False, logged (Error), while a
    /// run goes on ("Connection limits can only be set while the debugger server does not
    /// run") and for a limit out of its range ("Refused connection limits: <connections>
    /// connections, <bytes> bytes per connection, <bytes> bytes per frame, <bytes> bytes in
    /// all, <ms> ms to the first frame"); the limits stay as they were. Host thread.
    bool setConnectionLimits(ConnectionLimits const& limits);
    /// The limits of the next run (of the running one while it runs).
    ConnectionLimits getConnectionLimits() const;

    /// The bytes the clients hold in the server now, as ConnectionLimits::maxTotalBufferedBytes
    /// counts them: their frames still arriving, their queued replies and the kinds of
    /// assertions kept for them (ClientInfo::raisedAssertions), which all go with the client;
    /// 0 while no run goes on. Any thread.
    uint64_t getHeldBytes() const;

    /// Whether sendMessage refuses `connectionID` because its client holds more bytes than
    /// ConnectionLimits::maxBufferedBytes allows: the client is being dropped, and a sender
    /// may let the message go without a report. Any thread.
    bool isClientOverLimit(uint32_t connectionID) const;

    /// The longest wait of one cycle, in milliseconds.
    Platform::MilliSeconds getWaitTime() const { return mWaitTime; }
    /// Stores the host's game time `time` (milliseconds; history entries record it), then
    /// waits until no thread is inside a break area.
    void setGameTime(Platform::MilliSeconds const& time);
    Platform::MilliSeconds const& getGameTime() const { return mGameTime; }
    /// The process clock in milliseconds (Platform::Time::getWallTime).
    static Platform::MilliSeconds getSystemTime();
    /// The address the server listens on while it runs (with the real port after port 0);
    /// before the first run 0.0.0.0:0, afterwards the last run's.
    Network::Sockets::HostAddress getListenAddress() const;

    /// A new module `name` ([in]) of `version` keeping at most `maxHistoryLength` history entries
    /// per object instance, with the next free module ID; logs "Registered new module (name:
    /// <name>, version: <version>, id: <ID> )" (Message). Null, logged (Error), for a name and
    /// version that exist ("Tried to register already registered module (name: <name>,
    /// version: <version>)") and for a history length 0 ("Tried to create Module with
    /// historyLength=0 -> debugger needs history to report holding breakpoints").
    Module* createModule(BasicString<char> const& name, uint32_t const& version, uint32_t maxHistoryLength);
    /// Deletes `module` ([in, out]; null afterwards) and frees its ID. A connected client is
    /// first sent the moduleShutdownMessage (the module's ID). False, logged (Error), for null
    /// ("Tried to destroyModule that is a NULL pointer"), an unknown ID ("Tried to unregister
    /// unknown module (name: <name>, version: <version>, id: <ID> )"), an ID held by another
    /// module ("Tried to unregister module (...) but its moduleID is occupied by another module
    /// (...)") and while one of its breakpoints holds a host thread ("Tried to destroy module
    /// (name: <name>, version: <version>, id: <ID> ) while one of its breakpoints holds").
    /// The module's remote procedures go with it: its queued calls are dropped unrun, and a
    /// call of it that runs is waited for with every level of the server lock that the caller
    /// holds given up (a host handler's included), so that the call may take it; other
    /// threads may change the server meanwhile. Called from one of the module's own
    /// functions, which cannot wait for itself, it
    /// logs (Error) "Tried to destroy module (name: <name>, version: <version>, id: <ID> )
    /// from within one of its remote procedures" and answers false.
    bool destroyModule(Module*& module);
    /// The module with `moduleID` into `out` ([out]): true. False, logged (Error), for an ID
    /// that names no module ("Tried to get unknown module via moduleID: <ID>").
    bool getModule(Module*& out, uint32_t const& moduleID);
    /// getModule for a request of the client of `connectionID`: the module with `moduleID`
    /// into `out` ([out]) and true. An ID that names no module answers false; it is logged
    /// (Error) the first time for each client ("Client (<computer>, <user>) named unknown
    /// module ID <ID>; further unknown module IDs of this client are only counted") and
    /// counted in the client's ClientInfo::unknownModules.
    bool getModuleForClient(Module*& out, uint32_t moduleID, uint32_t connectionID);
    /// The first module (in ID order) of `name` and `version` into `out` ([out]): true; false
    /// without a record when there is none.
    bool getModule(Module*& out, BasicString<char> const& name, uint32_t const& version);

    /// Whether a breakpoint holds a host thread now (from the hold until the released thread
    /// has taken the server lock again).
    bool isBreakpointHolding() const;
    /// Whether the caller runs on the server thread.
    bool isServerThread() const;

    // Holding and stepping. A host thread that enters a holding breakpoint waits at the
    // server's gate until the client of the holding module continues (makeContinue) or steps
    // (makeStep); the server thread controls the gate while it runs and lets a held thread go
    // when its run ends, after which holds no longer wait. A step lets the thread go and makes a
    // later hit hold: any hit in another module, and in the stepped module a hit that passes
    // the filters (the holding instance, a breakpoint type). The pending step ends at the next
    // hold, the same client's continue or its disconnect. A client's break flag makes every
    // hit of its instances hold until the client continues or steps. The operations below run
    // on the server thread under the server lock (message handlers, the end of a connection);
    // their assertions name `common/debugger/server`.

    /// Whether a hit of breakpoint type `breakpointTypeID` of `objectInstanceID` in `module`
    /// ([in]) passes the pending step's filters: true without a pending step, true in another
    /// module than the stepped one; in the stepped one true when the instance filter (all ones:
    /// any) and the type filter (all ones: any) match. A pending step without module raises
    /// "mMakeStepFilter.mModule != NULL" / "Internal Error: MakeStep is aktive but no module is
    /// set" and answers true.
    bool matchesMakeStepFilter(Module* module, uint32_t breakpointTypeID, uint32_t objectInstanceID);
    /// `client` ([in]) wants the held thread to go on: clears its break flag and its pending
    /// step. True when nothing holds, and when the held thread was let go. False without a
    /// report when the holding module is not `client`'s; false after "Error during make continue
    /// in a holding Breakpoint" when the gate had no thread to let go.
    bool makeContinue(ClientInfo* client);
    /// The client of `connectionID` lets the held thread go and makes a step pending:
    /// `objectInstanceFilter` limits it to the holding instance, `breakpointTypeFilterID` to
    /// one breakpoint type (all ones: any); clears the client's break flag. True when the thread
    /// was let go. False with "Tried to make step but no Breakpoint is holding", with
    /// "getClientInfo(clientInfo, connectionID)" / "Internal Error: ClientInfo missing", and for
    /// a client that is not the holding module's ("Client (<computer>, <user>) tried to makeStep
    /// but Module (<module>) that is connected to Client (<computer>, <user>) has a holding
    /// breakpoint"); the thread stays held.
    bool makeStep(uint32_t connectionID, bool objectInstanceFilter, uint32_t breakpointTypeFilterID);
    /// Sets the break flag of `client` ([in]), looked up by its connection ID; an unknown client
    /// raises "Tried to set Breakflag for unknown Client".
    void setBreakflagClient(ClientInfo* client);
    /// Releases the server lock, then the breakpoint lock: the end of enterBreakpoint.
    void releaseBreakpointLocks();

    // Remote procedures: functions that a debugging client calls by name (rpcMessage). They
    // run one at a time on the server's "RPCHelper Thread" (1 MiB stack), never on a host
    // thread, concurrently with the host's threads: the debugger takes none of the host's
    // locks for them. Each result goes back as rpcReply to the client that asked; a failed
    // call is not answered.

    /// The server-wide remote procedures. The host registers free functions over the
    /// built-in value types here, before clients may call them (the calls read the
    /// registrar's table without a lock):
    ///
    ///     int add(int a, int b) { return a + b; }
    ///     registerStandardDatatypes(ReflectionInterface::getDatatypeManager());  // once per module
    ///     registerFreeFunction(server->getFunctionRegistrar(), "add", &add);
    ///
    /// A name that the server and a module both know calls the server's function. Arguments
    /// and result travel as tagged values of their datatypes, without conversion.
    Reflection::Function::FunctionRegistrar& getFunctionRegistrar() { return mFunctionRegistrar; }
    /// The function `name` ([in]) of the server's registrar: true with its ID in `id` and the
    /// registrar in `registrar` ([out]). False, both unchanged, when the server does not know
    /// the name. A name declared more than once raises "The called RPC isn't unique by name (
    /// <name> ) within Server, found ( <count> ) registered RPC for given name" and answers
    /// the first declaration.
    bool findRPC(BasicString<char> const& name, Reflection::Function::FunctionID& id,
                 Reflection::Function::FunctionRegistrar*& registrar);

    // The client sessions: called on the server thread, or by a thread that holds the server
    // lock (host handlers do).

    /// Stores the names of an accepted identity (`protocolVersion` 2) in the client of
    /// `connectionID` and logs "Connected client (name: <computer>, user: <user>)": true. Of
    /// `computerName` and `userName` ([in]) the first ClientInfo::MAX_TEXT_BYTES bytes are
    /// kept and shown here, in the replies and records that name the client. Another
    /// version is logged (Message) "Client (<computer>, <user>) tried to connected with wrong
    /// protocolNumber (<version>) server uses (2)", a connection without a client raises
    /// "Tried to set ClientInfo (<computer>, <user>) for not connected socket"; both false.
    bool setClientInfo(BasicString<char> const& computerName, uint32_t connectionID, BasicString<char> const& userName,
                       uint32_t protocolVersion);
    /// The client of `connectionID` into `out` ([out]): true. None raises "Internal error:
    /// missing ClientInfo for connectionID (<ID>), known Clients (<count>)"; false.
    bool getClientInfo(ClientInfo*& out, uint32_t connectionID);
    /// Takes the client of `connectionID` off the list and deletes it.
    void removeClientInfo(uint32_t connectionID);

    // Module connect and disconnect: the handlers' operations, on the server thread.

    /// Connects the client of `connectionID` to the attached module `name` ([in]) of `version`
    /// and answers it (connectModuleReply): code 0 with the module ID and its breakpoint types,
    /// and true. Refusals are answered with false: code 1 for an unknown name and version ("Client
    /// (<computer>, <user>) tried to connect to unknown module: <name>, version: <version>") and
    /// for a module that is not attached ("... tried to connect to known module ( <name>,
    /// version: <version> ) that isn't attached"), code 2 when another client has it and
    /// `forceConnect` is false, code 3 when this client has it already (both "... tried to connect
    /// to module: <name>, version: <version>) for second time (is already connected)"). A forced
    /// connect first takes the module from its client and sends that client the
    /// moduleDisconnectForcedMessage naming the new one. The texts quote the first
    /// ClientInfo::MAX_TEXT_BYTES bytes of `name`; the reply repeats the name of the module found,
    /// or those first bytes when none has it. A connection without a client raises
    /// "Tried to connect client to module but the connectionID determining the client isn't known
    /// within the server" and gets no answer.
    bool connectModule(BasicString<char> const& name, uint32_t connectionID, uint32_t version, bool forceConnect);
    /// Gives the module `moduleID` back for the client of `connectionID` and answers it
    /// (disconnectModuleReply): code 0, code 1 for an unknown ID ("Client (<computer>, <user>)
    /// tried to disconnect from module: <ID> that isn't known", logged by getModuleForClient),
    /// code 2 when the module is not this client's ("... that isn't connected to this Client").
    /// True when the answer was handed to the connection layer. A connection without a client
    /// raises "Tried to disconnect client to module but the socket determining the client isn't
    /// known within the server" and gets no answer (false).
    bool disconnectModule(uint32_t moduleID, uint32_t connectionID);

    // Network streams (NetworkStream): the client registers them; host threads read them.

    /// The stream a client registered as `networkStreamID` into `out` ([out]): true. After its
    /// client disconnected, the stream this answered before is still answered (its reads
    /// answer 0), until the ID is registered again. False when the ID is not registered
    /// (never, or deregistered), and for the stream of a disconnected client that this never
    /// handed out (it went with its client). A stream handed out here stays valid until the
    /// end of the run, also when its client disconnects or deregisters it (reads then answer
    /// 0). Any thread.
    bool getNetworkStream(NetworkStream*& out, uint32_t networkStreamID);
    /// Makes and registers the stream `networkStreamID` of the client of `connectionID` with
    /// `name` ([in]) and `length` (bytes): true. False for an ID that is registered, while
    /// MAX_NETWORK_STREAMS streams are registered or the client has MAX_NETWORK_STREAMS_PER_CLIENT
    /// of them, and for a connection without a client ("Internal Error: ClientInfo missing
    /// during: Tried to register a new NetworkStream").
    bool registerNetworkStream(BasicString<char> const& name, uint32_t networkStreamID, uint32_t length,
                               uint32_t connectionID);
    /// Closes the stream `networkStreamID` (a waiting reader is let go) and takes it off the
    /// registry, which frees its place among the registered streams: true. A stream that
    /// getNetworkStream never handed out is deleted now; one the host may hold is kept, closed,
    /// until the end of the run. False for an ID that is not registered or that another
    /// connection registered (a client that reuses a connection ID included); nothing changes.
    bool deregisterNetworkStream(uint32_t networkStreamID, uint32_t connectionID);
    /// Hands `data` ([in], one message's bytes) to the stream `networkStreamID`: true. False
    /// for an ID that is not registered or that another connection registered ("Tried to
    /// update unknown NetworkStream"), and when the stream cannot ask for the rest ("Update of
    /// NetworkStream resulted in Error").
    bool updateNetworkStream(uint32_t networkStreamID, uint32_t connectionID, IO::Stream& data);

    // ConnectionOwner: the connection layer's calls, on the server thread.

    /// Makes the client of a new connection (no names yet); a known ID raises "Tried to notify
    /// about a connection that is already known within the server" and answers false.
    bool notifyNewConnection(uint32_t connectionID) override;
    /// Takes everything that belonged to the client of `connectionID` away from it (its
    /// make-step filter, its modules, its network streams), logs "Disconnecting client (name:
    /// <computer>, user: <user>)" and deletes the client: true. Its network streams leave the
    /// registry, so that they count against no bound and the IDs may be registered again: one
    /// that getNetworkStream never handed out is deleted, the others ask nothing more, let
    /// their readers go and stay until the end of the run. For each kind of assertion that the
    /// client's messages raised more than once (see dispatchMessage), a Message record "Client
    /// (<computer>, <user>) raised <n> more assertions like this one, only counted: <message>"
    /// (the first ClientInfo::MAX_TEXT_BYTES bytes of the message) comes first, and
    /// for assertions of kinds that were not kept "Client (<computer>, <user>) raised <n>
    /// assertions of kinds beyond those kept, only the first shown". A connection without a client raises the assertion of getClientInfo and
    /// "Tried to disconnect unkown Client (not connected)" and answers false.
    bool disconnectClient(uint32_t connectionID) override;
    /// Dispatches the message under the server lock. A message whose ID no handler takes
    /// (or cannot be read) is dropped: the first of each client is logged (Error, "Client
    /// (<computer>, <user>) sent a message of unknown ID <ID>; further unknown messages of
    /// this client are only counted", or "... sent a message without a readable message ID;
    /// ..."), the others counted in ClientInfo::unknownMessages. An exception that a handler
    /// lets out is logged (Error, "The handler of message <ID> from connection <connection>
    /// failed: <text>") and the server goes on with the next message. Of the assertions that
    /// the protocol's own handlers raise for a client's message (and a remote procedure's
    /// arguments that do not fit), the first of each kind (a place in the code, reached for
    /// one message ID) is shown; the others are counted in ClientInfo::raisedAssertions and
    /// reported by disconnectClient (ClientAssertionFilter bounds what is kept). An assertion
    /// that quotes the client's text (a name it asked for) shows at most its first
    /// ClientInfo::MAX_TEXT_BYTES bytes.
    /// Host handlers' assertions, and the host's own misuse, are always shown.
    void dispatchMessage(IO::Stream* message, uint32_t connectionID) override;

protected:
    /// The server thread: cycles of the connection layer while the server runs (pausing after
    /// failed ones, see MIN_FAILURE_PAUSE_MILLISECONDS), then the clean-up of the run. The last
    /// cycle's result (0 when none ran).
    int run() override;

private:
    friend class Module;              // Module::sendMessage takes the server lock before its own
    friend class BreakpointInstance;  // enterBreakpoint takes the breakpoint and server locks
    friend class NetworkStream;       // a reader asks under the server lock and is never the server thread
    friend class RPCHelper;           // sends results through sendMessageToClient
    friend class RPCMsgHandler;       // looks a name up in the modules under the server lock
    friend class ClientAssertionFilter;  // counts a client's assertions in its ClientInfo

    /// Which breakpoint holds a host thread now.
    struct HoldingRecord {
        bool breakpointHolding;
        Module* module;
        ObjectInstance* objectInstance;
        /// The held thread was let go and has not taken the server lock back yet: a further
        /// continue or step finds nothing to release.
        bool released;
    };
    /// Which breakpoint hits a client's step stops at (a null client: no filter; all ones: any).
    struct MakeStepFilter {
        ClientInfo* client;
        Module* module;
        uint32_t objectInstanceID;
        uint32_t breakpointTypeID;
    };

    Server(Platform::MilliSeconds waitTime);
    /// Runs the clean-up of a run that is still due.
    ~Server() override;

    Server(Server const&) = delete;
    Server& operator=(Server const&) = delete;

    /// Module::holdBreakpoint's last step, on the host thread that holds the server lock once:
    /// waits at the gate with the server lock released until the client lets it go. True;
    /// false with "module (<module>) becomes holding but module (<module>) is still holding".
    bool holdBreakpoint(Module* module, BreakpointInstance* breakpoint, ObjectInstance* instance);
    /// The release of a held thread by makeContinue or makeStep: false when the gate had none.
    bool releaseHeldThread();

    bool startRun(Network::Sockets::HostAddress const& address);
    void deleteTransport();
    void cleanUpRun();
    void clearMakeStepFilter();
    ClientInfo* findClient(uint32_t connectionID) const;
    /// Counts `bytes` that the server keeps about the client of `connectionID` against the
    /// bound of all clients' bytes (ConnectionLayer::holdRecordBytes): true when counted, or
    /// when no layer exists. Server lock held.
    bool holdClientRecordBytes(uint32_t connectionID, uint64_t bytes);
    /// getClientInfo, followed by "Tried to disconnect unkown Client (not connected)" when it fails.
    bool getClientToDisconnect(ClientInfo*& out, uint32_t connectionID);
    /// The registered stream `networkStreamID` when the client of `connectionID` registered
    /// it, else null.
    NetworkStream* findOwnedNetworkStream(uint32_t networkStreamID, uint32_t connectionID) const;
    /// Takes the network streams of `client` ([in], disconnecting) out of the registry: those
    /// never handed out are deleted, the others detached and retired. Server lock held.
    void retireNetworkStreamsOf(ClientInfo const& client);
    /// Deletes the run's streams, letting their readers go first.
    void deleteNetworkStreams();
    bool sendConnectModuleReply(uint32_t connectionID, BasicString<char> const& name, uint32_t version, uint8_t code,
                                BasicString<char> const& text, Module const* module);
    bool sendModuleDisconnectForced(uint32_t connectionID, uint32_t moduleID, ClientInfo const& newClient);
    /// sendMessage, only while the client of `connectionID` has the serial `clientSerial`: a
    /// later client on a reused connection ID never receives an earlier client's message.
    bool sendMessageToClient(uint32_t connectionID, uint64_t clientSerial, Memory::MemoryStream* stream);
    /// Counts a message of the client of `connectionID` that no handler takes, and logs the
    /// first one: `messageID` when `readable`.
    void noteUnknownMessage(uint32_t connectionID, bool readable, uint32_t messageID);

    Network::Sockets::HostAddress mListenAddress;
    ConnectionLayer* mConnectionLayer;
    Network::Message::Dispatcher* mDispatcher;
    Platform::MilliSeconds const mWaitTime;
    ConnectionLimits mConnectionLimits;  ///< under the server lock; copied by each run's layer
    Platform::MilliSeconds mGameTime;
    std::atomic<bool> mRunning;  ///< written under the server lock, read by the server thread each cycle
    mutable Threading::Mutex mServerLock;
    Reflection::Function::FunctionRegistrar mFunctionRegistrar;
    Container::List<ClientInfo*> mConnectedClients;
    Container::IDVector<Module*> mModules;
    NodeIDMap<NetworkStream> mNetworkStreams;               ///< registered, by ID; owned
    /// Deregistered in this run, or left by their client, after getNetworkStream had handed
    /// them out; owned.
    Container::List<NetworkStream*> mRetiredNetworkStreams;
    /// Of those, the ones that their client left without deregistering them and whose ID was
    /// not registered again, by ID: getNetworkStream still answers them. Not owned.
    NodeIDMap<NetworkStream> mLeftNetworkStreams;
    /// Bit n: the protocol's own handler takes message ID 0x1000000 + n (this run's).
    uint64_t mProtocolRequests;
    Threading::SpinLock mBreakpointLock;
    Threading::Mutex mBreakAreaLock;
    HoldingRecord mHolding;
    MakeStepFilter mMakeStepFilter;
    MutexGate mGate;  ///< held breakpoints wait here; the server thread controls it
    std::atomic<int> mServerThreadID;  ///< the server thread's ID while it runs, else 0
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
