#include "debugger/clientassertionfilter.h"
#include "exceptions/caughtexception.h"

#include <vesk/common/debugger/clientinfo.h>
#include <vesk/common/debugger/server.h>

#include <cstring>
#include <mutex>

namespace VESK {
namespace Common {
namespace Debugger {

ClientAssertionFilter::ClientAssertionFilter(Server& server, uint32_t connectionID, uint64_t clientSerial,
                                             uint32_t messageID)
    : mServer(server), mConnectionID(connectionID), mClientSerial(clientSerial), mMessageID(messageID) {}

bool ClientAssertionFilter::admit(char const* message, char const* file, unsigned int line) {
    std::lock_guard<Threading::Mutex> guard(mServer.mServerLock);
    ClientInfo* const client = mServer.findClient(mConnectionID);
    if (client == nullptr || client->serial != mClientSerial) {
        return true;
    }
    char const* const place = file == nullptr ? "" : file;
    for (ClientInfo::RaisedAssertion& raised : client->raisedAssertions) {
        if (raised.line == line && raised.messageID == mMessageID && std::strcmp(raised.file, place) == 0) {
            ++raised.repeats;
            return false;
        }
    }
    // Without memory for the record the assertion is shown, and so is the next of its place.
    Exceptions::runCatching(
        [&] {
            client->raisedAssertions.push_back(
                ClientInfo::RaisedAssertion{place, line, mMessageID, 0,
                                            BasicString<char>(message == nullptr ? "" : message)});
        },
        [](Exceptions::CaughtException const&) {});
    return true;
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
