/*
 * Runs the client end of a voice conference by linking five pipes into one audio chain and
 * steering them together. Captured sound goes through one codec to the network stream, received
 * sound through the other to the speaker. connect() stores the join data before it opens the
 * chain, because onPacket() reads that data on a stream thread when the server's hello arrives;
 * mJoinLock guards it. Records, chat and the join data all leave through sendRecord(), which
 * reduces a failed send to E_FAIL.
 */
#include "conference/chattext.h"
#include "conference/unaconfclientclass.h"
#include "network/packetheader.h"
#include "pipes/formatexchangerecord.h"

#include <cmath>

namespace VESK {
namespace VoiceClient {

namespace {

/// Volumes below this give level 0: log10(volume / 32) would be negative.
constexpr int LEAST_METERED_VOLUME = 32;
/// Volumes from this on give the top level.
constexpr int FULL_SCALE_VOLUME = 32768;

}  // namespace

unaConfClientClass::unaConfClientClass() {
    mWaveIn.setCalcVolume(true);
    mCodecIn.setInputIsPcm(true);
    mCodecIn.setFormatTagImmunable(true);
    mIpClient.setIsFormatProvider(true);
    mCodecOut.setInputIsPcm(false);
    mCodecOut.setFormatTagImmunable(false);
    mWaveOut.setCalcVolume(true);
    // The handlers are in place before the pipes are linked or opened, so the first event already
    // finds them.
    mIpClient.setOnSocketEvent(
        [this](unavclInOutPipe*, unsigned connId, unaSocketEvent event, void const* data, unsigned len) {
            onSocketEvent(connId, event, data, len);
        });
    mIpClient.setOnPacketEvent(
        [this](unavclInOutPipe*, unsigned connId, unsigned char cmd, void const* data, unsigned len) {
            onPacket(connId, cmd, data, len);
        });
    mWaveIn.addConsumer(&mCodecIn);
    mCodecIn.addConsumer(&mIpClient);
    mIpClient.addConsumer(&mCodecOut);
    mCodecOut.addConsumer(&mWaveOut);
}

unaConfClientClass::~unaConfClientClass() {
    // Closes the chain while all members still exist. The pipes are then destroyed in reverse
    // order of declaration, before the event slots and the mutex that the handlers use.
    stop();
}

int unaConfClientClass::connect(std::string const& host, std::string const& port, int proto, JoinRecord const& join) {
    // Checked before stop(), so a wrong protocol leaves a running conference undisturbed.
    if (proto != unapt_TCP && proto != unapt_UDP) {
        return E_FAIL;
    }
    stop();
    mIpClient.setHost(host);
    mIpClient.setPort(port);
    mIpClient.setProto(proto);
    {
        std::lock_guard<std::mutex> guard(mJoinLock);
        mJoin = join;
    }
    // Undoes an earlier setRecordingEnabled(false) or setPlaybackEnabled(false), so a host that
    // wants either off must say so again after connecting. The links must be back before waveIn
    // opens, since opening spreads along them.
    setRecordingEnabled(true);
    setPlaybackEnabled(true);
    mWaveIn.setActive(true);
    return 0;
}

void unaConfClientClass::stop() {
    // The capture end closes first, so no new sound enters the chain while the rest closes.
    mWaveIn.setActive(false, STOP_TIMEOUT_MS);
    mCodecIn.setActive(false, STOP_TIMEOUT_MS);
    mWaveOut.setActive(false, STOP_TIMEOUT_MS);
}

void unaConfClientClass::getSilenceParams(int& level, unsigned& activeTime) {
    level = mWaveIn.getMinVolumeLevel();
    activeTime = mWaveIn.getMinActiveTime();
}

int unaConfClientClass::getLevel(bool input, unsigned channel) {
    return levelOfVolume(input ? mWaveIn.getVolume(channel) : mWaveOut.getVolume(channel));
}

int unaConfClientClass::levelOfVolume(int volume) {
    if (volume < LEAST_METERED_VOLUME) {
        return 0;
    }
    if (volume >= FULL_SCALE_VOLUME) {
        return MAX_LEVEL;
    }
    // Each tenfold volume adds 100: 32 gives 0, 320 gives 100 and 3200 gives 200. Volume 32767
    // rounds to 301, which the next line caps. The double divisor keeps the fraction that an
    // integer division would drop.
    long const level = std::lround(100.0 * std::log10(volume / double(LEAST_METERED_VOLUME)));
    return level > MAX_LEVEL ? MAX_LEVEL : static_cast<int>(level);
}

int unaConfClientClass::sendRecord(unsigned char cmd, std::vector<uint8_t> const& record) {
    if (record.empty()) {
        return E_FAIL;
    }
    int const error =
        mIpClient.sendPacket(cmd, record.data(), static_cast<unsigned>(record.size()), RECORD_SEND_TIMEOUT_MS);
    return error == 0 ? 0 : E_FAIL;
}

int unaConfClientClass::sendText(std::u16string const& text) {
    // Chat shares cmd_userData with the JoinRecord that onPacket() sends.
    return sendRecord(cmd_userData, chatTextToBytes(text));
}

int unaConfClientClass::sendPlayerInfoRecord(PlayerInfoRecord const& record) {
    return sendRecord(cmd_playerInfo, record.toBytes());
}

int unaConfClientClass::sendPlayEvent(PlayEventRecord const& record) {
    return sendRecord(cmd_playEvent, record.toBytes());
}

int unaConfClientClass::sendRoomEvent(RoomEventRecord const& record) {
    return sendRecord(cmd_roomEvent, record.toBytes());
}

int unaConfClientClass::sendRoleName(RoleNameRecord const& record) {
    return sendRecord(cmd_roleName, record.toBytes());
}

int unaConfClientClass::setAudioFormat(unsigned rate, unsigned bits, int outDevice, int inDevice, unsigned formatTag,
                                       unsigned channels) {
    // Tested before any setter runs, so a refusal changes nothing. The test uses codecIn's present
    // driver mode and library, so a host that wants another driver must choose it before this
    // call.
    if (!unavclInOutWavePipe::isAcceptableFormat(formatTag, rate, bits, channels, mCodecIn.getDriverMode(),
                                                 mCodecIn.getDriverLibrary())) {
        return E_FAIL;
    }
    mWaveOut.setDeviceId(outDevice);
    mWaveIn.setDeviceId(inDevice);
    // waveIn and codecIn must get the same PCM format, because codecIn encodes exactly what waveIn
    // captures.
    mWaveIn.setPcmSamplesPerSec(rate);
    mWaveIn.setPcmBitsPerSample(bits);
    mWaveIn.setPcmNumChannels(channels);
    mCodecIn.setFormatTag(formatTag);
    mCodecIn.setPcmSamplesPerSec(rate);
    mCodecIn.setPcmBitsPerSample(bits);
    mCodecIn.setPcmNumChannels(channels);
    return 0;
}

void unaConfClientClass::setRecordingEnabled(bool value) {
    mRecordingEnabled = value;
    if (value) {
        mWaveIn.addConsumer(&mCodecIn, false);
    } else {
        mWaveIn.removeConsumer(&mCodecIn);
    }
}

void unaConfClientClass::setPlaybackEnabled(bool value) {
    mPlaybackEnabled = value;
    if (value) {
        mCodecOut.addConsumer(&mWaveOut, false);
    } else {
        mCodecOut.removeConsumer(&mWaveOut);
    }
}

void unaConfClientClass::setMuted(bool value) {
    // Leaves the link to codecIn in place, unlike setRecordingEnabled(false).
    mWaveIn.setEnableDataProcessing(!value);
}

void unaConfClientClass::setSilenceDetection(int level, unsigned activeTime) {
    if (level == SILENCE_DETECTION_OFF) {
        mWaveIn.setSilenceDetectionMode(unasdm_none);
    } else if (level == SILENCE_DETECTION_DSP) {
        mWaveIn.setSilenceDetectionMode(unasdm_DSP);
    } else {
        // The thresholds go in before the mode, so volume detection does not start with old ones.
        // Other negative levels, such as -3, land here too.
        mWaveIn.setMinVolumeLevel(level);
        mWaveIn.setMinActiveTime(activeTime);
        mWaveIn.setSilenceDetectionMode(unasdm_VC);
    }
}

void unaConfClientClass::onSocketEvent(unsigned connId, unaSocketEvent event, void const* data, unsigned len) {
    // The local shared_ptr keeps the handler alive during the call, even if another thread or the
    // handler itself replaces it meanwhile.
    if (std::shared_ptr<unaConfClientSocketEvent const> const handler = mOwnerSocketEvent.get()) {
        (*handler)(this, connId, event, data, len);
    }
}

void unaConfClientClass::onPacket(unsigned connId, unsigned char cmd, void const* data, unsigned len) {
    if (std::shared_ptr<unaConfClientPacketEvent const> const handler = mOwnerPacketEvent.get()) {
        (*handler)(this, connId, cmd, data, len);
    }
    if (cmd == cmd_hello) {
        std::vector<uint8_t> join;
        {
            // Only the copying into bytes happens under the lock. Sending can take up to
            // RECORD_SEND_TIMEOUT_MS, and holding the lock that long would block a concurrent
            // connect().
            std::lock_guard<std::mutex> guard(mJoinLock);
            join = mJoin.toBytes();
        }
        sendRecord(cmd_userData, join);
    }
}

}  // namespace VoiceClient
}  // namespace VESK
