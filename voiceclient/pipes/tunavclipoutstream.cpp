#include "network/socketerror.h"
#include "network/unavclippacketsstack.h"
#include "pipes/tunavclipoutstream.h"

namespace VESK {
namespace VoiceClient {

TunavclIPOutStream::TunavclIPOutStream() : mBindToPort("0"), mStack(new unavclIpPacketsStack(*this, 0)) {}

TunavclIPOutStream::~TunavclIPOutStream() {
    beginDestruction();
    closeAndUnlink();
    mStack->stop();
    releaseSocket();
}

std::string TunavclIPOutStream::getHost() {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    return mHost;
}

void TunavclIPOutStream::setHost(std::string const& value) {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    mHost = value;
}

std::string TunavclIPOutStream::getBindToPort() {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    return mBindToPort;
}

void TunavclIPOutStream::setBindToPort(std::string const& value) {
    std::lock_guard<std::mutex> guard(mSettingsLock);
    mBindToPort = value;
}

unsigned TunavclIPOutStream::makeSocket(unaSocketEventHandler handler) {
    return unaVcIdeSocks::instance().createConnection(getHost(), getPort(), getProto(), getBindTo(), getBindToPort(),
                                                      std::move(handler));
}

int TunavclIPOutStream::sendPacket(unsigned char cmd, void const* data, unsigned len, unsigned timeoutMs, unsigned) {
    if (!mConnected.load()) {
        return SOCKERR_NOT_CONNECTED;
    }
    return mStack->send(cmd, data, len, timeoutMs);
}

unsigned TunavclIPOutStream::writeChunk(void const* data, unsigned len, unavclInOutPipe*) {
    if (!mConnected.load() || data == nullptr || len == 0) {
        return 0;
    }
    return sendAudioChunk(data, len, AUDIO_SEND_TIMEOUT_MS);
}

void TunavclIPOutStream::sendProviderFormat() {
    // Judged under the gate that the connect holds while it counts as connected and says hello:
    // a format applied meanwhile waits for the hello and then goes out, rather than finding the
    // stream not yet connected and waiting for the server's hello, which may never come.
    GateEntry const gate(getSendGate(), unavclIpPacketsStack::SEND_GATE_TIMEOUT_MS);
    if (gate && mConnected.load()) {
        sendProviderFormatThrough(*mStack);
    }
}

void TunavclIPOutStream::closeConnections() {
    if (mConnected.load()) {
        mStack->send(cmd_bye, nullptr, 0, BYE_TIMEOUT_MS);
    }
    mConnected = false;
    mStack->stop();  // only asks when called on the stack's own thread
    mConnId = 0;
}

void TunavclIPOutStream::handleSocketEvent(unsigned connId, unaSocketEvent event, void const* data, unsigned len) {
    switch (event) {
    case unaseClientConnect: {
        mStack->stop();
        mStack->restart(connId);
        mConnId = connId;
        if (getProto() == unapt_TCP) {
            mStack->startDispatching(STACK_START_TIMEOUT_MS);
        }
        {
            // The server takes nothing before the hello. Other threads send (the player state,
            // audio, a new format) only once the stream counts as connected, and through the send
            // gate: holding it from here until the hello is out puts the hello first, and a
            // format applied from now on (even by a handler of the hello's onDataSent) right
            // after it.
            GateEntry const gate(getSendGate(), unavclIpPacketsStack::SEND_GATE_TIMEOUT_MS);
            mConnected = true;
            mStack->send(cmd_hello, nullptr, 0, HELLO_TIMEOUT_MS);
        }
        if (std::shared_ptr<unavclPipeConnectionEvent const> const handler = mOnClientConnect.get()) {
            (*handler)(this, connId, true);
        }
        break;
    }
    case unaseClientData:
        if (!mStack->receive(data, len)) {
            closeSelf(SELF_CLOSE_TIMEOUT_MS);
        }
        break;
    case unaseClientDisconnect: {
        if (std::shared_ptr<unavclPipeConnectionEvent const> const handler = mOnClientDisconnect.get()) {
            (*handler)(this, connId, false);
        }
        mStack->retire();  // the stack's thread may be waiting for this one: no join here
        bool const wasConnected = mConnected.exchange(false);
        if (wasConnected && !isClosingNow()) {
            closeSelf(SELF_CLOSE_TIMEOUT_MS);
        }
        mConnId = 0;
        break;
    }
    case unaseThreadStartupError:
        closeSelf(STARTUP_ERROR_CLOSE_TIMEOUT_MS);
        break;
    default:
        break;
    }
}

void TunavclIPOutStream::handleProtocolCommand(unavclIpPacketsStack& stack, uint8_t cmd) {
    switch (cmd) {
    case cmd_hello:
        sendProviderFormatThrough(stack);
        break;
    case cmd_bye:
    case cmd_serverFull:
        closeSelf(SELF_CLOSE_TIMEOUT_MS);
        break;
    default:
        break;
    }
}

}  // namespace VoiceClient
}  // namespace VESK
