// Feeds arbitrary message bodies to a running debugger server on 127.0.0.1. The input is a list
// of chunks, each a length byte (0 stands for 256) and that many bytes; each chunk goes out as
// one frame of a single client. Then the client sends its identity with a name of its own and
// protocol version 3, and reads until the server's answer naming it arrives: the server must
// still serve the client after whatever came before (the dropped connection is the only other
// accepted outcome). The server has one attached module, "FuzzModule" version 1 (ID 0), with a
// small object tree that a connect announces and a disconnect makes forget the client; the
// client may connect and disconnect it, read, write and watch the variables of its instance S1
// (ID 0): hp (ID 0, read-only uint32), name (ID 1, string) and path (ID 2, float array), and
// register, feed and deregister network streams (which no host reads, and which a run keeps a
// bounded number of). The server has remote procedures the client may call: "add" (Integer32,
// Integer32) -> Integer32, "sum" (Container[Integer32]) -> Integer32 and "join" (String,
// Container[String]) without result. The server thread reads every message and "RPCHelper
// Thread" every call's arguments: a crash, a hang or a sanitizer report there is a finding.

#include "fuzzsupport.h"
#include "loopbackconnect.h"

#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/objectgroup.h>
#include <vesk/common/debugger/objectinstance.h>
#include <vesk/common/debugger/objecttype.h>
#include <vesk/common/container/vector.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/interface.h>
#include <vesk/common/network/network.h>
#include <vesk/common/reflection/function/registerfunction.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/reflection/registerstandarddatatypes.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

using namespace VESK::Common;

namespace {

typedef std::vector<uint8_t> Bytes;

unsigned short gPort = 0;
unsigned long gProbe = 0;
unsigned int gHitPoints = 10;
// Made once the library runs and kept to the end: the library is closed before static objects go.
BasicString<char>* gName = nullptr;
Container::Vector<float>* gPath = nullptr;

int add(int a, int b) { return static_cast<int>(static_cast<unsigned int>(a) + static_cast<unsigned int>(b)); }

int sum(Container::Vector<int> const& values) {
    unsigned int total = 0;
    for (int value : values) {
        total += static_cast<unsigned int>(value);
    }
    return static_cast<int>(total);
}

void join(BasicString<char> const& separator, Container::Vector<BasicString<char>> const& parts) {
    BasicString<char> joined;
    for (BasicString<char> const& part : parts) {
        joined = joined + separator + part;
    }
}

void appendWord(Bytes& out, uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) {
        out.push_back(static_cast<uint8_t>(value >> shift));
    }
}

void appendString(Bytes& out, std::string const& text) {
    out.push_back(0x0B);
    appendWord(out, static_cast<uint32_t>(text.size()));
    out.insert(out.end(), text.begin(), text.end());
}

bool sendAll(int socket, Bytes const& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t const n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool sendFrame(int socket, Bytes const& body) {
    Bytes frame;
    appendWord(frame, static_cast<uint32_t>(body.size()));
    frame.insert(frame.end(), body.begin(), body.end());
    return sendAll(socket, frame);
}

// 1: `count` bytes arrived; 0: the server closed; -1: the time-out passed.
int receiveExactly(int socket, Bytes& out, size_t count) {
    out.assign(count, 0);
    for (size_t got = 0; got < count;) {
        ssize_t const n = ::recv(socket, out.data() + got, count - got, 0);
        if (n == 0) {
            return 0;
        }
        if (n < 0) {
            return (errno == EAGAIN || errno == EWOULDBLOCK) ? -1 : 0;
        }
        got += static_cast<size_t>(n);
    }
    return 1;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    VeskFuzz::startLibrary();
    Network::InitializeNetwork();
    Debugger::Server::createInstance(Interface::getGlobalAllocator(), 10);
    Reflection::registerStandardDatatypes(Reflection::ReflectionInterface::getDatatypeManager());
    Reflection::Function::FunctionRegistrar& functions = Debugger::Server::getInstance()->getFunctionRegistrar();
    Reflection::Function::registerFreeFunction(functions, "add", &add);
    Reflection::Function::registerFreeFunction(functions, "sum", &sum);
    Reflection::Function::registerFreeFunction(functions, "join", &join);
    // A module to connect to and disconnect from: "FuzzModule" version 1, ID 0.
    Debugger::Module* module = Debugger::Server::getInstance()->createModule("FuzzModule", 1, 4);
    module->registerBreakpointType("Attack");
    Debugger::ObjectGroup* units = module->createObjectGroup("Units");
    units->registerSubObjectGroup("Squad");
    Debugger::ObjectType* soldier = units->createObjectType("Soldier");
    soldier->registerVariableType(Network::Message::STREAM_TYPE_UINT32, "hp", true);
    soldier->registerVariableType(Network::Message::STREAM_TYPE_BSTRING, "name", false);
    soldier->registerVariableType(Network::Message::STREAM_TYPE_ARRAY_FLOAT32, "path", false);
    soldier->registerBreakpointInstance("Attack", "hit", nullptr);
    soldier->attach();
    Debugger::ObjectInstance* s1 = soldier->createObjectInstance("S1");
    gName = new BasicString<char>("S1");
    gPath = new Container::Vector<float>(Interface::getGlobalAllocator());
    s1->registerVariable("hp", &gHitPoints);
    s1->registerVariable("name", gName);
    s1->registerVariable("path", gPath);
    s1->attach();
    module->attach();
    if (!Debugger::Server::runAsync(Network::Sockets::HostAddress(0))) {
        std::abort();
    }
    gPort = Debugger::Server::getInstance()->getListenAddress().getPort();
    std::atexit([] {
        Debugger::Server::destroyInstance();
        Network::CloseNetwork();
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    int const client = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    VeskFuzz::require(client >= 0, "a client socket is made");
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(gPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    VeskFuzz::require(VeskFuzz::connectLoopback(client, address), "the client connects");
    int const on = 1;
    ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
    timeval const timeout{10, 0};
    ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    linger const reset{1, 0};  // no TIME_WAIT left behind per input
    ::setsockopt(client, SOL_SOCKET, SO_LINGER, &reset, sizeof(reset));

    bool open = true;
    for (size_t at = 0; at < size && open;) {
        size_t const length = std::min<size_t>(data[at] == 0 ? 256 : data[at], size - at - 1);
        Bytes const body(data + at + 1, data + at + 1 + length);
        at += 1 + length;
        open = body.empty() || sendFrame(client, body);
    }

    std::string const name = "probe-" + std::to_string(++gProbe);
    Bytes probe;
    probe.push_back(0x07);
    appendWord(probe, 0x100000e);
    appendString(probe, name);
    appendString(probe, "fuzz");
    probe.push_back(0x07);
    appendWord(probe, 3);
    std::string const text = "Client ( PCName: " + name +
                             ", user: fuzz, protocolVersion: 3 ) used wrong protocolNumber. Server used (2)";
    Bytes expected;
    expected.push_back(0x07);
    appendWord(expected, 0x100000f);
    expected.push_back(0x05);
    expected.push_back(0x01);
    appendString(expected, text);

    if (open && sendFrame(client, probe)) {
        for (;;) {
            Bytes length;
            Bytes body;
            int const got = receiveExactly(client, length, 4);
            VeskFuzz::require(got >= 0, "the server answers in time");
            if (got == 0) {
                break;  // dropped: the server decided so, and goes on
            }
            uint32_t const size32 =
                uint32_t(length[0]) << 24 | uint32_t(length[1]) << 16 | uint32_t(length[2]) << 8 | length[3];
            int const gotBody = receiveExactly(client, body, size32);
            VeskFuzz::require(gotBody >= 0, "the server sends a whole frame in time");
            if (gotBody == 0 || body == expected) {
                break;
            }
        }
    }
    ::close(client);
    return 0;
}
