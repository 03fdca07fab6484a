/*
 * Exercises the debugger server's network streams over a live connection: a test client registers
 * byte streams under IDs, host code reads them through NetworkStream, and the client answers the
 * server's requests for the missing bytes. The fixture starts the network and the server before a
 * client connects and ends them in reverse order. A blocking read has to run on a thread of its
 * own, so Reader holds one while the test thread plays the client and exchanges frames. Requests
 * and answers are compared as whole hex strings, and server reports are drained with
 * takeAssertions, so an unexpected report shows up in the next comparison. Where nothing should
 * have been sent, an identity message serves as a fence, because its answer must then be the next
 * message to arrive.
 */
#include "common/debugger/support/debugwireclient.h"
#include "support/testsupport.h"

#include <vesk/common/debugger/networkstream.h>
#include <vesk/common/debugger/server.h>
#include <vesk/common/interface.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/messagehandler.h>
#include <vesk/common/network/network.h>
#include <vesk/common/reflection/function/registerfunction.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/reflection/registerstandarddatatypes.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Debugger;
using Network::Sockets::HostAddress;
using VeskTest::Bytes;
using VeskTest::DebugWireClient;
using VeskTest::WireBody;
using VeskTest::hexOf;
using VeskTest::i32;
using VeskTest::rpcBody;
using VeskTest::rpcResult;

namespace {

// Stands between the text of a failed condition, which may be empty, and the report's message. The
// expected texts are compared letter for letter, so they have to change together with the
// server's.
std::string const ASSERTED = "\nError Message: ";
// This report and the next come as a pair, in this order, when a read cannot get its request to
// the client because the connection is gone or the stream is closed.
std::string const REFUSED_SEND = ASSERTED + "Couldn't send returning message back to client";
std::string const REQUEST_FAILED = ASSERTED + "Failed to ask for more data within NetworkStream";

// The byte at `position` of every stream the test client serves.
uint8_t byteAt(uint32_t position) { return static_cast<uint8_t>(position * 7 + 3); }

// The position is absolute within the stream, so bytesFrom(64, 36) continues bytesFrom(0, 64). The
// factor 7 is odd, so values repeat only after 256 positions: position 0 gives 3, 1 gives 10, 36
// gives 255 and 37 wraps to 6. Within a stream of 100 bytes a piece stored at the wrong place is
// therefore noticed.
Bytes bytesFrom(uint32_t position, uint32_t count) {
    Bytes bytes;
    for (uint32_t i = 0; i < count; ++i) {
        bytes.push_back(byteAt(position + i));
    }
    return bytes;
}

// The field order name, ID, length is part of the protocol; the tests with cut messages leave
// fields off from the end of this layout.
Bytes registerBody(std::string const& name, uint32_t id, uint32_t length) {
    return WireBody().u32(0x1000026).str(name).u32(id).u32(length).bytes;
}

// The answer repeats the name, ID and length of the request it belongs to. Code 0 goes with an
// empty text, code 1 with the reason for the refusal.
std::string registerReply(std::string const& name, uint32_t id, uint32_t length, uint8_t code,
                          std::string const& text) {
    return hexOf(WireBody().u32(0x1000027).str(name).u32(id).u32(length).u8(code).str(text).bytes);
}

Bytes deregisterBody(uint32_t id) { return WireBody().u32(0x100002a).u32(id).bytes; }

// Carries the ID alone, without name or length, then code and text as in registerReply.
std::string deregisterReply(uint32_t id, uint8_t code, std::string const& text) {
    return hexOf(WireBody().u32(0x100002b).u32(id).u8(code).str(text).bytes);
}

// The data travels as a block: the byte 0x85, the size as a plain word without a kind byte, then
// the bytes. The size is taken from the data itself, so this helper cannot build an inconsistent
// block; tests that need one put it together by hand.
Bytes dataBody(uint32_t id, Bytes const& data) {
    return WireBody().u32(0x1000029).u32(id).raw({0x85}).word(static_cast<uint32_t>(data.size())).raw(data).bytes;
}

// askDataNetworkStreamMessage as the client receives it.
std::string askHex(uint32_t id, uint32_t position, uint32_t count) {
    return hexOf(WireBody().u32(0x1000028).u32(id).u32(position).u32(count).bytes);
}

// A host function for the client to call: the sum of the next `count` bytes of stream `id`,
// -1 when no stream has that ID.
int sumOfStream(int id, int count) {
    NetworkStream* stream = nullptr;
    // The sign is tested before the conversion to size_t below, where -1 would turn into an
    // enormous buffer size.
    if (count < 0 || !Server::getInstance()->getNetworkStream(stream, static_cast<uint32_t>(id))) {
        return -1;
    }
    Bytes bytes(static_cast<size_t>(count));
    uint64_t const got = stream->read(bytes.data(), bytes.size());
    // Sums just the bytes the read delivered, which may be fewer than asked for. The start value 0
    // is an int, so the sum is formed in int and does not wrap at 256.
    return std::accumulate(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got), 0);
}

// The answer to an identity message. Arriving as the next message, it proves that the server sent
// this client nothing else before it.
std::string const IDENTITY_ACCEPTED = VeskTest::hexText("07 0100000F 05 00 0B 00000000");

// A host thread that reads `count` bytes of `stream` at once.
class Reader {
public:
    // The read starts during construction, so the caller must be ready to answer as the client
    // right away.
    Reader(NetworkStream* stream, size_t count)
        : mStream(stream), mBytes(count), mThread([this] { mResult = mStream->read(mBytes.data(), mBytes.size()); }) {}
    // A test that failed before the read ended: the end of the run lets the reader go.
    ~Reader() {
        // After join() the thread is no longer joinable and nothing is left to do. Otherwise
        // ending the run makes the waiting read return; joining without that could wait forever,
        // and destroying a joinable std::thread terminates the program.
        if (mThread.joinable()) {
            Server::exitAsync();
            mThread.join();
        }
    }

    // Joining first makes the thread's write to mResult visible here. It may be called once per
    // reader, since a second join of the same std::thread throws.
    uint64_t join() {
        mThread.join();
        return mResult;
    }
    // To be looked at after join(); until then the thread may still be writing into the buffer.
    Bytes const& bytes() const { return mBytes; }
    NetworkStream* stream() const { return mStream; }

private:
    NetworkStream* mStream;
    Bytes mBytes;
    uint64_t mResult = 0;
    // Must stay the last member: members are initialised in declaration order, and the thread uses
    // the stream pointer, the buffer and mResult as soon as it starts. Declared earlier, it could
    // have its result overwritten by the initialisation of mResult.
    std::thread mThread;
};

struct DebuggerNetworkStream : ::testing::Test {
    DebuggerNetworkStream() {
        // The network has to be up before the server opens its socket, and the destructor closes
        // it only after the server is gone.
        Network::InitializeNetwork();
        Server::createInstance(Interface::getGlobalAllocator(), 10);
        server = Server::getInstance();
        EXPECT_TRUE(Server::runAsync(HostAddress(0)));
    }
    ~DebuggerNetworkStream() override {
        Server::destroyInstance();
        Network::CloseNetwork();
    }

    std::unique_ptr<DebugWireClient> client(std::string const& computer) {
        // The port is asked of the running server, so the tests depend on no fixed number.
        std::unique_ptr<DebugWireClient> made(new DebugWireClient(server->getListenAddress().getPort()));
        // Identifies the client and consumes the answer, so the first message a test receives
        // belongs to its own request. ASSERT macros return void and cannot be used in a helper
        // that returns a value, hence EXPECT.
        EXPECT_TRUE(VeskTest::identify(*made, computer, "me"));
        return made;
    }
    // Takes exactly one message. If an earlier one was left unread, it is returned here instead
    // and the caller's comparison fails, which is how stray messages are found.
    std::string request(DebugWireClient& client, Bytes const& body) {
        EXPECT_TRUE(client.sendFrame(body));
        return client.receiveHex();
    }
    // Sends `body`, which gets no answer, and waits until the server has handled it: messages
    // of one client are handled in order.
    void sendUnanswered(DebugWireClient& client, Bytes const& body) {
        ASSERT_TRUE(client.sendFrame(body));
        // The identity is the fixed "pc" and "me", even for a client that introduced itself as
        // "other" or "next"; just its answer matters here.
        EXPECT_EQ(IDENTITY_ACCEPTED, request(client, VeskTest::clientInfoBody("pc", "me", 2)));
    }
    // Registers stream `id` of `length` bytes on `client` and answers the host's stream.
    NetworkStream* registered(DebugWireClient& client, uint32_t id, uint32_t length) {
        // Besides registering, this makes the host take the stream through getNetworkStream. That
        // matters at a disconnect: a stream taken this way stays in the registry, one registered
        // by a bare request goes.
        EXPECT_EQ(registerReply("s", id, length, 0, ""), request(client, registerBody("s", id, length)));
        NetworkStream* stream = nullptr;
        EXPECT_TRUE(server->getNetworkStream(stream, id));
        return stream;
    }
    // Registers stream `id` of 100 bytes on `owner` and starts a host thread that reads `count`
    // bytes of it; returns once the first request has reached the client. Null when the
    // stream was not registered.
    std::unique_ptr<Reader> startReading(DebugWireClient& owner, uint32_t id, uint32_t count) {
        NetworkStream* stream = registered(owner, id, 100);
        if (stream == nullptr) {
            return nullptr;
        }
        std::unique_ptr<Reader> reader(new Reader(stream, count));
        // A count of 100 is expected to begin with a request for 64 bytes at position 0, a count
        // of 10 with one for 10. Once the request is here, the read is known to be under way and
        // to occupy the stream.
        EXPECT_EQ(askHex(id, 0, std::min(count, NetworkStream::MAX_BYTES_PER_REQUEST)), owner.receiveHex());
        return reader;
    }

    // Borrowed from the singleton; it dangles once destroyInstance has run.
    Server* server = nullptr;
};

}  // namespace

TEST_F(DebuggerNetworkStream, RegistrationAndDeregistrationAnswerTheirCodes) {
    auto owner = client("pc");
    EXPECT_EQ(registerReply("s", 7, 100, 0, ""), request(*owner, registerBody("s", 7, 100)));
    // ID 7 is refused although name and length differ, so the ID alone decides. The text quotes
    // the refused request, not the stream already there.
    EXPECT_EQ(registerReply("t", 7, 5, 1, "Couldn't register NetworkStream ( id: 7, name: t, length: 5 )"),
              request(*owner, registerBody("t", 7, 5)));
    // A length of 0 is valid.
    EXPECT_EQ(registerReply("u", 8, 0, 0, ""), request(*owner, registerBody("u", 8, 0)));

    NetworkStream* first = nullptr;
    ASSERT_TRUE(server->getNetworkStream(first, 7));  // the first one stays
    EXPECT_EQ("s", std::string(first->getName().getCString()));
    EXPECT_EQ(100u, first->getLength());
    EXPECT_EQ(7u, first->getNetworkStreamID());

    // An ID that was never registered and one already given back get the same refusal, code 1 with
    // the ID in the text.
    EXPECT_EQ(deregisterReply(9, 1, "Couldn't deregister NetworkStream ( id: 9 )"), request(*owner, deregisterBody(9)));
    EXPECT_EQ(deregisterReply(7, 0, ""), request(*owner, deregisterBody(7)));
    EXPECT_EQ(deregisterReply(7, 1, "Couldn't deregister NetworkStream ( id: 7 )"), request(*owner, deregisterBody(7)));
    NetworkStream* gone = nullptr;
    EXPECT_FALSE(server->getNetworkStream(gone, 7));
    EXPECT_FALSE(server->getNetworkStream(gone, 12345));
    // A failed lookup leaves the caller's pointer null.
    EXPECT_EQ(nullptr, gone);
    // The deregistered object stays until the end of the run, closed.
    EXPECT_TRUE(first->isClosed());
    EXPECT_EQ(0u, first->getLength());
    // Its ID is free again.
    EXPECT_EQ(registerReply("v", 7, 3, 0, ""), request(*owner, registerBody("v", 7, 3)));
}

TEST_F(DebuggerNetworkStream, AReadAsksForItsBytesInPiecesAndTakesWhatIsPending) {
    // One exchange of a read: the request expected from the server and the number of bytes the
    // client sends back, which may be less or more than asked.
    struct Piece {
        uint32_t position;
        uint32_t asked;
        uint32_t delivered;
    };
    // A read of 100 is split into 64 and 36. When 10 of 64 bytes arrive, the next request starts
    // at 10 and asks for the remaining 54. With 36 asked at 64 but 40 delivered, the last 4 are
    // dropped and reported. Seeking -10 from the end of 100 starts at 90.
    struct Case {
        char const* name;
        int64_t seekOffset;
        IO::Stream::SeekOrigin origin;
        uint32_t count;
        std::vector<Piece> pieces;
        std::vector<std::string> assertions;
    } const cases[] = {
        {"100 bytes from 0", 0, IO::Stream::SORIGIN_BEGIN, 100, {{0, 64, 64}, {64, 36, 36}}, {}},
        {"a short answer is asked again for the rest", 0, IO::Stream::SORIGIN_BEGIN, 64, {{0, 64, 10}, {10, 54, 54}}, {}},
        {"excess data is cut off", 64, IO::Stream::SORIGIN_BEGIN, 36, {{64, 36, 40}},
         {ASSERTED + "NetworkStream received more data than needed"}},
        {"from the end", -10, IO::Stream::SORIGIN_END, 10, {{90, 10, 10}}, {}},
    };
    auto owner = client("pc");
    // The streams of earlier cases stay registered on this client, so each case needs an ID of its
    // own.
    uint32_t id = 1;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        NetworkStream* stream = registered(*owner, id, 100);
        ASSERT_NE(nullptr, stream);
        uint32_t const start = static_cast<uint32_t>(stream->seek(c.seekOffset, c.origin));
        Reader reader(stream, c.count);
        for (Piece const& piece : c.pieces) {
            // The request is awaited before the data is sent, as data without a waiting reader is
            // dropped. If this fails, Reader's destructor lets the thread go.
            ASSERT_EQ(askHex(id, piece.position, piece.asked), owner->receiveHex());
            ASSERT_TRUE(owner->sendFrame(dataBody(id, bytesFrom(piece.position, piece.delivered))));
        }
        EXPECT_EQ(c.count, reader.join());
        EXPECT_EQ(bytesFrom(start, c.count), reader.bytes());
        // The position moves by what was read, not by what was delivered: the excess case ends at
        // 100, not at 104.
        EXPECT_EQ(start + c.count, stream->getPosition());
        EXPECT_EQ(100u, stream->getLength());
        EXPECT_EQ(c.assertions, VeskTest::takeAssertions());
        ++id;
    }
    // Nothing more was asked for.
    EXPECT_EQ(IDENTITY_ACCEPTED, request(*owner, VeskTest::clientInfoBody("pc", "me", 2)));
}

TEST_F(DebuggerNetworkStream, ASecondReaderIsRefusedWhileTheFirstWaits) {
    auto owner = client("pc");
    auto first = startReading(*owner, 7, 10);
    ASSERT_NE(nullptr, first);
    NetworkStream* stream = first->stream();
    // The filler 0xEE shows that the refused read leaves the buffer untouched.
    Bytes second(5, 0xEE);
    // Runs on the test thread and must return at once; if it waited, nobody would be left to
    // answer as the client.
    EXPECT_EQ(0u, stream->read(second.data(), second.size()));
    EXPECT_EQ(Bytes(5, 0xEE), second);
    EXPECT_EQ(ASSERTED + "NetworkStream supports only one thread asking for data via network: s is already occupied",
              VeskTest::takeSingleAssertion());
    // The refusal has not disturbed the first reader, which still gets its 10 bytes.
    ASSERT_TRUE(owner->sendFrame(dataBody(7, bytesFrom(0, 10))));
    EXPECT_EQ(10u, first->join());
    // Data while nobody reads is ignored whole.
    sendUnanswered(*owner, dataBody(7, bytesFrom(10, 3)));
    EXPECT_EQ(ASSERTED + "NetworkStream received more data than needed", VeskTest::takeSingleAssertion());
    EXPECT_EQ(10u, stream->getPosition());
}

TEST_F(DebuggerNetworkStream, AWaitingReaderIsLetGoWithWhatArrived) {
    // The condition's text comes first, then the message with the 100 bytes wanted and the 64 that
    // had arrived at the release.
    std::string const shortRead = "mDataBuffer->getLength() == numBytes" + ASSERTED +
                                  "NetworkStream didn't receive complete length: (100) wanted (64) received";
    struct Case {
        char const* name;
        uint32_t id;
        void (*release)(DebugWireClient& owner);
        std::vector<std::string> assertions;  ///< of the release and the reader
        // After a deregistration the stream is closed with length 0, so a read of 10 fails the
        // range check before its request is refused. After a disconnect it keeps its length of
        // 100, 64 + 10 is within range, and just the refused request is reported. An empty list
        // skips the later read.
        std::vector<std::string> laterRead;   ///< of a read of 10 afterwards
    } const cases[] = {
        {"by a deregistration", 7,
         [](DebugWireClient& owner) {
             ASSERT_TRUE(owner.sendFrame(deregisterBody(7)));
             EXPECT_EQ(deregisterReply(7, 0, ""), owner.receiveHex());
         },
         {ASSERTED + "BAD ERROR: NetworkStream s has a job waiting but should be closed -> waitng Program may be "
                     "locked permanently",
          shortRead},
         {"mPosition + numBytes <= mLength" + ASSERTED +
              "Tried to read (10) bytes but from pos (0) to end (0) are only (0) bytes left",
          REFUSED_SEND, REQUEST_FAILED}},
        {"by the client's disconnect", 8, [](DebugWireClient& owner) { EXPECT_TRUE(owner.shutdownAndWaitForClose()); },
         {shortRead},
         {REFUSED_SEND, REQUEST_FAILED}},
        {"by the end of the run", 9, [](DebugWireClient&) { EXPECT_TRUE(Server::exitAsync()); }, {shortRead}, {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        auto owner = client("pc");
        auto reader = startReading(*owner, c.id, 100);
        ASSERT_NE(nullptr, reader);
        NetworkStream* stream = reader->stream();
        ASSERT_TRUE(owner->sendFrame(dataBody(c.id, bytesFrom(0, 64))));
        // The request for the last 36 bytes at 64 proves that the first 64 were stored and that
        // the reader waits again, so the release meets a half-filled buffer.
        ASSERT_EQ(askHex(c.id, 64, 36), owner->receiveHex());
        c.release(*owner);
        EXPECT_EQ(64u, reader->join());
        // The buffer holds 100 bytes, of which only the 64 reported by the read are defined by the
        // client's data.
        EXPECT_EQ(bytesFrom(0, 64), Bytes(reader->bytes().begin(), reader->bytes().begin() + 64));
        EXPECT_EQ(c.assertions, VeskTest::takeAssertions());
        if (!c.laterRead.empty()) {
            // Nothing more is asked of the client, which would never answer: the read gives 0.
            Bytes later(10);
            EXPECT_EQ(0u, stream->read(later.data(), later.size()));
            EXPECT_EQ(c.laterRead, VeskTest::takeAssertions());
        }
    }
}

TEST_F(DebuggerNetworkStream, AnotherConnectionsDataAndDeregistrationAreRefused) {
    auto owner = client("pc");
    auto reader = startReading(*owner, 7, 4);
    ASSERT_NE(nullptr, reader);
    std::string const unknown = ASSERTED + "Tried to update unknown NetworkStream";
    {
        auto other = client("other");
        // ID and size fit the waiting read exactly; only the connection is wrong. If the server
        // accepted it, the reader would finish here and the owner's own data would later be
        // reported as excess.
        sendUnanswered(*other, dataBody(7, bytesFrom(0, 4)));
        EXPECT_EQ(unknown, VeskTest::takeSingleAssertion());
        EXPECT_EQ(deregisterReply(7, 1, "Couldn't deregister NetworkStream ( id: 7 )"), request(*other, deregisterBody(7)));
        sendUnanswered(*other, dataBody(8, bytesFrom(0, 4)));  // never registered
        EXPECT_EQ(std::vector<std::string>(), VeskTest::takeAssertions());  // this client's again: counted
        EXPECT_TRUE(other->shutdownAndWaitForClose());  // its ID freed before the owner's
    }
    // The owner was not asked again: its next message is the answer to its identity.
    EXPECT_EQ(IDENTITY_ACCEPTED, request(*owner, VeskTest::clientInfoBody("pc", "me", 2)));
    ASSERT_TRUE(owner->sendFrame(dataBody(7, bytesFrom(0, 4))));
    EXPECT_EQ(4u, reader->join());
    EXPECT_EQ(bytesFrom(0, 4), reader->bytes());

    // A later client with the owner's connection ID (the last freed is handed out first) is
    // another connection all the same.
    ASSERT_TRUE(owner->shutdownAndWaitForClose());
    auto successor = client("next");
    // The report is shown in full again, as it is the first of its kind from this connection.
    sendUnanswered(*successor, dataBody(7, bytesFrom(4, 4)));
    EXPECT_EQ(unknown, VeskTest::takeSingleAssertion());
    EXPECT_EQ(deregisterReply(7, 1, "Couldn't deregister NetworkStream ( id: 7 )"),
              request(*successor, deregisterBody(7)));
    NetworkStream* still = nullptr;
    EXPECT_TRUE(server->getNetworkStream(still, 7));  // a disconnect does not remove a stream
    EXPECT_EQ(reader->stream(), still);
}

TEST_F(DebuggerNetworkStream, AClientsStreamsLeaveTheRegistryWithItAndItsIDsCanBeRegisteredAgain) {
    auto owner = client("pc");
    NetworkStream* taken = registered(*owner, 7, 100);
    ASSERT_NE(nullptr, taken);
    // A bare request instead of registered(), so the host does not take stream 8 and nothing but
    // its client keeps it in the registry.
    EXPECT_EQ(registerReply("s", 8, 100, 0, ""), request(*owner, registerBody("s", 8, 100)));  // never taken
    EXPECT_TRUE(owner->shutdownAndWaitForClose());

    NetworkStream* found = nullptr;
    EXPECT_FALSE(server->getNetworkStream(found, 8));  // nobody held it: it went with its client
    ASSERT_TRUE(server->getNetworkStream(found, 7));   // the host holds it: still answered
    EXPECT_EQ(taken, found);
    Bytes bytes(10);
    // Returns 0 at once instead of waiting for a client that is gone, although the object itself
    // is still valid.
    EXPECT_EQ(0u, taken->read(bytes.data(), bytes.size()));
    EXPECT_EQ((std::vector<std::string>{REFUSED_SEND, REQUEST_FAILED}), VeskTest::takeAssertions());

    // The same tool, reconnected, registers its IDs again; the new stream is the one answered
    // from now on, and after its deregistration none is.
    auto again = client("pc");
    NetworkStream* renewed = registered(*again, 7, 100);
    // The ID is the same but the object is new; a host still holding the old pointer is not moved
    // over to the new connection.
    EXPECT_NE(taken, renewed);
    EXPECT_EQ(registerReply("s", 8, 100, 0, ""), request(*again, registerBody("s", 8, 100)));
    EXPECT_EQ(deregisterReply(7, 0, ""), request(*again, deregisterBody(7)));
    // Removing the new stream does not bring the old one back under ID 7.
    EXPECT_FALSE(server->getNetworkStream(found, 7));
}

TEST_F(DebuggerNetworkStream, UnreadableMessagesAreReportedAndNotAnswered) {
    std::string const registerLayout =
        " out of the registerNetworkStreamMessage: { String:networkStreamName, uint32:networkStreamID, "
        "uint32:networkStreamLength }";
    std::string const dataLayout = " out of the updateDataNetworkStreamMessage: { uint32:networkStreamID, "
                                   "dataStream:NetworkStream }";
    // The figures of the last case follow from the encoding. A uint32 takes 5 bytes, one for its
    // kind and four for its value, so message ID and stream ID fill 10. The block byte makes 11
    // and the size word 15, which is the position reported; with 3 bytes of data the message ends
    // at 18, far short of the 100 announced.
    struct Case {
        char const* name;
        Bytes body;
        std::string assertion;  ///< of the last assertion; empty: none shown
    } const cases[] = {
        {"register without fields", WireBody().u32(0x1000026).bytes, "Couldn't read the networkStreamName" + registerLayout},
        {"register without ID", WireBody().u32(0x1000026).str("s").bytes, "Couldn't read the networkStreamID" + registerLayout},
        {"register without length", WireBody().u32(0x1000026).str("s").u32(7).bytes,
         "Couldn't read the networkStreamLength" + registerLayout},
        {"deregister with the ID as a string", WireBody().u32(0x100002a).str("7").bytes,
         "Couldn't read the networkStreamID out of the deregisterNetworkStreamMessage: { uint32:networkStreamID }"},
        {"data without ID", WireBody().u32(0x1000029).bytes, "Couldn't read the networkStreamID" + dataLayout},
        {"data with a uint32 for a block", WireBody().u32(0x1000029).u32(7).u32(1).bytes,
         "Couldn't read the mCurStream" + dataLayout},
        // The kind of the case before, from the same client: only counted.
        {"data with a cut block header", WireBody().u32(0x1000029).u32(7).raw({0x85, 0, 0}).bytes, ""},
        {"data with a block longer than the message", WireBody().u32(0x1000029).u32(7).raw({0x85}).word(100).raw({1, 2, 3}).bytes,
         "Tried to copy more data (100) from stream to another stream than is available from current position (15) "
         "to end (18)"},
    };
    auto owner = client("pc");
    // Keeps a read of 4 bytes waiting through all cases, so that a broken message taken as data
    // would show in its count or bytes.
    auto reader = startReading(*owner, 7, 4);
    ASSERT_NE(nullptr, reader);
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The fence inside also proves that the connection survives the broken message and that no
        // answer to it was sent.
        sendUnanswered(*owner, c.body);
        std::vector<std::string> const assertions = VeskTest::takeAssertions();
        if (c.assertion.empty()) {
            EXPECT_EQ(std::vector<std::string>(), assertions);
            continue;
        }
        ASSERT_FALSE(assertions.empty());
        // Reading a broken message may raise several reports; the last one names the field or the
        // block, and just that one is compared.
        EXPECT_EQ(ASSERTED + c.assertion, assertions.back());
    }
    // None of them was taken as data.
    ASSERT_TRUE(owner->sendFrame(dataBody(7, bytesFrom(0, 4))));
    EXPECT_EQ(4u, reader->join());
    EXPECT_EQ(bytesFrom(0, 4), reader->bytes());
}

TEST_F(DebuggerNetworkStream, RegisteredStreamsAreBoundedPerClientAndInAllAndADeregistrationFreesItsPlace) {
    // Puts each body behind its length word and joins the frames, so that many messages go out in
    // one send.
    auto frames = [](std::vector<Bytes> const& bodies) {
        Bytes bytes;
        for (Bytes const& body : bodies) {
            Bytes const frame = WireBody().word(static_cast<uint32_t>(body.size())).raw(body).bytes;
            bytes.insert(bytes.end(), frame.begin(), frame.end());
        }
        return bytes;
    };
    // Registers `count` streams from `first` on `owner` at once: all accepted.
    auto fill = [&](DebugWireClient& owner, uint32_t first, uint32_t count) {
        std::vector<Bytes> bodies;
        for (uint32_t id = first; id < first + count; ++id) {
            bodies.push_back(registerBody("s", id, 1));
        }
        ASSERT_TRUE(owner.sendRaw(frames(bodies)));
        for (uint32_t id = first; id < first + count; ++id) {
            ASSERT_EQ(registerReply("s", id, 1, 0, ""), owner.receiveHex()) << id;
        }
    };
    auto refused = [](uint32_t id) {
        return registerReply("s", id, 1, 1, "Couldn't register NetworkStream ( id: " + std::to_string(id) +
                                                 ", name: s, length: 1 )");
    };

    // Far more registrations than the bound, each deregistered before the next.
    auto first = client("pc0");
    std::vector<Bytes> cycles;
    // More than the run's bound, so the loop would be refused near its end if a deregistration did
    // not give its place back.
    uint32_t const rounds = Server::MAX_NETWORK_STREAMS + 100;
    for (uint32_t id = 0; id < rounds; ++id) {
        cycles.push_back(registerBody("s", id, 1));
        cycles.push_back(deregisterBody(id));
    }
    ASSERT_TRUE(first->sendRaw(frames(cycles)));
    // Register and deregister answers alternate just as the requests were sent.
    for (uint32_t id = 0; id < rounds; ++id) {
        ASSERT_EQ(registerReply("s", id, 1, 0, ""), first->receiveHex(60000)) << id;
        ASSERT_EQ(deregisterReply(id, 0, ""), first->receiveHex(60000)) << id;
    }

    // One client's bound, while the run has room.
    uint32_t const perClient = Server::MAX_NETWORK_STREAMS_PER_CLIENT;
    // These IDs were all used and freed by the cycles above, so registering them again starts from
    // an empty count.
    fill(*first, 0, perClient);
    EXPECT_EQ(refused(perClient), request(*first, registerBody("s", perClient, 1)));

    // The run's bound: the other clients fill it, and a further client is refused until a
    // deregistration frees a place.
    std::vector<std::unique_ptr<DebugWireClient>> others;
    // Starts at 1 because the first client already holds one share. The loop fills the run exactly
    // if its bound is a multiple of the client's: with a bound four times as large it adds three
    // clients. With a remainder there would still be room and the refusal below would not come.
    for (uint32_t c = 1; c < Server::MAX_NETWORK_STREAMS / perClient; ++c) {
        others.push_back(client("pc" + std::to_string(c)));
        // Steps of 1000 keep the ID ranges apart as long as a client's bound is at most 1000; the
        // first of these clients owns 1000 and up.
        fill(*others.back(), c * 1000, perClient);
    }
    auto late = client("late");
    // This client holds no stream yet, so the refusal can come only from the run's bound.
    EXPECT_EQ(refused(99999), request(*late, registerBody("s", 99999, 1)));
    EXPECT_EQ(deregisterReply(1000, 0, ""), request(*others.front(), deregisterBody(1000)));
    EXPECT_EQ(registerReply("s", 99999, 1, 0, ""), request(*late, registerBody("s", 99999, 1)));
    // The one freed place is taken again, by this client's own stream 99999.
    EXPECT_EQ(refused(99998), request(*late, registerBody("s", 99998, 1)));
}

TEST_F(DebuggerNetworkStream, SeekWriteAndCloseActOnTheStreamAlone) {
    struct Case {
        char const* name;
        int64_t offset;
        // Kept as an int so that the table can also carry 0, which the stream reports as an
        // invalid origin.
        int origin;
        uint64_t result;
        // Separate from the result because they differ for the invalid origin: seek answers 0
        // while the position stays at 20. The value -1 is compared after conversion to uint64_t.
        int64_t position;
        std::string assertion;
    } const cases[] = {
        {"from the current position", 5, IO::Stream::SORIGIN_CURRENT, 25, 25, ""},
        {"from the end", -10, IO::Stream::SORIGIN_END, 90, 90, ""},
        {"from the start", 30, IO::Stream::SORIGIN_BEGIN, 30, 30, ""},
        {"to the end", 100, IO::Stream::SORIGIN_BEGIN, 100, 100, ""},
        {"an unknown origin", 5, 0, 0, 20, "Invalid SeekOrigin in origin specified"},
        {"before the start", -21, IO::Stream::SORIGIN_CURRENT, uint64_t(-1), -1, "Offset leads out of range of the stream"},
        {"past the end", 1, IO::Stream::SORIGIN_END, 101, 101, "Offset leads out of range of the stream"},
        {"taken to 32 bits", 0x100000005LL, IO::Stream::SORIGIN_BEGIN, 5, 5, ""},
    };
    NetworkStream* stream =
        new (Interface::getGlobalAllocator()) NetworkStream(server, 7, "s", 100, 0);  // sends nothing itself
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from 20 in a stream of 100: 5 from here gives 25, -10 from the end
        // gives 90. An offset of -21 gives -1 and one past the end gives 101; both are reported,
        // yet the position follows. 0x100000005 keeps its low 32 bits and gives 5.
        stream->seek(20, IO::Stream::SORIGIN_BEGIN);
        EXPECT_EQ(c.result, stream->seek(c.offset, static_cast<IO::Stream::SeekOrigin>(c.origin)));
        EXPECT_EQ(uint64_t(c.position), stream->getPosition());
        EXPECT_EQ(c.assertion.empty() ? std::vector<std::string>() : std::vector<std::string>{ASSERTED + c.assertion},
                  VeskTest::takeAssertions());
    }
    EXPECT_TRUE(stream->canRead());
    EXPECT_FALSE(stream->canWrite());
    EXPECT_TRUE(stream->canSeek());
    stream->write("x", 1);
    EXPECT_EQ(ASSERTED + "Write not supported in NetworkStream", VeskTest::takeSingleAssertion());
    EXPECT_EQ(0u, stream->read(nullptr, 0));  // asks nothing
    EXPECT_FALSE(stream->isClosed());
    stream->close();
    EXPECT_TRUE(stream->isClosed());
    EXPECT_EQ(0u, stream->getLength());
    EXPECT_EQ(0u, stream->getPosition());
    delete stream;
}

TEST_F(DebuggerNetworkStream, AReadOnTheServerThreadIsRefused) {
    // Its handleMessage is run by the server when message 0x2000001 arrives, which puts the read
    // on the very thread that would have to receive the data.
    struct ReadingHandler : Network::Message::MessageHandler {
        ReadingHandler() : MessageHandler(0x2000001) {}
        bool handleMessage(Network::Message::MessageReader*, uint32_t connectionID) override {
            NetworkStream* stream = nullptr;
            uint8_t byte = 0;
            // A refused read gives 0, while 99 stands for a stream that was not found or a handler
            // that did not run, so the three outcomes can be told apart.
            result = Server::getInstance()->getNetworkStream(stream, 7) ? stream->read(&byte, 1) : 99;
            auto* reply = new (Interface::getGlobalAllocator()) Memory::MemoryStream("stream", 0xffff);
            reply->write("x", 1);
            return Server::getInstance()->sendMessage(connectionID, reply);
        }
        uint64_t result = 99;
    };
    auto owner = client("pc");
    ASSERT_NE(nullptr, registered(*owner, 7, 100));
    ReadingHandler* handler = new (Interface::getGlobalAllocator()) ReadingHandler();
    ASSERT_TRUE(server->registerMessageHandler(handler));
    // 78 is the hex code of the letter x. Receiving the reply also means that the handler has
    // already stored its result, so reading it below is in order.
    EXPECT_EQ("78", request(*owner, WireBody().u32(0x2000001).bytes));
    EXPECT_EQ(0u, handler->result);
    EXPECT_EQ(ASSERTED + "NetworkStream::read called on the debugger server thread, which would wait for itself",
              VeskTest::takeSingleAssertion());
}

TEST_F(DebuggerNetworkStream, AFunctionTheClientCallsReadsTheStreamTheClientAnswers) {
    Reflection::registerStandardDatatypes(Reflection::ReflectionInterface::getDatatypeManager());
    Reflection::Function::registerFreeFunction(server->getFunctionRegistrar(), "sumOfStream", &sumOfStream);
    auto owner = client("pc");
    ASSERT_NE(nullptr, registered(*owner, 7, 100));
    // The arguments follow the order of sumOfStream's parameters: ID 7, then 70 bytes, which
    // arrive as requests for 64 and 6.
    Bytes const seventyOfSeven = WireBody().raw(i32(7)).raw(i32(70)).bytes;

    // The function waits for the data on the helper thread; the server thread stays free to
    // carry the requests, the data and anything else the client sends meanwhile.
    ASSERT_TRUE(owner->sendFrame(rpcBody("sumOfStream", seventyOfSeven)));
    ASSERT_EQ(askHex(7, 0, 64), owner->receiveHex());
    // Answered while the function is still waiting for its first piece, which shows that the call
    // does not block the server thread.
    EXPECT_EQ(IDENTITY_ACCEPTED, request(*owner, VeskTest::clientInfoBody("pc", "me", 2)));
    ASSERT_TRUE(owner->sendFrame(dataBody(7, bytesFrom(0, 64))));
    ASSERT_EQ(askHex(7, 64, 6), owner->receiveHex());
    ASSERT_TRUE(owner->sendFrame(dataBody(7, bytesFrom(64, 6))));
    Bytes const delivered = bytesFrom(0, 70);
    int const sum = std::accumulate(delivered.begin(), delivered.end(), 0);
    EXPECT_EQ(rpcResult("sumOfStream", hexOf(i32(sum))), owner->receiveHex());

    // Once deregistered, the function finds no stream and the client is asked for nothing.
    EXPECT_EQ(deregisterReply(7, 0, ""), request(*owner, deregisterBody(7)));
    ASSERT_TRUE(owner->sendFrame(rpcBody("sumOfStream", seventyOfSeven)));
    // The four bytes FFFFFFFF are -1 as a 32-bit int, the value sumOfStream gives for an unknown
    // stream. As the next message received, it also shows that no request for data went out before
    // it.
    EXPECT_EQ(rpcResult("sumOfStream", "03 FFFFFFFF"), owner->receiveHex());
    EXPECT_EQ(std::vector<std::string>(), VeskTest::takeAssertions());
}
