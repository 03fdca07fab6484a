#ifndef VESK_COMMON_DEBUGGER_MESSAGEIDS_H
#define VESK_COMMON_DEBUGGER_MESSAGEIDS_H

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

/// The message catalogue of the remote debugger protocol. Every message is one frame of the
/// connection (TCPPacketReceiveHandler: a 4-byte big-endian length, then the body) whose body is
/// a sequence of typed values (MessageBuilder) that opens with the message ID as an unsigned
/// int (07 and four big-endian bytes). The values are the wire protocol: never renumber them.
///
/// Client messages are answered, when they are, with a reply that repeats the request's
/// identifiers, then a uint8 error code and a string error text (empty on success), then the
/// data of a success. The server sends nothing when a client connects; every exchange starts
/// with a client message or with a host event on a module that a client has connected.
///
/// A message ID in the range 0x1000000-0x100002b without a name here has no handler and is
/// refused by the dispatcher, as is any ID of a request whose handler the server does not run
/// yet. A host may add handlers for IDs of its own (Server::registerMessageHandler).
namespace MessageIDs {

enum : uint32_t {
    breakpointStateMessage = 0x1000000,              ///< server to client: a breakpoint of a connected module holds
    moduleDisconnectForcedMessage = 0x1000002,       ///< server to client: another client took the module by force
    connectModuleMessage = 0x1000003,                ///< client to server, answered by connectModuleReply
    connectModuleReply = 0x1000004,                  ///< server to client
    disconnectModuleMessage = 0x1000005,             ///< client to server, answered by disconnectModuleReply
    disconnectModuleReply = 0x1000006,               ///< server to client
    objectGroupRegistration = 0x1000007,             ///< server to client: announcement of an object group
    objectTypeRegistration = 0x1000008,              ///< server to client: announcement of an object type
    objectTypeUnregistration = 0x1000009,            ///< server to client: an object type is gone
    ObjectInstanceRegistration = 0x100000a,          ///< server to client: announcement of an object instance
    reportUnregistrationObjectInstance = 0x100000b,  ///< server to client: an object instance is gone
    getHistoryMessage = 0x100000c,                   ///< client to server, answered by getHistoryReply
    getHistoryReply = 0x100000d,                     ///< server to client
    clientInfo = 0x100000e,                          ///< client to server: the identity, answered by clientInfoReply
    clientInfoReply = 0x100000f,                     ///< server to client
    getVariableMessage = 0x1000010,                  ///< client to server, answered by getVariableReply
    getVariableReply = 0x1000011,                    ///< server to client
    setVariableMessage = 0x1000012,                  ///< client to server, answered by setVariableReply
    setVariableReply = 0x1000013,                    ///< server to client
    setBreakpointClientMessage = 0x1000014,          ///< client to server: the client's break flag; no answer
    setBreakpointObjectInstanceMessage = 0x1000016,  ///< client to server, answered by the reply below
    setBreakpointObjectInstanceReply = 0x1000017,    ///< server to client
    setBreakpointMessage = 0x100001a,                ///< client to server, answered by setBreakpointReply
    setBreakpointReply = 0x100001b,                  ///< server to client
    setBreakpointConditionMessage = 0x100001c,       ///< client to server, answered by the reply below
    setBreakpointConditionReply = 0x100001d,         ///< server to client
    makeStepMessage = 0x100001e,                     ///< client to server; no answer
    continueMessage = 0x100001f,                     ///< client to server; no answer
    setWatchMessage = 0x1000020,                     ///< client to server, answered by setWatchReply
    setWatchReply = 0x1000021,                       ///< server to client
    moduleShutdownMessage = 0x1000022,               ///< server to client: a connected module is destroyed
    rpcMessage = 0x1000024,                          ///< client to server, answered later by rpcReply
    rpcReply = 0x1000025,                            ///< server to client, from the remote procedure thread
    registerNetworkStreamMessage = 0x1000026,        ///< client to server, answered by the reply below
    registerNetworkStreamReply = 0x1000027,          ///< server to client
    askDataNetworkStreamMessage = 0x1000028,         ///< server to client: a host thread reads a network stream
    updateDataNetworkStreamMessage = 0x1000029,      ///< client to server: the asked data; no answer
    deregisterNetworkStreamMessage = 0x100002a,      ///< client to server, answered by the reply below
    deregisterNetworkStreamReply = 0x100002b         ///< server to client
};

}  // namespace MessageIDs

/// The layouts of the client messages, quoted by the assertions of a handler that cannot
/// read a field ("Couldn't read the <field> out of the <layout>"). The texts are part of what
/// a host's assert callback shows: keep them as they are.
namespace MessageLayouts {

constexpr char const* clientInfo = "clientInfo: { string:ComputerName; string:UserName, uint32:protocolVersion }";
constexpr char const* connectModuleMessage =
    "connectModuleMessage: { string:moduleName; uint32:moduleVersion; bool:forceConnect }";
constexpr char const* disconnectModuleMessage = "disconnectModuleMessage: { uint32:moduleID }";
constexpr char const* getHistoryMessage = "getHistoryMessage: { uint32:moduleID, uint32:objectInstanceID }";
constexpr char const* getVariableMessage =
    "getVariableMessage: { uint32:moduleID; uint32:objInstanceID; uint32:variableID;}";
constexpr char const* setVariableMessage =
    "setVariableMessage: { uint32:moduleID; uint32:objInstanceID; uint32:variableID; uint08[]:Data}";
constexpr char const* setWatchMessage =
    "setWatchMessage: { uint32:moduleID; uint32:objInstanceID; uint32:variableID, bool:newFlag }";
constexpr char const* setBreakpointMessage =
    "setBreakpointMessage: { uint32:moduleID; uint32:breakpointInstanceID; bool:newValue }";
constexpr char const* setBreakpointObjectInstanceMessage =
    "setBreakpointObjectInstanceMessage: { uint32:ModuleID, uint32:ObjectInstanceID, bool:newValue }";
constexpr char const* setBreakpointConditionMessage =
    "setBreakpointConditionMessage: { uint32:moduleID; uint32:breakpointInstanceID; uint08[]:conditionStream }";
constexpr char const* makeStepMessage =
    "makeStepMsgHandler: { bool:objectInstanceFilter, uint32:breakpointTypeFilterID }";
constexpr char const* registerNetworkStreamMessage =
    "registerNetworkStreamMessage: { String:networkStreamName, uint32:networkStreamID, uint32:networkStreamLength }";
constexpr char const* updateDataNetworkStreamMessage =
    "updateDataNetworkStreamMessage: { uint32:networkStreamID, dataStream:NetworkStream }";
constexpr char const* deregisterNetworkStreamMessage = "deregisterNetworkStreamMessage: { uint32:networkStreamID }";

}  // namespace MessageLayouts

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
