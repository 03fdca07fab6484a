// The debugger server over loopback, its server thread waiting at most 10 ms per cycle:
//
// - BM_ClientInfoRoundTrip: one client on 127.0.0.1 sends a clientInfo (computer "bench-pc",
//   user "bench", protocol version 2) and waits for the server's clientInfoReply before sending
//   the next. Items per second are round trips per second; they measure the server thread's
//   cycle (receive, dispatch under the server lock, reply) and the loopback stack together.
// - BM_LargeFrame: one client sends a frame of the longest body allowed (16 MiB: a message ID
//   no handler takes, then zero bytes), then a clientInfo, and waits for its reply: bytes per
//   second are those of the large frame as the server thread reads it. Meanwhile a second
//   client keeps asking clientInfo round trips; "slowest_reply_ms" is the longest it waited for
//   one while the large frames arrived.
#include <vesk/common/debugger/connectionlimits.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/interface.h>
#include <vesk/common/network/network.h>

#include <benchmark/benchmark.h>

#include "../tests/common/debugger/support/debugwireclient.h"
#include "support/benchmain.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

using namespace VESK::Common;

namespace {

// Starts the server on 127.0.0.1 at a free port for a benchmark: false, the benchmark skipped,
// when it cannot listen.
bool startServer(benchmark::State& state) {
    Network::InitializeNetwork();
    Debugger::Server::createInstance(Interface::getGlobalAllocator(), 10);
    if (Debugger::Server::runAsync(Network::Sockets::HostAddress(0))) {
        return true;
    }
    state.SkipWithError("the server cannot listen on 127.0.0.1");
    Debugger::Server::destroyInstance();
    Network::CloseNetwork();
    return false;
}

void stopServer() {
    Debugger::Server::destroyInstance();
    Network::CloseNetwork();
}

unsigned short serverPort() { return Debugger::Server::getInstance()->getListenAddress().getPort(); }

void BM_ClientInfoRoundTrip(benchmark::State& state) {
    if (!startServer(state)) {
        return;
    }
    {
        VeskTest::DebugWireClient client(serverPort());
        VeskTest::Bytes const identity = VeskTest::clientInfoBody("bench-pc", "bench", 2);
        VeskTest::Bytes reply;
        for (auto _ : state) {
            if (!client.sendFrame(identity) || !client.receiveFrame(reply)) {
                state.SkipWithError("the server did not answer");
                break;
            }
        }
        state.SetItemsProcessed(state.iterations());
    }
    stopServer();
}

void BM_LargeFrame(benchmark::State& state) {
    if (!startServer(state)) {
        return;
    }
    {
        uint32_t const bodyBytes = Debugger::ConnectionLimits::DEFAULT_MAX_FRAME_BYTES;
        // Message ID 0x1000001 has no handler: the server counts the message and answers nothing.
        VeskTest::Bytes frame = VeskTest::WireBody().word(bodyBytes).raw({0x07, 0x01, 0x00, 0x00, 0x01}).bytes;
        frame.resize(4 + size_t(bodyBytes), 0);
        VeskTest::Bytes const identity = VeskTest::clientInfoBody("bench-pc", "bench", 2);

        std::atomic<bool> loading(true);
        std::atomic<bool> otherFailed(false);
        std::atomic<int64_t> slowestMicroseconds(0);
        std::thread other([&] {
            VeskTest::DebugWireClient client(serverPort());
            VeskTest::Bytes reply;
            while (loading) {
                auto const start = std::chrono::steady_clock::now();
                if (!client.sendFrame(identity) || !client.receiveFrame(reply)) {
                    otherFailed = true;
                    return;
                }
                int64_t const waited =
                    std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                        .count();
                slowestMicroseconds = std::max<int64_t>(slowestMicroseconds, waited);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
        VeskTest::DebugWireClient client(serverPort());
        VeskTest::Bytes reply;
        for (auto _ : state) {
            if (!client.sendRaw(frame) || !client.sendFrame(identity) || !client.receiveFrame(reply, 600000)) {
                state.SkipWithError("the server did not answer after the large frame");
                break;
            }
        }
        loading = false;
        other.join();
        if (otherFailed) {
            state.SkipWithError("the other client was not answered");
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * bodyBytes);
        state.counters["slowest_reply_ms"] = double(slowestMicroseconds.load()) / 1000.0;
    }
    stopServer();
}

}  // namespace

BENCHMARK(BM_ClientInfoRoundTrip)->UseRealTime();
BENCHMARK(BM_LargeFrame)->UseRealTime()->Unit(benchmark::kMillisecond);

VESK_BENCHMARK_MAIN()
