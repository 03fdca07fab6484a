#ifndef VESK_VOICECLIENT_VCAPI_H
#define VESK_VOICECLIENT_VCAPI_H

// The C function table through which a 3D training host drives the voice client: it loads
// libTolvar_Voice_Client.so (dlopen) and finds these names (dlsym), each exported once.
//
//     vcInit();                        // the main window, shown; reads ./3rd/Tolvar_3D_Conf.ini
//     vcHideShowWindow(0);
//     char host[260];
//     vcGetHost(host);                 // or vcGetHostN(host, sizeof host)
//     vcSetPlayer(3);
//     vcStart();                       // connects; the window also connects by itself
//     vcSendData(tick, 3, 0, x, y, z, heading, 0);   // leaves with the next 500 ms tick
//     ...
//     vcStop();
//     vcClose();                       // writes ./3rd/Tolvar_Voice_Conf.ini
//
// Nothing of the client exists before vcInit(); a second vcInit() while it runs does nothing.
// Before vcInit() and after vcClose(): the sending functions return VC_E_FAIL, the integer
// getters 0, the text getters write "" into a given buffer and return 0, the others do nothing.
//
// Integers are signed 32-bit, texts zero-terminated single-byte strings (trace texts in UTF-8),
// doubles 64-bit. Functions that send return 0 or VC_E_FAIL; no other call reports a failure.
//
// Text getters: the ones without a size copy at most VC_TEXT_MAX_CHARS characters and the
// terminating zero (VC_TEXT_BUFFER_BYTES bytes at most) and return the number of characters
// copied; a null buffer receives nothing. The sized variants (suffix N) copy at most `size` - 1
// characters and the zero (nothing when `size` is 0 or less, or `buffer` null) and return the
// full length of the text, so a host can tell that its buffer was too small.
//
// Threads: every function may be called from any thread; each one runs on the main window's
// loop thread and returns when done. Functions that show a dialog (vcGetSessionFileName, ...)
// return when the installed DialogResponder answered it; a responder must not call back into
// these functions.

#ifdef __cplusplus
extern "C" {
#endif

#define VC_E_FAIL ((int)0x80004005u)
#define VC_TEXT_MAX_CHARS 259
#define VC_TEXT_BUFFER_BYTES 260

#define VC_API __attribute__((visibility("default")))

/// Creates and shows the main window, reads the host's file and switches the window to host
/// mode. Nothing when it already runs.
VC_API void vcInit(void);
/// Closes the window (it disconnects and writes its settings) and ends the client. A second
/// call does nothing.
VC_API void vcClose(void);
/// Connects (again, when connected).
VC_API void vcStart(void);
/// Disconnects.
VC_API void vcStop(void);
/// No effect.
VC_API void vcIncInDevice(void);
/// The window is visible exactly when `flag` is not 0.
VC_API void vcHideShowWindow(int flag);
/// 1 while the player speaks (input level above 80), else 0.
VC_API int vcIsSpeaking(void);
/// Trace only: "vcFadeAll action: <n>".
VC_API void vcFadeAll(int n);
/// The player state's fadePlayBack := `n`; "vcFadePlayBack action: <n>".
VC_API void vcFadePlayBack(int n);
/// Trace only: "vcFadePlayer action: <n> PlayerNr<player>".
VC_API void vcFadePlayer(int player, int n);
/// The player number of the state and of the next connect; "playerNR set<n>".
VC_API void vcSetPlayer(int n);
/// When p_status is 1: recordMode 1, recordAction `action`;
/// "start/stop record: action<action> act. tickcount <tick>".
VC_API void vcStopStartRec(int action, int tick);
/// When p_status is 1: recordMode 2, recordAction `action`; "do replayer: from <from>".
VC_API void vcReplay(int action, int from);
/// When p_status is 1: reviewMode 1, reviewAction `action`;
/// "start/stop review: action<action> act. tickcount <tick>".
VC_API void vcStopStartRev(int action, int tick);
/// When p_status is 1: reviewMode 2, reviewAction `action`; "do replayer review: from <from>".
VC_API void vcReplayRev(int action, int from);
/// When p_status is 1: voiceMode := `n` ("Alle hören alles ! <n>"); otherwise only the
/// refusal "vcSetVoiceMode p_status != 1 action !<n>".
VC_API void vcSetVoiceMode(int n);
/// soundOf := `n`; "get Sound of player: <n>".
VC_API void vcGetSoundOf(int n);
/// No effect.
VC_API void vcSendText(void);
/// No effect.
VC_API void vcGetText(void);
/// Sends `text` (its first 30 bytes; null as "") as a room event and shows it.
VC_API void vcRoomEvent(char const* text);
/// Sends `text` (its first 30 bytes; null as "") as the role name. 0 or VC_E_FAIL.
VC_API int vcSetRoleName(char const* text);
/// Sends a play event of the eleven values `v1` .. `v11`; `ignored` is not used. 0 or
/// VC_E_FAIL.
VC_API int vcPlayEvent(int ignored, int v1, int v2, int v3, int v4, int v5, int v6, int v7, int v8, int v9, int v10,
                       int v11);
/// The player state that leaves with the next 500 ms tick; "plXPos: <x>".
VC_API void vcSendData(int tick, int player, int extra1, double x, double y, double z, double heading, int extra2);
/// "Port" of the host's file (0 when it has none).
VC_API int vcGetPort(void);
/// "Host", "UniqueID", "BaseSaveLoadPath", "PersAlias", "PlayerAlias" of the host's file.
VC_API int vcGetHost(char* buffer);
VC_API int vcGetUniqueID(char* buffer);
VC_API int vcGetBaseSaveLoadPath(char* buffer);
VC_API int vcGetPersAlias(char* buffer);
VC_API int vcGetPlayerAlias(char* buffer);
/// Shows the save dialog modally, then copies "c:\Nedra\Training_1\" whatever the answer.
VC_API int vcGetSessionFileName(char* buffer);
/// Shows the save dialog modally, then copies "c:\Nedra\Training_1\Revision_1\".
VC_API void vcGetRevFileName(char* buffer);
/// Show the load dialog modally, then copy "c:\Nedra\Training_1\".
VC_API void vcGetAvailableSessions(char* buffer);
VC_API void vcGetDoLoadSession(char* buffer);
/// "InitModelNr" of the host's file.
VC_API int vcGetInitModelNr(void);
/// Keeps `text` (null as "") as the selected session and shows it.
VC_API void vcSetSelectedSession(char const* text);
/// p_status := "IsCommander"; returns it.
VC_API int vcGetIsCommander(void);
/// p_status and IsCommander := `n`.
VC_API void vcSetIsQuestCommander(int n);

/// Sized variants of the text getters (see above).
VC_API int vcGetHostN(char* buffer, int size);
VC_API int vcGetUniqueIDN(char* buffer, int size);
VC_API int vcGetBaseSaveLoadPathN(char* buffer, int size);
VC_API int vcGetPersAliasN(char* buffer, int size);
VC_API int vcGetPlayerAliasN(char* buffer, int size);
VC_API int vcGetSessionFileNameN(char* buffer, int size);
VC_API int vcGetRevFileNameN(char* buffer, int size);
VC_API int vcGetAvailableSessionsN(char* buffer, int size);
VC_API int vcGetDoLoadSessionN(char* buffer, int size);

#ifdef __cplusplus
}
#endif

#endif
