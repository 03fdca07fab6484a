/*
 * Decides for each raised assertion whether it is shown, using the record the server keeps of the
 * client. admit searches that record for the same place and message ID and counts a repeat when it
 * finds one. A new kind is first appended to the record and then has its bytes claimed from the
 * server; if the claim fails, the append is undone. The server lock is held throughout, so the
 * record cannot change between these steps.
 */
#include "debugger/clientassertionfilter.h"
#include "debugger/peertext.h"
#include "exceptions/caughtexception.h"

#include <vesk/common/debug/assert.h>
#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/server.h>

#include <cstring>
#include <mutex>
#include <utility>

namespace VESK {
namespace Common {
namespace Debugger {

ClientAssertionFilter::ClientAssertionFilter(Server& server, uint32_t connectionID, uint64_t clientSerial,
                                             uint32_t messageID)
    : mServer(server), mConnectionID(connectionID), mClientSerial(clientSerial), mMessageID(messageID) {}

ClientAssertionFilter::~ClientAssertionFilter() {}

bool ClientAssertionFilter::admit(char const* message, char const* file, unsigned int line) {
    std::lock_guard<Threading::Mutex> guard(mServer.mServerLock);
    ClientInfo* const client = mServer.findClient(mConnectionID);
    // The serial is compared too, so a later client under the same connection ID is not charged
    // for this one's assertions.
    if (client == nullptr || client->serial != mClientSerial) {
        return true;
    }
    char const* const place = file == nullptr ? "" : file;
    for (ClientInfo::RaisedAssertion& raised : client->raisedAssertions) {
        // The message text takes no part in the match. A kind is stored with 0 repeats, so three
        // raises of it leave repeats at 2.
        if (raised.line == line && raised.messageID == mMessageID && std::strcmp(raised.file, place) == 0) {
            ++raised.repeats;
            return false;
        }
    }
    // A new kind is kept with the first bytes of its message while the client has places
    // and room within the bound of all clients; otherwise it is counted, and only the first
    // such assertion of the client is shown.
    char const* text = message == nullptr ? "" : message;
    char const* const separator = std::strstr(text, Debug::ASSERT_MESSAGE_SEPARATOR);
    if (separator != nullptr) {
        text = separator + std::strlen(Debug::ASSERT_MESSAGE_SEPARATOR);
    }
    bool kept = false;
    uint64_t keptBytes = 0;
    if (client->raisedAssertions.size() < ClientInfo::MAX_ASSERTION_KINDS) {
        // An exception while copying the text or growing the list leaves kept false, and the
        // assertion is then counted as unkept.
        Exceptions::runCatching(
            [&] {
                BasicString<char> first = boundedPeerText(text);
                // The length is taken here because first is moved from in the next statement.
                keptBytes = sizeof(ClientInfo::RaisedAssertion) + first.getLength();
                client->raisedAssertions.push_back(
                    ClientInfo::RaisedAssertion{place, line, mMessageID, 0, std::move(first)});
                kept = true;
            },
            [](Exceptions::CaughtException const&) {});
    }
    if (kept && !mServer.holdClientRecordBytes(mConnectionID, keptBytes)) {
        client->raisedAssertions.pop_back();
        kept = false;
    }
    // The counter moves only when the kind was not kept: the first such assertion sees 0 and is
    // shown, the second sees 1 and is not.
    return kept || client->unkeptAssertions++ == 0;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
