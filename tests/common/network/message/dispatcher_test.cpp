/*
 * Sends hand-built messages through a Dispatcher and checks which handler runs, what is refused
 * and who deletes the handlers. The fixture writes an ID and an int into one shared stream; the
 * dispatcher takes the ID out and passes a reader to the matching handler, which reads the int and
 * logs it. The log and the deletion counts belong to the fixture, so they can still be compared
 * once handlers are gone. Refused calls leave assertion texts, which a test collects before it
 * goes on.
 */
#include "support/testsupport.h"

#include <vesk/common/interface.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/network/message/dispatcher.h>
#include <vesk/common/network/message/messagebuilder.h>
#include <vesk/common/network/message/messagehandler.h>
#include <vesk/common/network/message/messagereader.h>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

using namespace VESK::Common;
using namespace VESK::Common::Network::Message;
using Memory::MemoryStream;

namespace {

// Joins the failed condition and the message; a report without a condition begins with it.
std::string const ASSERTED = "\nError Message: ";

// Reads one int after the ID, records what it saw and counts its own deletion.
class RecordingHandler : public MessageHandler {
public:
    // Both containers are held by reference and must outlive the handler, whose destructor still
    // writes to the map.
    RecordingHandler(uint32_t id, std::vector<std::string>& seen, std::map<uint32_t, int>& deleted)
        : MessageHandler(id), mSeen(seen), mDeleted(deleted) {}
    // operator[] starts an unknown ID at 0, so one deletion gives 1 and a double deletion would
    // show as 2.
    ~RecordingHandler() override { ++mDeleted[getMessageID()]; }

    bool handleMessage(MessageReader* reader, uint32_t connectionID) override {
        // The error outlives a call, so without this a good message after a bad one would still
        // report code 3.
        resetError();
        int value = 0;
        bool ok = reader->read(value);
        if (!ok) {
            setError(3, "no value");
        }
        // Logged after a failed read too, with the value still at 0.
        mSeen.push_back(std::to_string(getMessageID()) + " from " + std::to_string(connectionID) + ": " +
                        std::to_string(value));
        return ok;
    }

private:
    std::vector<std::string>& mSeen;
    std::map<uint32_t, int>& mDeleted;
};

struct DispatcherFixture : ::testing::Test {
    DispatcherFixture() : dispatcher(new (Interface::getGlobalAllocator()) Dispatcher()) {}
    // Runs before the members are destroyed, so handlers deleted here can still count themselves.
    // A test that deletes the dispatcher itself sets the pointer to null, which makes this a
    // no-op.
    ~DispatcherFixture() override { delete dispatcher; }

    // The caller owns the result until registerHandler returns true.
    RecordingHandler* handler(uint32_t id) {
        return new (Interface::getGlobalAllocator()) RecordingHandler(id, seen, deleted);
    }

    // A message of the ID `id` (written with `idCode`) and one int, with the position at its end,
    // as a receiver leaves it.
    MemoryStream& message(uint32_t id, int value, StreamIDs idCode = STREAM_TYPE_UINT32) {
        // Reopening empties the shared stream, so it holds one message at a time.
        stream.open();
        MessageBuilder builder(&stream, true);
        // The last argument asks for the code in front of the value: message(7, 1) gives 07 00 00
        // 00 07, then 03 00 00 00 01.
        builder.writeForceUseType(&id, idCode, true);
        builder.write(value);
        return stream;
    }

    Dispatcher* dispatcher;
    std::vector<std::string> seen;
    std::map<uint32_t, int> deleted;
    MemoryStream stream{"stream", 65535};
};

}  // namespace

TEST_F(DispatcherFixture, HandsEachMessageToTheHandlerOfItsID) {
    // 16777232 is 0x01000010, so an ID read in the wrong byte order would not match.
    EXPECT_TRUE(dispatcher->registerHandler(handler(16777232)));
    EXPECT_TRUE(dispatcher->registerHandler(handler(7)));

    EXPECT_FALSE(dispatcher->dispatch(&message(99, 1), 4));
    EXPECT_EQ(ASSERTED + "No MessageHandler registered for MessageTypeID: 99", VeskTest::takeSingleAssertion());
    EXPECT_TRUE(dispatcher->dispatch(&message(16777232, -5), 4));
    EXPECT_TRUE(dispatcher->dispatch(&message(7, 8), 2));
    EXPECT_EQ((std::vector<std::string>{"16777232 from 4: -5", "7 from 2: 8"}), seen);
}

TEST_F(DispatcherFixture, AnIDThatIsNoUnsignedIntCannotBeDispatched) {
    dispatcher->registerHandler(handler(7));
    // An INT32 has the same four bytes as the expected UINT32, so it is the code alone that makes
    // this one fail.
    for (StreamIDs idCode : {STREAM_TYPE_INT32, STREAM_TYPE_UINT16}) {
        EXPECT_FALSE(dispatcher->dispatch(&message(7, 1, idCode), 0));
        EXPECT_EQ(ASSERTED + "Couldn't read the MessageTypeID out of the Stream -> messageStream can't be dispatched",
                  VeskTest::takeSingleAssertion());
    }
    stream.open();
    EXPECT_FALSE(dispatcher->dispatch(&stream, 0));
    // Taken without comparing, so that it does not mix with the two reports collected below.
    VeskTest::takeSingleAssertion();
    EXPECT_FALSE(dispatcher->dispatch(nullptr, 0));
    EXPECT_FALSE(dispatcher->registerHandler(nullptr));
    EXPECT_EQ((std::vector<std::string>{
                  "message != nullptr" + ASSERTED + "a null messageStream cannot be dispatched",
                  "handler != nullptr" + ASSERTED + "a null messageHandler cannot be registered"}),
              VeskTest::takeAssertions());
    EXPECT_TRUE(seen.empty());
}

TEST_F(DispatcherFixture, ASecondHandlerForAnIDStaysWithTheCaller) {
    RecordingHandler* first = handler(16777232);
    RecordingHandler* second = handler(16777232);
    EXPECT_TRUE(dispatcher->registerHandler(first));
    EXPECT_FALSE(dispatcher->registerHandler(second));
    EXPECT_EQ(ASSERTED + "another messageHandler is already registered for this messageID: 16777232",
              VeskTest::takeSingleAssertion());
    EXPECT_TRUE(dispatcher->dispatch(&message(16777232, 1), 0));
    // Both handlers would log the same text; the count shows that just one of them ran.
    EXPECT_EQ(1u, seen.size());
    EXPECT_EQ(0, deleted[16777232]);
    // The refused handler was never the dispatcher's. The count of 1 comes from this delete, as
    // the first handler lives until the fixture ends.
    delete second;
    EXPECT_EQ(1, deleted[16777232]);
}

TEST_F(DispatcherFixture, DeletingTheDispatcherDeletesEachHandlerOnce) {
    dispatcher->registerHandler(handler(1));
    dispatcher->registerHandler(handler(2));
    delete dispatcher;
    dispatcher = nullptr;
    EXPECT_EQ((std::map<uint32_t, int>{{1, 1}, {2, 1}}), deleted);
}

TEST_F(DispatcherFixture, AHandlerKeepsItsErrorUntilReset) {
    RecordingHandler* h = handler(7);
    dispatcher->registerHandler(h);
    stream.open();
    // An ID with no int after it: the dispatcher finds the handler, whose own read then fails and
    // makes dispatch return false.
    MessageBuilder(&stream, true).write(7u);
    EXPECT_FALSE(dispatcher->dispatch(&stream, 0));
    EXPECT_EQ(3, h->getErrorCode());
    EXPECT_EQ("no value", std::string(h->getErrorText().getCString()));
    EXPECT_TRUE(dispatcher->dispatch(&message(7, 1), 0));
    EXPECT_EQ(0, h->getErrorCode());
    EXPECT_TRUE(h->getErrorText().isEmpty());
}
