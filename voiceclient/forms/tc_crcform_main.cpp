/*
 * Runs the voice client's main window: it keeps a connection to a conference server alive, shows
 * levels, chat and status, and sends the player's state at intervals. Client callbacks come in on
 * other threads, so they copy what they need and post it to the UI loop, where the handlers change
 * controls and connection state. mConnectState steers the connect timer: 0 means to connect at the
 * next tick, 1 that an attempt has no seat yet, 2 that the server gave a seat. mDisconnecting
 * marks the events that the window's own stop of the client causes. The settings are loaded when
 * the form is shown and written back when it closes.
 */
#include "audio/audiobackend.h"
#include "conference/chattext.h"
#include "forms/tc_crcform_main.h"
#include "platform/textnumbers.h"
#include "platform/utf16.h"
#include "ui/dialogresponder.h"
#include "ui/keystateprovider.h"
#include "ui/uifftdisplay.h"
#include "ui/uiloop.h"

#include <malloc.h>

#include <cstring>
#include <stdexcept>

namespace VESK {
namespace VoiceClient {

namespace {

char const* const SECTION = "settings";
char const* const AUDIO_SECTION = "waveAudio";
char const* const WINDOW_NAME = "c_crcForm_main";

// 25 chunks a second make each chunk 40 ms long, which is 320 samples at the 8000 Hz set in
// formCreate().
constexpr unsigned CHUNKS_PER_SECOND = 25;
constexpr int SHOWN_LEFT = 100;
constexpr int SHOWN_TOP = 100;
constexpr int SHOWN_WIDTH = 455;
constexpr int SHOWN_HEIGHT = 410;
constexpr int MIN_WIDTH = 454;
constexpr int MIN_HEIGHT = 380;
constexpr int METER_MAX = 300;
// 16468 is 16384 + 84: 84 is the key code of T, the rest is the modifier bit for Ctrl.
// hotKeyHeld() takes the two apart again.
constexpr int DEFAULT_HOTKEY = 16468;  // Ctrl+T
/// The record list's empty fifth item: the tick counter is not shown.
constexpr int RECORD_ITEM_HIDE_TICKS = 4;

/// Silence detection of the list's items: level and active time (ms).
struct SilenceItem {
    // Either a threshold or one of the client's SILENCE_DETECTION_ constants, which choose a
    // method instead of a level.
    int level;
    unsigned activeTime;
};
// Indexed by the item of c_comboBox_sd, so the entries must keep the order and number of the texts
// set in buildControls(). The index is also stored as "wave.sd.index": reordering changes what
// saved settings mean.
SilenceItem const SILENCE_ITEMS[] = {
    {unaConfClientClass::SILENCE_DETECTION_OFF, 0},
    {100, 100},
    {800, 100},
    {2000, 100},
    {unaConfClientClass::SILENCE_DETECTION_DSP, 0},
};

// Makes the settings key of a window property: ".left" gives "c_crcForm_main.left".
std::string windowKey(char const* suffix) { return std::string(WINDOW_NAME) + suffix; }

/// The status of a RoomReply's refusal; "" for a code with no text.
std::string refusalText(RoomReply const& reply) {
    std::string const room = reply.roomName;
    // A refused leave gets a text for whatever code it has, whereas a refused enter has texts for
    // -1 to -5 alone. For the rest the caller gets "" and keeps the earlier status.
    if (reply.action == RoomReply::ACTION_LEAVE) {
        return "Unable to leave the room [" + room + "]; error code=" + std::to_string(reply.result);
    }
    if (reply.action != RoomReply::ACTION_ENTER) {
        return std::string();
    }
    switch (reply.result) {
        case -1:
            return "Server is out of clients, please try again later.";
        case -2:
            return "Room [" + room + "] is out of seats, please try again later.";
        case -3:
            return "Room [" + room + "] does not exist.";
        case -4:
            return "Invalid password/key for room [" + room + "]";
        case -5:
            return "This action was forbidden in room [" + room + "]";
        default:
            return std::string();
    }
}

}  // namespace

// The order matters: formCreate() hands mBandIn and mBandOut to the client, and the timer handlers
// look up controls and actions, so buildControls() has to come first.
Tc_crcForm_main::Tc_crcForm_main(UiLoop& loop, std::string configPath)
    : UiForm(WINDOW_NAME, "QEL voice client"), mLoop(loop), mIni(std::move(configPath)) {
    buildControls();
    buildTimers();
    setOnShow([this](UiForm&) { formShow(); });
    setOnClose([this](UiForm&) { formClose(); });
    formCreate();
}

// The timers go first because their handlers use the client and the controls. The callbacks are
// cleared before stop(), so that events of this last stop do not post new work holding a pointer
// to the window.
Tc_crcForm_main::~Tc_crcForm_main() {
    mConnectTimer.reset();
    mPlayerInfoTimer.reset();
    mTickCountTimer.reset();
    mUpdateTimer.reset();
    mClient.setOwnerSocketEvent(nullptr);
    mClient.setOwnerPacketEvent(nullptr);
    mDisconnecting = true;
    mClient.stop();
}

// Turns a missing control into an exception instead of a null pointer. The names are plain strings
// that the compiler cannot check, so renaming a control in buildControls() means changing each
// lookup of it too.
UiControl& Tc_crcForm_main::control(std::string const& name) {
    UiControl* const found = findControl(name);
    if (found == nullptr) {
        throw std::logic_error("the main window has no control " + name);
    }
    return *found;
}

void Tc_crcForm_main::buildControls() {
    // Connect, disconnect and send each drive a button and a menu entry through one shared action,
    // so enabling or disabling the action changes both. Disconnect and send start disabled, as
    // there is no connection yet.
    mConnectAction = std::make_shared<UiAction>("a_cln_connect", "&Connect");
    mDisconnectAction = std::make_shared<UiAction>("a_cln_disconnect", "&Disconect", false);
    mSendAction = std::make_shared<UiAction>("a_cln_send", "&Send", false);
    mAudioSetupAction = std::make_shared<UiAction>("a_cln_audioSetup", "&Audio Setup");
    mConnectAction->setOnExecute([this](UiAction&) { connect(); });
    mDisconnectAction->setOnExecute([this](UiAction&) { disconnect(); });
    mSendAction->setOnExecute([this](UiAction&) { sendChat(); });
    mAudioSetupAction->setOnExecute([this](UiAction&) {
        // The dialog works on the client's own devices. connect() disables this action and
        // disconnect() enables it again, so the devices are not set up anew during a connection.
        if (mAudioConfig.showModal(mIni, AUDIO_SECTION, &mClient.getWaveIn(), &mClient.getWaveOut(),
                                   &mClient.getCodecIn(), nullptr) == Tc_form_common_audioConfig::RESULT_OK) {
            showCodecFormat();
        }
    });

    for (char const* name : {"c_edit_srvAddr", "c_edit_srvPort", "c_edit_roomNameID", "c_edit_roomPassKey",
                             "c_edit_nickname", "c_edit_clientname", "xPosEdit", "yPosEdit", "zPosEdit",
                             "headingEdit", "persIDEdit", "tickCountEdit", "Edit2", "Edit3"}) {
        addControl(UI_EDIT, name);
    }
    // Despite its name this edit holds the player number: connect() refuses text that is not a
    // decimal integer, so it starts with one.
    control("c_edit_clientname").setText("0");
    for (char const* name : {"xPosEdit", "yPosEdit", "zPosEdit", "headingEdit", "persIDEdit", "tickCountEdit"}) {
        control(name).setText("0");
    }
    // The order counts: connect() takes item 0 as UDP and any other index, also that of an empty
    // choice, as TCP.
    addControl(UI_COMBO_BOX, "c_comboBox_connType").setItems({"UDP", "TCP"});
    UiControl& sd = addControl(UI_COMBO_BOX, "c_comboBox_sd");
    sd.setItems({"Off", "Use VC - Low Level", "Use VC - Medium Level", "Use VC - High Level", "Use DSP Detectors"});
    sd.setOnChange([this](UiControl&) { applySilenceDetection(); });

    UiControl& rec = addControl(UI_CHECK_BOX, "c_checkBox_rec");
    rec.setText("Recording Enabled");
    rec.setOnClick([this](UiControl& box) {
        // updateTimer() sets this box from the client's state. The flag keeps such a change from
        // going back to the client as if the user had clicked; the playback box below does the
        // same.
        if (!mInUpdate) {
            mClient.setRecordingEnabled(box.getChecked());
        }
    });
    UiControl& play = addControl(UI_CHECK_BOX, "c_checkBox_play");
    play.setText("Playback Enabled");
    play.setOnClick([this](UiControl& box) {
        if (!mInUpdate) {
            mClient.setPlaybackEnabled(box.getChecked());
        }
    });
    for (char const* name : {"c_progressBar_volumeIn", "c_progressBar_volumeOut"}) {
        addControl(UI_PROGRESS_BAR, name).setMax(METER_MAX);
    }
    // The form owns the displays. The plain pointers are kept because formCreate() and
    // updateTimer() need the display type, which control() does not give.
    mBandIn = &addControl(std::make_unique<UiFftDisplay>("c_band_in"));
    mBandOut = &addControl(std::make_unique<UiFftDisplay>("c_band_out"));
    for (UiFftDisplay* band : {mBandIn, mBandOut}) {
        band->setSteps(7);
        band->setInterval(300);
    }
    addControl(UI_CHECK_BOX, "c_cb_enableGraphics").setText("Enable");
    addControl(UI_RICH_EDIT, "c_re_chat");
    addControl(UI_RICH_EDIT, "c_re_userText").setMaxLength(MAX_USER_TEXT_UNITS);
    addControl(UI_STATUS_BAR, "c_statusBar_main").setPanelCount(3);
    addControl(UI_CHECK_BOX, "as_QEL_client_CB").setText("as QEL client");
    addControl(UI_CHECK_BOX, "isSpeakingCB");
    addControl(UI_LABEL, "c_label_format");

    UiControl& record = addControl(UI_COMBO_BOX, "audioProcessingCB");
    // The index of the chosen item is sent to the server as the record action, so the items must
    // keep their places. The empty one at index 4 is RECORD_ITEM_HIDE_TICKS.
    record.setItems({"0 nothing", "1 record ", "2 record append ", "3 record append at tickcount ", ""});
    record.setItemIndex(0);
    record.setOnChange([this](UiControl&) { onRecordListChanged(); });
    UiControl& review = addControl(UI_COMBO_BOX, "audioProcessingReviewCB");
    review.setItems({"0 nothing", "1 record  ", "2 record append ", "3 record append at timeCount "});
    review.setItemIndex(0);
    review.setOnChange([this](UiControl&) { onReviewListChanged(); });
    addControl(UI_CHECK_BOX, "replayCB").setText("replay");
    addControl(UI_CHECK_BOX, "replayReviewCB").setText("replay review");
    addControl(UI_CHECK_BOX, "recordCD").setText("record");
    for (char const* name : {"InfoL", "InfoL1", "InfoL2", "InfoL3", "Label16", "Label17", "Label18", "Label19"}) {
        addControl(UI_LABEL, name);
    }

    struct ActionButton {
        char const* name;
        std::shared_ptr<UiAction> action;
    };
    // The mi_ entries reuse the actions of the c_button_ controls, so a menu entry and its button
    // run the same handler.
    for (ActionButton const& button : {ActionButton{"c_button_connect", mConnectAction},
                                       ActionButton{"c_button_disconnect", mDisconnectAction},
                                       ActionButton{"c_button_send", mSendAction},
                                       ActionButton{"c_button_audioSetup", mAudioSetupAction},
                                       ActionButton{"mi_file_connect", mConnectAction},
                                       ActionButton{"mi_file_disconnect", mDisconnectAction},
                                       ActionButton{"mi_edit_send", mSendAction}}) {
        addControl(UI_BUTTON, button.name).setAction(button.action);
    }
    UiControl& exit = addControl(UI_BUTTON, "mi_file_exit");
    exit.setText("E&xit\tCtrl+Q");
    exit.setOnClick([this](UiControl&) { close(); });
    UiControl& about = addControl(UI_BUTTON, "mi_help_about");
    about.setText("&About");
    about.setOnClick([](UiControl&) { showMessageBox("About QEL voice client", "Tolvar QEL voice client"); });
    UiControl& clear = addControl(UI_BUTTON, "mi_chat_clear");
    clear.setText("Clear\tCtrl+R");
    clear.setOnClick([this](UiControl&) { control("c_re_chat").setWideText(std::u16string()); });
    addControl(UI_BUTTON, "c_button_chooseFont").setOnClick([this](UiControl&) { chooseFontClick(); });
    UiControl& button1 = addControl(UI_BUTTON, "Button1");
    button1.setOnClick([this](UiControl&) { sendRoomEventFromEdit(); });
    UiControl& button2 = addControl(UI_BUTTON, "Button2");
    button2.setOnClick([this](UiControl&) { sendRoleNameFromEdit(); });
}

// The last argument tells whether a timer starts at once. The update timer waits for formShow()
// and the tick counter for a choice in the record list. The other two run from the start, so the
// window connects without a click.
void Tc_crcForm_main::buildTimers() {
    mUpdateTimer = std::make_unique<UiTimer>(&mLoop, UPDATE_INTERVAL_MS, false);
    mUpdateTimer->setOnTimer([this](UiTimer&) { updateTimer(); });
    mTickCountTimer = std::make_unique<UiTimer>(&mLoop, TICK_COUNT_INTERVAL_MS, false);
    mTickCountTimer->setOnTimer([this](UiTimer&) { onTickCount(); });
    mPlayerInfoTimer = std::make_unique<UiTimer>(&mLoop, PLAYER_INFO_INTERVAL_MS, true);
    mPlayerInfoTimer->setOnTimer([this](UiTimer&) { sendPlayerInfos(); });
    mConnectTimer = std::make_unique<UiTimer>(&mLoop, CONNECT_INTERVAL_MS, true);
    mConnectTimer->setOnTimer([this](UiTimer&) { connectTimer(); });
}

void Tc_crcForm_main::formCreate() {
    setAudioChunksPerSecond(CHUNKS_PER_SECOND);
    mIni.setSection(SECTION);
    // These callbacks run on the client's threads and must not touch controls; they hand the event
    // or packet to the loop.
    mClient.setOwnerSocketEvent(
        [this](unaConfClientClass*, unsigned, unaSocketEvent event, void const*, unsigned) { postSocketEvent(event); });
    mClient.setOwnerPacketEvent([this](unaConfClientClass*, unsigned, unsigned char cmd, void const* data,
                                       unsigned len) { postPacket(cmd, data, len); });
    mClient.setAudioFormat(8000, 16, -1, -1, WaveFormat::TAG_GSM610, 1);
    // The input display takes the recorded sound from the wave device, the output display the
    // sound that comes out of the decoding codec.
    mClient.getWaveIn().addConsumer(mBandIn);
    mClient.getCodecOut().addConsumer(mBandOut);
}

void Tc_crcForm_main::formShow() {
    // The stored bounds are read (and so checked) but the window always opens at one place.
    int const state = mIni.readInt(windowKey(".windowState"), getWindowState());
    // A stored number outside the three known states is ignored, so that the cast cannot yield a
    // state the form does not know.
    if (state == UI_WS_NORMAL || state == UI_WS_MINIMIZED || state == UI_WS_MAXIMIZED) {
        setWindowState(static_cast<UiWindowState>(state));
    }
    UiBounds const bounds = getBounds();
    // Each bound falls back to the present one when its key is missing. The setBounds() at the end
    // of this method replaces them all.
    setBounds(mIni.readInt(windowKey(".left"), bounds.left), mIni.readInt(windowKey(".top"), bounds.top),
              mIni.readInt(windowKey(".width"), bounds.width), mIni.readInt(windowKey(".height"), bounds.height));
    mIni.readBool(windowKey(".enabled"), true);
    mIni.readInt(windowKey(".dockOrnt"), 0);

    control("c_edit_srvAddr").setText(mIni.readText("ip.srv.addr", DEFAULT_SERVER_ADDRESS));
    control("c_edit_srvPort").setText(mIni.readText("ip.srv.port", "17900"));
    control("c_edit_nickname").setText(mIni.readText("gui.nickname", "Radu"));
    control("c_edit_roomNameID").setText(mIni.readText("gui.roomID", "74"));
    control("c_edit_roomPassKey").setText(mIni.readText("gui.roomKey", "5283"));
    control("c_comboBox_connType").setItemIndex(mIni.readInt("ip.connType", 0));
    control("c_comboBox_sd").setItemIndex(mIni.readInt("wave.sd.index", 4));
    control("c_cb_enableGraphics").setChecked(mIni.readBool("gui.enableFFT", true));
    // Called here so that the stored choice reaches the client whether or not setItemIndex() runs
    // the change handler.
    applySilenceDetection();
    mUpdateTimer->setEnabled(true);

    // The stored audio settings have to reach the codec before showCodecFormat(), which reads the
    // label's text from the codec itself.
    mAudioConfig.setupUI(true, true, false, WaveFormat::pcm(8000, 16, 1));
    mAudioConfig.loadAndApply(mIni, AUDIO_SECTION, &mClient.getWaveIn(), &mClient.getWaveOut(),
                              &mClient.getCodecIn(), nullptr);
    showCodecFormat();
    setMinSize(MIN_WIDTH, MIN_HEIGHT);
    setBounds(SHOWN_LEFT, SHOWN_TOP, SHOWN_WIDTH, SHOWN_HEIGHT);
}

// Stops the refresh, ends the connection and then saves what the controls hold. The keys must
// match those read in formShow() and, for "conf.recordTag", in connect().
void Tc_crcForm_main::formClose() {
    mUpdateTimer->setEnabled(false);
    disconnect();
    mIni.writeText("ip.srv.addr", control("c_edit_srvAddr").getText());
    mIni.writeText("ip.srv.port", control("c_edit_srvPort").getText());
    mIni.writeText("gui.nickname", control("c_edit_nickname").getText());
    mIni.writeText("gui.roomID", control("c_edit_roomNameID").getText());
    mIni.writeText("gui.roomKey", control("c_edit_roomPassKey").getText());
    mIni.writeInt("ip.connType", control("c_comboBox_connType").getItemIndex());
    mIni.writeInt("wave.sd.index", control("c_comboBox_sd").getItemIndex());
    mIni.writeBool("gui.enableFFT", control("c_cb_enableGraphics").getChecked());
    mIni.writeInt("conf.recordTag", mRecordTag);
    // The state first, then the bounds of the normal window.
    mIni.writeInt(windowKey(".windowState"), getWindowState());
    // A window closed while maximized is thus stored with the state "maximized" but with its
    // normal size. Reading the bounds before this line would store the maximized ones.
    setWindowState(UI_WS_NORMAL);
    UiBounds const bounds = getBounds();
    mIni.writeInt(windowKey(".left"), bounds.left);
    mIni.writeInt(windowKey(".top"), bounds.top);
    mIni.writeInt(windowKey(".width"), bounds.width);
    mIni.writeInt(windowKey(".height"), bounds.height);
    mIni.writeBool(windowKey(".enabled"), true);
    mIni.writeInt(windowKey(".dockOrnt"), 0);
}

// Runs from the action and from the connect timer. An invalid player number returns before
// anything is changed, so a running connection and the buttons stay as they are.
void Tc_crcForm_main::connect() {
    int const proto = control("c_comboBox_connType").getItemIndex() == 0 ? unapt_UDP : unapt_TCP;
    JoinRecord join;
    if (!decimalTextToInt(control("c_edit_clientname").getText(), join.playerNr)) {
        showStatus("Invalid player number.");
        return;
    }
    // The stored tag wins; the present one is the default when the key is missing. It is put in
    // after forRoom(), which builds the whole head, and formClose() saves it again.
    mRecordTag = mIni.readInt("conf.recordTag", mRecordTag);
    join.head = RecordHead::forRoom(control("c_edit_roomNameID").getText(), control("c_edit_roomPassKey").getText());
    join.head.recordTag = mRecordTag;

    mConnectAction->setEnabled(false);
    // connect() stops the client first: events of the old connection must not end the new one.
    mDisconnecting = true;
    mClient.stop();
    // Cleared before the new connection starts, as its disconnect events must count again. Those
    // of the old one carry their own mark from postSocketEvent().
    mDisconnecting = false;
    if (mClient.connect(control("c_edit_srvAddr").getText(), control("c_edit_srvPort").getText(), proto, join) < 0) {
        // A failed start gives the button back. When the timer made the attempt, mConnectState is
        // already 1, so its next tick cleans up and the one after tries again.
        mConnectAction->setEnabled(true);
        return;
    }
    mDisconnectAction->setEnabled(true);
    mSendAction->setEnabled(true);
    mAudioSetupAction->setEnabled(false);
    // The push-to-talk settings are read here and not on each refresh, so a change takes effect
    // with the next connection. Applying them at once sets the mute without waiting for the update
    // timer.
    readPushToTalk();
    updateTalkState();

    // Every record sent later carries the head of this join, and so its room and record tag. The
    // old texts are cleared so that they do not carry over to the new connection.
    mPlayerInfo.head = join.head;
    mRoomEvent.head = join.head;
    mRoomEvent.text.clear();
    mRoleName.head = join.head;
    mRoleName.text.clear();
    mPlayEvent.head = join.head;
}

// Also works without a connection, as the connect timer and formClose() need. The state goes back
// to 0, so the next tick of the connect timer connects again, even after the user chose to
// disconnect.
void Tc_crcForm_main::disconnect() {
    mDisconnecting = true;
    mClient.stop();
    mDisconnecting = false;
    mConnectState = 0;
    mConnectAction->setEnabled(true);
    mAudioSetupAction->setEnabled(true);
    mDisconnectAction->setEnabled(false);
    mSendAction->setEnabled(false);
}

// Gives each attempt one interval to get a seat. Without an answer the ticks run like this: state
// 0 becomes 1 and connects, the next tick finds 1 and disconnects, the third connects again. Once
// handleRoomReply() has set 2, the ticks do nothing.
void Tc_crcForm_main::connectTimer() {
    if (mConnectState == 2) {
        return;
    }
    if (mConnectState == 1) {
        mConnectState = 0;
        disconnect();
    } else {
        mConnectState = 1;
        connect();
    }
}

void Tc_crcForm_main::postSocketEvent(unaSocketEvent event) {
    // Read now and not in the posted call: by the time the loop runs it, stop() may have returned
    // and cleared the flag, and the event of an intended stop would look like a lost connection.
    bool const duringStop = mDisconnecting.load();
    mLoop.post([this, event, duringStop] { onClientSocketEvent(event, duringStop); });
}

void Tc_crcForm_main::postPacket(unsigned char cmd, void const* data, unsigned len) {
    // Filters before copying, so that commands the window does not handle cost neither a copy nor
    // a turn of the loop.
    if (cmd != cmd_serverFull && cmd != cmd_userData) {
        return;
    }
    // The bytes are copied because the posted call runs after this one has returned, when the
    // sender's buffer may be gone. Null data becomes an empty packet, whatever `len` says.
    std::vector<uint8_t> bytes;
    if (data != nullptr) {
        bytes.assign(static_cast<uint8_t const*>(data), static_cast<uint8_t const*>(data) + len);
    }
    mLoop.post([this, cmd, bytes = std::move(bytes)] {
        onClientPacket(cmd, bytes.data(), static_cast<unsigned>(bytes.size()));
    });
}

void Tc_crcForm_main::onClientSocketEvent(unaSocketEvent event, bool duringStop) {
    if (event == unaseClientConnect) {
        // The loop may run a connection's connect event after its refusal (they come on
        // different threads): a connection the window already gave up must not bring state 1
        // back.
        if (mDisconnectAction->getEnabled()) {
            mConnectState = 1;
        }
        showStatus("Connected to remote server.");
    } else if (event == unaseClientDisconnect || event == unaseThreadStartupError) {
        // The first test catches events raised during a stop but run later, the second those run
        // while a stop is under way. In both cases the window is already disconnecting and a
        // second disconnect() could end a newer connection.
        if (!duringStop && !mDisconnecting) {
            disconnect();
        }
        showStatus("Disconnected from server.");
    }
}

void Tc_crcForm_main::onClientPacket(unsigned char cmd, void const* data, unsigned len) {
    if (cmd == cmd_serverFull) {
        // The stream closes itself; the window follows, so that the connect timer tries again
        // from the disconnected state and no player state goes to a closed stream meanwhile.
        if (!mDisconnecting) {
            disconnect();
        }
        showStatus("Server is out of seats.");
        return;
    }
    if (cmd != cmd_userData) {
        return;
    }
    RoomReply reply;
    // Replies and chat share one command and differ by content alone. The reply has to be tried
    // first, since whatever does not parse as one is queued as chat text.
    if (RoomReply::fromBytes(data, len, reply)) {
        handleRoomReply(reply);
    } else {
        queueIncomingText(data, len);
    }
}

void Tc_crcForm_main::handleRoomReply(RoomReply const& reply) {
    // A refusal leaves mConnectState alone. If it is still 1, the next tick of the connect timer
    // drops the connection and a later one tries again.
    if (reply.result != 0) {
        std::string const text = refusalText(reply);
        if (!text.empty()) {
            showStatus(text);
        }
        return;
    }
    // For seat 3, room "74" and player 7 the status reads "Allocated seat #3 at room [74]
    // playerNr: 7".
    std::string const seat = std::to_string(reply.seat) + " at room [" + reply.roomName +
                             "] playerNr: " + std::to_string(reply.playerNr);
    if (reply.action == RoomReply::ACTION_ENTER) {
        showStatus("Allocated seat #" + seat);
        // The next player record carries this seat, and state 2 keeps the connect timer from
        // ending the connection.
        mPlayerInfo.seat = reply.seat;
        mConnectState = 2;
    } else if (reply.action == RoomReply::ACTION_LEAVE) {
        showStatus("Released seat #" + seat);
        // Back to 0, so the next tick joins again; connect() itself stops the client that is still
        // running.
        mConnectState = 0;
    }
}

// Returns whether the text was queued. It is dropped when it is shorter than one UTF-16 unit, when
// the gate stays busy past the timeout or when the queue is full; a full queue keeps its older
// texts.
bool Tc_crcForm_main::queueIncomingText(void const* data, unsigned len) {
    // The length is tested first, so a text that is too short does not enter the gate. Past this
    // line every path has to reach leave().
    if (len < 2 || !mQueueGate.enter(QUEUE_GATE_TIMEOUT_MS)) {
        return false;
    }
    bool const queued = mIncoming.size() < MAX_QUEUED_TEXTS;
    if (queued) {
        std::u16string text = chatTextFromBytes(data, len);
        if (text.size() > MAX_RECEIVED_TEXT_UNITS) {
            text.resize(MAX_RECEIVED_TEXT_UNITS);
        }
        mIncoming.push_back(std::move(text));
    }
    mQueueGate.leave();
    return queued;
}

void Tc_crcForm_main::flushIncomingText() {
    // On a timeout the texts stay queued and the next refresh shows them.
    if (!mQueueGate.enter(FLUSH_GATE_TIMEOUT_MS)) {
        return;
    }
    std::vector<std::u16string> incoming;
    // Swapping empties the queue in one short step, so the slower work on the chat control runs
    // outside the gate and does not hold up new texts.
    incoming.swap(mIncoming);
    mQueueGate.leave();
    if (incoming.empty()) {
        return;
    }
    UiControl& chat = control("c_re_chat");
    std::u16string history = chat.getWideText();
    for (std::u16string const& text : incoming) {
        history += text;
        history += u"\r\n";
    }
    if (history.size() > MAX_CHAT_UNITS) {
        // Cuts from the front, so the oldest text goes: with a history 10 units over the limit,
        // the first 10 are erased. The first line left may therefore be incomplete.
        history.erase(0, history.size() - MAX_CHAT_UNITS);
    }
    chat.setWideText(history);
}

// Sends for example "Radu says: hello". The length limit of the input covers the typed text, not
// the name put before it. The input is emptied whatever becomes of the sending.
void Tc_crcForm_main::sendChat() {
    UiControl& userText = control("c_re_userText");
    mClient.sendText(utf16FromUtf8(control("c_edit_nickname").getText() + " says: ") + userText.getWideText());
    userText.setWideText(std::u16string());
}

void Tc_crcForm_main::chooseFontClick() {
    UiFont font = control("c_re_chat").getFont();
    if (!chooseFont(font)) {
        return;
    }
    for (char const* name : {"c_re_chat", "c_re_userText"}) {
        UiControl& edit = control(name);
        edit.setFont(font);
        // A rich edit formats text as it is set: setting the texts again shows what they already
        // hold in the new font, not only what is typed after.
        edit.setWideText(edit.getWideText());
    }
}

// Refreshes the window from the client. mInUpdate stays set throughout, so a new early return
// would have to clear it, or the recording and playback boxes would stop answering clicks.
void Tc_crcForm_main::updateTimer() {
    mInUpdate = true;
    UiControl& status = control("c_statusBar_main");
    // uordblks counts the bytes in use on the heap. mallinfo2() returns it as size_t, where the
    // int of the older mallinfo() wraps on large heaps.
    struct mallinfo2 const heap = mallinfo2();
    status.setPanelText(0, "Mem: " + intToText(static_cast<int64_t>(heap.uordblks / 1024)) + " KB");
    TunavclIPOutStream& ip = mClient.getIpClient();
    status.setPanelText(2, "Received/Sent:  " + std::to_string(ip.getPacketsReceived()) + " / " +
                               std::to_string(ip.getPacketsSent()) + " packets.");
    // Read once, so that the meter and the speaking box show the same moment.
    int const levelIn = mClient.getLevel(true, 0);
    control("c_progressBar_volumeIn").setPosition(levelIn);
    control("c_progressBar_volumeOut").setPosition(mClient.getLevel(false, 0));
    control("isSpeakingCB").setChecked(levelIn > SPEAKING_LEVEL);
    flushIncomingText();
    bool const open = ip.getActive();
    UiControl& rec = control("c_checkBox_rec");
    UiControl& play = control("c_checkBox_play");
    rec.setEnabled(open);
    play.setEnabled(open);
    // The client's state is the truth and the box follows it. Without an open stream both boxes
    // are unchecked as well as disabled.
    rec.setChecked(open && mClient.getRecordingEnabled());
    play.setChecked(open && mClient.getPlaybackEnabled());
    bool const graphics = control("c_cb_enableGraphics").getChecked();
    mBandIn->setActive(graphics);
    mBandOut->setActive(graphics);
    // The hotkey is polled here, so a press shorter than the update interval can go unnoticed.
    updateTalkState();
    mInUpdate = false;
}

void Tc_crcForm_main::readPushToTalk() {
    mPushToTalkEnabled = mIni.readBool("cct.enabled", false);
    mHotKey = mIni.readInt("cct.hotkey", DEFAULT_HOTKEY);
    mPushToTalkMode = mIni.readInt("cct.mode", 0);
}

// Tells whether the key and all modifiers named in mHotKey are down. For Ctrl+T both must be held;
// an extra Shift does not matter, because modifiers that are not named are not looked at.
bool Tc_crcForm_main::hotKeyHeld() {
    int const key = mHotKey & HOTKEY_KEY_MASK;
    // A hotkey of 0 would otherwise pass the loop and the last line and count as held all the
    // time.
    if (key == 0 && (mHotKey & (HOTKEY_SHIFT | HOTKEY_CTRL | HOTKEY_ALT)) == 0) {
        return false;  // names nothing
    }
    std::shared_ptr<KeyStateProvider> const keys = getKeyStateProvider();
    struct Modifier {
        int bit;
        int keyCode;
    };
    for (Modifier const& modifier : {Modifier{HOTKEY_SHIFT, UI_KEY_SHIFT}, Modifier{HOTKEY_CTRL, UI_KEY_CONTROL},
                                     Modifier{HOTKEY_ALT, UI_KEY_ALT}}) {
        if ((mHotKey & modifier.bit) != 0 && !keys->isKeyDown(modifier.keyCode)) {
            return false;
        }
    }
    // A hotkey may consist of modifiers alone; the loop has then already checked everything.
    return key == 0 || keys->isKeyDown(key);
}

void Tc_crcForm_main::updateTalkState() {
    bool open = true;
    if (mPushToTalkEnabled) {
        bool const held = hotKeyHeld();
        // Mode 0 opens the microphone while the hotkey is held, mode 1 mutes it while held, and
        // any other mode leaves it open, as does push-to-talk being off.
        open = mPushToTalkMode == 0 ? held : mPushToTalkMode == 1 ? !held : true;
    }
    mClient.setMuted(!open);
    control("c_statusBar_main")
        .setPanelText(1, mClient.getIpClient().getActive() ? (open ? "Talking" : "Muted") : "Not connected");
}

void Tc_crcForm_main::applySilenceDetection() {
    int const item = control("c_comboBox_sd").getItemIndex();
    // An index outside the table, such as -1 for no choice or a bad stored number, means the first
    // entry: detection off.
    SilenceItem const chosen = item >= 0 && item < static_cast<int>(std::size(SILENCE_ITEMS)) ? SILENCE_ITEMS[item]
                                                                                               : SILENCE_ITEMS[0];
    mClient.setSilenceDetection(chosen.level, chosen.activeTime);
}

void Tc_crcForm_main::fillPlayerInfoFromControls() {
    auto number = [this](char const* name, int current) { return textToInt(control(name).getText().c_str(), current); };
    mPlayerInfo.playerNr = number("c_edit_clientname", mPlayerInfo.playerNr);
    mPlayerInfo.persId = number("persIDEdit", mPlayerInfo.persId);
    mPlayerInfo.posX = number("xPosEdit", static_cast<int>(mPlayerInfo.posX));
    mPlayerInfo.posY = number("yPosEdit", static_cast<int>(mPlayerInfo.posY));
    mPlayerInfo.posZ = number("zPosEdit", static_cast<int>(mPlayerInfo.posZ));
    mPlayerInfo.heading = number("headingEdit", static_cast<int>(mPlayerInfo.heading));
    mPlayerInfo.tickCount = number("tickCountEdit", mPlayerInfo.tickCount);
    // The item indexes go out as they are, so 0 stands for "nothing" in both lists.
    mPlayerInfo.recordAction = control("audioProcessingCB").getItemIndex();
    mPlayerInfo.reviewAction = control("audioProcessingReviewCB").getItemIndex();
    bool const recording = control("recordCD").getChecked();
    // The record box beats the replay boxes and sets both modes: with "record" and "replay"
    // ticked, recordMode and reviewMode are both MODE_RECORD. Without it each mode follows its own
    // replay box.
    mPlayerInfo.recordMode = recording                              ? PlayerInfoRecord::MODE_RECORD
                             : control("replayCB").getChecked()       ? PlayerInfoRecord::MODE_REPLAY
                                                                      : PlayerInfoRecord::MODE_NONE;
    mPlayerInfo.reviewMode = recording                              ? PlayerInfoRecord::MODE_RECORD
                             : control("replayReviewCB").getChecked() ? PlayerInfoRecord::MODE_REPLAY
                                                                      : PlayerInfoRecord::MODE_NONE;
    mPlayerInfo.p_status = 1;
}

void Tc_crcForm_main::sendPlayerInfos() {
    // The disconnect action is enabled from a successful connect() until disconnect(), so it
    // serves as the sign that there is a connection to send on.
    if (!mDisconnectAction->getEnabled()) {
        return;
    }
    // With the box ticked the controls are not read, and the record goes out with the values
    // mPlayerInfo already holds.
    if (!control("as_QEL_client_CB").getChecked()) {
        fillPlayerInfoFromControls();
    }
    mClient.sendPlayerInfoRecord(mPlayerInfo);
}

// Starts the tick counter for a real record action and stops it for item 0. Choosing an action
// during replay leaves the timer as it was, and stopping in replay keeps the tick count shown.
void Tc_crcForm_main::onRecordListChanged() {
    int const item = control("audioProcessingCB").getItemIndex();
    bool const replay = control("replayCB").getChecked();
    if (item > 0 && !replay) {
        mTickCountTimer->setEnabled(true);
    } else if (item == 0) {
        mTickCountTimer->setEnabled(false);
        if (!replay) {
            control("tickCountEdit").setText("0");
        }
    }
}

void Tc_crcForm_main::onReviewListChanged() {
    if (control("audioProcessingReviewCB").getItemIndex() == 0 || control("replayReviewCB").getChecked()) {
        control("tickCountEdit").setText("0");
    }
}

void Tc_crcForm_main::onTickCount() {
    ++mTickCounter;
    // The counter runs on while hidden, so the first number shown after another item is chosen
    // includes the hidden ticks. fillPlayerInfoFromControls() reads this edit, so what is shown is
    // also what gets sent.
    if (control("audioProcessingCB").getItemIndex() != RECORD_ITEM_HIDE_TICKS) {
        control("tickCountEdit").setText(std::to_string(mTickCounter));
    }
}

// Changes the text alone; the head is the one the last connect() put in. The label then shows what
// was handed to the client.
void Tc_crcForm_main::sendRoomEventFromEdit() {
    mRoomEvent.text = control("Edit2").getText();
    mClient.sendRoomEvent(mRoomEvent);
    control("InfoL").setText(mRoomEvent.text);
}

void Tc_crcForm_main::sendRoleNameFromEdit() {
    mRoleName.text = control("Edit3").getText();
    mClient.sendRoleName(mRoleName);
}

// Describes the encoded format by putting the codec's tag into a copy of its PCM format.
// Compressed formats such as GSM 6.10 have no fixed sample width, so the 16 bits of the PCM side
// become 0.
void Tc_crcForm_main::showCodecFormat() {
    TunavclWaveCodecDevice& codec = mClient.getCodecIn();
    WaveFormat format = codec.getPcmFormat();
    format.formatTag = static_cast<uint16_t>(codec.getFormatTag());
    if (!format.isPcm()) {
        format.bitsPerSample = 0;
    }
    control("c_label_format").setText(format.describe());
}

// Replaces all earlier host settings, so a missing file brings back the defaults instead of
// keeping the old values.
void Tc_crcForm_main::readHostConfig(std::string const& path) { mHostConfig = HostConfig::readFile(path); }

void Tc_crcForm_main::showStatus(std::string const& text) {
    // The lock lets getLastStatus() be called from a thread other than the one that sets the
    // status.
    std::lock_guard<std::mutex> guard(mStatusLock);
    mLastStatus = text;
}

std::string Tc_crcForm_main::getLastStatus() {
    std::lock_guard<std::mutex> guard(mStatusLock);
    // Returns a copy made under the lock, so the caller's text does not change with the next
    // status.
    return mLastStatus;
}

}  // namespace VoiceClient
}  // namespace VESK
