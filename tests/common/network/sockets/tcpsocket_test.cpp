/*
 * Checks the socket layer over real loopback connections, together with the error texts and
 * address values it reports. Failures are read through getLastSocketError, which depends on errno
 * and so has to follow the failing call directly. Wrong arguments show up as captured assertion
 * text, which the tests take before they provoke the next one. The fixture tests get two connected
 * ends ready made, while the plain TCPSocket tests listen on port 0 and use the address the
 * listener then reports.
 */
#include "common/network/support/loopbackpair.h"
#include "support/logcapture.h"
#include "support/testsupport.h"

#include <vesk/common/interface.h>
#include <vesk/common/network/network.h>
#include <vesk/common/network/sockets/hostaddress.h>
#include <vesk/common/network/sockets/socketerror.h>
#include <vesk/common/network/sockets/tcpsocket.h>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Network::Sockets;

namespace {

std::string const ASSERTED = "\nError Message: ";
std::string const UNKNOWN = "An unknown error occurred. Potentially the network stack is completely broken.";

// Dumps the whole stored OS address as two hex digits per byte, padding included, so 16 bytes
// become 32 characters and a stray byte anywhere changes the text.
std::string bytesOf(HostAddress const& address) {
    unsigned char const* bytes = reinterpret_cast<unsigned char const*>(&address.getOSAddress());
    std::string text;
    for (std::size_t i = 0; i < sizeof(address.getOSAddress()); ++i) {
        char hex[4];
        std::snprintf(hex, sizeof(hex), "%02x", bytes[i]);
        text += hex;
    }
    return text;
}

// Owns both ends of the connection, so a test must not delete them. If the listener could not be
// opened, both pointers are null and the deletes do nothing.
struct TCPSocketPair : ::testing::Test {
    ~TCPSocketPair() override {
        delete pair.near;
        delete pair.far;
    }
    NetTest::LoopbackPair pair = NetTest::makeLoopbackPair();
};

}  // namespace

TEST(SocketError, TextsAndNumbersFollowTheTable) {
    // A code can come out of the errno mapping below and still have no text of its own: 10054 and
    // 10035 give the general message, as -1 does.
    struct Case {
        int code;
        std::string text;
    } const cases[] = {
        {0, "No Error"},
        {10014, "The sockaddr structure pointed to by the name contains incorrect address format for the associated "
                "address family or the namelen parameter is too small. This error is also returned if the sockaddr "
                "structure pointed to by the name parameter with a length specified in the namelen parameter is not "
                "in a valid part of the user address space. "},
        {10037, "A nonblocking connect call is in progress on the specified socket. \n\nNote  In order to preserve "
                "backward compatibility, this error is reported as WSAEINVAL to Windows Sockets 1.1 applications "
                "that link to either Winsock.dll or Wsock32.dll."},
        {10061, "The attempt to connect was forcefully rejected."},
        {10093, "A successful WSAStartup call must occur before using this function."},
        {10054, UNKNOWN},
        {10035, UNKNOWN},
        {-1, UNKNOWN},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.code);
        EXPECT_EQ(c.text, getErrorText(c.code).getCString());
    }

    struct Mapping {
        int error;
        int code;
    } const mappings[] = {{EINTR, 10004}, {EAGAIN, 10035}, {EADDRINUSE, 10048}, {ECONNRESET, 10054},
                          {ECONNREFUSED, 10061}, {EINPROGRESS, SOCKERR_UNMAPPED_BASE + EINPROGRESS}};
    for (Mapping const& m : mappings) {
        SCOPED_TRACE(m.error);
        // Set as the last step before the call, since anything in between, such as building the
        // trace message, could overwrite errno.
        errno = m.error;
        EXPECT_EQ(m.code, getLastSocketError());
    }
    EXPECT_EQ(UNKNOWN, getErrorText(SOCKERR_UNMAPPED_BASE + EINPROGRESS).getCString());
}

TEST(HostAddress, KeepsTheOSAddressImageAndTheDottedText) {
    HostAddress const any(IPV4::ANY, 0x1234);
    // On a little-endian machine family 2 is stored as 02 00. The port is in network order, so
    // 0x1234 reads 12 34, followed by four zero address bytes and eight of padding.
    EXPECT_EQ("02001234000000000000000000000000", bytesOf(any));
    EXPECT_EQ("0.0.0.0", std::string(any.toString().getCString()));
    EXPECT_EQ(ADDRFAMILY_INET4, any.getAddressFamily());

    HostAddress const local(4711);
    EXPECT_EQ("127.0.0.1", std::string(local.getAddressIPV4().toString().getCString()));
    EXPECT_EQ(4711, local.getPort());

    // The result is dropped because the assertion is what counts: its text is the failed
    // condition, the separator in ASSERTED, then the message.
    local.getAddressIPV6();
    EXPECT_EQ("getAddressFamily() == ADDRFAMILY_INET6" + ASSERTED + "getAddressIPV6 works only on IPV6 HostAddresses !",
              VeskTest::takeSingleAssertion());

    sockaddr_un unixAddress{};
    unixAddress.sun_family = AF_UNIX;
    HostAddress const foreign(reinterpret_cast<sockaddr const*>(&unixAddress), sizeof(unixAddress));
    // No condition precedes the separator here, and the 1 is AF_UNIX. The object still exists
    // afterwards, so the next call can run into the family check.
    EXPECT_EQ(ASSERTED + "Unknown address family: 1", VeskTest::takeSingleAssertion());
    foreign.getAddressIPV4();
    EXPECT_EQ("getAddressFamily() == ADDRFAMILY_INET4" + ASSERTED + "getAddressIPV4 works only on IPV4 HostAddresses !",
              VeskTest::takeSingleAssertion());
}

TEST(Network, StartUpLogsTheVersionLine) {
    VeskTest::LogCapture log;
    EXPECT_TRUE(Network::InitializeNetwork());
    Network::CloseNetwork();
    ASSERT_EQ(1u, log.entries.size());
    EXPECT_EQ("Winsock initialized ! Version: 2.2 Max Version: 2.2", log.entries[0].message);
    EXPECT_EQ("VESK::Common::Network::InitializeNetwork", log.entries[0].function);
}

TEST_F(TCPSocketPair, AcceptedPeerTalksWithOffsetsUntilItCloses) {
    ASSERT_NE(nullptr, pair.near);
    char const text[] = "xxhello";
    // The length counts from the start of the buffer, not from the offset: 7 - 2 leaves the five
    // bytes of "hello" to send.
    EXPECT_EQ(5, pair.far->send(text, 7, 2));

    char buffer[16] = {};
    int got = 0;
    while (got < 5) {
        // TCP may deliver the text in pieces. The limit of 8 is fixed while the offset moves: if 2
        // bytes came first, the next call writes at 5 and has room for 3.
        int const received = pair.near->receive(buffer, 3 + 5, 3 + got);
        ASSERT_GT(received, 0);
        got += received;
    }
    EXPECT_EQ("hello", std::string(buffer + 3, 5));

    EXPECT_EQ(-1, pair.near->receive(buffer, 4, 5));
    EXPECT_EQ("bufferOffset <= maxLength" + ASSERTED + "Buffer offset out of range", VeskTest::takeSingleAssertion());
    EXPECT_EQ(-1, pair.near->send(buffer, 4, 5));
    EXPECT_EQ("bufferOffset <= length" + ASSERTED + "Buffer offset out of range", VeskTest::takeSingleAssertion());

    EXPECT_TRUE(pair.far->disconnect());
    // The five bytes were read above, so nothing is left ahead of the close and receive returns 0,
    // the end of the stream.
    EXPECT_EQ(0, pair.near->receive(buffer, sizeof(buffer), 0));
}

TEST(TCPSocket, AcceptReportsThePeerAndANonBlockingListenerWouldBlock) {
    TCPSocket listener;
    ASSERT_TRUE(listener.listen(HostAddress(0), 4));
    ASSERT_TRUE(listener.setNonBlocking(true));
    HostAddress peer(IPV4::ANY, 0);
    EXPECT_EQ(nullptr, listener.accept(&peer));
    EXPECT_EQ(SOCKERR_WOULD_BLOCK, getLastSocketError());

    TCPSocket client;
    ASSERT_TRUE(client.connect(listener.getLocalAddress()));
    TCPSocket* accepted = nullptr;
    // Accept does not wait in this mode, so the test polls, at most 1000 times, until the
    // connection shows up.
    for (int i = 0; i < 1000 && accepted == nullptr; ++i) {
        accepted = listener.accept(&peer);
    }
    ASSERT_NE(nullptr, accepted);
    EXPECT_EQ("127.0.0.1", std::string(peer.toString().getCString()));
    EXPECT_EQ(client.getLocalAddress().getPort(), peer.getPort());

    // The accepted socket takes the listener's mode: a read with nothing there does not block.
    char byte;
    EXPECT_EQ(-1, accepted->receive(&byte, 1, 0));
    EXPECT_EQ(SOCKERR_WOULD_BLOCK, getLastSocketError());
    delete accepted;
}

TEST(TCPSocket, ABusyPortGivesTheAddressInUseError) {
    TCPSocket first;
    ASSERT_TRUE(first.listen(HostAddress(0), 4));
    TCPSocket second;
    EXPECT_FALSE(second.listen(first.getLocalAddress(), 4));
    int const error = getLastSocketError();
    EXPECT_EQ(10048, error);
    EXPECT_EQ(0, std::string(getErrorText(error).getCString()).find("The socket's local address is already in use"));
}

TEST_F(TCPSocketPair, SelectKeepsOnlyTheReadySocketsInOrder) {
    auto allocator = Interface::getGlobalAllocator();
    Socket::SocketList read(allocator), write(allocator), error(allocator);
    // One socket is listed twice to show that duplicates are kept. A timeout leaves the list at
    // its three entries instead of emptying it.
    read.assign({pair.near, pair.far, pair.near});
    EXPECT_EQ(Socket::SELECT_TIMEOUT, Socket::select(1000, read, write, error));
    EXPECT_EQ(3u, read.size());

    ASSERT_EQ(1, pair.far->send("!", 1, 0));
    write.assign({pair.far});
    error.assign({pair.near, pair.far});
    EXPECT_EQ(Socket::SELECT_EVENTS, Socket::select(-1, read, write, error));
    // Nothing was sent to far, so it drops out, while both entries of near stay.
    EXPECT_EQ((std::vector<Socket*>{pair.near, pair.near}), std::vector<Socket*>(read.begin(), read.end()));
    EXPECT_EQ(std::vector<Socket*>{pair.far}, std::vector<Socket*>(write.begin(), write.end()));
    EXPECT_TRUE(error.empty());
}
