#ifndef VESK_COMMON_DEBUGGER_CLIENTASSERTIONFILTER_H
#define VESK_COMMON_DEBUGGER_CLIENTASSERTIONFILTER_H

#include "debug/assertfilter.h"

#include <vesk/common/api.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debugger {

class Server;

/// Bounds the assertions one debugging client raises by what it sends: while the server
/// works on the client's message (installed with Debug::ScopedAssertFilter), the first
/// assertion of each kind (a place in the code, reached for one message ID) is shown as ever;
/// later ones of that kind are counted in the client's ClientInfo::raisedAssertions, and
/// Server::disconnectClient reports the counts. A kind is kept with at most
/// ClientInfo::MAX_TEXT_BYTES of its message, at most ClientInfo::MAX_ASSERTION_KINDS
/// kinds per client, and its bytes count against the bound of all clients' bytes
/// (ConnectionLimits::maxTotalBufferedBytes) until the client goes; an assertion of a kind that
/// cannot be kept is counted in ClientInfo::unkeptAssertions, the first of them shown. Once the
/// client is gone (its connection ID has no client of `clientSerial`), everything is shown.
///
/// admit takes the server lock (re-entrant: the server thread holds it while it dispatches);
/// it runs on the thread that does the client's work.
class VESKCOMMON_API ClientAssertionFilter : public Debug::AssertFilter {
public:
    /// `server` ([in]) outlives the filter; the client is the one of `connectionID` with
    /// `clientSerial` (ClientInfo::serial); `messageID` names its message being worked on.
    ClientAssertionFilter(Server& server, uint32_t connectionID, uint64_t clientSerial, uint32_t messageID);
    ~ClientAssertionFilter() override;

    ClientAssertionFilter(ClientAssertionFilter const&) = delete;
    ClientAssertionFilter& operator=(ClientAssertionFilter const&) = delete;

    bool admit(char const* message, char const* file, unsigned int line) override;

private:
    Server& mServer;
    uint32_t const mConnectionID;
    uint64_t const mClientSerial;
    uint32_t const mMessageID;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
