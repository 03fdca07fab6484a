// Feeds arbitrary bytes to one connection of a TCP connection layer on 127.0.0.1. The input is
// a list of chunks, each a length byte (0 stands for 256) and that many bytes; a client socket
// sends each chunk with one send, and the layer's loop runs between chunks, so the frames
// arrive cut wherever the input says. Then the client stops sending and the loop runs until
// the layer has dropped the connection. The messages handed to the owner must be exactly
// the frames a plain reading of the bytes finds before the first length outside
// 1..16777216 or the end.

#include "debugger/tcpconnectionlayer.h"
#include "debugger/tcppacketreceivehandler.h"
#include "fuzzsupport.h"
#include "loopbackconnect.h"

#include <vesk/common/debugger/connectionowner.h>
#include <vesk/common/interface.h>
#include <vesk/common/network/sockets/tcpsocket.h>

#include <sys/socket.h>

#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <vector>

using namespace VESK::Common;
using Network::Sockets::HostAddress;
using Network::Sockets::TCPSocket;

namespace {

typedef std::vector<uint8_t> Bytes;

class RecordingOwner : public Debugger::ConnectionOwner {
public:
    bool notifyNewConnection(uint32_t) override {
        connected = true;
        return true;
    }
    bool disconnectClient(uint32_t) override {
        connected = false;
        ++disconnects;
        return true;
    }
    void dispatchMessage(IO::Stream* message, uint32_t) override {
        Bytes body(static_cast<size_t>(message->getLength()));
        message->seek(0, IO::Stream::SORIGIN_BEGIN);
        VeskFuzz::require(message->read(body.data(), body.size()) == body.size(), "a message reads whole");
        messages.push_back(body);
    }

    bool connected = false;
    unsigned long disconnects = 0;
    std::vector<Bytes> messages;
};

// The frames of `stream` up to the first bad length or the end.
std::vector<Bytes> framesOf(Bytes const& stream) {
    std::vector<Bytes> frames;
    size_t at = 0;
    while (stream.size() - at >= 4) {
        uint32_t const length = uint32_t(stream[at]) << 24 | uint32_t(stream[at + 1]) << 16 |
                                uint32_t(stream[at + 2]) << 8 | stream[at + 3];
        if (length == 0 || length > Debugger::TCPPacketReceiveHandler::MAX_MESSAGE_LENGTH ||
            stream.size() - at - 4 < length) {
            break;
        }
        frames.emplace_back(stream.begin() + at + 4, stream.begin() + at + 4 + length);
        at += 4 + length;
    }
    return frames;
}

RecordingOwner* gOwner = nullptr;
Debugger::TCPConnectionLayer* gLayer = nullptr;
unsigned short gPort = 0;  // the layer's port on 127.0.0.1

// Runs the loop until `done` or a bound that only a hang reaches.
template <class Done>
void runUntil(Done done, char const* what) {
    for (int i = 0; i < 100000 && !done(); ++i) {
        gLayer->process();
    }
    VeskFuzz::require(done(), what);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    gOwner = new RecordingOwner();
    gLayer = new (Interface::getGlobalAllocator()) Debugger::TCPConnectionLayer(gOwner, 1000);
    for (int attempt = 0; attempt < 10; ++attempt) {
        {
            TCPSocket probe;  // a port free right now
            probe.listen(HostAddress(0), 1);
            gPort = probe.getLocalAddress().getPort();
        }
        if (gLayer->connect(HostAddress(gPort))) {
            std::atexit([] {
                delete gLayer;
                delete gOwner;
            });
            return 0;
        }
    }
    std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    try {
        gOwner->messages.clear();
        unsigned long const disconnectsBefore = gOwner->disconnects;
        TCPSocket client;
        VeskFuzz::require(VeskFuzz::connectLoopback(client.getHandle(), HostAddress(gPort).getOSAddress()),
                          "the client connects");
        runUntil([] { return gOwner->connected; }, "the client is accepted");

        Bytes sent;
        for (size_t at = 0; at < size;) {
            size_t const length = std::min<size_t>(data[at] == 0 ? 256 : data[at], size - at - 1);
            Bytes const chunk(data + at + 1, data + at + 1 + length);  // exact size: overreads show
            at += 1 + length;
            // The fuzzer's alarm (its hang check) may interrupt a send, before or after its
            // first byte; what went out is what the layer can see.
            size_t written = 0;
            while (written < chunk.size()) {
                int const n = client.send(chunk.data(), static_cast<unsigned>(chunk.size()),
                                          static_cast<unsigned>(written));
                if (n < 0 && errno == EINTR) {
                    continue;
                }
                if (n <= 0) {
                    break;  // the layer may have dropped the client already
                }
                written += static_cast<size_t>(n);
            }
            sent.insert(sent.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(written));
            if (written == 0) {
                continue;
            }
            gLayer->process();
            gLayer->process();
        }
        client.disconnect();
        runUntil([&] { return gOwner->disconnects > disconnectsBefore; }, "the connection ends");
        gLayer->process();  // purges the dropped connection
        VeskFuzz::require(gOwner->messages == framesOf(sent), "the owner gets exactly the complete frames");
    }
    VESK_FUZZ_CATCH
    return 0;
}
