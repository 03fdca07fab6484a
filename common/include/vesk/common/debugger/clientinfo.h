#ifndef VESK_COMMON_DEBUGGER_CLIENTINFO_H
#define VESK_COMMON_DEBUGGER_CLIENTINFO_H

#include <vesk/common/api.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

/// One debugging client of the Server: a TCP connection that the connection layer accepted.
/// Modules, watches, make-step filters and break flags belong to a client through this record.
///
/// The server makes it from its allocator when the connection is accepted
/// (Server::notifyNewConnection) and deletes it when the connection is gone
/// (Server::disconnectClient); nobody else creates or deletes one. The names stay empty until
/// the client's identity message with protocol version 2 arrives (a later one overwrites
/// them); nothing else waits for the identity. Of each name only the first MAX_TEXT_BYTES
/// bytes are kept (fewer when the name is UTF-8 and the bound falls inside a character, which
/// is then left out whole), so a client's record stays small whatever it sends.
///
/// Connection IDs are handed out again once freed (the last freed first), so whatever outlives
/// one request must keep the serial, which no other client of the process ever gets.
///
/// Threads: read and written on the debugger server thread, or by threads holding the server
/// lock.
class VESKCOMMON_API ClientInfo : public Memory::MemoryManaged {
public:
    /// `connectionID`: the connection layer's ID of the client. `serial`: the process-wide
    /// number of the connection (from 1, never reused).
    ClientInfo(uint32_t connectionID, uint64_t serial);
    ~ClientInfo() override;

    ClientInfo(ClientInfo const&) = delete;
    ClientInfo& operator=(ClientInfo const&) = delete;

    /// The first MAX_TEXT_BYTES bytes of the client's computer name; empty until an identity
    /// is accepted.
    BasicString<char> ComputerName;
    /// The first MAX_TEXT_BYTES bytes of the client's user name; empty until an identity is
    /// accepted.
    BasicString<char> UserName;
    /// Set while the client wants every breakpoint hit of its modules to hold.
    bool breakFlag;
    /// The connection layer's ID of the client's connection, fixed for the client's life.
    uint32_t const connectionID;
    /// The process-wide serial of the connection (from 1, never reused).
    uint64_t const serial;
    /// Messages of the client that no handler takes (an unknown or unreadable message ID);
    /// the first is logged, the rest only counted.
    uint64_t unknownMessages;
    /// Requests of the client that named a module ID the server does not know; the first is
    /// logged, the rest only counted.
    uint64_t unknownModules;

    /// The most kinds of assertions kept per client: a kind costs memory until the client
    /// goes, and a client may reach many places of the code.
    static constexpr uint32_t MAX_ASSERTION_KINDS = 64;
    /// The most bytes of a text of the client that the server keeps, logs or sends back: of
    /// its names, of a name it asked for, of a kind's first assertion message. Enough to tell
    /// them apart, while a client may send texts of megabytes. A text that is UTF-8 is cut
    /// before the character the bound falls in, any other at the bound.
    static constexpr uint32_t MAX_TEXT_BYTES = 256;
    /// The former name of MAX_TEXT_BYTES, kept so that host code written against it still
    /// compiles; it bounds every text of the client, not only assertion messages.
    [[deprecated("use ClientInfo::MAX_TEXT_BYTES")]] static constexpr uint32_t MAX_ASSERTION_TEXT_BYTES =
        MAX_TEXT_BYTES;

    /// One kind of assertion that the client's messages raised: a place in the kit's code,
    /// reached for one message ID.
    struct RaisedAssertion {
        char const* file;  ///< as the assertion names it
        unsigned int line;
        uint32_t messageID;
        /// Raised there again after the first, which alone was shown: only counted.
        uint64_t repeats;
        /// The first one's message (the text after Debug::ASSERT_MESSAGE_SEPARATOR), at most
        /// its first MAX_TEXT_BYTES bytes.
        BasicString<char> text;
    };
    /// The kinds of assertions the client's messages raised, in the order of their first, at
    /// most MAX_ASSERTION_KINDS: the first of each kind is shown, the others counted and
    /// reported when the client goes, so that a client cannot flood the host's assert
    /// callback. Their bytes count against ConnectionLimits::maxTotalBufferedBytes until the
    /// client goes; a kind without room is not kept.
    Container::Vector<RaisedAssertion> raisedAssertions;
    /// Assertions of kinds that were not kept (beyond MAX_ASSERTION_KINDS, or without room):
    /// the first of them was shown, the others only counted; the count is reported when the
    /// client goes.
    uint64_t unkeptAssertions;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
