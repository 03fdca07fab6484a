#ifndef VESK_VOICECLIENT_CONFERENCE_UNACONFCLIENTCLASS_H
#define VESK_VOICECLIENT_CONFERENCE_UNACONFCLIENTCLASS_H

#include "api.h"
#include "conference/joinrecord.h"
#include "conference/playeventrecord.h"
#include "conference/playerinforecord.h"
#include "conference/rolenamerecord.h"
#include "conference/roomeventrecord.h"
#include "network/unasocketevent.h"
#include "pipes/tunavclipoutstream.h"
#include "pipes/tunavclwavecodecdevice.h"
#include "pipes/tunavclwaveindevice.h"
#include "pipes/tunavclwaveoutdevice.h"
#include "platform/eventslot.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// The general failure code that the client's sends answer, as a signed 32-bit value.
constexpr int E_FAIL = static_cast<int>(0x80004005u);

class unaConfClientClass;

/// An event of the client's network stream, passed on with the client as `sender`.
using unaConfClientSocketEvent = std::function<void(unaConfClientClass* sender, unsigned connId,
                                                    unaSocketEvent event, void const* data, unsigned len)>;
/// A message `cmd` with `len` bytes at `data` that the client's stream received.
using unaConfClientPacketEvent = std::function<void(unaConfClientClass* sender, unsigned connId,
                                                    unsigned char cmd, void const* data, unsigned len)>;

/// The client's side of a voice conference: it owns the audio chain from the microphone to the
/// network and from the network to the speaker, joins a room on the conference server and sends
/// the session's records (player state, play events, room events, role names, chat).
///
///     unaConfClientClass client;
///     client.setOwnerPacketEvent(onPacket);                     // room replies, chat, ...
///     client.setAudioFormat(8000, 16, -1, -1, WaveFormat::TAG_GSM610, 1);
///     JoinRecord join;
///     join.head = RecordHead::forRoom("74", "5283");
///     join.playerNr = 3;
///     client.connect("127.0.0.1", "17900", unapt_UDP, join);   // opens the chain
///     ...
///     client.sendPlayerInfoRecord(info);                        // 0 or E_FAIL
///     client.stop();
///
/// The chain, each pipe the consumer of the one before:
///
///     waveIn (calcVolume) -> codecIn (PCM in, formatTagImmunable) -> ipClient (format provider)
///         -> codecOut (decodes, takes the peers' tag) -> waveOut (calcVolume)
///
/// Joining: when the server's cmd_hello arrives, the owner's packet handler sees it first, then
/// the JoinRecord of the last connect() goes out as cmd_userData (RECORD_SEND_TIMEOUT_MS), and
/// only then does the stream answer the hello with its format, so the server has the JoinRecord
/// before the first cmd_format.
///
/// Sends answer 0 or E_FAIL (nothing sent: not connected, an empty chat text, a failed send);
/// every record goes out with RECORD_SEND_TIMEOUT_MS.
///
/// Ownership: the client owns its five pipes; hosts may set their properties and add further
/// consumers (displays) but must not destroy them or relink the chain. The owner's handlers
/// must not destroy the client.
/// Threads: the operations may be called from any thread. The owner's handlers run on the
/// stream's threads (socket events on its socket thread, packets on the thread that dispatches
/// them); a handler must not wait for a thread that calls stop() or connect().
class TOLVARVOICE_API unaConfClientClass {
public:
    /// Real milliseconds of every record send.
    static constexpr unsigned RECORD_SEND_TIMEOUT_MS = 80;
    /// Real milliseconds with which stop() closes each pipe.
    static constexpr unsigned STOP_TIMEOUT_MS = 3000;
    /// Meter levels of getLevel(): 0 .. MAX_LEVEL.
    static constexpr int MAX_LEVEL = 300;
    /// setSilenceDetection() levels that choose no detection and the DSP detector.
    static constexpr int SILENCE_DETECTION_OFF = -1;
    static constexpr int SILENCE_DETECTION_DSP = -2;

    /// The chain linked and closed, recording and playback enabled, no handlers.
    unaConfClientClass();
    /// Stops (see stop()); the pipes then unlink as they are destroyed.
    ~unaConfClientClass();

    unaConfClientClass(unaConfClientClass const&) = delete;
    unaConfClientClass& operator=(unaConfClientClass const&) = delete;

    TunavclWaveInDevice& getWaveIn() { return mWaveIn; }
    TunavclWaveCodecDevice& getCodecIn() { return mCodecIn; }
    TunavclIPOutStream& getIpClient() { return mIpClient; }
    TunavclWaveCodecDevice& getCodecOut() { return mCodecOut; }
    TunavclWaveOutDevice& getWaveOut() { return mWaveOut; }

    /// The owner's handler of the stream's socket events (empty: none).
    void setOwnerSocketEvent(unaConfClientSocketEvent handler) { mOwnerSocketEvent.set(std::move(handler)); }
    /// The owner's handler of every message the stream receives (empty: none).
    void setOwnerPacketEvent(unaConfClientPacketEvent handler) { mOwnerPacketEvent.set(std::move(handler)); }

    /// Connects to the conference server `host`:`port` (decimal text) over `proto` (unapt_TCP or
    /// unapt_UDP) to join the room of `join`: stops, sets the stream's host, port and protocol,
    /// keeps a copy of `join` for the server's hello, enables recording and playback and opens
    /// waveIn, which opens the rest of the chain first (the stream then connects, even when the
    /// microphone cannot open). Returns 0; E_FAIL, nothing changed, for another `proto`.
    int connect(std::string const& host, std::string const& port, int proto, JoinRecord const& join);
    /// Closes waveIn, codecIn and waveOut (STOP_TIMEOUT_MS each), and with them the chain; the
    /// stream says bye when it was connected.
    void stop();

    /// waveIn's `minVolumeLevel` and `minActiveTime` (ms) into `level` and `activeTime`.
    void getSilenceParams(int& level, unsigned& activeTime);
    /// The meter level (levelOfVolume()) of waveIn (`input` true) or waveOut on `channel` (0 or
    /// 1): 0 .. MAX_LEVEL; 0 while the device measures nothing.
    int getLevel(bool input, unsigned channel);
    /// The meter level of a device volume: 0 for -1 and for volumes below 32, MAX_LEVEL for
    /// 32768 and above, otherwise 100 * log10(volume / 32) rounded to the nearest integer and
    /// kept within MAX_LEVEL (volumes from 32371 would round to 301).
    static int levelOfVolume(int volume);

    /// Sends `text` as chat (cmd_userData, UTF-16LE without terminator). E_FAIL, nothing sent,
    /// for an empty text.
    int sendText(std::u16string const& text);
    /// Sends `record`'s PlayerInfoRecord::BYTES as cmd_playerInfo.
    int sendPlayerInfoRecord(PlayerInfoRecord const& record);
    /// Sends `record` as cmd_playEvent.
    int sendPlayEvent(PlayEventRecord const& record);
    /// Sends `record` as cmd_roomEvent (its text cut to RoomEventRecord::MAX_TEXT_BYTES).
    int sendRoomEvent(RoomEventRecord const& record);
    /// Sends `record` as cmd_roleName (its text cut to RoleNameRecord::MAX_TEXT_BYTES).
    int sendRoleName(RoleNameRecord const& record);

    /// Sets the audio: waveOut's device `outDevice`, waveIn's device `inDevice` (-1 the
    /// default device), waveIn's PCM format (`rate` Hz, `bits`, `channels`), and codecIn's
    /// `formatTag` and PCM format. Returns 0; E_FAIL, nothing changed, for a PCM format or tag
    /// that the pipes refuse (see unavclInOutWavePipe::isAcceptableFormat()).
    int setAudioFormat(unsigned rate, unsigned bits, int outDevice, int inDevice, unsigned formatTag,
                       unsigned channels);
    bool getRecordingEnabled() const { return mRecordingEnabled.load(); }
    /// Keeps the flag and links waveIn to codecIn (sending no format unless it changed since it
    /// was last sent) or unlinks them.
    void setRecordingEnabled(bool value);
    bool getPlaybackEnabled() const { return mPlaybackEnabled.load(); }
    /// Keeps the flag and links codecOut to waveOut in the same way, or unlinks them.
    void setPlaybackEnabled(bool value);
    /// Muted, waveIn drops what it captures (its `enableDataProcessing` is the opposite).
    void setMuted(bool value);
    /// SILENCE_DETECTION_OFF: no silence detection; SILENCE_DETECTION_DSP: the DSP detector;
    /// any other `level`: by volume, with `minVolumeLevel` `level` and `minActiveTime`
    /// `activeTime` ms.
    void setSilenceDetection(int level, unsigned activeTime);

    /// The stream's socket events: passed to the owner's handler with this client as sender.
    void onSocketEvent(unsigned connId, unaSocketEvent event, void const* data, unsigned len);
    /// The stream's received messages: passed to the owner's handler; then, for cmd_hello, the
    /// JoinRecord goes out as cmd_userData.
    void onPacket(unsigned connId, unsigned char cmd, void const* data, unsigned len);

private:
    /// 0 when `record` went out as `cmd`, else E_FAIL.
    int sendRecord(unsigned char cmd, std::vector<uint8_t> const& record);

    // Declared before the pipes: the stream's handlers use them until the stream is gone.
    EventSlot<unaConfClientSocketEvent> mOwnerSocketEvent;
    EventSlot<unaConfClientPacketEvent> mOwnerPacketEvent;
    std::mutex mJoinLock;
    JoinRecord mJoin;  ///< guarded by mJoinLock
    std::atomic<bool> mRecordingEnabled{true};
    std::atomic<bool> mPlaybackEnabled{true};

    TunavclWaveInDevice mWaveIn;
    TunavclWaveCodecDevice mCodecIn;
    TunavclIPOutStream mIpClient;
    TunavclWaveCodecDevice mCodecOut;
    TunavclWaveOutDevice mWaveOut;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
