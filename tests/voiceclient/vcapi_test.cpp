// The exported C functions, as a host calls them: in a temporary current folder holding the
// client's "3rd" folder, on the File backend under a ManualClock and, end to end, against a
// fake conference server (fakeconfpeer.py).

#include "conference/chattext.h"
#include "forms/tc_crcform_main.h"
#include "network/packetheader.h"
#include "pipes/formatexchangerecord.h"
#include "ui/dialogresponder.h"
#include "ui/uiloop.h"
#include "voiceclient/support/boundedcall.h"
#include "voiceclient/support/errorlogcapture.h"
#include "voiceclient/support/mainwindowtest.h"
#include "voiceclient/support/waituntil.h"

#include <vesk/voiceclient/vcapi.h>

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace VESK::VoiceClient;
using VoiceTest::Bytes;
using VoiceTest::FakeConfPeer;
using VoiceTest::PeerPacket;
using VoiceTest::waitUntil;

namespace {

using VoiceTest::doubleAt;
using VoiceTest::int32At;

/// Runs `work` on the main window's loop.
void onWindow(std::function<void(Tc_crcForm_main&)> const& work) {
    // The ASSERT macros return from this helper only, so a caller goes on after a failure here.
    Tc_crcForm_main* const window = getMainWindow();
    ASSERT_NE(nullptr, window);
    // invoke waits until the work is done, so the work may capture the caller's locals by
    // reference and the caller may read them right afterwards.
    ASSERT_TRUE(window->getLoop().invoke([&] { work(*window); }));
}

std::string label(char const* name) {
    std::string text;
    // The text is copied on the window's own thread, in turn with the other tasks of its loop.
    onWindow([&](Tc_crcForm_main& window) { text = window.control(name).getText(); });
    return text;
}

/// The text a getter wrote, after filling the buffer with 'x'.
std::string gotText(std::function<int(char*)> const& getter, int* result = nullptr) {
    char buffer[512];
    // The filler exposes a getter that writes no terminator: the x's would follow its text and
    // spoil the comparison. The buffer holds more than the 400 bytes that the largest sized call
    // here names.
    std::memset(buffer, 'x', sizeof(buffer));
    int const got = getter(buffer);
    if (result != nullptr) {
        *result = got;
    }
    // strnlen stops at the end of the buffer, so a missing terminator fails the comparison and
    // does not read beyond it.
    return std::string(buffer, strnlen(buffer, sizeof(buffer)));
}

/// Answers each modal form by clicking the named button, logging its caption.
class ClickingResponder : public DialogResponder {
public:
    explicit ClickingResponder(std::string button) : mButton(std::move(button)) {}
    void answerModalForm(UiForm& form) override {
        log += form.getCaption() + ";";
        // Each form shown must have a control of this name, as the pointer is used as it comes.
        form.findControl(mButton)->click();
    }
    std::string log;

private:
    std::string mButton;
};

class VcApiTest : public VoiceTest::AudioTest {
protected:
    // The test works inside the temporary folder, since the client finds "3rd" through the current
    // folder. The old folder is kept to return to.
    void SetUp() override {
        AudioTest::SetUp();
        char cwd[PATH_MAX];
        ASSERT_NE(nullptr, ::getcwd(cwd, sizeof(cwd)));
        mOldFolder = cwd;
        ASSERT_EQ(0, ::chdir(mFolder.path().c_str()));
    }
    void TearDown() override {
        // Closing writes the settings below the current folder, so it has to come before the
        // change back. It is harmless if the test has already closed the client or never started
        // it.
        vcClose();
        EXPECT_EQ(0, ::chdir(mOldFolder.c_str()));
        // Reset only after vcClose, so the test's responder stays in place until the window is
        // gone.
        setDialogResponder(nullptr);
        AudioTest::TearDown();
    }

    // Reads by the full path, so it does not depend on the current folder.
    std::string iniText() const { return VeskTest::readTextFile(mFolder / "3rd/Tolvar_Voice_Conf.ini"); }

    std::string mOldFolder;
};

}  // namespace

TEST_F(VcApiTest, TheLibraryExportsEachFunctionByName) {
    // RTLD_NOLOAD gives a handle only if the library is already in the process, so the copy in use
    // is examined and no second one is loaded. The handle counts as a reference, which dlclose
    // gives back.
    void* const library = ::dlopen(VESK_TEST_VOICE_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(nullptr, library) << ::dlerror();
    for (char const* name :
         {"vcInit", "vcClose", "vcStart", "vcStop", "vcIncInDevice", "vcHideShowWindow", "vcIsSpeaking", "vcFadeAll",
          "vcFadePlayBack", "vcFadePlayer", "vcSetPlayer", "vcStopStartRec", "vcReplay", "vcStopStartRev",
          "vcReplayRev", "vcSetVoiceMode", "vcGetSoundOf", "vcSendText", "vcGetText", "vcRoomEvent", "vcSetRoleName",
          "vcPlayEvent", "vcSendData", "vcGetPort", "vcGetHost", "vcGetUniqueID", "vcGetBaseSaveLoadPath",
          "vcGetPersAlias", "vcGetPlayerAlias", "vcGetSessionFileName", "vcGetRevFileName", "vcGetAvailableSessions",
          "vcGetDoLoadSession", "vcGetInitModelNr", "vcSetSelectedSession", "vcGetIsCommander",
          "vcSetIsQuestCommander", "vcGetHostN", "vcGetUniqueIDN", "vcGetBaseSaveLoadPathN", "vcGetPersAliasN",
          "vcGetPlayerAliasN", "vcGetSessionFileNameN", "vcGetRevFileNameN", "vcGetAvailableSessionsN",
          "vcGetDoLoadSessionN"}) {
        // A host looks the functions up by these plain names, so a renamed function or one with
        // C++ linkage would fail here, and the message names it.
        EXPECT_NE(nullptr, ::dlsym(library, name)) << name;
    }
    ::dlclose(library);
}

TEST_F(VcApiTest, OutsideInitAndCloseCallsAnswerNeutrallyAndChangeNothing) {
    // Run before the first vcInit and again after vcClose, so a closed client must look exactly
    // like one that never started.
    auto checkIdle = [] {
        EXPECT_EQ(nullptr, getMainWindow());
        EXPECT_EQ(VC_E_FAIL, vcSetRoleName("role"));
        EXPECT_EQ(VC_E_FAIL, vcPlayEvent(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
        EXPECT_EQ(0, vcGetPort());
        EXPECT_EQ(0, vcGetInitModelNr());
        EXPECT_EQ(0, vcGetIsCommander());
        EXPECT_EQ(0, vcIsSpeaking());
        int result = -1;
        // The getters without a result are wrapped to return 0, so that one loop can check them
        // all. Each must write an empty string and not leave the buffer as it was.
        for (auto const& getter : std::vector<std::function<int(char*)>>{
                 vcGetHost, vcGetUniqueID, vcGetBaseSaveLoadPath, vcGetPersAlias, vcGetPlayerAlias,
                 vcGetSessionFileName, [](char* b) { vcGetRevFileName(b); return 0; },
                 [](char* b) { vcGetAvailableSessions(b); return 0; }, [](char* b) { vcGetDoLoadSession(b); return 0; },
                 [](char* b) { return vcGetHostN(b, 8); }, [](char* b) { return vcGetDoLoadSessionN(b, 8); }}) {
            EXPECT_EQ("", gotText(getter, &result));
            EXPECT_EQ(0, result);
        }
        // These calls have no result to check. They must simply return without a window to act on,
        // and the check for "3rd" below shows that they left no folder behind.
        vcStart();
        vcStop();
        vcHideShowWindow(1);
        vcSetPlayer(3);
        vcSendData(1, 2, 3, 4, 5, 6, 7, 8);
        vcRoomEvent("event");
        vcSetSelectedSession("s");
        vcSetIsQuestCommander(1);
        vcSetVoiceMode(1);
        vcClose();
    };
    checkIdle();
    EXPECT_FALSE(::access("3rd", F_OK) == 0);  // nothing was written

    vcInit();
    Tc_crcForm_main* const window = getMainWindow();
    ASSERT_NE(nullptr, window);
    // The same pointer afterwards proves that the running window was kept and not replaced.
    vcInit();  // a second start changes nothing
    EXPECT_EQ(window, getMainWindow());
    EXPECT_TRUE(window->getVisible());
    EXPECT_TRUE(window->control("as_QEL_client_CB").getChecked());
    // Without the host's file every host value is empty.
    EXPECT_EQ(0, vcGetPort());
    EXPECT_EQ("", gotText(vcGetHost));
    // 0 hides the window and another value shows it: 7 works as well as 1.
    vcHideShowWindow(0);
    EXPECT_FALSE(window->getVisible());
    vcHideShowWindow(7);
    EXPECT_TRUE(window->getVisible());
    vcClose();
    checkIdle();
}

TEST_F(VcApiTest, EachCallShowsItsTraceText) {
    struct Case {
        std::function<void()> call;
        char const* label;
        char const* text;
    };
    vcInit();
    // The record, replay and voice mode calls show their text only while p_status is 1, so it must
    // be set before the table runs.
    vcSetIsQuestCommander(1);
    // Several rows share a label, so each text is read before the next row's call. vcRoomEvent has
    // two rows because it writes to two labels. The last rows fix how a double is shown: without
    // padding, so 100 stays "100" and 1.5 stays "1.5".
    for (Case const& c : std::vector<Case>{
             {[] { vcFadeAll(4); }, "InfoL", "vcFadeAll action: 4"},
             {[] { vcFadePlayBack(-2); }, "InfoL", "vcFadePlayBack action: -2"},
             {[] { vcFadePlayer(9, 1); }, "InfoL", "vcFadePlayer action: 1 PlayerNr9"},
             {[] { vcSetPlayer(12); }, "InfoL", "playerNR set12"},
             {[] { vcStopStartRec(1, 500); }, "InfoL1", "start/stop record: action1 act. tickcount 500"},
             {[] { vcReplay(2, 40); }, "InfoL1", "do replayer: from 40"},
             {[] { vcStopStartRev(3, 7); }, "InfoL1", "start/stop review: action3 act. tickcount 7"},
             {[] { vcReplayRev(0, 8); }, "InfoL1", "do replayer review: from 8"},
             {[] { vcSetVoiceMode(2); }, "Label18", "Alle h\xC3\xB6ren alles ! 2"},
             {[] { vcGetSoundOf(5); }, "InfoL2", "get Sound of player: 5"},
             {[] { vcRoomEvent("door open"); }, "InfoL", "door open"},
             {[] { vcRoomEvent("door open"); }, "Label18", "door open"},
             {[] { vcSetSelectedSession("Besprechung 2"); }, "Label16", "Besprechung 2"},
             {[] { vcSendData(0, 0, 0, 1.5, 0, 0, 0, 0); }, "InfoL3", "plXPos: 1.5"},
             {[] { vcSendData(0, 0, 0, -2.25, 0, 0, 0, 0); }, "InfoL3", "plXPos: -2.25"},
             {[] { vcSendData(0, 0, 0, 100, 0, 0, 0, 0); }, "InfoL3", "plXPos: 100"},
             {[] { vcSendData(0, 0, 0, 0.1, 0, 0, 0, 0); }, "InfoL3", "plXPos: 0.1"},
         }) {
        SCOPED_TRACE(c.text);
        c.call();
        // label goes through the window's loop, which runs its tasks in order, so even a text that
        // was only posted is in place before it is read.
        EXPECT_EQ(c.text, label(c.label));
    }
    // The player number given to vcSetPlayer(12) also lands in the name field, beside its trace
    // text.
    EXPECT_EQ("12", getMainWindow()->control("c_edit_clientname").getText());
}

TEST_F(VcApiTest, RecordAndReviewCallsActOnlyForPStatusOne) {
    vcInit();
    // Takes the six fields in one task on the window's loop, in the order p_status, record mode
    // and action, review mode and action, voice mode.
    auto state = [] {
        std::vector<int> values;
        onWindow([&](Tc_crcForm_main& window) {
            PlayerInfoRecord const& info = window.getPlayerInfo();
            values = {info.p_status, info.recordMode, info.recordAction, info.reviewMode, info.reviewAction,
                      info.voiceMode};
        });
        return values;
    };
    // Every first argument is different, so a value in the wrong field can be traced to its call.
    auto callAll = [] {
        vcStopStartRec(5, 1);
        vcReplay(6, 2);
        vcStopStartRev(7, 3);
        vcReplayRev(8, 4);
        vcSetVoiceMode(9);
    };
    // p_status is still 0, so nothing may change. Only the voice mode call reports its refusal, in
    // a label of its own.
    callAll();
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 0}), state());
    EXPECT_EQ("", label("InfoL1"));
    EXPECT_EQ("", label("Label18"));
    EXPECT_EQ("vcSetVoiceMode p_status != 1 action !9", label("Label19"));

    // Only exactly 1 opens these calls: 5 is stored and handed back by vcGetIsCommander, yet the
    // five calls are still refused.
    vcSetIsQuestCommander(5);
    EXPECT_EQ(5, vcGetIsCommander());
    callAll();
    EXPECT_EQ((std::vector<int>{5, 0, 0, 0, 0, 0}), state());

    vcSetIsQuestCommander(1);
    // The start/stop calls set mode 1 and store their first argument as the action, giving 1, 5
    // for the recording and 1, 7 for the review. The tick counts do not appear in these fields.
    vcStopStartRec(5, 1);
    vcStopStartRev(7, 3);
    EXPECT_EQ((std::vector<int>{1, 1, 5, 1, 7, 0}), state());
    // The replay calls set mode 2 in the same fields and so replace what the start/stop calls
    // left: 1, 5 becomes 2, 6 and 1, 7 becomes 2, 8.
    vcReplay(6, 2);
    vcReplayRev(8, 4);
    vcSetVoiceMode(9);
    EXPECT_EQ((std::vector<int>{1, 2, 6, 2, 8, 9}), state());
}

TEST_F(VcApiTest, GettersHandBackTheHostsFileWithinTheirBuffers) {
    // Longer than the 259 letters that vcGetHost hands out, so that the cut can be seen.
    std::string const longHost(300, 'h');
    // Written before vcInit, so that the values are there from the start. The lines end in CR LF,
    // which must not become part of a value, and the later "IsCommander=x" must not displace the
    // 1.
    VoiceTest::writeThirdPartyFile(mFolder.path(), "Tolvar_3D_Conf.ini",
                                   "Port=17950\r\nHost=" + longHost +
                                       "\r\nUniqueID=U7\r\nInitModelNr=12\r\nBaseSaveLoadPath=d:\\s\\\r\n"
                                       "PersAlias=Kim\r\nPlayerAlias=Red\r\nIsCommander=1\r\nIsCommander=x\r\n");
    vcInit();
    EXPECT_EQ(17950, vcGetPort());
    EXPECT_EQ(12, vcGetInitModelNr());
    int result = 0;
    // The variant without a size writes at most 259 letters and a terminator, 260 bytes in all,
    // and answers the number of letters written, not the whole length.
    EXPECT_EQ(std::string(259, 'h'), gotText(vcGetHost, &result));
    EXPECT_EQ(259, result);
    EXPECT_EQ("U7", gotText(vcGetUniqueID, &result));
    EXPECT_EQ(2, result);
    EXPECT_EQ("d:\\s\\", gotText(vcGetBaseSaveLoadPath));
    EXPECT_EQ("Kim", gotText(vcGetPersAlias));
    EXPECT_EQ("Red", gotText(vcGetPlayerAlias));
    // The sized variants stop at the buffer and answer the whole length.
    EXPECT_EQ("hhh", gotText([](char* b) { return vcGetHostN(b, 4); }, &result));
    EXPECT_EQ(300, result);
    EXPECT_EQ(std::string(300, 'h'), gotText([](char* b) { return vcGetHostN(b, 400); }));
    EXPECT_EQ("K", gotText([](char* b) { return vcGetPersAliasN(b, 2); }, &result));
    EXPECT_EQ(3, result);
    // With a null buffer the sized variant only reports the length, 3 for "Red", while the one
    // without a size answers 0.
    EXPECT_EQ(3, vcGetPlayerAliasN(nullptr, 10));
    EXPECT_EQ(0, vcGetHost(nullptr));

    // p_status becomes the host's commander flag when asked.
    EXPECT_EQ(1, vcGetIsCommander());
    std::vector<int> status;
    onWindow([&](Tc_crcForm_main& window) { status = {window.getPlayerInfo().p_status}; });
    EXPECT_EQ(std::vector<int>{1}, status);
}

TEST_F(VcApiTest, SessionDialogsAreShownAndTheFixedFolderReturnedWhateverTheAnswer) {
    // Both ways of answering must give the same paths, so the whole sequence runs once with each
    // button.
    for (char const* button : {"AbortBtn", "OKBtn"}) {
        SCOPED_TRACE(button);
        auto responder = std::make_shared<ClickingResponder>(button);
        // Installed before vcInit, so it is in place for whatever form comes up first.
        setDialogResponder(responder);
        vcInit();
        int result = 0;
        EXPECT_EQ("c:\\Nedra\\Training_1\\", gotText(vcGetSessionFileName, &result));
        // The result is the number of letters: 3 for the drive, 6 for the first folder and 11 for
        // the second make 20. The folder for the review adds another 11, hence 31 below.
        EXPECT_EQ(20, result);
        EXPECT_EQ("c:\\Nedra\\Training_1\\Revision_1\\", gotText([](char* b) { vcGetRevFileName(b); return 0; }));
        EXPECT_EQ("c:\\Nedra\\Training_1\\", gotText([](char* b) { vcGetAvailableSessions(b); return 0; }));
        EXPECT_EQ("c:\\Nedra\\Training_1\\", gotText([](char* b) { vcGetDoLoadSession(b); return 0; }));
        // A size of 6 leaves five letters and the terminator, but the whole length is still
        // answered. The sized call shows its dialog as well, which is the last "1;" in the log.
        EXPECT_EQ("c:\\Ne", gotText([](char* b) { return vcGetRevFileNameN(b, 6); }, &result));
        EXPECT_EQ(31, result);
        EXPECT_EQ("1;1;Lade Session;Lade Session;1;", responder->log);
        // Closed inside the loop, so the second button meets a freshly started client and not the
        // window of the first round.
        vcClose();
    }
}

TEST_F(VcApiTest, AHostJoinsTalksListensAndSharesItsStateThroughTheExportedFunctions) {
    SKIP_WITHOUT_PYTHON();
    FakeConfPeer peer("server", "tcp");
    ASSERT_TRUE(peer.started());
    // The peer must know its answer to a hello before the client connects.
    peer.command("onhello hello");
    useFiles(VoiceTest::monoPcm(), VoiceTest::bytesOfSamples(VoiceTest::squareWave(320 * 50, 8000)));
    VoiceTest::writeThirdPartyFile(mFolder.path(), "Tolvar_Voice_Conf.ini",
                                   VoiceTest::clientSettings(peer.port(), "wave.sd.index=0\ncct.enabled=-1\ncct.mode=1\n"));
    // Noted before the client runs and compared at the end, after vcClose has written the file
    // again.
    auto const modeBefore = VoiceTest::fileMode(mFolder / "3rd/Tolvar_Voice_Conf.ini");

    vcInit();
    // The player number travels in the join record, so it has to be set before vcStart; it is
    // checked as 3 below.
    vcSetPlayer(3);
    vcStart();
    // Connect, hello, join with the player number, then the GSM format.
    ASSERT_EQ(cmd_hello, peer.nextPacket().cmd) << peer.transcript();
    PeerPacket const join = peer.nextPacket();
    ASSERT_EQ(cmd_userData, join.cmd) << peer.transcript();
    // The size is checked first and ends the test if it is wrong, because the next lines read at
    // fixed places in the data.
    ASSERT_EQ(JoinRecord::BYTES, join.data.size());
    EXPECT_EQ(3, int32At(join.data, JoinRecord::PLAYER_NR_OFFSET));
    EXPECT_EQ("74", std::string(reinterpret_cast<char const*>(&join.data[4])).substr(0, 2));
    PeerPacket const format = peer.nextPacket();
    ASSERT_EQ(cmd_format, format.cmd) << peer.transcript();
    EXPECT_EQ(WaveFormat::TAG_GSM610, format.data.at(0));

    // The room reply seats the player.
    peer.command("send 1 35 " + VoiceTest::hexOf(VoiceTest::roomReplyBytes(1, 0, "74", 5, 3)));
    ASSERT_TRUE(waitUntil([] { return getMainWindow()->getConnectState() == 2; })) << peer.transcript();
    EXPECT_EQ("Allocated seat #5 at room [74] playerNr: 3", getMainWindow()->getLastStatus());

    // The player state leaves with the next half-second tick, with the host's values; GSM
    // frames leave meanwhile.
    vcSendData(77, 3, 11, 1.5, -2.25, 100, 45, 22);
    EXPECT_EQ(0, vcPlayEvent(99, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11));
    EXPECT_EQ(0, vcSetRoleName("medic"));
    // Moves the manual clock by the half second that the state packet waits for; without it no
    // time would pass in the client.
    ASSERT_TRUE(mClock->advance(500));
    PeerPacket const event = peer.nextPacketOf(cmd_playEvent);
    ASSERT_EQ(PlayEventRecord::BYTES, event.data.size()) << peer.transcript();
    // The twelve arguments are 99 and then 1 to 11. The 1 is found at 288 and the 11 at 288 + 10 *
    // 4 = 328, four bytes for each. The 99 passed first is not sent: the place before the 1 holds
    // 0.
    EXPECT_EQ(0, int32At(event.data, 284));
    EXPECT_EQ(1, int32At(event.data, 288));
    EXPECT_EQ(11, int32At(event.data, 328));
    PeerPacket const role = peer.nextPacketOf(cmd_roleName);
    ASSERT_EQ(RoleNameRecord::BYTES, role.data.size()) << peer.transcript();
    EXPECT_EQ("medic", std::string(reinterpret_cast<char const*>(&role.data[RoleNameRecord::TEXT_OFFSET])));
    PeerPacket const audio = peer.nextPacketOf(cmd_audio);
    ASSERT_EQ(cmd_audio, audio.cmd) << peer.transcript();
    EXPECT_EQ(0u, audio.data.size() % 65);  // whole GSM 6.10 blocks
    PeerPacket const info = peer.nextPacketOf(cmd_playerInfo);
    ASSERT_EQ(PlayerInfoRecord::BYTES, info.data.size()) << peer.transcript();
    EXPECT_EQ(5, int32At(info.data, 264));  // the seat
    EXPECT_EQ(3, int32At(info.data, 268));
    // The fourth to seventh arguments are doubles of eight bytes, at 284, 292, 300 and 308. The
    // eighth follows at 316 as a 32-bit number.
    EXPECT_EQ(1.5, doubleAt(info.data, 284));
    EXPECT_EQ(-2.25, doubleAt(info.data, 292));
    EXPECT_EQ(100.0, doubleAt(info.data, 300));
    EXPECT_EQ(45.0, doubleAt(info.data, 308));
    EXPECT_EQ(22, int32At(info.data, 316));
    EXPECT_EQ(11, int32At(info.data, 324));
    EXPECT_EQ(77, int32At(info.data, 352));
    // No new vcSendData is needed: the state goes out again with the following tick.
    ASSERT_TRUE(mClock->advance(500));
    EXPECT_EQ(cmd_playerInfo, peer.nextPacketOf(cmd_playerInfo).cmd);  // and again

    // Audio and chat from the server.
    FormatExchangeRecord pcm;
    pcm.formatTag = WaveFormat::TAG_PCM;
    pcm.samplesPerSec = 8000;
    pcm.bitsPerSample = 16;
    pcm.numChannels = 1;
    peer.command("send 1 16 " + VoiceTest::hexOf(pcm.toBytes()));
    // 320 samples at 8000 Hz are 40 ms, so the five packets carry 200 ms of sound.
    Bytes const sound = VoiceTest::bytesOfSamples(VoiceTest::squareWave(320, 12000));
    for (int i = 0; i < 5; ++i) {
        peer.command("send 1 32 " + VoiceTest::hexOf(sound));
    }
    peer.command("send 1 35 " + VoiceTest::hexOf(chatTextToBytes(u"Bob says: hello")));
    Tc_crcForm_main* const window = getMainWindow();
    // The packets travel in real time while the window's timers follow the manual clock, so each
    // pass moves the clock before it looks. A received line is shown with CR LF at its end.
    ASSERT_TRUE(waitUntil([&] {
        EXPECT_TRUE(mClock->advance(200));
        return window->control("c_re_chat").getWideText() == u"Bob says: hello\r\n";
    })) << peer.transcript();
    ASSERT_TRUE(waitUntil([&] {
        EXPECT_TRUE(mClock->advance(40));
        Bytes const played = playedBytes();
        // Silence is all zeros, so one byte that is not zero shows that sound came through. As
        // long as nothing was played, 0 < 0 is false and the wait goes on.
        return std::count(played.begin(), played.end(), 0) < static_cast<long>(played.size());
    })) << peer.transcript();

    // Chat to the server; push-to-mute with no key held keeps the microphone open.
    EXPECT_EQ("Talking", window->control("c_statusBar_main").getPanelText(1));
    // The text is entered and the action executed on the window's thread, as they would be for a
    // user.
    onWindow([](Tc_crcForm_main& w) {
        w.control("c_re_userText").setWideText(u"hi all");
        w.getSendAction().execute();
    });
    PeerPacket const chat = peer.nextPacketOf(cmd_userData);
    // The client puts its nickname before the text; the server gets the finished line.
    EXPECT_EQ(chatTextToBytes(u"Radu says: hi all"), chat.data) << peer.transcript();

    // The server drops the client, which connects again on its own within 10 s.
    peer.command("close 1");
    // The end of the connection is noticed in real time, so it is awaited first. Only then does
    // the clock move by the 10 s, or the wait for the reconnect might not have begun.
    ASSERT_TRUE(waitUntil([&] { return window->getLastStatus() == "Disconnected from server."; }));
    EXPECT_EQ(0, window->getConnectState());
    EXPECT_FALSE(window->getDisconnectAction().getEnabled());
    ASSERT_TRUE(mClock->advance(10000));
    ASSERT_TRUE(peer.arrives("connect 2", 120000)) << peer.transcript();
    EXPECT_EQ(cmd_hello, peer.nextPacketOf(cmd_hello).cmd);

    // A second start restarts the connection; a full server makes the client close it (the
    // refusal's status may be followed at once by the end of the connection's).
    peer.command("onhello serverfull");
    vcStart();
    // The old connection says bye before the new one is made, so a restart ends it in the same way
    // as vcStop.
    EXPECT_EQ(cmd_bye, peer.nextPacketOf(cmd_bye).cmd) << peer.transcript();
    ASSERT_TRUE(peer.arrives("connect 3", 120000)) << peer.transcript();
    ASSERT_TRUE(peer.arrives("closed 3", 120000)) << peer.transcript();

    // Stop says bye; close writes the settings.
    peer.command("onhello hello");
    vcStart();
    ASSERT_TRUE(peer.arrives("connect 4", 120000)) << peer.transcript();
    vcStop();
    EXPECT_EQ(cmd_bye, peer.nextPacketOf(cmd_bye).cmd) << peer.transcript();
    vcClose();
    EXPECT_EQ(nullptr, getMainWindow());
    std::string const ini = iniText();
    // The line break in the search text pins the whole value: without it "conf.recordTag=0" would
    // also match a longer number that begins with 0.
    EXPECT_NE(std::string::npos, ini.find("ip.srv.port=" + std::to_string(peer.port()) + "\n")) << ini;
    EXPECT_NE(std::string::npos, ini.find("gui.nickname=Radu\n")) << ini;
    EXPECT_NE(std::string::npos, ini.find("conf.recordTag=0\n")) << ini;
    EXPECT_NE(std::string::npos, ini.find("c_crcForm_main.width=455\n")) << ini;
    EXPECT_NE(std::string::npos, ini.find("wave.in.format=")) << ini;
    EXPECT_EQ(modeBefore, VoiceTest::fileMode(mFolder / "3rd/Tolvar_Voice_Conf.ini"));  // the host's file keeps its bits
}

TEST_F(VcApiTest, NoPushToTalkKeysAreWrittenIntoAFreshFile) {
    vcInit();
    // With no settings file in the folder, starting and closing must create one from the defaults.
    vcClose();
    std::string const ini = iniText();
    EXPECT_NE(std::string::npos, ini.find("ip.srv.addr=127.0.0.1\n")) << ini;
    // The prefix stands for all keys of that group, so not even one with a default value may
    // appear.
    EXPECT_EQ(std::string::npos, ini.find("cct.")) << ini;
    // The number is octal: a file that the client creates itself is readable and writable by its
    // owner only.
    EXPECT_EQ(0600, VoiceTest::fileMode(mFolder / "3rd/Tolvar_Voice_Conf.ini"));
}

TEST_F(VcApiTest, FifosInPlaceOfTheSettingsFilesNeitherBlockNorGetReplaced) {
    std::string const voiceConf = mFolder / "3rd/Tolvar_Voice_Conf.ini";
    std::string const hostConf = mFolder / "3rd/Tolvar_3D_Conf.ini";
    // The client has not run yet, so the folder must be made here to hold the two FIFOs.
    ASSERT_EQ(0, ::mkdir((mFolder / "3rd").c_str(), 0700));
    ASSERT_EQ(0, ::mkfifo(voiceConf.c_str(), 0600));
    ASSERT_EQ(0, ::mkfifo(hostConf.c_str(), 0600));
    // Capturing begins before the client starts, since the refusals are logged while it runs.
    VoiceTest::ErrorLogCapture log;
    // Opening a FIFO can block until the other end is opened too, which would hang the whole test
    // run, hence the time limit. The second function opens both for writing, which lets go of a
    // reader stuck in vcInit.
    EXPECT_TRUE(VoiceTest::returnsWithin(
        10000,
        [] {
            vcInit();
            vcClose();  // writes the settings
        },
        [&] {
            VoiceTest::openFifoForWriting(voiceConf);
            VoiceTest::openFifoForWriting(hostConf);
        }));
    for (std::string const& path : {voiceConf, hostConf}) {
        struct stat status {};
        // lstat looks at the entry itself and does not follow a link, so anything put in place of
        // the FIFO would be noticed.
        ASSERT_EQ(0, ::lstat(path.c_str(), &status)) << path;
        EXPECT_TRUE(S_ISFIFO(status.st_mode)) << path;
    }
    // Exactly one refusal is logged for each file, although vcClose also comes to writing the
    // voice settings.
    EXPECT_EQ(1u, log.countOf("Tolvar_Voice_Conf.ini\" refused (not a regular file)")) << log.text();
    EXPECT_EQ(1u, log.countOf("Tolvar_3D_Conf.ini\" refused (not a regular file)")) << log.text();
}
