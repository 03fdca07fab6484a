// The main window on its own loop, with its settings in a temporary folder, the File backend
// under a ManualClock and, where it connects, a fake conference server (fakeconfpeer.py).

#include "conference/chattext.h"
#include "forms/tc_crcform_main.h"
#include "network/packetheader.h"
#include "platform/utf16.h"
#include "ui/dialogresponder.h"
#include "ui/uifftdisplay.h"
#include "ui/uiloop.h"
#include "voiceclient/support/mainwindowtest.h"
#include "voiceclient/support/waituntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VESK::VoiceClient;
using VoiceTest::Bytes;
using VoiceTest::FakeConfPeer;
using VoiceTest::PeerPacket;

namespace {

using VoiceTest::doubleAt;
using VoiceTest::int32At;

/// Logs the message boxes and modal forms it answers.
class LoggingResponder : public DialogResponder {
public:
    // Returns at once with OK, and writes each box as one line, "box caption: text", so a test can
    // compare the whole log with a single string.
    int answerMessageBox(std::string const& caption, std::string const& text) override {
        log += "box " + caption + ": " + text + "\n";
        return UI_ID_OK;
    }
    std::string log;
};

/// Answers the font dialog with `answer`, OK or (having changed the font) Cancel as `ok` says,
/// and logs the font it was offered.
class FontResponder : public DialogResponder {
public:
    // The offered font is logged before it is overwritten, and it is overwritten even when the
    // answer is Cancel. A caller that took the font without looking at the result would therefore
    // show up in a test.
    bool answerFontDialog(UiFont& font) override {
        log += font.name + " " + std::to_string(font.size) + "\n";
        font = answer;
        return ok;
    }
    UiFont answer{"DejaVu Sans Mono", 14, UI_FONT_BOLD};
    bool ok = true;
    std::string log;
};

// The window lives on mLoop, so the tests build it and act on it through `on` and read most
// results straight from the test thread afterwards. Time moves only when a test advances the
// manual clock, while traffic with the fake peer runs in real time and has to be waited for.
class Tc_crcForm_mainTest : public VoiceTest::AudioTest {
protected:
    void SetUp() override {
        AudioTest::SetUp();
        // The second buffer is 25 chunks of 640 zero bytes. At 8000 Hz, 16 bit, mono, 640 bytes
        // are 320 samples or 40 ms, so the 25 chunks make one second of silence.
        useFiles(VoiceTest::monoPcm(), Bytes(640 * 25, 0));
        mLoop = std::make_unique<UiLoop>("window test");
    }
    void TearDown() override {
        // The loop stops first so that no timer or queued work can reach the window while it is
        // destroyed. The window then goes before the loop, because it was constructed with a
        // reference to it.
        mLoop->stop();
        mWindow.reset();
        mLoop.reset();
        // The key state provider and the dialog responder are set through free functions, outside
        // the fixture, so they are cleared here to keep one test's answers from reaching the next.
        setKeyStateProvider(nullptr);
        setDialogResponder(nullptr);
        AudioTest::TearDown();
    }

    std::string iniPath() const { return mFolder / "3rd/Tolvar_Voice_Conf.ini"; }

    /// The window on settings `settings` (none: no file), shown when `show`.
    void create(std::string const& settings = std::string(), bool show = true) {
        // Empty settings write nothing, so a test that passes none starts the window without an
        // INI file and sees the built-in defaults.
        if (!settings.empty()) {
            VoiceTest::writeThirdPartyFile(mFolder.path(), "Tolvar_Voice_Conf.ini", settings);
        }
        // Construction and the first show run as one piece of work on the loop, so no timer event
        // can be handled between the two.
        on([&] {
            mWindow.reset(new Tc_crcForm_main(*mLoop, iniPath()));
            if (show) {
                mWindow->show();
            }
        });
    }

    /// A fake TCP server that answers hellos, and the window on settings that reach it.
    void createConnectable(std::string const& more = std::string()) {
        mPeer.reset(new FakeConfPeer("server", "tcp"));
        ASSERT_TRUE(mPeer->started());
        // The peer's answer to a hello is set before the window exists, so it is in place however
        // early a test connects.
        mPeer->command("onhello hello");
        create(VoiceTest::clientSettings(mPeer->port(), more));
    }

    /// Connects through the action and takes the hello, the JoinRecord and the format.
    void connectAndJoin() {
        on([&] { mWindow->getConnectAction().execute(); });
        ASSERT_EQ(cmd_hello, mPeer->nextPacket().cmd) << mPeer->transcript();
        ASSERT_EQ(cmd_userData, mPeer->nextPacket().cmd) << mPeer->transcript();
        ASSERT_EQ(cmd_format, mPeer->nextPacket().cmd) << mPeer->transcript();
    }

    // The lambdas passed in capture locals by reference and the tests use the results on the next
    // line, so this relies on invoke having finished the work when it returns. A loop that refuses
    // the work fails the assertion.
    void on(std::function<void()> const& work) { ASSERT_TRUE(mLoop->invoke(work)); }
    UiControl& control(std::string const& name) { return mWindow->control(name); }
    // Hands a packet straight to the window's handler on the loop, so replies and chat can be
    // tested without a server or a connection.
    void receive(unsigned char cmd, Bytes const& data) {
        on([&] { mWindow->onClientPacket(cmd, data.data(), static_cast<unsigned>(data.size())); });
    }

    // Members are destroyed in reverse order, so the window also goes before its loop when only
    // the fixture's destructor does the cleaning up.
    std::unique_ptr<UiLoop> mLoop;
    std::unique_ptr<Tc_crcForm_main> mWindow;
    std::unique_ptr<FakeConfPeer> mPeer;
};

}  // namespace

TEST_F(Tc_crcForm_mainTest, StartsWithItsActionsAndTimersAsDesigned) {
    // The window is created but not shown, which separates what the constructor sets up from what
    // showing adds: the player info and connect timers already run, while the update timer waits
    // for show().
    create(std::string(), false);
    EXPECT_EQ("&Connect", mWindow->getConnectAction().getCaption());
    EXPECT_EQ("&Disconect", mWindow->getDisconnectAction().getCaption());
    EXPECT_TRUE(mWindow->getConnectAction().getEnabled());
    EXPECT_FALSE(mWindow->getDisconnectAction().getEnabled());
    EXPECT_FALSE(mWindow->getSendAction().getEnabled());
    EXPECT_TRUE(mWindow->getAudioSetupAction().getEnabled());
    EXPECT_FALSE(mWindow->getUpdateTimer().getEnabled());
    EXPECT_FALSE(mWindow->getTickCountTimer().getEnabled());
    EXPECT_TRUE(mWindow->getPlayerInfoTimer().getEnabled());
    EXPECT_TRUE(mWindow->getConnectTimer().getEnabled());
    // In milliseconds: update, tick count, player info, connect. The clock steps in the other
    // tests are built on these values: 5 chunks of 40 ms give one update, 120 ms give three ticks,
    // 500 ms one player state and 10000 ms one connect step.
    EXPECT_EQ((std::vector<unsigned>{200, 40, 500, 10000}),
              (std::vector<unsigned>{mWindow->getUpdateTimer().getInterval(), mWindow->getTickCountTimer().getInterval(),
                                     mWindow->getPlayerInfoTimer().getInterval(),
                                     mWindow->getConnectTimer().getInterval()}));
    EXPECT_EQ(25u, getAudioChunksPerSecond());
    // This is the codec before the window is shown. Once shown without a settings file, the format
    // label reads PCM, as the next test checks.
    EXPECT_EQ(WaveFormat::TAG_GSM610, mWindow->getClient().getCodecIn().getFormatTag());

    on([&] { mWindow->show(); });
    EXPECT_TRUE(mWindow->getUpdateTimer().getEnabled());
}

TEST_F(Tc_crcForm_mainTest, ShowingFillsTheControlsFromTheSettingsAndOpensAtOnePlace) {
    struct Case {
        char const* name;
        std::string settings;
        std::vector<std::string> texts;  // address, port, nickname, room, key
        int connType;
        int sd;
        bool fft;
        char const* format;
    };
    // Holds a value for each control that differs from its default, plus a left edge and a width
    // that the window must not take over when it opens.
    std::string const stored =
        "[settings]\nip.srv.addr=10.1.2.3\nip.srv.port=4000\ngui.nickname=Ann\ngui.roomID=Lobby\ngui.roomKey=77\n"
        "ip.connType=1\nwave.sd.index=2\ngui.enableFFT=0\nc_crcForm_main.left=5\nc_crcForm_main.width=900\n"
        "[waveAudio]\nwave.in.format=" +
        std::string(VoiceTest::gsmFormatBase64()) + "\n";
    for (Case const& c : {Case{"no file", "", {"127.0.0.1", "17900", "Radu", "74", "5283"}, 0, 4, true,
                               "PCM 8000 Hz, 16 bit, mono"},
                          Case{"stored", stored, {"10.1.2.3", "4000", "Ann", "Lobby", "77"}, 1, 2, false,
                               "GSM 6.10 8000 Hz, mono"}}) {
        SCOPED_TRACE(c.name);
        create(c.settings);
        EXPECT_EQ(c.texts, (std::vector<std::string>{control("c_edit_srvAddr").getText(),
                                                     control("c_edit_srvPort").getText(),
                                                     control("c_edit_nickname").getText(),
                                                     control("c_edit_roomNameID").getText(),
                                                     control("c_edit_roomPassKey").getText()}));
        EXPECT_EQ(c.connType, control("c_comboBox_connType").getItemIndex());
        EXPECT_EQ(c.sd, control("c_comboBox_sd").getItemIndex());
        EXPECT_EQ(c.fft, control("c_cb_enableGraphics").getChecked());
        EXPECT_EQ(c.format, control("c_label_format").getText());
        // Both cases expect the same place and size, although the stored settings ask for left=5
        // and width=900. The bounds in the file do not move the window on opening.
        UiBounds const bounds = mWindow->getBounds();
        EXPECT_EQ((std::vector<int>{100, 100, 455, 410}),
                  (std::vector<int>{bounds.left, bounds.top, bounds.width, bounds.height}));
        EXPECT_EQ(std::make_pair(454, 380), mWindow->getMinSize());

        // Five chunks of 40 ms make the 200 ms of the update timer, and the status panels are
        // filled by that update.
        advanceChunks(5);  // one update
        UiControl& status = control("c_statusBar_main");
        // The amount of memory changes from run to run, so only the start and the end of the text
        // are fixed. A find() result of 0 means the panel begins with "Mem: ".
        EXPECT_EQ(0u, status.getPanelText(0).find("Mem: ")) << status.getPanelText(0);
        EXPECT_EQ(" KB", status.getPanelText(0).substr(status.getPanelText(0).size() - 3));
        EXPECT_EQ("Not connected", status.getPanelText(1));
        EXPECT_EQ("Received/Sent:  0 / 0 packets.", status.getPanelText(2));
        EXPECT_FALSE(control("c_checkBox_rec").getEnabled());
        EXPECT_EQ(c.fft, static_cast<UiFftDisplay&>(control("c_band_in")).getActive());
        // The same order as in TearDown: stop the loop, drop the window, then replace the loop.
        // The next case needs a running loop and must not inherit a window from this one.
        mLoop->stop();
        mWindow.reset();
        mLoop = std::make_unique<UiLoop>("window test");
    }
}

TEST_F(Tc_crcForm_mainTest, ClosingWritesTheShownSettingsPrivatelyAndTheWindowStateBeforeItsBounds) {
    create();
    // The edits and the close run as one piece of work, so no timer fires in between and the file
    // reflects exactly these values. Controls left alone, such as the port and the room, must be
    // written with their defaults.
    on([&] {
        control("c_edit_srvAddr").setText("10.0.0.9");
        control("c_edit_nickname").setText("Bea");
        control("c_comboBox_connType").setItemIndex(1);
        control("c_cb_enableGraphics").setChecked(false);
        mWindow->setWindowState(UI_WS_MAXIMIZED);
        mWindow->close();
    });
    std::string const file = VeskTest::readTextFile(iniPath());
    // Each expected line carries its line break, so "left=100" cannot be satisfied by a longer
    // number such as 1000. The bounds are the normal ones, 100 and 455 by 410, although the window
    // was maximized when it closed.
    for (char const* line : {"ip.srv.addr=10.0.0.9\n", "ip.srv.port=17900\n", "gui.nickname=Bea\n", "gui.roomID=74\n",
                             "gui.roomKey=5283\n", "ip.connType=1\n", "wave.sd.index=4\n", "gui.enableFFT=0\n",
                             "conf.recordTag=0\n", "c_crcForm_main.windowState=2\n", "c_crcForm_main.left=100\n",
                             "c_crcForm_main.width=455\n", "c_crcForm_main.height=410\n"}) {
        EXPECT_NE(std::string::npos, file.find(line)) << line << "\n" << file;
    }
    // The window state is written as maximized (2), yet the window is back to normal after
    // closing. The position of the lines shows that the state is recorded before the bounds.
    EXPECT_LT(file.find("c_crcForm_main.windowState="), file.find("c_crcForm_main.left="));
    // Closing must not add push-to-talk keys (cct.) or docking keys that the file did not have.
    EXPECT_EQ(std::string::npos, file.find("cct."));
    EXPECT_EQ(std::string::npos, file.find(".docked"));
    EXPECT_EQ(UI_WS_NORMAL, mWindow->getWindowState());
    // Mode 0600 lets only the owner read and write the file, which holds the room key.
    EXPECT_EQ(0600, VoiceTest::fileMode(iniPath()));
    EXPECT_FALSE(mWindow->getUpdateTimer().getEnabled());
}

TEST_F(Tc_crcForm_mainTest, RoomRepliesReportTheirOutcomeAndMoveTheSeatAndState) {
    // Action 1 takes a seat and action 2 gives it back. Result 0 is success, and the negative
    // results select a message. An unlisted result for action 1 (-6) and an unknown action (3)
    // must leave status, seat and state untouched.
    struct Case {
        int32_t action;
        int32_t result;
        char const* status;  // "" : nothing reported
        int state;           // after the reply, from state 1
    };
    create();
    for (Case const& c : std::vector<Case>{
             {1, 0, "Allocated seat #7 at room [lobby] playerNr: 3", 2},
             {2, 0, "Released seat #7 at room [lobby] playerNr: 3", 0},
             {1, -1, "Server is out of clients, please try again later.", 1},
             {1, -2, "Room [lobby] is out of seats, please try again later.", 1},
             {1, -3, "Room [lobby] does not exist.", 1},
             {1, -4, "Invalid password/key for room [lobby]", 1},
             {1, -5, "This action was forbidden in room [lobby]", 1},
             {1, -6, "", 1},
             {2, -9, "Unable to leave the room [lobby]; error code=-9", 1},
             {3, 0, "", 1},
         }) {
        SCOPED_TRACE(std::to_string(c.action) + " " + std::to_string(c.result));
        on([&] {
            // The text is no number, so the connect attempt ends without a network connection, but
            // the timer step still moves the state from 0 to 1, which is where each reply has to
            // start.
            control("c_edit_clientname").setText("none");  // the timer's connect ends at once
            mWindow->connectTimer();                       // state 0 -> 1
            // Set after the timer step, because the failed connect reports a status of its own.
            // For the cases that report nothing, "before" must still be there after the reply.
            mWindow->showStatus("before");
            mWindow->getPlayerInfo().seat = 0;
        });
        receive(cmd_userData, VoiceTest::roomReplyBytes(c.action, c.result, "lobby", 7, 3));
        EXPECT_EQ(*c.status ? c.status : "before", mWindow->getLastStatus());
        EXPECT_EQ(c.state, mWindow->getConnectState());
        // Only a successful allocation stores the seat from the reply, here 7. Each other case,
        // the release included, must leave the 0 set above.
        EXPECT_EQ(c.status == std::string("Allocated seat #7 at room [lobby] playerNr: 3") ? 7 : 0,
                  mWindow->getPlayerInfo().seat);
        // Brings the state back to 0 for the next case. After a reply that left it at 1, the next
        // timer step would go from 1 to 0 instead of from 0 to 1.
        on([&] { mWindow->disconnect(); });
    }
    // A room name that fills its 256 bytes is read within them.
    receive(cmd_userData, VoiceTest::roomReplyBytes(1, -3, std::string(300, 'r'), 0, 0));
    // The reply is built from 300 letters, of which the message may show 256. Reading on for a
    // terminator would run into the fields that follow the name.
    EXPECT_EQ("Room [" + std::string(256, 'r') + "] does not exist.", mWindow->getLastStatus());

    receive(cmd_serverFull, Bytes());
    EXPECT_EQ("Server is out of seats.", mWindow->getLastStatus());
}

TEST_F(Tc_crcForm_mainTest, ReceivedChatWaitsInABoundedQueueAndIsAppendedWithLineBreaks) {
    create();
    // A text of exactly 276 bytes is a room reply, never chat.
    receive(cmd_userData, Bytes(RoomReply::BYTES, 'a'));
    receive(cmd_userData, Bytes(1, 'x'));                                // too short
    receive(cmd_userData, chatTextToBytes(u"Ann says: hi"));
    Bytes odd = chatTextToBytes(u"ok");
    odd.push_back('!');                                                   // a last odd byte
    receive(cmd_userData, odd);
    receive(cmd_userData, chatTextToBytes(std::u16string(2000, u'z')));  // cut
    // Received chat only waits in the queue until the next update, which 5 chunks bring about. The
    // single byte is less than one UTF-16 unit and leaves no line, the odd last byte is dropped,
    // and 2000 letters come out as 1024.
    advanceChunks(5);
    EXPECT_EQ(u"Ann says: hi\r\nok\r\n" + std::u16string(1024, u'z') + u"\r\n", control("c_re_chat").getWideText());

    // All 256 texts are queued in one piece of work on the loop, so the update timer cannot empty
    // the queue halfway. The queue takes 255 and refuses the last one.
    on([&] {
        control("c_re_chat").setWideText(std::u16string());
        for (int i = 0; i < 256; ++i) {
            EXPECT_EQ(i < 255, mWindow->queueIncomingText(u"t\0", 2)) << i;
        }
        mWindow->flushIncomingText();
    });
    // Each text is two bytes, one UTF-16 unit, and gains CR and LF when it is appended: 255 texts
    // of 3 units make 765.
    EXPECT_EQ(255u * 3, control("c_re_chat").getWideText().size());

    // The history keeps its last 65535 units.
    on([&] {
        // The old 65000 units, the new 1000 and the line break of 2 add up to 66002, so the oldest
        // 467 must go to leave 65535. The check on the last 1002 units shows that the cut is made
        // at the front.
        control("c_re_chat").setWideText(std::u16string(65000, u'o'));
        Bytes const text = chatTextToBytes(std::u16string(1000, u'n'));
        mWindow->queueIncomingText(text.data(), static_cast<unsigned>(text.size()));
        mWindow->flushIncomingText();
    });
    std::u16string const history = control("c_re_chat").getWideText();
    EXPECT_EQ(65535u, history.size());
    EXPECT_EQ(std::u16string(1000, u'n') + u"\r\n", history.substr(history.size() - 1002));
}

TEST_F(Tc_crcForm_mainTest, SilenceDetectionFollowsTheList) {
    struct Case {
        int item;
        SilenceDetectionMode mode;
        int level;
    };
    create();
    // Items 1 to 3 are the same detector at rising levels, item 4 is the DSP, and item 0 and no
    // selection (-1) both turn detection off. A level of -1 in the table means there is no level
    // to check.
    for (Case const& c : std::vector<Case>{{1, unasdm_VC, 100}, {2, unasdm_VC, 800}, {3, unasdm_VC, 2000},
                                           {4, unasdm_DSP, -1}, {0, unasdm_none, -1}, {-1, unasdm_none, -1}}) {
        SCOPED_TRACE(c.item);
        on([&] { control("c_comboBox_sd").choose(c.item); });
        TunavclWaveInDevice& waveIn = mWindow->getClient().getWaveIn();
        EXPECT_EQ(c.mode, waveIn.getSilenceDetectionMode());
        if (c.level >= 0) {
            int level = 0;
            unsigned activeTime = 0;
            mWindow->getClient().getSilenceParams(level, activeTime);
            EXPECT_EQ(c.level, level);
            // The active time is the same 100 for all three levels; only the level depends on the
            // chosen item.
            EXPECT_EQ(100u, activeTime);
        }
    }
}

TEST_F(Tc_crcForm_mainTest, TheRecordListRunsTheTickCounter) {
    create();
    on([&] { control("audioProcessingCB").choose(1); });
    EXPECT_TRUE(mWindow->getTickCountTimer().getEnabled());
    // Three intervals of 40 ms, so the counter shows 3.
    ASSERT_TRUE(mClock->advance(120));
    EXPECT_EQ("3", control("tickCountEdit").getText());
    // The count stands still on this item but is kept, whereas choosing item 0 below stops the
    // timer and sets the count back to 0.
    on([&] { control("audioProcessingCB").choose(4); });  // the empty item hides the counter
    ASSERT_TRUE(mClock->advance(40));
    EXPECT_EQ("3", control("tickCountEdit").getText());
    on([&] { control("audioProcessingCB").choose(0); });
    EXPECT_FALSE(mWindow->getTickCountTimer().getEnabled());
    EXPECT_EQ("0", control("tickCountEdit").getText());

    // In the review list, item 1 keeps a number typed by the user and item 0 resets it to 0.
    on([&] {
        control("tickCountEdit").setText("9");
        control("audioProcessingReviewCB").choose(1);
    });
    EXPECT_EQ("9", control("tickCountEdit").getText());
    on([&] { control("audioProcessingReviewCB").choose(0); });
    EXPECT_EQ("0", control("tickCountEdit").getText());
}

TEST_F(Tc_crcForm_mainTest, AboutNamesTheClientAndExitClosesTheWindow) {
    auto responder = std::make_shared<LoggingResponder>();
    setDialogResponder(responder);
    create();
    on([&] { control("mi_help_about").click(); });
    EXPECT_EQ("box About QEL voice client: Tolvar QEL voice client\n", responder->log);
    on([&] { control("mi_file_exit").click(); });
    EXPECT_FALSE(mWindow->getVisible());
    // No settings file was written before the window opened, so finding one with this mode shows
    // that leaving through the menu saves the settings just as closing does.
    EXPECT_EQ(0600, VoiceTest::fileMode(iniPath()));
}

TEST_F(Tc_crcForm_mainTest, TheFontButtonGivesTheChosenFontToBothRichEditsAndKeepsTheirTexts) {
    create();
    on([&] {
        control("c_re_chat").setWideText(u"Radu says: hi\r\n");
        control("c_re_userText").setWideText(u"h\u00e9llo");
    });
    UiControl* const button = mWindow->findControl("c_button_chooseFont");
    ASSERT_NE(nullptr, button);
    // Both helpers read the two edits afresh at each call, so the comparisons below see the state
    // after the latest click.
    auto const fonts = [&] {
        return std::vector<UiFont>{control("c_re_chat").getFont(), control("c_re_userText").getFont()};
    };
    auto const texts = [&] {
        return std::vector<std::u16string>{control("c_re_chat").getWideText(), control("c_re_userText").getWideText()};
    };
    std::vector<std::u16string> const before = texts();

    on([&] { EXPECT_TRUE(button->click()); });  // the default responder cancels
    // Two default-constructed fonts: a cancelled dialog leaves both edits as they were created.
    EXPECT_EQ(std::vector<UiFont>(2), fonts());

    auto responder = std::make_shared<FontResponder>();
    setDialogResponder(responder);
    responder->ok = false;  // changes the offered font, then cancels
    on([&] { button->click(); });
    EXPECT_EQ(std::vector<UiFont>(2), fonts());

    responder->ok = true;
    on([&] { button->click(); });
    EXPECT_EQ(std::vector<UiFont>(2, responder->answer), fonts());
    EXPECT_EQ(before, texts());

    responder->answer = UiFont{"DejaVu Serif", 10, UI_FONT_ITALIC | UI_FONT_UNDERLINE};
    on([&] { button->click(); });
    EXPECT_EQ(std::vector<UiFont>(2, responder->answer), fonts());
    EXPECT_EQ(before, texts());
    // Three clicks went to this responder. The first two were offered the default font, with no
    // name and size 0, because the first of them was cancelled. The third was offered the font
    // accepted by the second.
    EXPECT_EQ(" 0\n 0\nDejaVu Sans Mono 14\n", responder->log);  // each offer starts from the chat's font
}

TEST_F(Tc_crcForm_mainTest, APlayerNumberThatIsNoDecimalIntegerEndsTheConnectBeforeAnythingChanged) {
    create();
    // No digits, nothing at all, a hexadecimal form, a value beyond 2147483647 and a leading
    // space: the number has to be wholly decimal and fit in 32 bits.
    for (char const* text : {"abc", "", "0x10", "99999999999", " 3"}) {
        SCOPED_TRACE(text);
        on([&] {
            // Clears the message of the previous round, so the text checked below must come from
            // this attempt.
            mWindow->showStatus("");
            control("c_edit_clientname").setText(text);
            mWindow->getConnectAction().execute();
        });
        EXPECT_EQ("Invalid player number.", mWindow->getLastStatus());
        EXPECT_TRUE(mWindow->getConnectAction().getEnabled());
        EXPECT_FALSE(mWindow->getDisconnectAction().getEnabled());
        EXPECT_FALSE(mWindow->getClient().getIpClient().getActive());
    }
}

TEST_F(Tc_crcForm_mainTest, TestModeSendsThePlayerStateOfTheControlsEveryHalfSecond) {
    SKIP_WITHOUT_PYTHON();
    createConnectable();
    // The item is set with setItemIndex, not choose as in the tick counter test. The count of 1234
    // has to stay as typed until the packet is built, so the tick counter must not be running.
    on([&] {
        control("c_edit_clientname").setText("6");
        control("persIDEdit").setText("41");
        control("xPosEdit").setText("-12");
        control("headingEdit").setText("90");
        control("tickCountEdit").setText("1234");
        control("recordCD").setChecked(true);
        control("replayCB").setChecked(true);
        control("audioProcessingCB").setItemIndex(2);
    });
    connectAndJoin();
    ASSERT_TRUE(mClock->advance(500));
    PeerPacket const info = mPeer->nextPacketOf(cmd_playerInfo);
    // Asserted before the fields are read, since the offsets below reach as far as byte 355 of the
    // record.
    ASSERT_EQ(PlayerInfoRecord::BYTES, info.data.size()) << mPeer->transcript();
    // The fields are read at fixed byte offsets, so these lines pin the layout of the record on
    // the wire. Reordering or padding its members moves the values and fails here.
    EXPECT_EQ(6, int32At(info.data, 268));
    EXPECT_EQ(41, int32At(info.data, 272));
    EXPECT_EQ(1, int32At(info.data, 280));  // p_status
    EXPECT_EQ(-12.0, doubleAt(info.data, 284));
    EXPECT_EQ(90.0, doubleAt(info.data, 308));
    EXPECT_EQ(1, int32At(info.data, 328));  // record wins over replay
    EXPECT_EQ(2, int32At(info.data, 332));
    EXPECT_EQ(1234, int32At(info.data, 352));
}

TEST_F(Tc_crcForm_mainTest, ConnectTimerRetriesUntilSeatedAndAgainAfterTheSeatIsReleased) {
    SKIP_WITHOUT_PYTHON();
    createConnectable();
    ASSERT_TRUE(mClock->advance(10000));  // state 0 -> 1: connects
    ASSERT_EQ(cmd_hello, mPeer->nextPacketOf(cmd_hello).cmd) << mPeer->transcript();
    EXPECT_EQ(1, mWindow->getConnectState());
    // One timer interval is all the time a connection gets to obtain a seat. The same timer drives
    // both steps: from state 0 it connects, from state 1 it gives up, so a retry comes every 20
    // seconds.
    ASSERT_TRUE(mClock->advance(10000));  // no seat came: 1 -> 0, disconnects
    EXPECT_EQ(cmd_bye, mPeer->nextPacketOf(cmd_bye).cmd) << mPeer->transcript();
    EXPECT_EQ(0, mWindow->getConnectState());
    ASSERT_TRUE(mClock->advance(10000));  // and connects again
    EXPECT_TRUE(mPeer->arrives("connect 2", 120000)) << mPeer->transcript();
    EXPECT_EQ(cmd_hello, mPeer->nextPacketOf(cmd_hello).cmd) << mPeer->transcript();

    // The reply goes out on the second connection, as the first one has said goodbye. It grants
    // seat 2 in room 74, which moves the window to state 2.
    mPeer->command("send 2 35 " + VoiceTest::hexOf(VoiceTest::roomReplyBytes(1, 0, "74", 2, 0)));
    // The reply travels over a real socket, which the manual clock does not control, so the test
    // polls for the state before it moves the clock on.
    ASSERT_TRUE(VoiceTest::waitUntil([&] { return mWindow->getConnectState() == 2; })) << mPeer->transcript();
    // Two connect intervals pass. In state 2 the timer must neither disconnect nor open a third
    // connection, so the wait for "connect 3" is kept short and has to fail.
    ASSERT_TRUE(mClock->advance(20000));  // seated: no cycling, but the player state keeps going
    EXPECT_FALSE(mPeer->arrives("connect 3", 200));
    EXPECT_EQ(cmd_playerInfo, mPeer->nextPacketOf(cmd_playerInfo).cmd);

    // Giving up the seat puts the state at 0, from where the next timer step connects for the
    // third time.
    mPeer->command("send 2 35 " + VoiceTest::hexOf(VoiceTest::roomReplyBytes(2, 0, "74", 2, 0)));
    ASSERT_TRUE(VoiceTest::waitUntil([&] { return mWindow->getConnectState() == 0; })) << mPeer->transcript();
    EXPECT_EQ("Released seat #2 at room [74] playerNr: 0", mWindow->getLastStatus());
    ASSERT_TRUE(mClock->advance(10000));
    EXPECT_TRUE(mPeer->arrives("connect 3", 120000)) << mPeer->transcript();
}

TEST_F(Tc_crcForm_mainTest, AServerFullDisconnectsAndTheTimersRetrySaysHelloBeforeAnyPlayerState) {
    SKIP_WITHOUT_PYTHON();
    // Over UDP no lost connection is ever reported: the refusal alone must end the attempt.
    mPeer.reset(new FakeConfPeer("server", "udp"));
    ASSERT_TRUE(mPeer->started());
    mPeer->command("onhello serverfull");
    std::string settings = VoiceTest::clientSettings(mPeer->port());
    // The shared settings select connection type 1. The 13 characters of that entry are replaced
    // to select type 0, to match the UDP peer.
    settings.replace(settings.find("ip.connType=1"), 13, "ip.connType=0");
    create(settings);
    // The player state sent at the worst moment: as soon as the stream may send at all.
    std::atomic<int> sentOnConnect{0};
    mWindow->getClient().getIpClient().setOnClientConnect([&](unavclInOutPipe*, unsigned, bool) {
        sentOnConnect += mWindow->getClient().sendPlayerInfoRecord(PlayerInfoRecord()) == 0 ? 1 : 0;
    });
    ASSERT_TRUE(mClock->advance(10000));  // state 0 -> 1: connects
    // The line returned by the peer must begin with this text, so a player state that overtook the
    // first packet would fail the comparison.
    EXPECT_EQ(0u, mPeer->waitFor("packet 1 ").find("packet 1 1 ")) << mPeer->transcript();
    ASSERT_TRUE(VoiceTest::waitUntil([&] {
        return mWindow->getLastStatus() == "Server is out of seats.";
    })) << mPeer->transcript();
    // The refusal itself puts the state at 0. If it stayed at 1, the next timer step would only
    // disconnect, and the retry expected below would come one interval late.
    EXPECT_EQ(0, mWindow->getConnectState());
    EXPECT_FALSE(mWindow->getDisconnectAction().getEnabled()) << "no player state goes to the closed stream";
    EXPECT_TRUE(mWindow->getConnectAction().getEnabled());
    // The refused connection's connect event, run by the loop only now, changes nothing.
    on([&] { mWindow->onClientSocketEvent(unaseClientConnect, false); });
    EXPECT_EQ(0, mWindow->getConnectState());

    // The peer's behaviour changes before the clock moves, so the second attempt already meets a
    // server that accepts it.
    mPeer->command("onhello hello");
    ASSERT_TRUE(mClock->advance(10000));  // the timer's next step connects again
    ASSERT_TRUE(mPeer->arrives("connect 2", 120000)) << mPeer->transcript();
    EXPECT_EQ(0u, mPeer->waitFor("packet 2 ").find("packet 2 1 ")) << mPeer->transcript();
    // The second wait returns the next line for connection 2, so the two checks together fix the
    // order in which its packets arrived.
    EXPECT_EQ(0u, mPeer->waitFor("packet 2 ").find("packet 2 80 ")) << mPeer->transcript();
    // The packet can reach the peer before the callback that sent it has counted it.
    EXPECT_TRUE(VoiceTest::waitUntil([&] { return sentOnConnect.load() == 2; })) << sentOnConnect.load();
    EXPECT_EQ(1, mWindow->getConnectState());
}

TEST_F(Tc_crcForm_mainTest, PushToTalkOpensTheMicrophoneOnlyAsTheHotKeyAndModeSay) {
    SKIP_WITHOUT_PYTHON();
    struct Case {
        char const* name;
        char const* settings;
        std::set<int> held;
        bool muted;
    };
    // The key sits in the low bits and the modifiers above it: 0x4000 stands for Control and
    // 0x2000 (8192) for Shift, so Control+T is 0x4054.
    int const ctrlT = 0x4000 | 'T';
    auto keys = std::make_shared<VoiceTest::HeldKeys>();
    setKeyStateProvider(keys);
    // With -1 the feature is on. Mode 0 opens the microphone while the key is held, mode 1 closes
    // it while held, and mode 2 leaves it open. A hot key of 0 never counts as held, which in mode
    // 0 means muted.
    std::vector<Case> const cases = {
        {"off", "cct.enabled=0\n", {}, false},
        {"talk, not held", "cct.enabled=-1\n", {}, true},
        {"talk, held", "cct.enabled=-1\n", {UI_KEY_CONTROL, 'T'}, false},
        {"talk, key without its modifier", "cct.enabled=-1\n", {'T'}, true},
        {"mute, held", "cct.enabled=-1\ncct.mode=1\n", {UI_KEY_CONTROL, 'T'}, true},
        {"mute, not held", "cct.enabled=-1\ncct.mode=1\n", {}, false},
        {"other mode", "cct.enabled=-1\ncct.mode=2\n", {}, false},
        {"hot key 0 names nothing", "cct.enabled=-1\ncct.hotkey=0\n", {UI_KEY_CONTROL, 'T'}, true},
        {"shift alone", "cct.enabled=-1\ncct.hotkey=8192\n", {UI_KEY_SHIFT}, false},
    };
    createConnectable();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // The held keys are set before connect(), since the muting is checked right after it,
        // before the clock has moved.
        keys->hold(c.held);
        // Puts all three entries back to their starting values, because the INI keeps what the
        // previous case wrote and each case names only the entries it changes.
        on([&] {
            IniStorage& ini = mWindow->getIni();
            ini.writeText("cct.enabled", "0");
            ini.writeText("cct.mode", "0");
            ini.writeInt("cct.hotkey", ctrlT);
        });
        on([&] {
            IniStorage& ini = mWindow->getIni();
            std::string const settings = c.settings;
            // Splits the text into key and value: "cct.enabled=-1\n" gives "cct.enabled" and "-1",
            // and the next line starts at 15. Each line must end with a line break. Without one,
            // end would be npos, start would wrap to 0 and the loop would never finish.
            for (std::size_t start = 0; start < settings.size();) {
                std::size_t const end = settings.find('\n', start);
                std::string const line = settings.substr(start, end - start);
                ini.writeText(line.substr(0, line.find('=')), line.substr(line.find('=') + 1));
                start = end + 1;
            }
            mWindow->connect();  // a connect reads the push-to-talk settings again
        });
        EXPECT_EQ(c.muted, !mWindow->getClient().getWaveIn().getEnableDataProcessing());
        // The microphone follows at once, but the panel text changes only with the next update, 5
        // chunks later.
        advanceChunks(5);
        EXPECT_EQ(c.muted ? "Muted" : "Talking", control("c_statusBar_main").getPanelText(1));
    }
}
