// A test host of the remote debugger for the independent client (debugclient.py): it starts the
// library, creates the debugger server with one fixed module, listens on 127.0.0.1 at a free
// port and prints "PORT <n>". It then takes commands on its standard input, one a line:
//
//     expect-asserts N   the next N assertions are part of the scenario; answers "ok"
//     quit               stops and destroys the server and ends
//
// Every assertion is printed as "ASSERT <text>" (line breaks as " | "). The exit code is 0 only
// when no assertion came beyond those announced with expect-asserts.

#include <vesk/common/callback/assertcallback.h>
#include <vesk/common/debugger/module.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/interface.h>
#include <vesk/common/network/network.h>

#include <cstdio>
#include <iostream>
#include <mutex>
#include <string>

using namespace VESK::Common;

namespace {

class PrintingAssertCallback : public Callback::AssertCallback {
public:
    void showAssert(char const* message, char const*, unsigned int) override {
        std::string text(message == nullptr ? "" : message);
        for (std::string::size_type at; (at = text.find('\n')) != std::string::npos;) {
            text.replace(at, 1, " | ");
        }
        std::lock_guard<std::mutex> guard(mLock);
        ++mCount;
        std::printf("ASSERT %s\n", text.c_str());
        std::fflush(stdout);
    }
    unsigned long count() {
        std::lock_guard<std::mutex> guard(mLock);
        return mCount;
    }

private:
    std::mutex mLock;
    unsigned long mCount = 0;
};

}  // namespace

int main() {
    PrintingAssertCallback* asserts = new PrintingAssertCallback();
    SharedPtr<Callback::AssertCallback> const callback(asserts);
    Interface::setAssertCallback(callback);
    Interface::initLibrary();
    Network::InitializeNetwork();
    Debugger::Server::createInstance(Interface::getGlobalAllocator(), 10);
    Debugger::Server* server = Debugger::Server::getInstance();
    Debugger::Module* module = server->createModule("WireModule", 1, 16);
    module->registerBreakpointType("Attack");
    module->registerBreakpointType("Think");
    module->attach();
    if (!Debugger::Server::runAsync(Network::Sockets::HostAddress(0))) {
        std::printf("FAILED to listen\n");
        return 2;
    }
    std::printf("PORT %u\n", static_cast<unsigned>(server->getListenAddress().getPort()));
    std::fflush(stdout);

    unsigned long allowed = 0;
    std::string line;
    while (std::getline(std::cin, line)) {
        if (line == "quit") {
            break;
        }
        if (line.compare(0, 15, "expect-asserts ") == 0) {
            allowed += std::stoul(line.substr(15));
            std::printf("ok\n");
            std::fflush(stdout);
        }
    }
    Debugger::Server::exitAsync();
    Debugger::Server::destroyInstance();
    Network::CloseNetwork();
    unsigned long const raised = asserts->count();
    Interface::closeLibrary();
    std::printf("BYE asserts=%lu expected=%lu\n", raised, allowed);
    return raised == allowed ? 0 : 1;
}
