#ifndef VESK_VOICECLIENT_PIPES_UNAVCLIPPACKETSSTACKMASTER_H
#define VESK_VOICECLIENT_PIPES_UNAVCLIPPACKETSSTACKMASTER_H

#include "pipes/tunavclipinstream.h"
#include "platform/errorlog.h"
#include "platform/thread.h"

namespace VESK {
namespace VoiceClient {

/// The server stream's thread that dispatches its clients' TCP messages (see
/// TunavclIPInStream). Its stacks wake it when they queue a message.
class unavclIpPacketsStackMaster : public Thread {
public:
    explicit unavclIpPacketsStackMaster(TunavclIPInStream& server) : Thread("unaIpStackMaster"), mServer(server) {}
    ~unavclIpPacketsStackMaster() override { stop(); }

protected:
    void execute() override {
        while (!shouldStop()) {
            bool found = false;
            ErrorLog::runGuarded("the server's dispatch round", [this, &found] { found = mServer.dispatchRound(); });
            if (!found) {
                waitForWakeUp(TunavclIPInStream::MASTER_IDLE_MS);
                ErrorLog::runGuarded("trimming the server's bye list", [this] { mServer.trimByeList(); });
            }
        }
    }

private:
    TunavclIPInStream& mServer;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
