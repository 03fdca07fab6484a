// Round trips of the debugger's identity message over loopback: one client on 127.0.0.1 sends a
// clientInfo (computer "bench-pc", user "bench", protocol version 2) and waits for the server's
// clientInfoReply before sending the next. Items per second are round trips per second; they
// measure the server thread's cycle (receive, dispatch under the server lock, reply) and the
// loopback stack together. The server waits at most 10 ms per cycle.
#include <vesk/common/debugger/server.h>
#include <vesk/common/interface.h>
#include <vesk/common/network/network.h>

#include <benchmark/benchmark.h>

#include "../tests/common/debugger/support/debugwireclient.h"
#include "support/benchmain.h"

using namespace VESK::Common;

namespace {

void BM_ClientInfoRoundTrip(benchmark::State& state) {
    Network::InitializeNetwork();
    Debugger::Server::createInstance(Interface::getGlobalAllocator(), 10);
    if (!Debugger::Server::runAsync(Network::Sockets::HostAddress(0))) {
        state.SkipWithError("the server cannot listen on 127.0.0.1");
        Debugger::Server::destroyInstance();
        return;
    }
    {
        VeskTest::DebugWireClient client(Debugger::Server::getInstance()->getListenAddress().getPort());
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
    Debugger::Server::destroyInstance();
    Network::CloseNetwork();
}
}  // namespace

BENCHMARK(BM_ClientInfoRoundTrip)->UseRealTime();

VESK_BENCHMARK_MAIN()
