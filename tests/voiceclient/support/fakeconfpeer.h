#ifndef VESK_TESTS_VOICECLIENT_SUPPORT_FAKECONFPEER_H
#define VESK_TESTS_VOICECLIENT_SUPPORT_FAKECONFPEER_H

// Runs fakeconfpeer.py (a conference server or client of its own, on 127.0.0.1) for a test and
// talks to it line by line: commands go to its input, its reports are collected from its
// output by a reader thread.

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

extern char** environ;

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
    FakeConfPeer(std::string const& mode, std::string const& proto, unsigned port = 0) {
        int toPeer[2];
        int fromPeer[2];
        if (::pipe2(toPeer, O_CLOEXEC) != 0 || ::pipe2(fromPeer, O_CLOEXEC) != 0) {
            std::abort();
        }
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toPeer[0], 0);
        posix_spawn_file_actions_adddup2(&actions, fromPeer[1], 1);
        std::string const portText = std::to_string(port);
        std::vector<char*> argv = {const_cast<char*>(VESK_TEST_PYTHON), const_cast<char*>(VESK_TEST_FAKE_CONF_PEER),
                                   const_cast<char*>(mode.c_str()), const_cast<char*>(proto.c_str()),
                                   const_cast<char*>(portText.c_str()), nullptr};
        if (posix_spawn(&mPid, VESK_TEST_PYTHON, &actions, nullptr, argv.data(), environ) != 0) {
            mPid = -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        ::close(toPeer[0]);
        ::close(fromPeer[1]);
        mInput = toPeer[1];
        mOutput = fromPeer[0];
        mReader = std::thread([this] { readLines(); });
        mPortless = mode != "server";
        if (mode == "server") {
            std::string const line = waitFor("port ", 10000);
            mPort = line.empty() ? 0 : static_cast<unsigned>(std::stoul(line.substr(5)));
        }
    }

    ~FakeConfPeer() {
        command("quit");
        ::close(mInput);
        if (mPid > 0) {
            int status = 0;
            for (int i = 0; i < 200 && ::waitpid(mPid, &status, WNOHANG) == 0; ++i) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
            if (::waitpid(mPid, &status, WNOHANG) == 0) {
                ::kill(mPid, SIGKILL);
                ::waitpid(mPid, &status, 0);
            }
        }
        mReader.join();
        ::close(mOutput);
    }

    FakeConfPeer(FakeConfPeer const&) = delete;
    FakeConfPeer& operator=(FakeConfPeer const&) = delete;

    bool started() const { return mPid > 0 && (mPort != 0 || mPortless); }
    /// The server's port (0 for a client or when it did not start).
    unsigned port() const { return mPort; }

    void command(std::string const& line) {
        std::string const text = line + "\n";
        ssize_t const wrote = ::write(mInput, text.data(), text.size());
        (void)wrote;
    }

    /// The first report not taken yet that starts with `prefix`, taken now; empty when none came
    /// within `timeoutMs`.
    std::string waitFor(std::string const& prefix, unsigned timeoutMs = 10000) {
        std::unique_lock<std::mutex> lock(mLock);
        std::string found;
        mChanged.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return take(prefix, found); });
        return found;
    }

    /// Whether a report starting with `prefix` comes within `timeoutMs` (taken if it does).
    bool arrives(std::string const& prefix, unsigned timeoutMs) { return !waitFor(prefix, timeoutMs).empty(); }

    /// The next packet report; a packet with cmd 0 when none came.
    PeerPacket nextPacket(unsigned timeoutMs = 10000) {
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
    PeerPacket nextPacketOf(unsigned cmd, unsigned timeoutMs = 10000) {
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
    std::string transcript() {
        std::lock_guard<std::mutex> guard(mLock);
        std::string all;
        for (Line const& line : mLines) {
            all += (line.taken ? "  " : "* ") + line.text + "\n";
        }
        return all;
    }

private:
    struct Line {
        std::string text;
        bool taken = false;
    };

    bool take(std::string const& prefix, std::string& found) {
        for (Line& line : mLines) {
            if (!line.taken && line.text.compare(0, prefix.size(), prefix) == 0) {
                line.taken = true;
                found = line.text;
                return true;
            }
        }
        return false;
    }

    void readLines() {
        std::string partial;
        char buffer[4096];
        for (;;) {
            ssize_t const got = ::read(mOutput, buffer, sizeof(buffer));
            if (got <= 0) {
                return;
            }
            partial.append(buffer, static_cast<std::size_t>(got));
            std::size_t end;
            while ((end = partial.find('\n')) != std::string::npos) {
                std::lock_guard<std::mutex> guard(mLock);
                mLines.push_back({partial.substr(0, end), false});
                partial.erase(0, end + 1);
                mChanged.notify_all();
            }
        }
    }

    pid_t mPid = -1;
    int mInput = -1;
    int mOutput = -1;
    unsigned mPort = 0;
    bool mPortless = false;
    std::thread mReader;
    std::mutex mLock;
    std::condition_variable mChanged;
    std::vector<Line> mLines;
};

}  // namespace VoiceTest

#endif
