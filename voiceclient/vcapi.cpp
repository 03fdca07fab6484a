// The exported C table: each call finds the running session under gLock and runs its work on the
// main window's loop.

#include "forms/sessiondialogs.h"
#include "forms/tc_crcform_main.h"
#include "ui/uiloop.h"
#include <vesk/voiceclient/vcapi.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

using namespace VESK::VoiceClient;

namespace {

// Both paths end in a backslash, so a caller can append a file name directly.
char const* const SESSION_FOLDER = "c:\\Nedra\\Training_1\\";
char const* const REVISION_FOLDER = "c:\\Nedra\\Training_1\\Revision_1\\";

/// What exists between vcInit() and vcClose().
struct Session {
    // Declared first so that it is destroyed last: members go in reverse order, and the window is
    // built with a reference to this loop.
    std::unique_ptr<UiLoop> loop;
    std::unique_ptr<Tc_crcForm_main> window;
    // Both dialogs are made on the loop together with the window and are reused by each call that
    // shows them.
    std::unique_ptr<TsaveDialog> saveDialog;
    std::unique_ptr<TloadDialog> loadDialog;
};

// Not recursive, and held for the whole of each call's work. Code running on the loop for such a
// call must therefore not call back into a function that takes it, or both threads wait forever.
std::mutex gLock;
std::unique_ptr<Session> gSession;  ///< guarded by gLock
// Non-owning copy of the window pointer held by gSession. Being atomic, it can be read without
// gLock, even from work that runs while a call holds the lock.
std::atomic<Tc_crcForm_main*> gWindow{nullptr};

/// Runs `work(window, session)` on the window's loop. False, nothing run, when no session runs.
template <typename Work>
bool onWindow(Work&& work) {
    // Held until the work is done, so vcClose() cannot destroy the session under it. Calls from
    // other threads queue here, for as long as a modal dialog stays open if that is what the work
    // shows.
    std::lock_guard<std::mutex> guard(gLock);
    if (!gSession) {
        return false;
    }
    Session& session = *gSession;
    // The lambda refers to locals of this function and, through `work`, often to locals of the
    // caller. That relies on invoke() returning only after the work has run; merely posting it
    // would leave dangling references.
    return session.loop->invoke([&] { work(*session.window, session); });
}

/// Copies at most `room` - 1 characters of `text` and a zero into `buffer` (nothing for a null
/// buffer or no room). Returns the characters copied.
int copyText(std::string const& text, char* buffer, int room) {
    // Must come before the subtraction below: a `room` of 0 or less, cast to size_t, would become
    // a huge limit instead of none.
    if (buffer == nullptr || room <= 0) {
        return 0;
    }
    // One byte is kept for the zero. With "Player" and a `room` of 5, four bytes are copied, the
    // buffer holds "Play" and the result is 4.
    std::size_t const copied = std::min(text.size(), static_cast<std::size_t>(room) - 1);
    std::memcpy(buffer, text.data(), copied);
    buffer[copied] = '\0';
    return static_cast<int>(copied);
}

/// The text that `read` gives on the loop; "" without a session.
template <typename Read>
std::string textOf(Read&& read) {
    // Stays empty when onWindow() runs nothing, so callers cannot tell a missing session from an
    // empty value.
    std::string text;
    onWindow([&](Tc_crcForm_main& window, Session& session) { text = read(window, session); });
    return text;
}

// For the exports without a size argument: the caller's buffer must have room for
// VC_TEXT_BUFFER_BYTES bytes, as nothing here can check it. Returns the characters copied, not the
// full length.
int copyUnsized(std::string const& text, char* buffer) { return copyText(text, buffer, VC_TEXT_BUFFER_BYTES); }

// Returns the full length of the text, even when less was copied, so a result of `size` or more
// means the text was cut. "Player" with a size of 5 writes "Play" and returns 6; a null buffer
// writes nothing and still returns 6.
int copySized(std::string const& text, char* buffer, int size) {
    copyText(text, buffer, size);
    return static_cast<int>(text.size());
}

/// Shows `dialog` modally and answers `folder`, whatever the user did.
std::string folderAfter(UiForm& dialog, char const* folder) {
    dialog.showModal();
    return folder;
}

// Takes a pointer to the HostConfig member to read, so one function serves all the text getters.
// The string is copied on the loop and handed back to the calling thread.
std::string hostText(std::string HostConfig::*field) {
    return textOf([field](Tc_crcForm_main& window, Session&) { return window.getHostConfig().*field; });
}

std::string saveDialogFolder(char const* folder) {
    return textOf([folder](Tc_crcForm_main&, Session& session) { return folderAfter(*session.saveDialog, folder); });
}

std::string loadDialogFolder() {
    return textOf([](Tc_crcForm_main&, Session& session) { return folderAfter(*session.loadDialog, SESSION_FOLDER); });
}

/// `value` as the window's labels show numbers with a fraction: up to 15 significant digits,
/// no trailing zeros ("1.5", "-2.25", "100").
std::string decimalText(double value) {
    // Ample room: 15 digits with sign, point and exponent take at most 22 characters. Values from
    // 1e15 upwards switch to exponent form, so 1e15 gives "1e+15".
    char text[64];
    std::snprintf(text, sizeof(text), "%.15g", value);
    return text;
}

void setLabel(Tc_crcForm_main& window, char const* name, std::string const& text) { window.control(name).setText(text); }

/// When p_status is 1: the record's `mode` field := `modeValue`, its `action` field :=
/// `actionValue`, and InfoL1 shows `trace`.
void setRecordOrReview(int32_t PlayerInfoRecord::*mode, int32_t PlayerInfoRecord::*action, int modeValue,
                       int actionValue, std::string const& trace) {
    // With another p_status, or without a session, neither the fields nor the label change, and
    // the caller is not told. vcGetIsCommander() and vcSetIsQuestCommander() both set p_status.
    onWindow([&](Tc_crcForm_main& window, Session&) {
        PlayerInfoRecord& info = window.getPlayerInfo();
        if (info.p_status == 1) {
            info.*mode = modeValue;
            info.*action = actionValue;
            setLabel(window, "InfoL1", trace);
        }
    });
}

}  // namespace

namespace VESK {
namespace VoiceClient {

// Takes no lock. Gives null before vcInit() has finished and again once vcClose() has begun its
// work.
Tc_crcForm_main* getMainWindow() { return gWindow.load(); }

}  // namespace VoiceClient
}  // namespace VESK

extern "C" {

void vcInit(void) {
    std::lock_guard<std::mutex> guard(gLock);
    // A second call while a session runs changes nothing; after vcClose() a new session can be
    // started.
    if (gSession) {
        return;
    }
    // Built in a local and published only at the end, so an exception on the way leaves gSession
    // empty.
    std::unique_ptr<Session> session(new Session());
    session->loop.reset(new UiLoop("voice main"));
    Session& made = *session;
    // The window and dialogs are created on the loop's own thread of work, the same place where
    // later calls use them.
    made.loop->invoke([&made] {
        made.window.reset(new Tc_crcForm_main(*made.loop));
        made.saveDialog.reset(new TsaveDialog());
        made.loadDialog.reset(new TloadDialog());
        made.window->show();
        made.window->readHostConfig();
        made.window->control("as_QEL_client_CB").setChecked(true);
    });
    // `made` refers to the heap object, not to the local pointer, but the window address is still
    // taken before ownership moves to gSession.
    gWindow = made.window.get();
    gSession = std::move(session);
}

void vcClose(void) {
    // Declared outside the locked block, so the dialogs and the loop object are destroyed after
    // gLock is released.
    std::unique_ptr<Session> session;
    {
        std::lock_guard<std::mutex> guard(gLock);
        if (!gSession) {
            return;
        }
        // Cleared before the window closes, so getMainWindow() stops handing out its address
        // first.
        gWindow = nullptr;
        session = std::move(gSession);
        // Runs while the loop still works; after stop() below there would be nothing to run it.
        session->loop->invoke([&session] { session->window->close(); });
        // With the loop stopped no posted event can reach the window as it goes.
        session->loop->stop();
        session->window.reset();
    }
}

void vcStart(void) {
    onWindow([](Tc_crcForm_main& window, Session&) { window.connect(); });
}

void vcStop(void) {
    onWindow([](Tc_crcForm_main& window, Session&) { window.disconnect(); });
}

void vcIncInDevice(void) {}

void vcHideShowWindow(int flag) {
    onWindow([flag](Tc_crcForm_main& window, Session&) {
        if (flag != 0) {
            window.show();
        } else {
            window.hide();
        }
    });
}

// Reports the state of the window's check box as 1 or 0, and 0 without a session.
int vcIsSpeaking(void) {
    int speaking = 0;
    onWindow([&](Tc_crcForm_main& window, Session&) { speaking = window.control("isSpeakingCB").getChecked() ? 1 : 0; });
    return speaking;
}

void vcFadeAll(int n) {
    onWindow([n](Tc_crcForm_main& window, Session&) { setLabel(window, "InfoL", "vcFadeAll action: " + std::to_string(n)); });
}

// Keeps `n` in the player record as given, with no range check, and echoes it in the label.
void vcFadePlayBack(int n) {
    onWindow([n](Tc_crcForm_main& window, Session&) {
        window.getPlayerInfo().fadePlayBack = n;
        setLabel(window, "InfoL", "vcFadePlayBack action: " + std::to_string(n));
    });
}

void vcFadePlayer(int player, int n) {
    onWindow([player, n](Tc_crcForm_main& window, Session&) {
        setLabel(window, "InfoL", "vcFadePlayer action: " + std::to_string(n) + " PlayerNr" + std::to_string(player));
    });
}

// Updates the record and the edit field together. vcSendData() also overwrites playerNr but leaves
// the edit field as it was.
void vcSetPlayer(int n) {
    onWindow([n](Tc_crcForm_main& window, Session&) {
        window.getPlayerInfo().playerNr = n;
        window.control("c_edit_clientname").setText(std::to_string(n));
        setLabel(window, "InfoL", "playerNR set" + std::to_string(n));
    });
}

// Writes the same two fields as vcReplay(), so the later of the two calls decides the mode and
// action.
void vcStopStartRec(int action, int tick) {
    setRecordOrReview(&PlayerInfoRecord::recordMode, &PlayerInfoRecord::recordAction, PlayerInfoRecord::MODE_RECORD,
                      action, "start/stop record: action" + std::to_string(action) + " act. tickcount " +
                                  std::to_string(tick));
}

void vcReplay(int action, int from) {
    setRecordOrReview(&PlayerInfoRecord::recordMode, &PlayerInfoRecord::recordAction, PlayerInfoRecord::MODE_REPLAY,
                      action, "do replayer: from " + std::to_string(from));
}

// Uses the same mode constants as recording but stores them in the review pair, so record and
// review states do not overwrite each other.
void vcStopStartRev(int action, int tick) {
    setRecordOrReview(&PlayerInfoRecord::reviewMode, &PlayerInfoRecord::reviewAction, PlayerInfoRecord::MODE_RECORD,
                      action, "start/stop review: action" + std::to_string(action) + " act. tickcount " +
                                  std::to_string(tick));
}

void vcReplayRev(int action, int from) {
    setRecordOrReview(&PlayerInfoRecord::reviewMode, &PlayerInfoRecord::reviewAction, PlayerInfoRecord::MODE_REPLAY,
                      action, "do replayer review: from " + std::to_string(from));
}

void vcSetVoiceMode(int n) {
    onWindow([n](Tc_crcForm_main& window, Session&) {
        if (window.getPlayerInfo().p_status == 1) {
            window.getPlayerInfo().voiceMode = n;
            // The escapes are the UTF-8 bytes of "ö", independent of the source file's encoding.
            // The second one ends at "r" because that is no hex digit; a letter from a to f there
            // would be read as part of it.
            setLabel(window, "Label18", "Alle h\xC3\xB6ren alles ! " + std::to_string(n));
        } else {
            setLabel(window, "Label19", "vcSetVoiceMode p_status != 1 action !" + std::to_string(n));
        }
    });
}

void vcGetSoundOf(int n) {
    onWindow([n](Tc_crcForm_main& window, Session&) {
        window.getPlayerInfo().soundOf = n;
        setLabel(window, "InfoL2", "get Sound of player: " + std::to_string(n));
    });
}

void vcSendText(void) {}

void vcGetText(void) {}

void vcRoomEvent(char const* text) {
    // A null pointer counts as an empty text here, since building a std::string from null is
    // undefined.
    std::string const value = text != nullptr ? text : "";
    onWindow([&value](Tc_crcForm_main& window, Session&) {
        RoomEventRecord& record = window.getRoomEvent();
        // Cuts by bytes; shorter texts pass unchanged. The labels below show the cut text, that
        // is, what was handed to the client.
        record.text = value.substr(0, RoomEventRecord::MAX_TEXT_BYTES);
        window.getClient().sendRoomEvent(record);
        setLabel(window, "InfoL", record.text);
        setLabel(window, "Label18", record.text);
    });
}

int vcSetRoleName(char const* text) {
    std::string const value = text != nullptr ? text : "";
    // The answer when no session runs; otherwise the result of sendRoleName() replaces it.
    int result = VC_E_FAIL;
    onWindow([&](Tc_crcForm_main& window, Session&) {
        RoleNameRecord& record = window.getRoleName();
        record.text = value.substr(0, RoleNameRecord::MAX_TEXT_BYTES);
        result = window.getClient().sendRoleName(record);
    });
    return result;
}

int vcPlayEvent(int /*ignored*/, int v1, int v2, int v3, int v4, int v5, int v6, int v7, int v8, int v9, int v10,
                int v11) {
    // The leading ignored argument is left out, so v1 lands in values[0] and v11 in values[10]. A
    // VALUE_COUNT below 11 would not compile.
    int const values[PlayEventRecord::VALUE_COUNT] = {v1, v2, v3, v4, v5, v6, v7, v8, v9, v10, v11};
    int result = VC_E_FAIL;
    onWindow([&](Tc_crcForm_main& window, Session&) {
        PlayEventRecord& record = window.getPlayEvent();
        std::copy(std::begin(values), std::end(values), record.values);
        result = window.getClient().sendPlayEvent(record);
    });
    return result;
}

void vcSendData(int tick, int player, int extra1, double x, double y, double z, double heading, int extra2) {
    // Captures by copy and only fills the shared player record; no client call is made here. An
    // `x` of -2.25 shows as "plXPos: -2.25".
    onWindow([=](Tc_crcForm_main& window, Session&) {
        PlayerInfoRecord& info = window.getPlayerInfo();
        info.tickCount = tick;
        info.playerNr = player;
        info.dataExtra1 = extra1;
        info.posX = x;
        info.posY = y;
        info.posZ = z;
        info.heading = heading;
        info.dataExtra2 = extra2;
        setLabel(window, "InfoL3", "plXPos: " + decimalText(x));
    });
}

int vcGetPort(void) {
    int port = 0;
    onWindow([&](Tc_crcForm_main& window, Session&) { port = window.getHostConfig().port; });
    return port;
}

int vcGetHost(char* buffer) { return copyUnsized(hostText(&HostConfig::host), buffer); }
int vcGetUniqueID(char* buffer) { return copyUnsized(hostText(&HostConfig::uniqueId), buffer); }
int vcGetBaseSaveLoadPath(char* buffer) { return copyUnsized(hostText(&HostConfig::baseSaveLoadPath), buffer); }
int vcGetPersAlias(char* buffer) { return copyUnsized(hostText(&HostConfig::persAlias), buffer); }
int vcGetPlayerAlias(char* buffer) { return copyUnsized(hostText(&HostConfig::playerAlias), buffer); }
// Blocks until the user closes the save dialog, then gives the fixed folder. Without a session no
// dialog appears and the buffer gets an empty string.
int vcGetSessionFileName(char* buffer) { return copyUnsized(saveDialogFolder(SESSION_FOLDER), buffer); }
void vcGetRevFileName(char* buffer) { copyUnsized(saveDialogFolder(REVISION_FOLDER), buffer); }
// Shows the load dialog, as vcGetDoLoadSession() does, and both give the same folder. With no
// return value, an empty buffer is the only sign that no session runs.
void vcGetAvailableSessions(char* buffer) { copyUnsized(loadDialogFolder(), buffer); }
void vcGetDoLoadSession(char* buffer) { copyUnsized(loadDialogFolder(), buffer); }

int vcGetHostN(char* buffer, int size) { return copySized(hostText(&HostConfig::host), buffer, size); }
int vcGetUniqueIDN(char* buffer, int size) { return copySized(hostText(&HostConfig::uniqueId), buffer, size); }
int vcGetBaseSaveLoadPathN(char* buffer, int size) {
    return copySized(hostText(&HostConfig::baseSaveLoadPath), buffer, size);
}
int vcGetPersAliasN(char* buffer, int size) { return copySized(hostText(&HostConfig::persAlias), buffer, size); }
int vcGetPlayerAliasN(char* buffer, int size) { return copySized(hostText(&HostConfig::playerAlias), buffer, size); }
// Each call opens the dialog again, so asking for the length first and the text second shows it
// twice. With a size of 10, the 20-character folder is cut to 9 characters and 20 is returned.
int vcGetSessionFileNameN(char* buffer, int size) {
    return copySized(saveDialogFolder(SESSION_FOLDER), buffer, size);
}
int vcGetRevFileNameN(char* buffer, int size) { return copySized(saveDialogFolder(REVISION_FOLDER), buffer, size); }
int vcGetAvailableSessionsN(char* buffer, int size) { return copySized(loadDialogFolder(), buffer, size); }
int vcGetDoLoadSessionN(char* buffer, int size) { return copySized(loadDialogFolder(), buffer, size); }

int vcGetInitModelNr(void) {
    int value = 0;
    onWindow([&](Tc_crcForm_main& window, Session&) { value = window.getHostConfig().initModelNr; });
    return value;
}

void vcSetSelectedSession(char const* text) {
    // Copied before the work starts and passed on whole, without the length limit that room events
    // and role names have.
    std::string const value = text != nullptr ? text : "";
    onWindow([&value](Tc_crcForm_main& window, Session&) {
        window.setSelectedSession(value);
        setLabel(window, "Label16", value);
    });
}

// More than a getter: it also copies the configured value into p_status, which opens or closes the
// gate for the record, review and voice mode calls.
int vcGetIsCommander(void) {
    int value = 0;
    onWindow([&](Tc_crcForm_main& window, Session&) {
        value = window.getHostConfig().isCommander;
        window.getPlayerInfo().p_status = value;
    });
    return value;
}

void vcSetIsQuestCommander(int n) {
    onWindow([n](Tc_crcForm_main& window, Session&) {
        // Sets both places, so a later vcGetIsCommander() returns `n` and does not undo this. Only
        // 1 opens the gate: a value of 2 is stored, but vcStopStartRec() then does nothing.
        window.getPlayerInfo().p_status = n;
        window.getHostConfig().isCommander = n;
    });
}

}  // extern "C"
