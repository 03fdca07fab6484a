#ifndef VESK_TESTS_VOICECLIENT_SUPPORT_FAKECONFPEER_H
#define VESK_TESTS_VOICECLIENT_SUPPORT_FAKECONFPEER_H

// Runs fakeconfpeer.py (a conference server or client of its own, on 127.0.0.1) for a test and
// talks to it line by line: commands go to its input, its reports are collected from its
// output by a reader thread (support/pythonpeer.h).

#include "support/pythonpeer.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

/// Skips a test that needs the conference peer when no python3 was found at configuration.
#define SKIP_WITHOUT_PYTHON()                                                  \
    if (std::string(VESK_TEST_PYTHON).empty()) {                                \
        GTEST_SKIP() << "python3 was not found: the conference peer cannot run"; \
    }

namespace VoiceTest {

/// One packet the peer received, from its "packet" report.
struct PeerPacket {
    unsigned conn = 0;
    unsigned cmd = 0;
    unsigned check = 0;
    unsigned seq = 0;
    unsigned frag = 0;
    unsigned len = 0;
    bool ok = false;
    std::vector<uint8_t> data;
};

inline std::string hexOf(std::vector<uint8_t> const& bytes) {
    static char const digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text.empty() ? "-" : text;
}

inline std::vector<uint8_t> bytesOfHex(std::string const& text) {
    std::vector<uint8_t> bytes;
    for (std::size_t i = 0; text != "-" && i + 1 < text.size(); i += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

class FakeConfPeer {
public:
    /// `mode`: "server" or "client"; `proto`: "tcp" or "udp"; `port`: the client's target.
    FakeConfPeer(std::string const& mode, std::string const& proto, unsigned port = 0)
        : mPeer(VESK_TEST_PYTHON, {VESK_TEST_FAKE_CONF_PEER, mode, proto, std::to_string(port)}),
          mPortless(mode != "server") {
        if (mode == "server") {
            std::string const line = waitFor("port ", 120000);
            mPort = line.empty() ? 0 : static_cast<unsigned>(std::stoul(line.substr(5)));
        }
    }

    FakeConfPeer(FakeConfPeer const&) = delete;
    FakeConfPeer& operator=(FakeConfPeer const&) = delete;

    bool started() const { return mPeer.started() && (mPort != 0 || mPortless); }
    /// The server's port (0 for a client or when it did not start).
    unsigned port() const { return mPort; }

    void command(std::string const& line) { mPeer.command(line); }

    /// The first report not taken yet that starts with `prefix`, taken now; empty when none came
    /// within `timeoutMs`.
    std::string waitFor(std::string const& prefix, unsigned timeoutMs = 120000) {
        return mPeer.waitFor(prefix, timeoutMs);
    }

    /// Whether a report starting with `prefix` comes within `timeoutMs` (taken if it does).
    bool arrives(std::string const& prefix, unsigned timeoutMs) { return !waitFor(prefix, timeoutMs).empty(); }

    /// The next packet report; a packet with cmd 0 when none came.
    PeerPacket nextPacket(unsigned timeoutMs = 120000) {
        PeerPacket packet;
        std::istringstream in(waitFor("packet ", timeoutMs));
        std::string word;
        std::string hex;
        int ok = 0;
        in >> word >> packet.conn >> packet.cmd >> packet.check >> packet.seq >> packet.frag >> packet.len >> ok >> hex;
        packet.ok = ok != 0;
        packet.data = bytesOfHex(hex);
        return packet;
    }

    /// The next packet report of command `cmd`, skipping others; cmd 0 when none came.
    PeerPacket nextPacketOf(unsigned cmd, unsigned timeoutMs = 120000) {
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0) {
                return PeerPacket();
            }
            PeerPacket packet = nextPacket(static_cast<unsigned>(left.count()));
            if (packet.cmd == cmd || packet.cmd == 0) {
                return packet;
            }
        }
    }

    /// Every report so far, for failure messages.
    std::string transcript() { return mPeer.transcript(); }

private:
    VeskTest::PythonPeer mPeer;
    unsigned mPort = 0;
    bool mPortless = false;
};

}  // namespace VoiceTest

#endif
