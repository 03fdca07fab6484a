#ifndef VESK_VOICECLIENT_FORMS_TC_CRCFORM_MAIN_H
#define VESK_VOICECLIENT_FORMS_TC_CRCFORM_MAIN_H

#include "api.h"
#include "conference/playeventrecord.h"
#include "conference/playerinforecord.h"
#include "conference/rolenamerecord.h"
#include "conference/roomeventrecord.h"
#include "conference/roomreply.h"
#include "conference/unaconfclientclass.h"
#include "forms/hostconfig.h"
#include "forms/tc_form_common_audioconfig.h"
#include "platform/gate.h"
#include "platform/inistorage.h"
#include "ui/uiaction.h"
#include "ui/uiform.h"
#include "ui/uitimer.h"

#include <atomic>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

class UiFftDisplay;
class UiLoop;

/// The voice client's main window and engine room: it owns the conference client, the records
/// that the host fills through the exported functions, the timers that send the player state,
/// reconnect, move the meters and evaluate push-to-talk, and reads and writes the client's two
/// configuration files. The exported functions (vcapi.h) drive one such window; a test may
/// drive one of its own:
///
///     UiLoop loop;
///     Tc_crcForm_main* window = nullptr;
///     loop.invoke([&] { window = new Tc_crcForm_main(loop); window->show(); });  // formShow()
///     loop.invoke([&] { window->getConnectAction().execute(); });
///     ...
///     loop.invoke([&] { window->close(); });   // formClose(): disconnects, writes the settings
///     loop.stop();
///     delete window;
///
/// Settings: section "settings" of the INI file (CONFIG_PATH): "ip.srv.addr" ("127.0.0.1"),
/// "ip.srv.port" ("17900"), "gui.nickname" ("Radu"), "gui.roomID" ("74"), "gui.roomKey"
/// ("5283"), "ip.connType" (0 UDP, 1 TCP), "wave.sd.index" (4), "gui.enableFFT" (true) are read
/// when the window is shown and written when it closes; "conf.recordTag" (0, the head's
/// recordTag) is read at each connect and written at close; "cct.enabled" (false),
/// "cct.hotkey" (16468, Ctrl+T: key code in bits 0-7, Shift 0x2000, Ctrl 0x4000, Alt 0x8000)
/// and "cct.mode" (0 push-to-talk, 1 push-to-mute) are read at each connect and never written;
/// "c_crcForm_main.left", ".top", ".width", ".height", ".enabled", ".dockOrnt", ".windowState"
/// are read when shown and written at close. Section "waveAudio" belongs to the audio dialog.
///
/// Chat font: the button "c_button_chooseFont" shows the font dialog (chooseFont(), starting
/// from the font of "c_re_chat"); an OK gives the chosen font to both rich edits, "c_re_chat"
/// and "c_re_userText", and keeps their texts; a Cancel changes nothing.
///
/// Connection state (getConnectState()): 0 not connected, 1 connecting or connected, 2 seated.
/// ConnectTimer (10 s, running from creation) does nothing in state 2, disconnects in state 1
/// and connects in state 0, so a client without a seat tries again every 20 s.
///
/// Status texts (showStatus(); nothing shows them, getLastStatus() keeps the last):
/// "Connected to remote server.", "Disconnected from server.", "Server is out of seats.",
/// "Invalid player number.", "Allocated seat #<seat> at room [<room>] playerNr: <n>",
/// "Released seat #..." alike, "Server is out of clients, please try again later.",
/// "Room [<room>] is out of seats, please try again later.", "Room [<room>] does not exist.",
/// "Invalid password/key for room [<room>]", "This action was forbidden in room [<room>]",
/// "Unable to leave the room [<room>]; error code=<code>".
///
/// Ownership: the window owns the conference client, the audio dialog, its controls, actions
/// and timers. The loop must outlive the window.
/// Threads: the window's code runs on `loop`'s thread: create it, call its operations and
/// destroy it there, or destroy it after the loop stopped. Socket and packet events of the
/// conference client arrive on its threads and are posted to the loop, never waited for. Hosts
/// may read the controls and getLastStatus() from any thread.
class TOLVARVOICE_API Tc_crcForm_main : public UiForm {
public:
    /// The client's INI file, relative to the current folder.
    static constexpr char const* CONFIG_PATH = "./3rd/Tolvar_Voice_Conf.ini";
    /// The host's file, relative to the current folder.
    static constexpr char const* HOST_CONFIG_PATH = "./3rd/Tolvar_3D_Conf.ini";
    static constexpr char const* DEFAULT_SERVER_ADDRESS = "127.0.0.1";
    /// Waiting chat texts at most; a further one is dropped.
    static constexpr std::size_t MAX_QUEUED_TEXTS = 255;
    /// UTF-16 units of a received chat text at most; the rest is dropped.
    static constexpr std::size_t MAX_RECEIVED_TEXT_UNITS = 1024;
    /// UTF-16 units that the chat history keeps (its end).
    static constexpr std::size_t MAX_CHAT_UNITS = 65535;
    /// UTF-16 units of the text to send.
    static constexpr unsigned MAX_USER_TEXT_UNITS = 256;
    /// Real milliseconds within which the chat queue's gate is entered to queue and to flush.
    static constexpr unsigned QUEUE_GATE_TIMEOUT_MS = 100;
    static constexpr unsigned FLUSH_GATE_TIMEOUT_MS = 10;
    /// Timer intervals in milliseconds of the installed Clock.
    static constexpr unsigned UPDATE_INTERVAL_MS = 200;
    static constexpr unsigned TICK_COUNT_INTERVAL_MS = 40;
    static constexpr unsigned PLAYER_INFO_INTERVAL_MS = 500;
    static constexpr unsigned CONNECT_INTERVAL_MS = 10000;
    /// Input meter level above which the player counts as speaking.
    static constexpr int SPEAKING_LEVEL = 80;
    /// Hot-key bits of "cct.hotkey".
    static constexpr int HOTKEY_SHIFT = 0x2000;
    static constexpr int HOTKEY_CTRL = 0x4000;
    static constexpr int HOTKEY_ALT = 0x8000;
    static constexpr int HOTKEY_KEY_MASK = 0xFF;

    /// Creates the window (formCreate(); hidden): `loop` runs its code; `configPath` is the INI
    /// file of its settings.
    explicit Tc_crcForm_main(UiLoop& loop, std::string configPath = CONFIG_PATH);
    ~Tc_crcForm_main() override;

    // ---- steps of the window, each also reached through its event
    /// Creation: 25 audio chunks a second, the INI in section "settings", the conference client
    /// with the window's handlers and 8000 Hz, 16 bits, mono GSM 6.10, the FFT displays as
    /// further consumers of the microphone and of the decoder. Run by the constructor.
    void formCreate();
    /// Showing (onShow): the settings into the controls, the silence detection applied, the
    /// update timer started, the audio dialog loaded silently, then bounds 100, 100, 455 x 410
    /// (minimum 454 x 380).
    void formShow();
    /// Closing (onClose): the update timer stopped, disconnected, the settings written.
    void formClose();
    /// The connect action's steps. A player number that is not a decimal integer ends it before
    /// anything changed, with the status "Invalid player number.".
    void connect();
    /// The disconnect action: the client stopped, state 0, the actions reset.
    void disconnect();
    /// The status text of a RoomReply, and what it does: the seat and the state.
    void handleRoomReply(RoomReply const& reply);
    /// A message of the conference client's stream (on the loop). cmd_serverFull disconnects
    /// (state 0), so that ConnectTimer connects again at its next step.
    void onClientPacket(unsigned char cmd, void const* data, unsigned len);
    /// A socket event of the conference client's stream (on the loop). `duringStop`: it was
    /// raised while the window itself was stopping the client. unaseClientConnect sets state 1
    /// only while the window is connected (its disconnect action enabled).
    void onClientSocketEvent(unaSocketEvent event, bool duringStop);
    /// Queues a received chat text of `len` bytes (UTF-16LE); dropped when shorter than 2
    /// bytes, when MAX_QUEUED_TEXTS wait or the gate stays closed. Returns whether it was
    /// queued.
    bool queueIncomingText(void const* data, unsigned len);
    /// Appends the waiting texts, each with CR LF, to the chat history and empties the queue.
    void flushIncomingText();
    /// The update timer's step.
    void updateTimer();
    /// Opens or mutes the microphone for push-to-talk and shows the talk state in panel 1.
    void updateTalkState();
    /// The player-state timer's step: while the disconnect action is enabled, the test mode
    /// fills the record from the controls, then the record is sent.
    void sendPlayerInfos();
    /// ConnectTimer's step.
    void connectTimer();
    /// Reads the host's file into getHostConfig().
    void readHostConfig(std::string const& path = HOST_CONFIG_PATH);
    /// Keeps `text` as the last status (nothing shows it).
    void showStatus(std::string const& text);

    // ---- state, for the exported functions and hosts
    std::string getLastStatus();
    /// The loop that runs the window's code.
    UiLoop& getLoop() { return mLoop; }
    int getConnectState() const { return mConnectState.load(); }
    unaConfClientClass& getClient() { return mClient; }
    IniStorage& getIni() { return mIni; }
    Tc_form_common_audioConfig& getAudioConfig() { return mAudioConfig; }
    PlayerInfoRecord& getPlayerInfo() { return mPlayerInfo; }
    RoomEventRecord& getRoomEvent() { return mRoomEvent; }
    RoleNameRecord& getRoleName() { return mRoleName; }
    PlayEventRecord& getPlayEvent() { return mPlayEvent; }
    HostConfig& getHostConfig() { return mHostConfig; }
    std::string const& getSelectedSession() const { return mSelectedSession; }
    void setSelectedSession(std::string const& text) { mSelectedSession = text; }
    UiAction& getConnectAction() { return *mConnectAction; }
    UiAction& getDisconnectAction() { return *mDisconnectAction; }
    UiAction& getSendAction() { return *mSendAction; }
    UiAction& getAudioSetupAction() { return *mAudioSetupAction; }
    UiTimer& getUpdateTimer() { return *mUpdateTimer; }
    UiTimer& getTickCountTimer() { return *mTickCountTimer; }
    UiTimer& getPlayerInfoTimer() { return *mPlayerInfoTimer; }
    UiTimer& getConnectTimer() { return *mConnectTimer; }
    /// The control named `name`, which the window has (the names of the form).
    UiControl& control(std::string const& name);

private:
    void buildControls();
    void buildTimers();
    void applySilenceDetection();
    void readPushToTalk();
    bool hotKeyHeld();
    void fillPlayerInfoFromControls();
    void sendChat();
    void chooseFontClick();
    void sendRoomEventFromEdit();
    void sendRoleNameFromEdit();
    void onRecordListChanged();
    void onReviewListChanged();
    void onTickCount();
    void showCodecFormat();
    /// The posted handlers of the conference client.
    void postSocketEvent(unaSocketEvent event);
    void postPacket(unsigned char cmd, void const* data, unsigned len);

    UiLoop& mLoop;
    IniStorage mIni;
    Tc_form_common_audioConfig mAudioConfig;

    PlayerInfoRecord mPlayerInfo;
    RoomEventRecord mRoomEvent;
    RoleNameRecord mRoleName;
    PlayEventRecord mPlayEvent;
    HostConfig mHostConfig;
    std::string mSelectedSession;
    std::atomic<int> mConnectState{0};
    int mRecordTag = 0;
    bool mInUpdate = false;
    /// Set while the window stops the client: socket events raised meanwhile only report.
    std::atomic<bool> mDisconnecting{false};
    bool mPushToTalkEnabled = false;
    int mHotKey = 0;
    int mPushToTalkMode = 0;
    int mTickCounter = 0;

    Gate mQueueGate;
    std::vector<std::u16string> mIncoming;  ///< guarded by mQueueGate

    std::mutex mStatusLock;
    std::string mLastStatus;  ///< guarded by mStatusLock

    std::shared_ptr<UiAction> mConnectAction;
    std::shared_ptr<UiAction> mDisconnectAction;
    std::shared_ptr<UiAction> mSendAction;
    std::shared_ptr<UiAction> mAudioSetupAction;
    UiFftDisplay* mBandIn = nullptr;
    UiFftDisplay* mBandOut = nullptr;

    // Declared after what their ticks use, so they stop first.
    unaConfClientClass mClient;
    std::unique_ptr<UiTimer> mUpdateTimer;
    std::unique_ptr<UiTimer> mTickCountTimer;
    std::unique_ptr<UiTimer> mPlayerInfoTimer;
    std::unique_ptr<UiTimer> mConnectTimer;
};

/// The window of the exported functions: null before vcInit() and after vcClose().
TOLVARVOICE_API Tc_crcForm_main* getMainWindow();

}  // namespace VoiceClient
}  // namespace VESK

#endif
