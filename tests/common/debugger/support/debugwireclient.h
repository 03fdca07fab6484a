#ifndef VESK_TESTS_COMMON_DEBUGGER_SUPPORT_DEBUGWIRECLIENT_H
#define VESK_TESTS_COMMON_DEBUGGER_SUPPORT_DEBUGWIRECLIENT_H

// A debugging client for the server's tests, written apart from the library: a plain POSIX
// socket to 127.0.0.1, its own framing (a 4-byte big-endian body length, then the body) and
// fields written byte by byte. Every wait has a time-out, so a server that stops answering
// fails the test instead of hanging it.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace VeskTest {

typedef std::vector<uint8_t> Bytes;

/// A message body built field by field, with the type codes of the typed encoding.
class WireBody {
public:
    WireBody& u8(uint8_t value) {
        bytes.push_back(0x05);
        bytes.push_back(value);
        return *this;
    }
    WireBody& flag(bool value) {
        bytes.push_back(0x00);
        bytes.push_back(value ? 1 : 0);
        return *this;
    }
    WireBody& u32(uint32_t value) {
        bytes.push_back(0x07);
        return word(value);
    }
    WireBody& str(std::string const& text) {
        bytes.push_back(0x0B);
        word(static_cast<uint32_t>(text.size()));
        bytes.insert(bytes.end(), text.begin(), text.end());
        return *this;
    }
    /// Bytes as they are (no code).
    WireBody& raw(Bytes const& more) {
        bytes.insert(bytes.end(), more.begin(), more.end());
        return *this;
    }
    WireBody& word(uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            bytes.push_back(static_cast<uint8_t>(value >> shift));
        }
        return *this;
    }

    Bytes bytes;
};

/// The identity message.
inline Bytes clientInfoBody(std::string const& computer, std::string const& user, uint32_t version) {
    return WireBody().u32(0x100000e).str(computer).str(user).u32(version).bytes;
}

/// Lower-case hex of `bytes`, without spaces.
inline std::string hexOf(Bytes const& bytes) {
    static char const digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

/// `spaced` ("07 0100000F") as hexOf writes it ("070100000f").
inline std::string hexText(std::string const& spaced) {
    std::string text;
    for (char c : spaced) {
        if (c != ' ') {
            text += static_cast<char>(c >= 'A' && c <= 'F' ? c - 'A' + 'a' : c);
        }
    }
    return text;
}

/// The bytes of `spaced` hex ("0B 00000001 61").
inline Bytes bytesOfHex(std::string const& spaced) {
    std::string const hex = hexText(spaced);
    Bytes bytes;
    for (size_t at = 0; at + 1 < hex.size(); at += 2) {
        bytes.push_back(static_cast<uint8_t>(std::stoul(hex.substr(at, 2), nullptr, 16)));
    }
    return bytes;
}

class DebugWireClient {
public:
    /// The default wait for what the server must send: only a guard against a hang, far
    /// beyond what a loaded machine takes. Checks that nothing comes pass a short wait.
    static constexpr int TIMEOUT_MS = 120000;

    explicit DebugWireClient(unsigned short port) {
        mSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (mSocket >= 0 && ::connect(mSocket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(mSocket);
            mSocket = -1;
        }
        int const on = 1;
        if (mSocket >= 0) {
            ::setsockopt(mSocket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        }
    }
    ~DebugWireClient() { close(); }
    DebugWireClient(DebugWireClient const&) = delete;
    DebugWireClient& operator=(DebugWireClient const&) = delete;

    bool isConnected() const { return mSocket >= 0; }

    /// Sends `bytes` as they are.
    bool sendRaw(Bytes const& bytes) {
        size_t sent = 0;
        while (mSocket >= 0 && sent < bytes.size()) {
            ssize_t const n = ::send(mSocket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                return false;
            }
            sent += static_cast<size_t>(n);
        }
        return mSocket >= 0;
    }
    /// Sends one frame with `body`.
    bool sendFrame(Bytes const& body) {
        return sendRaw(WireBody().word(static_cast<uint32_t>(body.size())).raw(body).bytes);
    }

    /// The next frame's body within `timeoutMs`: true. False on time-out or a closed connection.
    bool receiveFrame(Bytes& body, int timeoutMs = TIMEOUT_MS) {
        Bytes length;
        if (!receiveExactly(length, 4, timeoutMs)) {
            return false;
        }
        uint32_t const size = uint32_t(length[0]) << 24 | uint32_t(length[1]) << 16 | uint32_t(length[2]) << 8 | length[3];
        return receiveExactly(body, size, timeoutMs);
    }
    /// The next frame's body as hex, "" when none came.
    std::string receiveHex(int timeoutMs = TIMEOUT_MS) {
        Bytes body;
        return receiveFrame(body, timeoutMs) ? hexOf(body) : std::string();
    }
    /// Whether bytes (or the end of the connection) can be received within `timeoutMs`.
    bool waitReadable(int timeoutMs) {
        pollfd entry{mSocket, POLLIN, 0};
        return mSocket >= 0 && ::poll(&entry, 1, timeoutMs) > 0;
    }
    /// Stops sending and waits until the server has closed its side: true when it did.
    bool shutdownAndWaitForClose(int timeoutMs = TIMEOUT_MS) {
        ::shutdown(mSocket, SHUT_WR);
        Bytes rest;
        while (receiveExactly(rest, 1, timeoutMs)) {
        }
        return mClosed;
    }
    /// Waits, sending nothing, until the server closes the connection: true when it did.
    /// Whatever comes before is dropped.
    bool waitForClose(int timeoutMs = TIMEOUT_MS) {
        Bytes rest;
        while (receiveExactly(rest, 1, timeoutMs)) {
        }
        return mClosed;
    }
    /// Closes with a reset instead of an orderly end, as a client that crashed.
    void abort() {
        if (mSocket >= 0) {
            linger const reset{1, 0};
            ::setsockopt(mSocket, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));
        }
        close();
    }
    void close() {
        if (mSocket >= 0) {
            ::close(mSocket);
            mSocket = -1;
        }
    }

private:
    bool receiveExactly(Bytes& out, size_t count, int timeoutMs) {
        out.clear();
        auto const end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        uint8_t buffer[4096];
        while (out.size() < count) {
            int const left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count());
            pollfd entry{mSocket, POLLIN, 0};
            if (left <= 0 || ::poll(&entry, 1, left) <= 0) {
                return false;
            }
            size_t const want = std::min(sizeof(buffer), count - out.size());
            ssize_t const n = ::recv(mSocket, buffer, want, 0);
            if (n <= 0) {
                mClosed = true;
                return false;
            }
            out.insert(out.end(), buffer, buffer + n);
        }
        return true;
    }

    int mSocket = -1;
    bool mClosed = false;
};

/// An Integer32 argument or result of a remote procedure call: its type code, then the value.
inline Bytes i32(int32_t value) { return WireBody().raw({0x03}).word(static_cast<uint32_t>(value)).bytes; }

/// A remote procedure call of `name` with the tagged `values`.
inline Bytes rpcBody(std::string const& name, Bytes const& values = Bytes()) {
    return WireBody().u32(0x1000024).str(name).raw(values).bytes;
}

/// The call result of `name` followed by `valueHex` (spaced hex, "" for none), as hexOf writes it.
inline std::string rpcResult(std::string const& name, std::string const& valueHex = "") {
    return hexOf(WireBody().u32(0x1000025).str(name).bytes) + hexText(valueHex);
}

/// Sends the identity of `computer` / `user` (protocol version 2) on `client` and reads the
/// answer: true when the server accepted it.
inline bool identify(DebugWireClient& client, std::string const& computer, std::string const& user) {
    return client.sendFrame(clientInfoBody(computer, user, 2)) &&
           client.receiveHex() == hexText("07 0100000F 05 00 0B 00000000");
}

/// The next frame of `client` as hex. When none comes within `timeoutMs`, the server's threads
/// are taken to wait on each other for ever: no clean-up could end them, so the test process
/// ends (aborts) after naming `what`, which fails the test instead of hanging it.
inline std::string receiveHexOrAbort(DebugWireClient& client, char const* what, int timeoutMs = 120000) {
    std::string const hex = client.receiveHex(timeoutMs);
    if (hex.empty()) {
        std::fprintf(stderr, "%s: no answer within %d ms, the server's threads wait on each other\n", what, timeoutMs);
        std::fflush(stderr);
        std::abort();
    }
    return hex;
}

}  // namespace VeskTest

#endif
