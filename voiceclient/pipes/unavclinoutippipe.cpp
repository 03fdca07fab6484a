/*
 * Runs the part of a network stream that does not depend on its role: opening and closing the hub
 * socket, sorting received messages, and sending formats and audio. Socket events enter through
 * onSocketEvent(), complete messages through dispatchPacket() and bare bytes through receiveRaw();
 * audio then goes to distributeAudio() and format records to takeNetworkFormat(). Those three
 * entries hold an EventScope, which the closing code consults: inside an event, a close is
 * normally left as a request for the stream's outermost scope on that thread to carry out.
 */
#include "audio/waveformat.h"
#include "network/socketerror.h"
#include "network/unavclippacketsstack.h"
#include "pipes/formatexchangerecord.h"
#include "pipes/unavclinoutippipe.h"
#include "platform/errorlog.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace VESK {
namespace VoiceClient {

namespace {

/// The streams whose events run on this thread, innermost last.
thread_local std::vector<unavclInOutIpPipe const*> tStreamsInEvent;

}  // namespace

/// Marks the stream as inside an event on this thread; the outermost scope of the thread
/// carries out a close that was asked for meanwhile.
class unavclInOutIpPipe::EventScope {
public:
    explicit EventScope(unavclInOutIpPipe& pipe) : mPipe(pipe) {
        tStreamsInEvent.push_back(&pipe);
        ++mPipe.mInEvent;
    }
    ~EventScope() {
        // The entry goes before the test below, so that an inner scope still finds the outer one
        // of the same stream and leaves the request to it. It also means that a closeDevice()
        // reached from the close below no longer sees this event and does not postpone itself
        // again.
        tStreamsInEvent.pop_back();
        if (!mPipe.isInEventOnThisThread() && mPipe.mCloseRequested.exchange(false)) {
            // Another thread may still be opening the stream (a peer answers fast): the close
            // waits for that rather than being lost. It still counts as part of the event, so
            // that a destructor waits for it.
            mPipe.setActive(false, std::max(mPipe.mRequestedCloseTimeoutMs.load(), DEFAULT_ACTIVE_TIMEOUT_MS));
        }
        --mPipe.mInEvent;
    }
    EventScope(EventScope const&) = delete;
    EventScope& operator=(EventScope const&) = delete;

private:
    unavclInOutIpPipe& mPipe;
};

unavclInOutIpPipe::unavclInOutIpPipe() : mBindTo("0.0.0.0") {}

unavclInOutIpPipe::~unavclInOutIpPipe() {
    releaseSocket();
}

// ---- properties

std::string unavclInOutIpPipe::getPort() {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    return mPort;
}

void unavclInOutIpPipe::setPort(std::string const& value) {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    mPort = value;
}

bool unavclInOutIpPipe::setProto(int value) {
    if (value != unapt_TCP && value != unapt_UDP) {
        return false;
    }
    mProto = value;
    return true;
}

std::string unavclInOutIpPipe::getBindTo() {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    return mBindTo;
}

void unavclInOutIpPipe::setBindTo(std::string const& value) {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    mBindTo = value;
}

bool unavclInOutIpPipe::setStreamingMode(unavclStreamingMode value) {
    if (value != unasm_VC && value != unasm_RAW) {
        return false;
    }
    mStreamingMode = value;
    return true;
}

bool unavclInOutIpPipe::setStreamByteOrderInput(unavclStreamByteOrder value) {
    // A range check, which relies on the accepted enumerators lying between these two.
    if (value < unasbo_dontCare || value > unasbo_autoDetectCont) {
        return false;
    }
    mByteOrderInput = value;
    // Bytes the step kept under the old order must not be joined to data of the new one. The
    // restart happens even when the value is the same.
    mInputStep.reset();
    return true;
}

bool unavclInOutIpPipe::setStreamByteOrderOutput(unavclStreamByteOrder value) {
    if (value < unasbo_dontCare || value > unasbo_autoDetectCont) {
        return false;
    }
    mByteOrderOutput = value;
    mOutputStep.reset();
    return true;
}

unsigned unavclInOutIpPipe::getLocalPort() {
    // The ID is read once, so the value tested is the value used even if a close on another thread
    // sets it to 0 in between.
    unsigned const socketId = mSocketId.load();
    return socketId == 0 ? 0 : unaVcIdeSocks::instance().getLocalPort(socketId);
}

std::vector<unsigned char> unavclInOutIpPipe::getProviderFormat() {
    std::lock_guard<std::mutex> guard(mFormatLock);
    return mProviderFormat;
}

// ---- open and close

bool unavclInOutIpPipe::openDevice() {
    releaseSocket();
    // While this is set, closeDevice() skips its deferral, so a close made during the base open
    // takes effect at once even inside an event.
    mOpening = true;
    bool const opened = unavclInOutPipe::openDevice();
    mOpening = false;
    if (!opened) {
        return false;
    }
    // The counters restart only after the base open succeeded; if that fails, the figures of the
    // previous session stay readable.
    mPacketsReceived = 0;
    mBytesReceived = 0;
    mPacketsSent = 0;
    mBytesSent = 0;
    mCheckErrors = 0;
    mDuplicates = 0;
    mSequenceBreaks = 0;
    mDroppedMessages = 0;
    mHeldBackChunks = 0;
    // A close request left from before this open must not end the new session.
    mCloseRequested = false;
    mInputStep.reset();
    mOutputStep.reset();
    unsigned const socketId =
        makeSocket([this](unsigned socket, unsigned connId, unaSocketEvent event, void const* data, unsigned len) {
            onSocketEvent(socket, connId, event, data, len);
        });
    // The ID is stored before the socket is activated, because onSocketEvent() ignores events
    // whose socket ID differs from it.
    mSocketId = socketId;
    // Each step runs only if the one before it succeeded. Any failure goes to closeNow(), which
    // also undoes the base open and does not wait for the end of an event.
    if (socketId == 0 || unaVcIdeSocks::instance().activate(socketId) != SOCKERR_NONE || !connectionsOpened()) {
        closeNow();
        return false;
    }
    return true;
}

void unavclInOutIpPipe::closeDevice() {
    if (!mOpening.load() && isInEventOnThisThread()) {
        // A request already pending keeps its timeout: after closeSelf(100), a closeDevice() in
        // the same event leaves the 100 in place.
        if (!mCloseRequested.exchange(true)) {
            mRequestedCloseTimeoutMs = DEFAULT_ACTIVE_TIMEOUT_MS;
        }
        return;
    }
    closeNow();
}

void unavclInOutIpPipe::closeSelf(unsigned timeoutMs) {
    if (isInEventOnThisThread()) {
        // The timeout is stored before the flag, so a scope that takes the request finds the
        // matching value.
        mRequestedCloseTimeoutMs = timeoutMs;
        mCloseRequested = true;
        return;
    }
    setActive(false, timeoutMs);
}

void unavclInOutIpPipe::closeNow() {
    bool expected = false;
    // A second caller returns straight away, without waiting for the first one to finish closing.
    if (!mClosingNow.compare_exchange_strong(expected, true)) {
        return;  // another thread closes
    }
    // The connections close while mSocketId is still set, since socketSend() answers
    // SOCKERR_NOT_CONNECTED once it is 0 and a farewell could no longer go out.
    closeConnections();
    // Clearing the ID before the hub closes the socket makes onSocketEvent() ignore whatever that
    // socket still raises.
    unsigned const socketId = mSocketId.exchange(0);
    if (socketId != 0 && !unaVcIdeSocks::instance().close(socketId)) {
        mSocketToRelease = socketId;  // closed on its own thread: ended later
    }
    // mClosingNow stays set through the base close, so isDeviceOpen() answers false until
    // everything here is done.
    unavclInOutPipe::closeDevice();
    mInputStep.reset();
    mOutputStep.reset();
    mClosingNow = false;
}

void unavclInOutIpPipe::beginDestruction() {
    mDestroying = true;
    // Polls each millisecond until the event count is 0. Called from inside one of the stream's
    // own events it would never return, because that event is itself counted.
    while (mInEvent.load() > 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void unavclInOutIpPipe::releaseSocket() {
    // The exchange takes the ID away, so two callers cannot both close the same socket; a failed
    // attempt puts it back.
    unsigned const socketId = mSocketToRelease.exchange(0);
    if (socketId != 0 && !unaVcIdeSocks::instance().close(socketId)) {
        mSocketToRelease = socketId;  // asked on that socket's thread: try again later
    }
}

bool unavclInOutIpPipe::isDeviceOpen() {
    return !mClosingNow.load() && unavclInOutPipe::isDeviceOpen();
}

bool unavclInOutIpPipe::isInEventOnThisThread() const {
    // The whole nesting is searched, not just the innermost entry: an event of stream A may lead
    // to one of stream B, whose handler then closes A.
    return std::find(tStreamsInEvent.begin(), tStreamsInEvent.end(), this) != tStreamsInEvent.end();
}

// ---- formats

bool unavclInOutIpPipe::applyFormat(void const* format, unsigned len, unavclInOutPipe* provider, bool) {
    if (format == nullptr || len == 0) {
        return false;
    }
    bool allow = true;
    if (unavclPipeBeforeFormatChangeEvent const before = getOnFormatChangeBefore()) {
        before(this, provider, format, len, allow);
    }
    if (!allow) {
        return false;
    }
    {
        // The lock covers the copy alone. getProviderFormat() takes the same non-recursive mutex,
        // so holding it while the format is sent below could block this thread on itself.
        std::lock_guard<std::mutex> guard(mFormatLock);
        unsigned char const* bytes = static_cast<unsigned char const*>(format);
        mProviderFormat.assign(bytes, bytes + len);
    }
    if (isDeviceOpen()) {
        sendProviderFormat();
    }
    if (unavclPipeAfterFormatChangeEvent const after = getOnFormatChangeAfter()) {
        after(this, provider, format, len);
    }
    return true;
}

std::vector<unsigned char> unavclInOutIpPipe::formatToSend() {
    std::lock_guard<std::mutex> guard(mFormatLock);
    return mNetworkFormat;
}

int unavclInOutIpPipe::sendProviderFormatThrough(unavclIpPacketsStack& stack) {
    std::vector<unsigned char> const format = getProviderFormat();
    // Having no format yet counts as success, with nothing sent.
    if (format.empty()) {
        return SOCKERR_NONE;
    }
    return stack.send(cmd_format, format.data(), static_cast<unsigned>(format.size()), FORMAT_SEND_TIMEOUT_MS);
}

bool unavclInOutIpPipe::takeNetworkFormat(uint8_t const* data, unsigned len) {
    // Only the first 20 bytes may come from a peer: the driver mode and library stay ours.
    std::vector<unsigned char> record(data, data + std::min<std::size_t>(len, FormatExchangeRecord::FULL_BYTES));
    // A record longer than the short form keeps its length, up to FULL_BYTES, but its tail becomes
    // zeros. A shorter one is left as it is for fromBytes() to judge.
    if (record.size() > FormatExchangeRecord::SHORT_BYTES) {
        std::fill(record.begin() + FormatExchangeRecord::SHORT_BYTES, record.end(), 0);
    }
    FormatExchangeRecord values;
    if (!FormatExchangeRecord::fromBytes(record.data(), record.size(), values) ||
        !WaveFormat::isSupportedPcm(values.samplesPerSec, values.bitsPerSample, values.numChannels)) {
        return false;
    }
    // The base version is called by name because this class's own applyFormat() would store the
    // record as the provider's and send it back to the peers.
    if (!unavclInOutPipe::applyFormat(record.data(), static_cast<unsigned>(record.size()), nullptr, true)) {
        return false;
    }
    {
        // Stored only once the base pipe has accepted it, so a refused record leaves the previous
        // one in force.
        std::lock_guard<std::mutex> guard(mFormatLock);
        mNetworkFormat = record;
    }
    // Read once, so that the consumers are all switched to the same state.
    bool const open = isDeviceOpen();
    for (std::size_t i = 0; i < getConsumerCount(); ++i) {
        if (unavclInOutPipe* consumer = getConsumerAt(i)) {
            consumer->setActive(open, CONSUMER_SWITCH_TIMEOUT_MS);
        }
    }
    return true;
}

// ---- sending

int unavclInOutIpPipe::socketSend(unsigned connId, void const* data, unsigned len, unsigned timeoutMs) {
    unsigned const socketId = mSocketId.load();
    if (socketId == 0) {
        return SOCKERR_NOT_CONNECTED;
    }
    return unaVcIdeSocks::instance().send(socketId, connId, data, len, timeoutMs);
}

void unavclInOutIpPipe::countSent(unsigned connId, void const* data, unsigned len) {
    ++mPacketsSent;
    mBytesSent += len;
    // The local shared_ptr keeps the handler alive during the call, even if another thread
    // replaces it meanwhile. The other handlers here are held the same way.
    if (std::shared_ptr<unavclPipeConnDataEvent const> const sent = mOnDataSent.get()) {
        (*sent)(this, connId, data, len);
    }
}

unsigned unavclInOutIpPipe::sendAudioChunk(void const* data, unsigned len, unsigned timeoutMs) {
    if (data == nullptr || len == 0) {
        return 0;
    }
    unavclStreamByteOrder const order = mByteOrderOutput.load();
    if (order == unasbo_dontCare) {
        return sendPacket(cmd_audio, data, len, timeoutMs, 0) == SOCKERR_NONE ? len : 0;
    }
    std::vector<uint8_t> ready;  // only streams with a byte-order step pay for it
    // The result counts the caller's bytes, not those sent: if 5 come in and the step releases 4,
    // a successful send still returns 5.
    if (!mOutputStep.process(order, data, len, ready)) {
        return 0;
    }
    if (ready.empty()) {
        return len;  // kept for the next chunk
    }
    return sendPacket(cmd_audio, ready.data(), static_cast<unsigned>(ready.size()), timeoutMs, 0) == SOCKERR_NONE
               ? len
               : 0;
}

// ---- receiving

void unavclInOutIpPipe::onSocketEvent(unsigned socketId, unsigned connId, unaSocketEvent event, void const* data,
                                      unsigned len) {
    // The scope opens before the ID test, so beginDestruction() also waits for events that turn
    // out to be stale.
    EventScope const scope(*this);
    if (socketId != mSocketId.load()) {
        return;  // of a socket this stream closed
    }
    handleSocketEvent(connId, event, data, len);
    if (std::shared_ptr<unavclPipeSocketEvent const> const handler = mOnSocketEvent.get()) {
        (*handler)(this, connId, event, data, len);
    }
}

void unavclInOutIpPipe::countReceiveErrors(PacketReassembler::Counts const& added) {
    mCheckErrors += added.checkErrors;
    mDuplicates += added.duplicates;
    mSequenceBreaks += added.sequenceBreaks;
}

void unavclInOutIpPipe::countDroppedMessages(unsigned connId, unsigned count) {
    // fetch_add() returns the old total, so only the first drop is reported: a count of 3 finds 0
    // and reports, a following 2 finds 3 and stays silent. Without the test for a count above 0, a
    // call that dropped nothing could report too.
    if (count > 0 && mDroppedMessages.fetch_add(count) == 0) {
        ErrorLog::report("received messages of connection " + std::to_string(connId) +
                         " dropped: the dispatch fell behind (counted from now on)");
    }
}

void unavclInOutIpPipe::countHeldBackChunk(unsigned connId) {
    if (mHeldBackChunks.fetch_add(1) == 0) {
        ErrorLog::report("received audio of connection " + std::to_string(connId) +
                         " held back: no usable format came with it (counted from now on)");
    }
}

bool unavclInOutIpPipe::dispatchPacket(unavclIpPacketsStack& stack, uint8_t cmd, uint8_t const* data, unsigned len) {
    EventScope const scope(*this);
    // Counted before the handler runs, so a handler that reads the counters finds its own message
    // included.
    ++mPacketsReceived;
    mBytesReceived += len;
    if (std::shared_ptr<unavclPipePacketEvent const> const handler = mOnPacketEvent.get()) {
        (*handler)(this, stack.getConnId(), cmd, data, len);
    }
    switch (cmd) {
    case cmd_format:
    case cmd_formatAlt:
        return takeNetworkFormat(data, len);
    case cmd_audio:
        distributeAudio(data, len, true);
        break;
    case cmd_audioAlt:
        distributeAudio(data, len, false);
        break;
    case cmd_text:
        // Building the text from pointer and length needs no terminator and keeps zero bytes
        // inside it.
        if (std::shared_ptr<unavclPipeTextEvent const> const handler = mOnTextData.get()) {
            (*handler)(this, stack.getConnId(), std::string(reinterpret_cast<char const*>(data), len));
        }
        break;
    case cmd_userData:
        if (std::shared_ptr<unavclPipeConnDataEvent const> const handler = mOnUserData.get()) {
            (*handler)(this, stack.getConnId(), data, len);
        }
        break;
    case cmd_hello:
    case cmd_bye:
    case cmd_serverFull:
        handleProtocolCommand(stack, cmd);
        break;
    default:
        break;  // the application's own records: onPacketEvent only
    }
    return false;
}

// Bare bytes carry no command, so onPacketEvent is not raised and no format is looked at; they
// take the same path as cmd_audio.
void unavclInOutIpPipe::receiveRaw(uint8_t const* data, unsigned len) {
    EventScope const scope(*this);
    ++mPacketsReceived;
    mBytesReceived += len;
    distributeAudio(data, len, true);
}

void unavclInOutIpPipe::distributeAudio(uint8_t const* data, unsigned len, bool byteOrderStep) {
    unavclStreamByteOrder const order = mByteOrderInput.load();
    if (!byteOrderStep || order == unasbo_dontCare) {
        dataProduced(data, len, nullptr);
        return;
    }
    std::vector<uint8_t> ready;  // only streams with a byte-order step pay for it
    // An empty result means that the step kept the bytes for later, so the consumers get nothing
    // this time.
    if (mInputStep.process(order, data, len, ready) && !ready.empty()) {
        dataProduced(ready.data(), static_cast<unsigned>(ready.size()), nullptr);
    }
}

}  // namespace VoiceClient
}  // namespace VESK
