// Hands arbitrary bytes to the main window as messages of the conference server: the first byte
// picks the command (a server-full notice, user data, or another command), the rest is the
// message. Room replies, chat and everything else must leave the window in bounds: the chat
// queue and history within their limits, the connection state one of its three values.

#include "audio/audiobackend.h"
#include "audio/nullaudiobackend.h"
#include "forms/tc_crcform_main.h"
#include "network/packetheader.h"
#include "ui/uiloop.h"

#include <stdlib.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace VESK::VoiceClient;

namespace {

UiLoop* gLoop = nullptr;
Tc_crcForm_main* gWindow = nullptr;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    AudioBackend::setCurrent(std::make_shared<NullAudioBackend>());
    char folder[] = "/tmp/clientpackets-XXXXXX";
    std::string const settings = std::string(::mkdtemp(folder) != nullptr ? folder : "/nonexistent") + "/3rd/settings.ini";
    gLoop = new UiLoop("fuzz window");
    gLoop->invoke([settings] {
        gWindow = new Tc_crcForm_main(*gLoop, settings);
        // Nothing but the input reaches the window: no connects, no sends.
        gWindow->getConnectTimer().setEnabled(false);
        gWindow->getPlayerInfoTimer().setEnabled(false);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    if (size == 0) {
        return 0;
    }
    static unsigned char const COMMANDS[] = {cmd_userData, cmd_serverFull, cmd_hello, cmd_bye, cmd_format, cmd_audio};
    unsigned char const cmd = COMMANDS[data[0] % sizeof(COMMANDS)];
    // Exactly the message: a read past it is a finding.
    std::vector<uint8_t> const message(data + 1, data + size);
    // The loop has no timer and no event left to run, so this thread may act for it.
    gWindow->onClientPacket(cmd, message.data(), static_cast<unsigned>(message.size()));
    gWindow->flushIncomingText();
    int const state = gWindow->getConnectState();
    if (state < 0 || state > 2 ||
        gWindow->control("c_re_chat").getWideText().size() > Tc_crcForm_main::MAX_CHAT_UNITS) {
        __builtin_trap();
    }
    // A long history only slows the search down (its trimming has tests of its own).
    if (gWindow->control("c_re_chat").getWideText().size() > 8192) {
        gWindow->control("c_re_chat").setWideText(std::u16string());
    }
    return 0;
}
