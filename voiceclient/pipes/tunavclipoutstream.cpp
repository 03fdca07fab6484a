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
    if (mConnected.load()) {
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
        // The server takes nothing before the hello: other threads may send (the player state,
        // audio) only once the stream counts as connected, so the hello goes out first.
        mStack->send(cmd_hello, nullptr, 0, HELLO_TIMEOUT_MS);
        mConnected = true;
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
