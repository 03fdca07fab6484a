#ifndef VESK_TESTS_VOICECLIENT_SUPPORT_MAINWINDOWTEST_H
#define VESK_TESTS_VOICECLIENT_SUPPORT_MAINWINDOWTEST_H

// What the main window's tests and the exported functions' tests share: the client's folder
// "3rd" in the test's temporary folder, settings that point the client at a fake conference
// server, and room replies written out by hand.

#include "conference/roomreply.h"
#include "ui/keystateprovider.h"
#include "voiceclient/support/audiotest.h"
#include "voiceclient/support/fakeconfpeer.h"

#include <sys/stat.h>

#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace VoiceTest {

inline VESK::VoiceClient::WaveFormat const& monoPcm() {
    static VESK::VoiceClient::WaveFormat const format = VESK::VoiceClient::WaveFormat::pcm(8000, 16, 1);
    return format;
}

/// The little-endian signed 32-bit value at `at` of `bytes`.
inline int32_t int32At(Bytes const& bytes, std::size_t at) {
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = value << 8 | bytes.at(at + i);
    }
    return static_cast<int32_t>(value);
}

/// The double at `at` of `bytes` (the records are little-endian, as this machine).
inline double doubleAt(Bytes const& bytes, std::size_t at) {
    double value = 0;
    std::memcpy(&value, &bytes.at(at), sizeof(value));
    return value;
}

/// The GSM 6.10 record (8000 Hz, mono) in Base64, as the audio dialog stores it.
inline char const* gsmFormatBase64() { return "MQABAEAfAABZBgAAQQAAAAIAQAE="; }

/// Settings of the client's INI file that reach the fake server at `port` over TCP and code
/// GSM 6.10, then `more` lines of section "settings".
inline std::string clientSettings(unsigned port, std::string const& more = std::string()) {
    return "[settings]\nip.srv.addr=127.0.0.1\nip.srv.port=" + std::to_string(port) + "\nip.connType=1\n" + more +
           "[waveAudio]\nwave.in.format=" + gsmFormatBase64() + "\n";
}

/// Writes `text` as `name` in the folder "3rd" below `folder` (made when missing).
inline std::string writeThirdPartyFile(std::string const& folder, std::string const& name, std::string const& text) {
    ::mkdir((folder + "/3rd").c_str(), 0755);
    std::string const path = folder + "/3rd/" + name;
    writeFileBytes(path, Bytes(text.begin(), text.end()));
    return path;
}

/// A RoomReply of `action` and `result` for `room`, written here independently of the library.
inline Bytes roomReplyBytes(int32_t action, int32_t result, std::string const& room, int32_t seat,
                            int32_t playerNr) {
    Bytes bytes(VESK::VoiceClient::RoomReply::BYTES, 0);
    auto put32 = [&bytes](std::size_t at, int32_t value) {
        for (int i = 0; i < 4; ++i) {
            bytes[at + i] = static_cast<uint8_t>(static_cast<uint32_t>(value) >> (8 * i));
        }
    };
    put32(4, action);
    put32(8, result);
    std::memcpy(&bytes[12], room.data(), std::min<std::size_t>(room.size(), 256));
    put32(268, seat);
    put32(272, playerNr);
    return bytes;
}

/// A keyboard whose held keys the test sets.
class HeldKeys : public VESK::VoiceClient::KeyStateProvider {
public:
    bool isKeyDown(int keyCode) override {
        std::lock_guard<std::mutex> guard(mLock);
        return mHeld.count(keyCode) != 0;
    }
    void hold(std::set<int> const& keys) {
        std::lock_guard<std::mutex> guard(mLock);
        mHeld = keys;
    }

private:
    std::mutex mLock;
    std::set<int> mHeld;
};

/// The permission bits of the file at `path` (-1 when it is missing).
inline int fileMode(std::string const& path) {
    struct stat info;
    return ::stat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 0777) : -1;
}

}  // namespace VoiceTest

#endif
