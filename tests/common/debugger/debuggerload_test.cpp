// The debugger under load: clients in rounds connect, identify, take the test's module from each
// other by force, read a variable and a history and leave in every way a client can leave
// (cleanly, with a reset, in the middle of a frame's length or body), while host threads keep
// building and removing object instances and passing a breakpoint that is switched off, and one
// host thread reads a network stream that a well-behaved client serves. A slow reader of a
// second module's announcements reaches the small byte limit of the run and is dropped, and
// the server's memory stays within that limit meanwhile. Loopback only; every
// wait of a client has a time-out, and a watchdog records any host thread that stops making
// progress for a long while (a stall, not a speed: the limit is generous).

#include "common/debugger/support/debugwireclient.h"
#include "support/countingallocator.h"
#include "support/logcapture.h"
#include "support/testsupport.h"

#include <vesk/common/debugger/breakpointinstance.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/networkstream.h>
#include <vesk/common/debugger/objectgroup.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/network/network.h>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using Network::Sockets::HostAddress;
using VeskTest::Bytes;
using VeskTest::DebugWireClient;
using VeskTest::WireBody;

namespace {

// Under a sanitizer the host threads announce more slowly, so that the server keeps up, and
// fewer clients come.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
int const ROUNDS = 2;
#else
int const ROUNDS = 4;
#endif
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
std::chrono::milliseconds const HOST_PAUSE(10);
#else
std::chrono::milliseconds const HOST_PAUSE(1);
#endif
int const CLIENTS_PER_ROUND = 8;
int const HOST_THREADS = 4;
uint32_t const STREAM_ID = 1000;
uint32_t const STREAM_LENGTH = 100;
// The byte limit of each client in the load run: small, so that the slow reader reaches it.
uint64_t const BUFFERED_LIMIT = 256 * 1024;
// The slow reader's piece and pause: far slower than the host announces.
size_t const SLOW_PIECE = 256;
std::chrono::milliseconds const SLOW_PAUSE(50);
// Whether the slow reader and its flood of announcements come: not under a sanitizer, which on
// a loaded machine slows the flood below what the reader reads (the byte bound is tested there
// by the connection layer's own tests).
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
bool const SLOW_READER = false;
#else
bool const SLOW_READER = true;
#endif
// The instances the flood thread makes and removes between its pauses (those of the other host
// threads): its announcements must outrun the slow reader.
int const FLOOD_BATCH = SLOW_READER ? 50 : 0;
// What the server holds for a moment besides a client's limit: a 64 KiB block per connection's
// frame buffer and per message being built on each host thread.
uint64_t const TRANSIENT_ALLOWANCE = 4 * 1024 * 1024;

// A host thread that has not moved for this long has stalled. The watchdog looks for threads
// that wait on each other for ever, not for slow ones: a loaded machine, above all with a
// sanitizer's build, can take many seconds for one batch of the flood thread.
std::chrono::seconds const STALL_LIMIT(120);

int openDescriptors() {
    int count = 0;
    if (DIR* dir = ::opendir("/proc/self/fd")) {
        while (::readdir(dir) != nullptr) {
            ++count;
        }
        ::closedir(dir);
    }
    return count;
}

uint8_t byteAt(uint32_t position) { return static_cast<uint8_t>(position * 7 + 3); }

uint32_t wordAt(Bytes const& body, size_t at) {
    return uint32_t(body[at]) << 24 | uint32_t(body[at + 1]) << 16 | uint32_t(body[at + 2]) << 8 | body[at + 3];
}

bool startsWith(Bytes const& body, Bytes const& prefix) {
    return body.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), body.begin());
}

// Progress counters of the host threads, watched for stalls.
class Watchdog {
public:
    explicit Watchdog(std::vector<std::atomic<unsigned long>>& counters)
        : mCounters(counters), mThread([this] { watch(); }) {}
    ~Watchdog() { stop(); }

    // The counters that stalled, by index.
    std::vector<size_t> stop() {
        mStop = true;
        if (mThread.joinable()) {
            mThread.join();
        }
        return mStalled;
    }

private:
    void watch() {
        typedef std::chrono::steady_clock Clock;
        std::vector<unsigned long> last(mCounters.size(), 0);
        std::vector<Clock::time_point> moved(mCounters.size(), Clock::now());
        while (!mStop) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            for (size_t i = 0; i < mCounters.size(); ++i) {
                unsigned long const now = mCounters[i];
                if (now != last[i]) {
                    last[i] = now;
                    moved[i] = Clock::now();
                } else if (Clock::now() - moved[i] > STALL_LIMIT &&
                           std::find(mStalled.begin(), mStalled.end(), i) == mStalled.end()) {
                    mStalled.push_back(i);
                }
            }
        }
    }

    std::vector<std::atomic<unsigned long>>& mCounters;
    std::atomic<bool> mStop{false};
    std::vector<size_t> mStalled;
    std::thread mThread;
};

// Reads frames until one starts with `prefix`: true. False when the connection ends or a frame
// is late.
bool receiveUntil(DebugWireClient& client, Bytes const& prefix) {
    Bytes body;
    while (client.receiveFrame(body)) {
        if (startsWith(body, prefix)) {
            return true;
        }
    }
    return false;
}

// One client of a round: identifies, takes the module by force, reads the anchor's hit points
// and history (answered with whatever code: another client may have taken the module
// meanwhile), and leaves in the way its index picks.
void visit(unsigned short port, int index, std::atomic<int>& failures) {
    DebugWireClient client(port);
    std::string const name = "client-" + std::to_string(index);
    Bytes const anchorHitPoints = WireBody().u32(0).u32(0).u32(0).bytes;  // module, instance, variable
    bool ok = client.isConnected() && VeskTest::identify(client, name, "load") &&
              client.sendFrame(WireBody().u32(0x1000003).str("Load").u32(1).flag(true).bytes) &&
              receiveUntil(client, WireBody().u32(0x1000004).str("Load").u32(1).u8(0).bytes) &&
              client.sendFrame(WireBody().u32(0x1000010).raw(anchorHitPoints).bytes) &&
              receiveUntil(client, WireBody().u32(0x1000011).raw(anchorHitPoints).bytes) &&
              client.sendFrame(WireBody().u32(0x100000c).u32(0).u32(0).bytes) &&
              receiveUntil(client, WireBody().u32(0x100000d).u32(0).u32(0).bytes);
    switch (index % 4) {
        case 0:
            ok = client.shutdownAndWaitForClose() && ok;
            break;
        case 1:
            client.abort();
            break;
        case 2:
            ok = client.sendRaw({0, 0}) && ok;  // half a length
            client.close();
            break;
        default:
            ok = client.sendRaw(WireBody().word(20).raw({7, 1, 0, 0}).bytes) && ok;  // a body cut short
            client.close();
            break;
    }
    if (!ok) {
        ++failures;
    }
}

// A client of the module "Flood" that reads a small piece now and then, with a small receive
// buffer, so that the host's announcements pile up in the server until the byte limit drops
// it; it then comes again. Counts its drops.
void readSlowly(unsigned short port, std::atomic<bool>& stop, std::atomic<int>& drops) {
    while (!stop) {
        int const fd = ::socket(AF_INET, SOCK_STREAM, 0);
        int const small = 4096;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
            ::close(fd);
            return;
        }
        auto frame = [fd](Bytes const& body) {
            Bytes bytes = WireBody().word(static_cast<uint32_t>(body.size())).raw(body).bytes;
            return ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
        };
        bool open = frame(VeskTest::clientInfoBody("slow", "load", 2)) &&
                    frame(WireBody().u32(0x1000003).str("Flood").u32(1).flag(true).bytes);
        while (open && !stop) {
            std::this_thread::sleep_for(SLOW_PAUSE);
            unsigned char piece[SLOW_PIECE];
            ssize_t const got = ::recv(fd, piece, sizeof(piece), MSG_DONTWAIT);
            if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                open = false;
                ++drops;
            }
        }
        ::close(fd);
    }
}

}  // namespace

TEST(DebuggerLoad, ClientsComeAndGoWhileHostThreadsKeepRunning) {
    int const descriptorsBefore = openDescriptors();
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Memory::Allocator> const allocator(counting);
    Network::InitializeNetwork();
    Server::createInstance(allocator, 10);
    Server* server = Server::getInstance();
    Module* module = server->createModule("Load", 1, 4);
    module->registerBreakpointType("Tick");
    ObjectType* unit = module->createObjectGroup("Units")->createObjectType("Unit");
    unit->registerVariableType(Network::Message::STREAM_TYPE_UINT32, "hp", false);
    unit->registerBreakpointInstance("Tick", "tick", nullptr);  // never switched on
    unit->attach();
    BreakpointInstance* tick = nullptr;
    ASSERT_TRUE(unit->getBreakpoint(tick, "tick"));
    // The anchor (instance 0) stays; the host threads' instances come and go beside it.
    unsigned int anchorHitPoints = 250;
    ObjectInstance* anchor = unit->createObjectInstance("anchor");
    anchor->registerVariable("hp", &anchorHitPoints);
    anchor->attach();
    ASSERT_EQ(0u, anchor->getID());
    module->attach();
    // The module that the slow reader watches, and its own host thread's instances.
    Module* flood = server->createModule("Flood", 1, 4);
    ObjectType* wave = flood->createObjectGroup("Waves")->createObjectType("Wave");
    wave->attach();
    flood->attach();
    ConnectionLimits limits;
    limits.maxBufferedBytes = BUFFERED_LIMIT;
    ASSERT_TRUE(server->setConnectionLimits(limits));
    ASSERT_TRUE(Server::runAsync(HostAddress(0)));
    unsigned short const port = server->getListenAddress().getPort();

    // The well-behaved client of the stream answers every request until the host has read.
    DebugWireClient streamClient(port);
    ASSERT_TRUE(VeskTest::identify(streamClient, "streams", "load"));
    ASSERT_TRUE(streamClient.sendFrame(WireBody().u32(0x1000026).str("data").u32(STREAM_ID).u32(STREAM_LENGTH).bytes));
    Bytes reply;
    ASSERT_TRUE(streamClient.receiveFrame(reply));
    NetworkStream* stream = nullptr;
    ASSERT_TRUE(server->getNetworkStream(stream, STREAM_ID));
    std::atomic<bool> stopServing(false);
    std::thread serving([&] {
        Bytes const ask = WireBody().u32(0x1000028).u32(STREAM_ID).bytes;
        Bytes body;
        while (!stopServing) {
            // A short wait only for the start of a frame: a frame is never cut by a time-out.
            if (!streamClient.waitReadable(50)) {
                continue;
            }
            if (!streamClient.receiveFrame(body)) {
                streamClient.close();  // the server lets the reader go; its reads count as bad
                break;
            }
            if (!startsWith(body, ask) || body.size() != 20) {
                continue;
            }
            uint32_t const position = wordAt(body, 11);
            uint32_t const count = wordAt(body, 16);
            Bytes data;
            for (uint32_t i = 0; i < count; ++i) {
                data.push_back(byteAt(position + i));
            }
            streamClient.sendFrame(WireBody().u32(0x1000029).u32(STREAM_ID).raw({0x85}).word(count).raw(data).bytes);
        }
    });

    // Progress: one counter per instance thread, the last one the stream's reader.
    std::atomic<bool> stop(false);
    std::vector<std::atomic<unsigned long>> progress(HOST_THREADS + 2);
    std::atomic<int> badReads(0);
    std::vector<std::thread> hosts;
    for (int t = 0; t < HOST_THREADS; ++t) {
        hosts.emplace_back([&, t] {
            unsigned int hp = 100;
            while (!stop) {
                ObjectInstance* instance = unit->createObjectInstance(("unit-" + std::to_string(t)).c_str());
                instance->registerVariable("hp", &hp);
                instance->attach();
                instance->enterBreakArea();
                tick->enterBreakpoint(instance);
                tick->enterBreakpoint(anchor);
                instance->leaveBreakArea();
                unit->destroyObjectInstance(instance->getID());
                ++progress[t];
                std::this_thread::sleep_for(HOST_PAUSE);
            }
        });
    }
    hosts.emplace_back([&] {
        Bytes expected;
        for (uint32_t i = 0; i < STREAM_LENGTH; ++i) {
            expected.push_back(byteAt(i));
        }
        while (!stop) {
            Bytes bytes(STREAM_LENGTH);
            stream->seek(0, IO::Stream::SORIGIN_BEGIN);
            if (stream->read(bytes.data(), bytes.size()) != STREAM_LENGTH || bytes != expected) {
                ++badReads;
            }
            ++progress[HOST_THREADS];
        }
    });
    hosts.emplace_back([&] {
        while (!stop) {
            std::vector<ObjectInstance*> instances;
            for (int i = 0; i < FLOOD_BATCH; ++i) {
                instances.push_back(wave->createObjectInstance(("wave-" + std::to_string(i)).c_str()));
                instances.back()->attach();
            }
            for (ObjectInstance* instance : instances) {
                wave->destroyObjectInstance(instance->getID());
            }
            ++progress[HOST_THREADS + 1];
            std::this_thread::sleep_for(HOST_PAUSE);
        }
    });
    Watchdog watchdog(progress);

    // The server's memory while the slow reader is over its limit: what the run holds now,
    // plus at most the reader's limit and what the other clients hold for a moment.
    uint64_t const baseline = counting->liveBytes();
    std::atomic<uint64_t> peak(baseline);
    std::atomic<bool> stopSampling(false);
    std::thread sampler([&] {
        while (!stopSampling) {
            uint64_t const now = counting->liveBytes();
            if (now > peak) {
                peak = now;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    // The server drops the slow reader when its queue is full; the reader itself sees the end
    // only after it has read what the kernel still held for it, which at its pace may take
    // minutes, so the server's record counts too.
    VeskTest::LogCapture log;
    auto queueDrops = [&log] {
        std::vector<VeskTest::LogCapture::Entry> const entries = log.snapshot();
        return std::count_if(entries.begin(), entries.end(), [](VeskTest::LogCapture::Entry const& entry) {
            return entry.message.find("bytes queued for sending") != std::string::npos;
        });
    };
    std::atomic<int> slowDrops(0);
    std::atomic<bool> stopSlow(false);
    std::thread slow;
    if (SLOW_READER) {
        slow = std::thread(readSlowly, port, std::ref(stopSlow), std::ref(slowDrops));
    }

    std::atomic<int> failures(0);
    for (int round = 0; round < ROUNDS; ++round) {
        std::vector<std::thread> clients;
        for (int c = 0; c < CLIENTS_PER_ROUND; ++c) {
            clients.emplace_back(visit, port, round * CLIENTS_PER_ROUND + c, std::ref(failures));
        }
        for (std::thread& client : clients) {
            client.join();
        }
    }

    // The slow reader stays until the limit has dropped it at least once.
    for (int wait = 0; SLOW_READER && wait < 6000 && slowDrops == 0 && queueDrops() == 0; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    stopSlow = true;
    if (slow.joinable()) {
        slow.join();
    }
    stopSampling = true;
    sampler.join();
    EXPECT_TRUE(!SLOW_READER || slowDrops > 0 || queueDrops() > 0);
    EXPECT_LT(peak - baseline, BUFFERED_LIMIT + TRANSIENT_ALLOWANCE) << "baseline " << baseline << ", peak " << peak;

    stop = true;
    for (std::thread& host : hosts) {
        host.join();  // the reader ends its last read, still served
    }
    stopServing = true;
    serving.join();
    std::vector<size_t> const stalled = watchdog.stop();
    EXPECT_TRUE(stalled.empty()) << "the first stalled host thread: " << stalled.front();
    EXPECT_EQ(0, failures.load());
    EXPECT_EQ(0, badReads.load());
    for (size_t i = 0; i < progress.size(); ++i) {
        EXPECT_LT(0u, progress[i].load()) << "host thread " << i;
    }
    EXPECT_FALSE(server->isBreakpointHolding());

    streamClient.close();
    Server::destroyInstance();
    // The connection layer reports a send to a client that has reset its connection; nothing
    // else may be reported.
    for (std::string const& text : VeskTest::takeAssertions()) {
        EXPECT_EQ(0u, text.find("\nError Message: Error during send: ")) << text;
    }
    Network::CloseNetwork();
    EXPECT_EQ(0u, counting->liveBlocks());
    EXPECT_LE(openDescriptors(), descriptorsBefore);
}
