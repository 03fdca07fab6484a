// The audio configuration dialog on the pipes of a conference client set up as the main window
// leaves them (GSM 6.10 at 8000 Hz mono, silence detection by DSP), a scripted device list, an
// INI file in a temporary folder and a scripted responder standing in for the user.

#include "audio/fileaudiobackend.h"
#include "conference/unaconfclientclass.h"
#include "forms/tc_form_common_audioconfig.h"
#include "platform/inistorage.h"
#include "support/tempdirectory.h"
#include "ui/dialogresponder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::VoiceClient;
using VeskTest::readTextFile;
using VeskTest::TempDirectory;
using VeskTest::writeTextFile;

namespace {

// Serves both as the default format given to each dialog and as the PCM side the pipes are
// expected to have, so the two cannot drift apart.
WaveFormat const MONO = WaveFormat::pcm(8000, 16, 1);

/// Two devices each way, the second without a name; only input device 0 has a mixer (#3).
class ListedBackend : public FileAudioBackend {
public:
    // The paths lead nowhere on purpose: these tests need only device names and mixer numbers, no
    // sound.
    ListedBackend() : FileAudioBackend("/nonexistent/in.wav", "/nonexistent/out.wav") {}
    // The empty second name makes the dialog invent one, such as "WaveIn Device #1".
    std::vector<std::string> getDeviceNames(bool input) override { return {input ? "Headset mic" : "Headset", ""}; }
    // Gives 3 for input device 0 and -1, meaning no mixer, for each other device in either
    // direction.
    int getMixerId(bool input, int deviceId) override { return input && deviceId == 0 ? 3 : -1; }
};

/// The user: acts on the modal dialog as `onForm` says, answers the format chooser with
/// `chosenFormat` (Cancel when unset) and the file dialog with `libraryFile` (Cancel when
/// empty), and logs the boxes and dialogs it saw.
class User : public DialogResponder {
public:
    int answerMessageBox(std::string const& caption, std::string const& text) override {
        log += "box " + caption + ": " + text + "\n";
        return UI_ID_OK;
    }
    // Runs while the dialog is modal, so onForm can operate its controls as a user would. If it
    // returns without pressing a button, or is not set, the dialog ends as cancelled.
    void answerModalForm(UiForm& form) override {
        log += "form " + form.getCaption() + "\n";
        if (onForm) {
            onForm(form);
        }
    }
    bool answerFileDialog(UiFileDialog& dialog) override {
        log += "file " + dialog.getTitle() + "\n";
        // The name is set even when it is empty; the returned value is what tells the dialog
        // whether a library was chosen.
        dialog.setFileName(libraryFile);
        return !libraryFile.empty();
    }
    // Leaves the format alone on Cancel and replaces it only when a choice has been prepared.
    bool answerFormatChooser(std::string const& title, std::vector<AcmFormatChoice> const&,
                             WaveFormat& format) override {
        log += "chooser " + title + "\n";
        if (!chosenFormat) {
            return false;
        }
        format = *chosenFormat;
        return true;
    }

    std::function<void(UiForm&)> onForm;
    std::unique_ptr<WaveFormat> chosenFormat;
    std::string libraryFile;
    std::string log;
};

// Takes the form as a parameter because the scripted handlers get a plain UiForm, and some tests
// work with a second dialog. The expectation names a control that is not found.
UiControl& controlOf(UiForm& form, std::string const& name) {
    UiControl* const control = form.findControl(name);
    EXPECT_NE(nullptr, control) << name;
    return *control;
}

// Each test starts from the same client pipes and an INI path in its own folder, then lets the
// dialog load, show or apply and compares the pipes and the file with what is expected.
class Tc_form_common_audioConfigTest : public testing::Test {
protected:
    void SetUp() override {
        AudioBackend::setCurrent(std::make_shared<ListedBackend>());
        setDialogResponder(mUser);
        // The codec starts as GSM 6.10 and silence detection as DSP, so a test that ends with PCM
        // or another mode shows that the dialog made the change.
        ASSERT_EQ(0, mClient.setAudioFormat(8000, 16, -1, -1, WaveFormat::TAG_GSM610, 1));
        mClient.setSilenceDetection(unaConfClientClass::SILENCE_DETECTION_DSP, 0);
        mDialog.setupUI(true, true, false, MONO);
    }
    void TearDown() override {
        // The responder and the audio backend are installed globally, so both are taken out again
        // before the next test sets its own.
        setDialogResponder(nullptr);
        AudioBackend::setCurrent(nullptr);
    }

    // Passes the dialog in, so a second one can load the same INI section into the same pipes. No
    // output codec is given, here or in show().
    bool load(Tc_form_common_audioConfig& dialog) {
        return dialog.loadAndApply(mIni, "waveAudio", &mClient.getWaveIn(), &mClient.getWaveOut(),
                                   &mClient.getCodecIn(), nullptr);
    }
    int show() {
        return mDialog.showModal(mIni, "waveAudio", &mClient.getWaveIn(), &mClient.getWaveOut(),
                                 &mClient.getCodecIn(), nullptr);
    }
    UiControl& control(std::string const& name) { return controlOf(mDialog, name); }

    /// What the dialog set in the client's pipes, as one line.
    std::string pipes() {
        // Puts all settings in one string, so one comparison covers every pipe and a failure shows
        // the complete state.
        return "in=" + std::to_string(mClient.getWaveIn().getDeviceId()) +
               " sd=" + std::to_string(mClient.getWaveIn().getSilenceDetectionMode()) +
               " mic=" + mClient.getWaveIn().getPcmFormat().describe() +
               " tag=" + std::to_string(mClient.getCodecIn().getFormatTag()) +
               " codec=" + mClient.getCodecIn().getPcmFormat().describe() +
               " out=" + std::to_string(mClient.getWaveOut().getDeviceId());
    }
    // Uses one PCM format for both the microphone and the codec, so each comparison also demands
    // that the two agree.
    std::string pipesWith(int in, int sd, uint32_t tag, WaveFormat const& pcm, int out) {
        return "in=" + std::to_string(in) + " sd=" + std::to_string(sd) + " mic=" + pcm.describe() +
               " tag=" + std::to_string(tag) + " codec=" + pcm.describe() + " out=" + std::to_string(out);
    }

    // The order matters: the path is built from the folder and the storage is opened on the path.
    // The dialog comes after the client and is therefore destroyed while the pipes still exist.
    TempDirectory mFolder;
    std::string const mPath = mFolder / "voice.ini";
    IniStorage mIni{mPath};
    std::shared_ptr<User> mUser = std::make_shared<User>();
    unaConfClientClass mClient;
    Tc_form_common_audioConfig mDialog;
};

}  // namespace

TEST_F(Tc_form_common_audioConfigTest, WithAFreshIniTheInputCodecPassesTheDefaultPcmThrough) {
    ASSERT_TRUE(load(mDialog));
    // The client came with GSM 6.10, but with no format stored the dialog's default takes over and
    // the codec tag becomes PCM. The silence detection set on the client is kept.
    EXPECT_EQ(pipesWith(-1, unasdm_DSP, WaveFormat::TAG_PCM, MONO, -1), pipes());
    EXPECT_FALSE(mDialog.getFormatChosenOrLoaded(true));
    EXPECT_EQ(unasdm_DSP, mDialog.getSilenceDetectionMode());
    EXPECT_EQ("", readTextFile(mPath));  // loading writes nothing

    EXPECT_EQ("Audio Devices Configuration", mDialog.getCaption());
    // Collects the visible controls in the order of the form, so the comparison catches a control
    // that is missing, extra or out of place.
    std::string visible;
    for (UiControl* shown : mDialog.getControls()) {
        visible += shown->getVisible() ? shown->getName() + " " : "";
    }
    EXPECT_EQ("c_comboBox_waveIn c_comboBox_inCodecMode c_label_inFormat c_edit_inFormat c_button_inFormatBrowse "
              "c_button_inVolControl c_comboBox_waveOut c_button_outVolControl c_cb_enableSD c_label_sdMode "
              "c_button_configAudio c_button_ok c_button_cancel ",
              visible);
    EXPECT_EQ(UI_CHECKED, control("c_cb_enableSD").getState());
    EXPECT_EQ("SD: DSP", control("c_label_sdMode").getText());
    EXPECT_EQ("ACM", control("c_comboBox_inCodecMode").getText());
    EXPECT_EQ(mDialog.getFormat(true).describe(), control("c_edit_inFormat").getText());
    // The output format box is not in the visible list above but still carries the same text, as
    // one format serves both directions.
    EXPECT_EQ(control("c_edit_inFormat").getText(), control("c_edit_outFormat").getText());
}

TEST_F(Tc_form_common_audioConfigTest, AStoredFormatThatDoesNotDecodeIsTheDefaultAppliedWholeAsLoaded) {
    struct Case {
        char const* what;
        char const* text;
    };
    for (Case const& c : std::vector<Case>{{"not Base64", "%%% not a format %%%"},
                                           {"too short", "AQABAA=="},
                                           {"PCM at 500 Hz", "AQABAPQBAADoAwAAAgAQAA=="},
                                           {"unknown tag 85", "VQABAEAfAADoAwAAAQAAAAAA"}}) {
        SCOPED_TRACE(c.what);
        // Puts the codec back to GSM 6.10 before each load, so no case depends on what the one
        // before it applied.
        ASSERT_EQ(0, mClient.setAudioFormat(8000, 16, -1, -1, WaveFormat::TAG_GSM610, 1));
        // The value is written with a blank on either side, so these cases also go through the
        // trimming or rejection of surrounding spaces.
        writeTextFile(mPath, std::string("[waveAudio]\nwave.in.format= ") + c.text + " \n");
        Tc_form_common_audioConfig dialog;
        dialog.setupUI(true, true, false, MONO);
        ASSERT_TRUE(load(dialog));
        // The expected format has the rate, bits and channels of the default but the GSM 6.10 tag.
        // It still counts as loaded, unlike the fresh INI, where no format entry exists and the
        // tag becomes PCM.
        WaveFormat expected = MONO;
        expected.formatTag = WaveFormat::TAG_GSM610;
        EXPECT_EQ(expected, dialog.getFormat(true));
        EXPECT_TRUE(dialog.getFormatChosenOrLoaded(true));
        EXPECT_EQ(pipesWith(-1, unasdm_DSP, WaveFormat::TAG_GSM610, MONO, -1), pipes());
    }
}

TEST_F(Tc_form_common_audioConfigTest, CancelLeavesTheSectionAndThePipesAlone) {
    std::string const stored = "[waveAudio]\nwave.in.deviceIdIndex=1\nwave.in.sd.mode=1\n";
    writeTextFile(mPath, stored);
    // Loading first brings the pipes in line with the stored section, so the snapshot taken next
    // differs from what the cancelled choices would have set.
    ASSERT_TRUE(load(mDialog));
    std::string const before = pipes();
    mUser->onForm = [](UiForm& form) {
        controlOf(form, "c_comboBox_waveIn").choose(2);
        controlOf(form, "c_comboBox_waveOut").choose(1);
        controlOf(form, "c_cb_enableSD").click();
        controlOf(form, "c_button_cancel").click();
    };
    EXPECT_EQ(Tc_form_common_audioConfig::RESULT_CANCEL, show());
    EXPECT_EQ("form Audio Devices Configuration\n", mUser->log);
    EXPECT_EQ(stored, readTextFile(mPath));
    EXPECT_EQ(before, pipes());
    EXPECT_FALSE(mDialog.getVisible());

    mUser->onForm = nullptr;  // closing the dialog without a button cancels too
    EXPECT_EQ(Tc_form_common_audioConfig::RESULT_CANCEL, show());
    EXPECT_EQ(stored, readTextFile(mPath));
}

TEST_F(Tc_form_common_audioConfigTest, OkWritesEveryKeyAndAppliesThem) {
    // Nothing is loaded beforehand: showing the dialog reads the still empty section by itself.
    mUser->onForm = [](UiForm& form) {
        controlOf(form, "c_comboBox_waveIn").choose(2);   // "WaveIn Device #1"
        controlOf(form, "c_comboBox_waveOut").choose(1);  // "Headset"
        controlOf(form, "c_cb_enableSD").click();         // checked -> unchecked
        controlOf(form, "c_button_ok").click();
    };
    ASSERT_EQ(Tc_form_common_audioConfig::RESULT_OK, show());
    // The whole file is compared, so the order of the keys counts too. There is no wave.in.format
    // entry, because no format was chosen; the entries of 49 are the GSM 6.10 tag the client
    // started with.
    EXPECT_EQ("[waveAudio]\n"
              "wave.in.deviceIdIndex=2\n"
              "codec.in.driverModeIndex=0\n"
              "codec.in.formatIndex=49\n"
              "codec.in.formatTag=49\n"
              "codec.in.driverLib=\n"
              "wave.in.sd.mode=0\n"
              "wave.out.deviceIdIndex=1\n"
              "codec.out.driverModeIndex=0\n"
              "codec.out.formatIndex=0\n"
              "codec.out.formatTag=0\n"
              "codec.out.driverLib=\n",
              readTextFile(mPath));
    // The file holds list items while the pipes get devices: item 2 becomes input device 1 and
    // item 1 becomes output device 0, as item 0 is the mapper.
    EXPECT_EQ(pipesWith(1, unasdm_none, WaveFormat::TAG_PCM, MONO, 0), pipes());
    EXPECT_EQ("SD: none", control("c_label_sdMode").getText());
}

TEST_F(Tc_form_common_audioConfigTest, TheSilenceDetectionBoxCyclesThroughItsThreeModes) {
    ASSERT_TRUE(load(mDialog));
    struct Step {
        UiCheckState state;
        SilenceDetectionMode mode;
        char const* label;
    };
    // Loading leaves the box checked for DSP, so the first click gives unchecked, the second
    // grayed and the third checked again. Each state stands for one mode.
    for (Step const& step : std::vector<Step>{{UI_UNCHECKED, unasdm_none, "SD: none"},
                                              {UI_GRAYED, unasdm_VC, "SD: VC"},
                                              {UI_CHECKED, unasdm_DSP, "SD: DSP"}}) {
        SCOPED_TRACE(step.label);
        ASSERT_TRUE(control("c_cb_enableSD").click());
        EXPECT_EQ(step.state, control("c_cb_enableSD").getState());
        EXPECT_EQ(step.mode, mDialog.getSilenceDetectionMode());
        EXPECT_EQ(step.label, control("c_label_sdMode").getText());
    }
}

TEST_F(Tc_form_common_audioConfigTest, AChosenFormatIsStoredInBase64AndLoadedWhole) {
    struct Case {
        char const* what;
        WaveFormat format;
        char const* base64;  // 16 bytes for PCM; 18 and the extra bytes otherwise
        WaveFormat pcm;
    };
    // The PCM format takes 16 bytes, which Base64 turns into 24 characters. GSM 6.10 takes 18
    // bytes and 2 extra ones, which gives 28. The last column is the PCM side the pipes should end
    // up with.
    for (Case const& c : std::vector<Case>{
             {"PCM", WaveFormat::pcm(11025, 16, 1), "AQABABErAAAiVgAAAgAQAA==", WaveFormat::pcm(11025, 16, 1)},
             {"GSM 6.10", WaveFormat::gsm610(), "MQABAEAfAABZBgAAQQAAAAIAQAE=", MONO}}) {
        SCOPED_TRACE(c.what);
        // Empties the file so the second round cannot pick up the format stored by the first.
        writeTextFile(mPath, "");
        mUser->chosenFormat.reset(new WaveFormat(c.format));
        mUser->onForm = [](UiForm& form) {
            controlOf(form, "c_button_inFormatBrowse").click();
            controlOf(form, "c_button_ok").click();
        };
        ASSERT_EQ(Tc_form_common_audioConfig::RESULT_OK, show());
        EXPECT_EQ(c.format.describe(), control("c_edit_inFormat").getText());
        EXPECT_EQ(control("c_edit_inFormat").getText(), control("c_edit_outFormat").getText());
        mIni.setSection("waveAudio");
        EXPECT_EQ(c.base64, mIni.readText("wave.in.format"));
        // The fallback text comes back only when the key is absent, which shows that no separate
        // output format was written.
        EXPECT_EQ("none", mIni.readText("wave.out.format", "none"));  // one format for both
        EXPECT_EQ(pipesWith(-1, unasdm_DSP, c.format.formatTag, c.pcm, -1), pipes());

        Tc_form_common_audioConfig again;
        again.setupUI(true, true, false, MONO);
        // Resets the codec to 8000 Hz GSM 6.10, so the PCM case can pass only if the new dialog
        // applies the format it read from the file.
        ASSERT_EQ(0, mClient.setAudioFormat(8000, 16, -1, -1, WaveFormat::TAG_GSM610, 1));
        ASSERT_TRUE(load(again));
        EXPECT_EQ(c.format, again.getFormat(true));
        EXPECT_TRUE(again.getFormatChosenOrLoaded(true));
        EXPECT_EQ(pipesWith(-1, unasdm_DSP, c.format.formatTag, c.pcm, -1), pipes());
    }
    // Two rounds, each with one form and one chooser. The loads by the second dialog add nothing,
    // so reading a stored format asks the user no question.
    EXPECT_EQ("form Audio Devices Configuration\nchooser Select recording format\n"
              "form Audio Devices Configuration\nchooser Select recording format\n",
              mUser->log);
}

TEST_F(Tc_form_common_audioConfigTest, DeviceListsMapTheirItemsToDevices) {
    writeTextFile(mPath, "[waveAudio]\nwave.in.deviceIdIndex=2\nwave.out.deviceIdIndex=7\n");
    ASSERT_TRUE(load(mDialog));
    std::vector<std::string> const inputs{"Wave Mapper", "Headset mic", "WaveIn Device #1"};
    EXPECT_EQ(inputs, control("c_comboBox_waveIn").getItems());
    EXPECT_EQ((std::vector<std::string>{"Wave Mapper", "Headset", "WaveOut Device #1"}),
              control("c_comboBox_waveOut").getItems());
    // With the mapper as item 0, item n stands for device n - 1: the stored 2 gives device 1. The
    // stored output item 7 is past the three entries, so the pipe keeps -1 and the list shows the
    // mapper.
    EXPECT_EQ(1, mDialog.getDeviceId(true));
    EXPECT_EQ(-1, mDialog.getDeviceId(false));  // an item the list does not have keeps the device
    EXPECT_EQ(0, control("c_comboBox_waveOut").getItemIndex());

    // Without the mapper an item is the device itself.
    Tc_form_common_audioConfig plain;
    plain.setupUI(true, false, false, MONO);
    ASSERT_TRUE(load(plain));
    // The same names without the mapper, so an item now equals its device number. The first dialog
    // left the input pipe on device 1, which is why its name is selected here.
    EXPECT_EQ(std::vector<std::string>(inputs.begin() + 1, inputs.end()), controlOf(plain, "c_comboBox_waveIn").getItems());
    EXPECT_EQ("WaveIn Device #1", controlOf(plain, "c_comboBox_waveIn").getText());
    EXPECT_EQ(1, plain.getDeviceId(true));  // item 2 is beyond this list: the pipe's device stays
}

TEST_F(Tc_form_common_audioConfigTest, VolumeButtonsOnlyTellTheMixerOfARealDevice) {
    ASSERT_TRUE(load(mDialog));
    // The click is accepted, but the mapper is device -1 and has no mixer to tell about, so the
    // log stays empty.
    EXPECT_TRUE(control("c_button_inVolControl").click());  // the mapper: no box
    control("c_comboBox_waveIn").choose(1);
    control("c_button_inVolControl").click();
    // Item 2 is output device 1, for which the backend returns -1, hence the second message.
    control("c_comboBox_waveOut").choose(2);
    control("c_button_outVolControl").click();
    EXPECT_EQ("box Information: Mixer #3\nbox Information: This device has no mixer.\n", mUser->log);
    EXPECT_FALSE(control("c_button_configAudio").getEnabled());
    // Clicking a disabled button is refused and reports false.
    EXPECT_FALSE(control("c_button_configAudio").click());
}

TEST_F(Tc_form_common_audioConfigTest, PluginModeListsTheLibrarysFormatsAndAsksForAMissingLibrary) {
    // Selects plugin mode and a format index but names no library, so the dialog has to ask for
    // one while loading.
    writeTextFile(mPath, "[waveAudio]\ncodec.in.driverModeIndex=1\ncodec.in.formatIndex=5\n");
    mUser->libraryFile = VESK_TEST_MULAW_PLUGIN;
    ASSERT_TRUE(load(mDialog));
    EXPECT_EQ("file Select plugin library\n", mUser->log);
    EXPECT_EQ(std::vector<std::string>{"mu-law 64k"}, control("c_comboBox_inCodecTag").getItems());
    // The library offers a single format, so the stored index 5 comes down to 0.
    EXPECT_EQ(0, control("c_comboBox_inCodecTag").getItemIndex());  // the stored index, capped
    EXPECT_TRUE(control("c_comboBox_inCodecTag").getVisible());
    EXPECT_EQ("&Library", control("c_label_inFormat").getText());
    EXPECT_EQ(VESK_TEST_MULAW_PLUGIN, control("c_edit_inFormat").getText());
    EXPECT_EQ(unacdm_openH323plugin, mClient.getCodecIn().getDriverMode());
    EXPECT_EQ(VESK_TEST_MULAW_PLUGIN, mClient.getCodecIn().getDriverLibrary());
    EXPECT_EQ(0u, mClient.getCodecIn().getFormatTag());

    // Back to ACM from the list: the format label and the description return.
    control("c_comboBox_inCodecMode").choose(0);
    EXPECT_FALSE(control("c_comboBox_inCodecTag").getVisible());
    EXPECT_EQ(mDialog.getFormat(true).describe(), control("c_edit_inFormat").getText());
    EXPECT_NE("&Library", control("c_label_inFormat").getText());
}

TEST_F(Tc_form_common_audioConfigTest, AStorageThatStaysLockedIsNeitherReadNorApplied) {
    writeTextFile(mPath, "[waveAudio]\nwave.in.deviceIdIndex=1\n");
    std::atomic<bool> locked{false};
    std::atomic<bool> release{false};
    // The lock is held by another thread, so that the calls on the test thread meet a lock that is
    // not their own.
    std::thread holder([&] {
        mIni.lock(1000);
        locked = true;
        while (!release) {
            std::this_thread::yield();
        }
        mIni.unlock();
    });
    // Waits until the lock is really held; otherwise the load below could get in first and
    // succeed.
    while (!locked) {
        std::this_thread::yield();
    }
    std::string const before = pipes();
    EXPECT_FALSE(load(mDialog));
    EXPECT_EQ(Tc_form_common_audioConfig::RESULT_CANCEL, show());
    // Set before the join, as the holder leaves its loop only on this flag. Once joined, the lock
    // is free and the same load succeeds.
    release = true;
    holder.join();
    EXPECT_EQ(before, pipes());
    EXPECT_EQ("", mUser->log);  // the dialog was not shown
    EXPECT_TRUE(load(mDialog));
    // Item 1 behind the mapper is device 0, so the stored section is applied only now that the
    // storage can be read.
    EXPECT_EQ(0, mClient.getWaveIn().getDeviceId());
}
