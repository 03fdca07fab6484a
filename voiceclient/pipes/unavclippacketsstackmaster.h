#ifndef VESK_VOICECLIENT_PIPES_UNAVCLIPPACKETSSTACKMASTER_H
#define VESK_VOICECLIENT_PIPES_UNAVCLIPPACKETSSTACKMASTER_H

#include <vesk/voiceclient/pipes/tunavclipinstream.h>
#include <vesk/voiceclient/platform/thread.h>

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
            if (!mServer.dispatchRound()) {
                waitForWakeUp(TunavclIPInStream::MASTER_IDLE_MS);
                mServer.trimByeList();
            }
        }
    }

private:
    TunavclIPInStream& mServer;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
