/*
 * Carries one connection's messages between a stream and its socket. Sending runs on the caller's
 * thread under the owner's send gate, from the hold-back rules through numbering to the socket.
 * Received TCP bytes pass through the reassembler into a bounded queue, from which a dispatching
 * thread hands complete messages to the owner; UDP datagrams and raw bytes skip that queue.
 * Receiving, queuing and dispatching have separate mutexes, so the socket's thread can go on
 * queuing while a handler works on an earlier message.
 */
#include "network/socketerror.h"
#include "network/unavclippacketsstack.h"
#include "pipes/unavclinoutippipe.h"
#include "platform/errorlog.h"

#include <algorithm>

namespace VESK {
namespace VoiceClient {

namespace {

bool isAudio(uint8_t cmd) {
    return cmd == cmd_audio || cmd == cmd_audioAlt;
}

bool isFormat(uint8_t cmd) {
    return cmd == cmd_format || cmd == cmd_formatAlt;
}

}  // namespace

unavclIpPacketsStack::unavclIpPacketsStack(unavclInOutIpPipe& owner, unsigned connId)
    : Thread("unaIpStack"), mOwner(owner), mConnId(connId) {}

unavclIpPacketsStack::~unavclIpPacketsStack() {
    // The thread runs this class's execute() on this class's members, so it must end here; by the
    // time the base destructor runs they are gone.
    stop();
}

void unavclIpPacketsStack::restart(unsigned connId) {
    mConnId = connId;
    mSequence = 0;
    mFlags = FLAG_RECEIVE_AUDIO | FLAG_SEND_AUDIO;
    mFormatSent = false;
    mFormatReceived = false;
    mFormatRefusalReported = false;
    // Bytes of a message half received on the previous connection would otherwise be joined to the
    // new connection's first bytes.
    clearReceived();
}

// ---- sending

int unavclIpPacketsStack::send(uint8_t cmd, void const* data, unsigned len, unsigned timeoutMs) {
    if (data == nullptr) {
        len = 0;
    }
    GateEntry const gate(mOwner.getSendGate(), SEND_GATE_TIMEOUT_MS);
    if (!gate) {
        return SOCKERR_TIMED_OUT;
    }
    // Answers success, so a caller racing with the teardown or with a bye does not see an error.
    if (mOwner.isDestroying() || mOwner.isOnByeList(mConnId)) {
        return SOCKERR_NONE;
    }
    unavclStreamingMode const mode = mOwner.getStreamingMode();
    if (isAudio(cmd)) {
        // In unasm_VC mode, audio offered before the format gives false here, whatever the flag
        // says. This check comes before the numbering, so a message held back uses up no sequence
        // number.
        bool const allowed = mFormatSent.load() ? (mFlags.load() & FLAG_SEND_AUDIO) != 0 : mode == unasm_RAW;
        if (!allowed) {
            return SEND_HELD_BACK;
        }
    } else if (mode != unasm_VC) {
        return SEND_HELD_BACK;
    }
    // fetch_add returns the old value and the sum is computed as an int, so the cast does the
    // wrapping: 65535 + 1 = 65536 becomes 0.
    uint16_t const sequence = static_cast<uint16_t>(mSequence.fetch_add(1) + 1);
    int error = SOCKERR_NONE;
    if (mode == unasm_RAW) {
        error = mOwner.socketSend(mConnId, data, len, RAW_SEND_TIMEOUT_MS);
    } else {
        PacketFragmenter& fragmenter = mOwner.getFragmenter();
        // An error from begin() skips the loop below, so not even a first datagram goes out.
        error = fragmenter.begin(cmd, sequence, data, len, unaVcIdeSocks::instance().getMaxDatagramSize());
        uint8_t const* datagram;
        unsigned size;
        while (error == SOCKERR_NONE && fragmenter.next(datagram, size)) {
            error = mOwner.socketSend(mConnId, datagram, size, timeoutMs);  // fails once the socket closed
        }
    }
    if (error != SOCKERR_NONE) {
        return error;
    }
    if (isFormat(cmd) || mode == unasm_RAW) {
        mFormatSent = true;
    }
    // Counts the caller's payload, without the headers that the fragmenter adds.
    mOwner.countSent(mConnId, data, len);
    return SOCKERR_NONE;
}

// ---- receiving

bool unavclIpPacketsStack::isReassembling() {
    return mMaster.load() != nullptr || (getStatus() == STATUS_RUNNING && !mRetired.load());
}

bool unavclIpPacketsStack::startDispatching(unsigned timeoutMs) {
    // Must be cleared before the start: execute() tests it first and would return at once after an
    // earlier retire().
    mRetired = false;
    return start(timeoutMs);
}

void unavclIpPacketsStack::retire() {
    // Set before the wake-up, so that the woken thread finds it and leaves its loop instead of
    // waiting again.
    mRetired = true;
    wakeUp();
}

void unavclIpPacketsStack::setMaster(Thread* master) {
    mMaster = master;
}

bool unavclIpPacketsStack::receive(void const* bytes, unsigned len) {
    uint8_t const* data = static_cast<uint8_t const*>(bytes);
    if (data == nullptr || len == 0) {
        return true;
    }
    if (mOwner.getStreamingMode() == unasm_RAW) {
        mOwner.receiveRaw(data, len);
        return true;
    }
    if (mOwner.getProto() == unapt_UDP) {
        if (len >= PacketHeader::BYTES) {
            PacketHeader const header = PacketHeader::read(data);
            // The length check above keeps the subtraction from wrapping. A datagram with 100
            // bytes after its header that announces 160 gives 100, so dispatch never reads past
            // what arrived.
            unsigned const size = std::min<unsigned>(len - unsigned(PacketHeader::BYTES), header.length);
            std::lock_guard<std::mutex> order(mDispatchLock);
            dispatch(header.command, data + PacketHeader::BYTES, size, false);
        }
        return true;
    }
    // With no thread to empty the queue the bytes are dropped; true tells the caller to keep the
    // connection.
    if (!isReassembling()) {
        return true;
    }
    bool accepted;
    {
        std::lock_guard<std::mutex> guard(mReceiveLock);
        // A copy, because feed() advances the reassembler's running totals. The owner gets the
        // difference: duplicates going from 3 to 5 add 2.
        PacketReassembler::Counts const before = mReassembler.getCounts();
        accepted = mReassembler.feed(data, len, mSink);
        PacketReassembler::Counts const& after = mReassembler.getCounts();
        PacketReassembler::Counts added;
        added.checkErrors = after.checkErrors - before.checkErrors;
        added.duplicates = after.duplicates - before.duplicates;
        added.sequenceBreaks = after.sequenceBreaks - before.sequenceBreaks;
        mOwner.countReceiveErrors(added);
    }
    // Done even when the bytes were refused, since messages completed before the bad header may
    // already be queued.
    wakeDispatcher();
    return accepted;
}

// Called from within feed(), so mReceiveLock is held and mQueueLock is taken inside it. Code that
// needs both must keep that order.
void unavclIpPacketsStack::Queue::onMessage(PacketHeader const& header, uint8_t const* data, std::size_t len) {
    unavclIpPacketsStack& stack = mStack;
    unsigned dropped = 0;
    {
        std::lock_guard<std::mutex> guard(stack.mQueueLock);
        // Leaves room for the newcomer: with 256 waiting, one goes and the queue is back at 256
        // after the push. The test for empty ends the loop for a message that alone exceeds
        // MAX_QUEUED_BYTES, which is then queued by itself.
        while (!stack.mQueue.empty() && (stack.mQueue.size() >= MAX_QUEUED_MESSAGES ||
                                         stack.mQueuedBytes + len > MAX_QUEUED_BYTES)) {
            // The dispatcher fell behind: the oldest message gives way.
            stack.mQueuedBytes -= stack.mQueue.front().data.size();
            stack.mSpare.push_back(std::move(stack.mQueue.front().data));
            stack.mQueue.pop_front();
            ++dropped;
        }
        Message message;
        message.command = header.command;
        // A used buffer keeps its capacity, so assign() seldom needs to allocate while audio is
        // flowing.
        if (!stack.mSpare.empty()) {
            message.data = std::move(stack.mSpare.back());
            stack.mSpare.pop_back();
        }
        message.data.assign(data, data + len);
        stack.mQueuedBytes += len;
        stack.mQueue.push_back(std::move(message));
    }
    stack.mOwner.countDroppedMessages(stack.mConnId.load(), dropped);  // reported without the queue's lock
}

void unavclIpPacketsStack::wakeDispatcher() {
    if (Thread* master = mMaster.load()) {
        master->wakeUp();
    } else {
        wakeUp();
    }
}

std::size_t unavclIpPacketsStack::getQueuedCount() {
    std::lock_guard<std::mutex> guard(mQueueLock);
    return mQueue.size();
}

// The reassembler is reset before the queue is emptied; the other way round, a message begun
// earlier could be completed in between and land in the emptied queue. The two locks are taken in
// turn, not nested.
void unavclIpPacketsStack::clearReceived() {
    {
        std::lock_guard<std::mutex> guard(mReceiveLock);
        mReassembler.reset();
    }
    std::lock_guard<std::mutex> guard(mQueueLock);
    for (Message& message : mQueue) {
        mSpare.push_back(std::move(message.data));
    }
    mQueue.clear();
    mQueuedBytes = 0;
}

bool unavclIpPacketsStack::dispatchNext() {
    // Taken before the message leaves the queue: two threads could otherwise take messages in
    // order and dispatch them out of order. It is not recursive, so a handler must not call
    // dispatchNext() on the same stack.
    std::lock_guard<std::mutex> order(mDispatchLock);
    Message message;
    {
        std::lock_guard<std::mutex> guard(mQueueLock);
        if (mQueue.empty()) {
            return false;
        }
        message = std::move(mQueue.front());
        mQueue.pop_front();
        mQueuedBytes -= message.data.size();
    }
    // Runs without mQueueLock, so the socket's thread can queue more meanwhile. The result is true
    // even if the audio rules drop the message, which tells the caller to look for another.
    dispatch(message.command, message.data.data(), static_cast<unsigned>(message.data.size()), true);
    std::lock_guard<std::mutex> guard(mQueueLock);
    mSpare.push_back(std::move(message.data));
    return true;
}

void unavclIpPacketsStack::dispatch(uint8_t cmd, uint8_t const* data, unsigned len, bool heldForFormat) {
    if (heldForFormat && isAudio(cmd)) {
        if ((mFlags.load() & FLAG_RECEIVE_AUDIO) == 0) {
            return;  // the application muted this connection
        }
        // Tested after the mute, so muted audio is not counted as held back.
        if (!mFormatReceived.load()) {
            mOwner.countHeldBackChunk(mConnId.load());
            return;
        }
    }
    bool const taken = mOwner.dispatchPacket(*this, cmd, data, len);
    if (!isFormat(cmd)) {
        return;
    }
    if (taken) {
        // Stays set until restart(). A later format that the stream refuses neither clears it nor
        // is reported.
        mFormatReceived = true;
    } else if (heldForFormat && !mFormatReceived.load() && !mFormatRefusalReported.exchange(true)) {
        // Its audio is skipped from now on; saying so once is enough.
        ErrorLog::report("the audio format of connection " + std::to_string(mConnId.load()) +
                         " cannot be used: its audio is skipped until it sends one that can");
    }
}

void unavclIpPacketsStack::execute() {
    while (!shouldStop() && !mRetired.load()) {
        // Starts as true so that a dispatch that throws leads straight to the next message rather
        // than to a wait; the failing one has already left the queue.
        bool found = true;
        ErrorLog::runGuarded("dispatching a received message", [this, &found] { found = dispatchNext(); });
        if (!found) {
            waitForWakeUp(DISPATCH_WAIT_MS);
        }
    }
}

}  // namespace VoiceClient
}  // namespace VESK
