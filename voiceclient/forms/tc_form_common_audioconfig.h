#ifndef VESK_VOICECLIENT_FORMS_TC_FORM_COMMON_AUDIOCONFIG_H
#define VESK_VOICECLIENT_FORMS_TC_FORM_COMMON_AUDIOCONFIG_H

#include "api.h"
#include "audio/silencedetectionmode.h"
#include "audio/waveformat.h"
#include "codecs/acmdrivermode.h"
#include "ui/uifiledialog.h"
#include "ui/uiform.h"

#include <cstdint>
#include <string>

namespace VESK {
namespace VoiceClient {

class IniStorage;
class TunavclWaveCodecDevice;
class TunavclWaveInDevice;
class TunavclWaveOutDevice;
class unavclInOutWavePipe;

/// The audio configuration dialog ("Audio Devices Configuration"): it chooses the recording and
/// playback devices, the input codec's driver mode and format and the silence detection, keeps
/// them in a section of an INI file and applies them to the wave and codec pipes it is given.
///
///     Tc_form_common_audioConfig dialog;
///     dialog.setupUI(true, true, false, WaveFormat::pcm(8000, 16, 1));
///     dialog.loadAndApply(ini, "waveAudio", &waveIn, &waveOut, &codecIn, nullptr);  // silently
///     ...
///     if (dialog.showModal(ini, "waveAudio", &waveIn, &waveOut, &codecIn, nullptr) == 1) { ... }
///
/// Keys of the section (integers in decimal; the defaults are the pipes' settings when the
/// dialog loads):
///
///     "wave.in.deviceIdIndex", "wave.out.deviceIdIndex"   item of the device list
///     "codec.in.driverModeIndex"     0 ACM, 1 OpenH323 plug-in, -1 another mode
///     "codec.in.formatIndex"         plug-in mode: item of the plug-in's format list
///     "codec.in.formatTag"           other modes: the format tag
///     "codec.in.driverLib"           the plug-in library
///     "wave.in.sd.mode"              0 none, 1 by volume, 2 DSP (SilenceDetectionMode)
///     "wave.in.format"               the input format record in Base64 (WaveFormat::toBytes()),
///                                    written only when one was chosen or loaded
///     "codec.out.driverModeIndex", "codec.out.formatIndex", "codec.out.formatTag",
///     "codec.out.driverLib", "wave.out.format"     the same for the output side, read and
///                                    "wave.out.format" written only without one shared format
///
/// Loading (the section entered under the storage's lock, INI_LOCK_TIMEOUT_MS, the previous
/// section restored afterwards): 1. the device lists are filled once: "Wave Mapper" (device -1)
/// when wanted, then the current AudioBackend's devices ("WaveIn Device #<n>" or
/// "WaveOut Device #<n>" for a device without a name); each key is read with the dialog's
/// value as default, and the lists' selections, device IDs, driver modes, format values and
/// libraries follow (an item outside its list keeps the default); in plug-in mode the plug-in
/// list is built (a file dialog asks for a library that is not known yet). 2. "wave.in.sd.mode"
/// sets the tri-state box (unchecked, grayed, checked) and its label ("SD: none", "SD: VC",
/// "SD: DSP"). 3. The output keys are read only without one shared format. 4. Each side's
/// record: the Base64 text, trimmed, decoded into at most the codec registry's largest format
/// size; when nothing decodes, or the record names a format that the voice client cannot use
/// (a tag the registry does not know, or a PCM side outside WaveFormat::isSupportedPcm()), the
/// record is the default format (its zero fields 44100 Hz, 16 bits, 2 channels) with the side's
/// default tag (the codec's `formatTag` when loading began; 1 without codec). A non-empty text
/// counts as loaded even when it did not decode. 5. The format edits show the record's
/// description, or the library in plug-in mode; with one shared format the output edit copies
/// the input edit.
///
/// Applying: 1. wave-in gets the input device and silence detection mode, wave-out the output
/// device. 2. The input codec in ACM mode: driver mode unacdm_acm; a chosen or loaded record
/// is applied whole (the codec's `formatTag` becomes its tag and its PCM format the record's PCM
/// side); otherwise the codec's `formatTag` becomes 1 (PCM passes through) and its PCM format
/// the record's. In plug-in mode: driver mode unacdm_openH323plugin, the library, and
/// `formatTag` the plug-in list's selection. Then wave-in takes the codec's PCM format; without
/// a codec it takes the record. 3. The output codec likewise, except that without a chosen
/// record its `formatTag` becomes the record's tag; wave-out takes the codec's PCM format, or
/// the record without a codec. The records themselves stay as loaded or chosen (and shown).
///
/// Buttons: "..." opens the format chooser (chooseFormat(), "Select recording format" or
/// "Select playback format") in ACM mode and the plug-in file dialog otherwise; "&Volume..."
/// and "Vol&ume..." look up the mixer of a real device (ID 0 or more) and only tell it: "This
/// device has no mixer." or "Mixer #<n>" in a box titled "Information" (no program is
/// started); "&Audio Properties..." is disabled.
///
/// Ownership: the dialog does not own the storage or the pipes; they must outlive the call they
/// are given to (nothing is kept after it). Threads: one thread at a time (the window's); the
/// dialogs it shows are answered by the current DialogResponder on that thread. Hosts may read
/// its controls from any thread.
class TOLVARVOICE_API Tc_form_common_audioConfig : public UiForm {
public:
    /// Real milliseconds within which the INI storage's lock must be had.
    static constexpr unsigned INI_LOCK_TIMEOUT_MS = 100;
    /// Results of showModal().
    static constexpr int RESULT_OK = 1;
    static constexpr int RESULT_CANCEL = -1;

    /// The dialog with its controls, hidden, its device lists not yet filled; until setupUI():
    /// separate formats, the mapper listed, the driver-mode lists shown, the default format
    /// 44100 Hz, 16 bits, stereo.
    Tc_form_common_audioConfig();
    ~Tc_form_common_audioConfig() override;

    /// `oneFormatForBoth`: the output side has no format of its own (its format controls are
    /// hidden); `listMapper`: the device lists start with "Wave Mapper"; `driverModeChoice`:
    /// whether the driver-mode lists are shown at first (loading shows them for a given codec);
    /// `defaultFormat`: the PCM format of a side without a stored record (zero fields: 44100 Hz,
    /// 16 bits, 2 channels).
    void setupUI(bool oneFormatForBoth, bool listMapper, bool driverModeChoice, WaveFormat const& defaultFormat);

    /// Loads `section` of `ini` for the pipes given (any may be null; the side controls are
    /// shown for those given) and applies it to them. Returns false, nothing read or applied,
    /// when the storage stayed locked.
    bool loadAndApply(IniStorage& ini, std::string const& section, TunavclWaveInDevice* waveIn,
                      TunavclWaveOutDevice* waveOut, TunavclWaveCodecDevice* codecIn,
                      TunavclWaveCodecDevice* codecOut);
    /// Loads as loadAndApply() and shows the dialog modally. After "&OK" it writes every key
    /// and applies them, and returns RESULT_OK; after "&Cancel" (or any other end, or when the
    /// storage stayed locked) neither the section nor the pipes change: RESULT_CANCEL.
    int showModal(IniStorage& ini, std::string const& section, TunavclWaveInDevice* waveIn,
                  TunavclWaveOutDevice* waveOut, TunavclWaveCodecDevice* codecIn, TunavclWaveCodecDevice* codecOut);

    // ---- the dialog's state

    /// The device of the input (`input` true) or output side (-1 the mapper).
    int getDeviceId(bool input) const;
    SilenceDetectionMode getSilenceDetectionMode() const { return mSdMode; }
    AcmDriverMode getDriverMode(bool input) const;
    std::string getDriverLibrary(bool input) const;
    /// The format tag, or in plug-in mode the plug-in list's item.
    uint32_t getFormatValue(bool input) const;
    /// The side's wave format record.
    WaveFormat getFormat(bool input) const;
    /// Whether the side's record was chosen by browsing or loaded from a non-empty text.
    bool getFormatChosenOrLoaded(bool input) const;
    /// The plug-in library dialog ("Select plugin library").
    UiFileDialog& getLibraryDialog() { return mLibraryDialog; }

private:
    struct Side {
        bool input = true;
        int deviceId = -1;
        AcmDriverMode driverMode = unacdm_acm;
        std::string library;
        uint32_t formatValue = 0;
        WaveFormat record;
        bool chosenOrLoaded = false;
        uint32_t defaultTag = WaveFormat::TAG_PCM;
        unavclInOutWavePipe* wave = nullptr;
        TunavclWaveCodecDevice* codec = nullptr;
        UiControl* deviceList = nullptr;
        UiControl* modeList = nullptr;
        UiControl* pluginList = nullptr;
        UiControl* formatLabel = nullptr;
        UiControl* formatEdit = nullptr;
        UiControl* browse = nullptr;
        UiControl* volume = nullptr;
        std::string keyPrefixWave;   ///< "wave.in" or "wave.out"
        std::string keyPrefixCodec;  ///< "codec.in" or "codec.out"
    };

    /// Makes a side's controls, named with `in` or `out`.
    void makeSide(Side& side, bool input);
    /// Takes the pipes for one call; the defaults become their settings.
    void takePipes(TunavclWaveInDevice* waveIn, TunavclWaveOutDevice* waveOut, TunavclWaveCodecDevice* codecIn,
                   TunavclWaveCodecDevice* codecOut);
    void releasePipes();
    /// Loading steps 1-5. False when the storage stayed locked.
    bool load(IniStorage& ini, std::string const& section);
    /// Writes every key. False when the storage stayed locked.
    bool save(IniStorage& ini, std::string const& section);
    void fillDeviceLists();
    void readDevice(IniStorage& ini, Side& side);
    void readCodec(IniStorage& ini, Side& side);
    void readRecord(IniStorage& ini, Side& side);
    void writeSide(IniStorage& ini, Side const& side, bool withRecord);
    /// Applying steps 1-3.
    void apply();
    /// Applying steps 2 and 3 for one side.
    void applyCodec(Side& side);
    /// The side's default record (the default format with the side's default tag).
    WaveFormat defaultRecord(Side const& side) const;
    /// Builds the plug-in list of a side in plug-in mode (asking for a library when none is
    /// known), selecting its format value.
    void buildPluginList(Side& side);
    /// Shows each side's controls for its pipes and mode.
    void showSideControls();
    /// The format labels and edits for the sides' modes and records.
    void showFormats();
    void showSilenceDetection();
    void onDeviceChosen(Side& side);
    void onModeChosen(Side& side);
    void onPluginFormatChosen(Side& side);
    void onBrowse(Side& side);
    void onVolume(Side& side);
    void onSilenceDetectionClicked();
    Side& sideOf(bool input) { return input ? mIn : mOut; }
    Side const& sideOf(bool input) const { return input ? mIn : mOut; }

    Side mIn;
    Side mOut;
    SilenceDetectionMode mSdMode = unasdm_none;
    WaveFormat mDefaultFormat;
    bool mOneFormatForBoth = false;
    bool mListMapper = true;
    bool mDeviceListsFilled = false;
    UiControl* mSdBox = nullptr;
    UiControl* mSdLabel = nullptr;
    UiFileDialog mLibraryDialog;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
