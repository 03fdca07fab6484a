/*
 * Lets the user pick wave devices, codec formats and silence detection for a recording and a
 * playback side, stores the choice in an INI section and puts it into the pipes. Both entry
 * points, loadAndApply() and showModal(), run the same path: takePipes() seeds the state from the
 * pipes, load() lays the stored values over it, apply() pushes the result back and releasePipes()
 * drops the pointers. The seeding has to come first because load() falls back on the current state
 * for missing keys. Event handlers change just the dialog's own state, so the pipes stay as they
 * are until apply().
 */
#include "audio/audiobackend.h"
#include "codecs/acmcodecregistry.h"
#include "codecs/plugincodeclibrary.h"
#include "forms/tc_form_common_audioconfig.h"
#include "pipes/formatexchangerecord.h"
#include "pipes/tunavclwavecodecdevice.h"
#include "pipes/tunavclwaveindevice.h"
#include "pipes/tunavclwaveoutdevice.h"
#include "platform/base64.h"
#include "platform/inistorage.h"
#include "platform/texttrim.h"
#include "ui/dialogresponder.h"

#include <algorithm>

namespace VESK {
namespace VoiceClient {

namespace {

/// Items of the driver-mode lists, in the order of their indexes.
char const* const MODE_ITEMS[] = {"ACM", "OpenH323"};
// These two must match the positions in MODE_ITEMS. They are also the numbers stored under
// "driverModeIndex", so reordering the list changes the meaning of existing INI files.
constexpr int MODE_ITEM_ACM = 0;
constexpr int MODE_ITEM_PLUGIN = 1;

/// The zero fields of the default format stand for these.
constexpr uint32_t DEFAULT_RATE = 44100;
constexpr uint16_t DEFAULT_BITS = 16;
constexpr uint16_t DEFAULT_CHANNELS = 2;

// The caption of the format field, exchanged for LIBRARY_LABEL while the plugin driver is
// selected. The ampersand marks the access key.
char const* const FORMAT_LABEL = "Codec &format:";
char const* const LIBRARY_LABEL = "&Library";
// Indexed directly by SilenceDetectionMode, so the order has to stay none, VC, DSP.
char const* const SD_LABELS[] = {"SD: none", "SD: VC", "SD: DSP"};

// An item other than the two listed ones, including -1 for no selection, means the internal
// driver.
AcmDriverMode modeOfItem(int item) {
    return item == MODE_ITEM_ACM ? unacdm_acm : item == MODE_ITEM_PLUGIN ? unacdm_openH323plugin : unacdm_internal;
}

// The inverse of modeOfItem(). The internal driver has no list item, so it becomes -1, which is
// also what the INI then holds and what reads back as internal.
int itemOfMode(AcmDriverMode mode) {
    return mode == unacdm_acm ? MODE_ITEM_ACM : mode == unacdm_openH323plugin ? MODE_ITEM_PLUGIN : -1;
}

// The check box carries three modes: unchecked is none, grayed is VC and checked is DSP.
UiCheckState stateOfMode(SilenceDetectionMode mode) {
    return mode == unasdm_VC ? UI_GRAYED : mode == unasdm_DSP ? UI_CHECKED : UI_UNCHECKED;
}

// The inverse of stateOfMode(); the two must change together, or a click would select a mode other
// than the one shown.
SilenceDetectionMode modeOfState(UiCheckState state) {
    return state == UI_GRAYED ? unasdm_VC : state == UI_CHECKED ? unasdm_DSP : unasdm_none;
}

/// The PCM that a record's audio is on the wave side: the record itself for PCM, what a coded
/// format decodes to, or the record's own rate and channels (16 bits when it gives none) for a
/// format that no driver decodes.
WaveFormat pcmSideOf(WaveFormat const& record) {
    // Filled by the driver when it can decode the record; otherwise the function falls through to
    // the record's own fields.
    WaveFormat pcm;
    if (!record.isPcm()) {
        AcmDriver const* const driver = AcmCodecRegistry::instance().findDriver(record.formatTag);
        if (driver != nullptr && driver->pcmFormatFor(record, pcm)) {
            return pcm;
        }
    }
    // A coded record may give 0 bits: 8000 Hz, mono, 0 bits without a decoding driver becomes 8000
    // Hz, mono, 16 bits. A PCM record with 0 bits keeps the 0, which leaves the decision to
    // isUsable().
    uint16_t const bits = record.bitsPerSample != 0 || record.isPcm() ? record.bitsPerSample : 16;
    return WaveFormat::pcm(record.samplesPerSec, bits, record.channels);
}

/// Whether the voice client can use `record`: a tag that the registry knows and a PCM side
/// that it handles.
bool isUsable(WaveFormat const& record) {
    // The check is made on the PCM side because the wave devices run on that, even when the record
    // itself is coded.
    WaveFormat const pcm = pcmSideOf(record);
    return AcmCodecRegistry::instance().knowsTag(record.formatTag) &&
           WaveFormat::isSupportedPcm(pcm.samplesPerSec, pcm.bitsPerSample, pcm.channels);
}

/// Makes `pipe` take the PCM format `pcm` with the format tag `tag`, as a record from no
/// provider (so the pipe's checks apply and its consumers follow).
void takeRecord(unavclInOutWavePipe& pipe, uint32_t tag, WaveFormat const& pcm) {
    // The pipe takes the format as serialized bytes, so the record is built first and its byte
    // vector has to outlive the call to applyFormat().
    FormatExchangeRecord record;
    record.formatTag = tag;
    record.samplesPerSec = pcm.samplesPerSec;
    record.bitsPerSample = pcm.bitsPerSample;
    record.numChannels = pcm.channels;
    std::vector<uint8_t> const bytes = record.toBytes();
    pipe.applyFormat(bytes.data(), static_cast<unsigned>(bytes.size()), nullptr, true);
}

/// Makes `pipe` take `pcm` keeping its format tag.
void takePcm(unavclInOutWavePipe& pipe, WaveFormat const& pcm) {
    // The tag is read back from the pipe, so a caller that wants a new tag must set it before this
    // call.
    takeRecord(pipe, pipe.getFormatTag(), pcm);
}

}  // namespace

Tc_form_common_audioConfig::Tc_form_common_audioConfig()
    : UiForm("c_form_common_audioConfig", "Audio Devices Configuration"), mLibraryDialog("c_openDialog_lib") {
    // Must precede makeSide(), which derives the first record of a side from this format. All
    // zeros stand for the built-in defaults, 44100 Hz, 16 bits, stereo.
    mDefaultFormat = WaveFormat::pcm(0, 0, 0);
    makeSide(mIn, true);
    makeSide(mOut, false);

    mSdBox = &addControl(UI_CHECK_BOX, "c_cb_enableSD");
    mSdBox->setText("Enable &silence detection");
    // The grayed state is needed as the third mode, VC.
    mSdBox->setAllowGrayed(true);
    mSdBox->setOnClick([this](UiControl&) { onSilenceDetectionClicked(); });
    mSdLabel = &addControl(UI_LABEL, "c_label_sdMode");

    UiControl& properties = addControl(UI_BUTTON, "c_button_configAudio");
    properties.setText("&Audio Properties...");
    properties.setEnabled(false);  // no system audio properties to open here
    UiControl& ok = addControl(UI_BUTTON, "c_button_ok");
    ok.setText("&OK");
    // showModal() saves and applies on this result alone; another way of closing the dialog counts
    // as a cancel.
    ok.setModalResult(UI_MR_OK);
    UiControl& cancel = addControl(UI_BUTTON, "c_button_cancel");
    cancel.setText("&Cancel");
    cancel.setModalResult(UI_MR_CANCEL);

    mLibraryDialog.setTitle("Select plugin library");
    mLibraryDialog.setFilter("Pluigns (*.dll)|*.dll|All files (*.*)|*.*");
    mLibraryDialog.setDefaultExt("dll");
    // These two run last because they write to controls and read records that the steps above
    // create.
    showSilenceDetection();
    showFormats();
}

Tc_form_common_audioConfig::~Tc_form_common_audioConfig() = default;

// Builds the controls of one side and its INI key prefixes, such as "wave.in" and "codec.in". The
// control names are composed from the same word, so hosts that look controls up by name depend on
// it.
void Tc_form_common_audioConfig::makeSide(Side& side, bool input) {
    std::string const way = input ? "in" : "out";
    side.input = input;
    side.keyPrefixWave = "wave." + way;
    side.keyPrefixCodec = "codec." + way;
    side.deviceList = &addControl(UI_COMBO_BOX, input ? "c_comboBox_waveIn" : "c_comboBox_waveOut");
    side.modeList = &addControl(UI_COMBO_BOX, "c_comboBox_" + way + "CodecMode");
    side.modeList->setItems(std::vector<std::string>(std::begin(MODE_ITEMS), std::end(MODE_ITEMS)));
    side.pluginList = &addControl(UI_COMBO_BOX, "c_comboBox_" + way + "CodecTag");
    side.formatLabel = &addControl(UI_LABEL, "c_label_" + way + "Format");
    side.formatEdit = &addControl(UI_EDIT, "c_edit_" + way + "Format");
    side.formatEdit->setReadOnly(true);
    side.browse = &addControl(UI_BUTTON, "c_button_" + way + "FormatBrowse");
    side.browse->setText("...");
    side.volume = &addControl(UI_BUTTON, input ? "c_button_inVolControl" : "c_button_outVolControl");
    side.volume->setText(input ? "&Volume..." : "Vol&ume...");

    // The handlers keep a reference to the side, so it has to be a member of the dialog that lives
    // as long as its controls and does not move.
    side.deviceList->setOnChange([this, &side](UiControl&) { onDeviceChosen(side); });
    side.modeList->setOnChange([this, &side](UiControl&) { onModeChosen(side); });
    side.pluginList->setOnChange([this, &side](UiControl&) { onPluginFormatChosen(side); });
    side.browse->setOnClick([this, &side](UiControl&) { onBrowse(side); });
    side.volume->setOnClick([this, &side](UiControl&) { onVolume(side); });
    side.modeList->setItemIndex(MODE_ITEM_ACM);
    side.pluginList->setVisible(false);
    side.record = defaultRecord(side);
}

// Call this before the first loadAndApply() or showModal(): the device lists are filled once, and
// listMapper decides whether their items are shifted by one against the device ids. The default
// format is just stored here; records pick it up at the next load.
void Tc_form_common_audioConfig::setupUI(bool oneFormatForBoth, bool listMapper, bool driverModeChoice,
                                         WaveFormat const& defaultFormat) {
    mOneFormatForBoth = oneFormatForBoth;
    mListMapper = listMapper;
    mDefaultFormat = defaultFormat;
    for (UiControl* control : {mOut.modeList, mOut.pluginList, mOut.formatLabel, mOut.formatEdit, mOut.browse}) {
        control->setVisible(!oneFormatForBoth);
    }
    mIn.modeList->setVisible(driverModeChoice);
    // Follows the loop because that has just shown or hidden this list by the shared-format rule
    // alone; here both conditions have to hold.
    mOut.modeList->setVisible(driverModeChoice && !oneFormatForBoth);
}

// ---- the dialog's state

int Tc_form_common_audioConfig::getDeviceId(bool input) const {
    return sideOf(input).deviceId;
}

AcmDriverMode Tc_form_common_audioConfig::getDriverMode(bool input) const {
    return sideOf(input).driverMode;
}

std::string Tc_form_common_audioConfig::getDriverLibrary(bool input) const {
    return sideOf(input).library;
}

// The meaning depends on the driver mode: an index into the library's codecs for the plugin
// driver, a format tag otherwise.
uint32_t Tc_form_common_audioConfig::getFormatValue(bool input) const {
    return sideOf(input).formatValue;
}

WaveFormat Tc_form_common_audioConfig::getFormat(bool input) const {
    return sideOf(input).record;
}

bool Tc_form_common_audioConfig::getFormatChosenOrLoaded(bool input) const {
    return sideOf(input).chosenOrLoaded;
}

// ---- loading, saving, applying

bool Tc_form_common_audioConfig::loadAndApply(IniStorage& ini, std::string const& section,
                                              TunavclWaveInDevice* waveIn, TunavclWaveOutDevice* waveOut,
                                              TunavclWaveCodecDevice* codecIn, TunavclWaveCodecDevice* codecOut) {
    // The pipes are held for the duration of this call. When the INI cannot be locked nothing is
    // applied and the result is false; the pipes are released in both cases.
    takePipes(waveIn, waveOut, codecIn, codecOut);
    bool const loaded = load(ini, section);
    if (loaded) {
        apply();
    }
    releasePipes();
    return loaded;
}

int Tc_form_common_audioConfig::showModal(IniStorage& ini, std::string const& section,
                                          TunavclWaveInDevice* waveIn, TunavclWaveOutDevice* waveOut,
                                          TunavclWaveCodecDevice* codecIn, TunavclWaveCodecDevice* codecOut) {
    takePipes(waveIn, waveOut, codecIn, codecOut);
    int result = RESULT_CANCEL;
    // The dialog does not open when loading fails, and the caller gets RESULT_CANCEL. After OK the
    // settings are applied whether or not save() got the lock.
    if (load(ini, section) && UiForm::showModal() == UI_MR_OK) {
        save(ini, section);
        apply();
        result = RESULT_OK;
    }
    releasePipes();
    return result;
}

// Copies the pipes' present settings into the sides, which makes them the fallback for keys that
// the INI lacks. A pipe may be null: without a codec the side falls back to ACM, an empty library
// and a PCM default tag, while without a wave pipe it keeps its former device id.
void Tc_form_common_audioConfig::takePipes(TunavclWaveInDevice* waveIn, TunavclWaveOutDevice* waveOut,
                                           TunavclWaveCodecDevice* codecIn, TunavclWaveCodecDevice* codecOut) {
    mIn.wave = waveIn;
    mIn.codec = codecIn;
    mOut.wave = waveOut;
    mOut.codec = codecOut;
    fillDeviceLists();
    for (Side* side : {&mIn, &mOut}) {
        if (side->wave != nullptr) {
            side->deviceId = side->wave->getDeviceId();
        }
        side->driverMode = side->codec != nullptr ? side->codec->getDriverMode() : unacdm_acm;
        side->library = side->codec != nullptr ? side->codec->getDriverLibrary() : std::string();
        side->formatValue = side->codec != nullptr ? side->codec->getFormatTag() : 0;
        side->defaultTag = side->codec != nullptr ? side->codec->getFormatTag() : WaveFormat::TAG_PCM;
        // With the mapper listed, items are one ahead of device ids: id -1 is item 0 and id 0 is
        // item 1. An id without an item clears the selection.
        if (!side->deviceList->setItemIndex(side->deviceId + (mListMapper ? 1 : 0))) {
            side->deviceList->setItemIndex(-1);
        }
        side->modeList->setItemIndex(itemOfMode(side->driverMode));
    }
    if (waveIn != nullptr) {
        mSdMode = waveIn->getSilenceDetectionMode();
    }
    showSideControls();
}

// The dialog does not own the pipes; clearing the pointers keeps it from touching them after the
// caller may have destroyed them.
void Tc_form_common_audioConfig::releasePipes() {
    mIn.wave = mOut.wave = nullptr;
    mIn.codec = mOut.codec = nullptr;
}

void Tc_form_common_audioConfig::fillDeviceLists() {
    if (mDeviceListsFilled) {
        return;
    }
    // Set once and not reset, so the backend is asked for its devices a single time and the items
    // stay the same for the dialog's life.
    mDeviceListsFilled = true;
    std::shared_ptr<AudioBackend> const backend = AudioBackend::getCurrent();
    for (Side* side : {&mIn, &mOut}) {
        std::vector<std::string> items;
        if (mListMapper) {
            items.push_back("Wave Mapper");
        }
        std::vector<std::string> const names = backend->getDeviceNames(side->input);
        for (std::size_t i = 0; i < names.size(); ++i) {
            // A nameless device gets a made-up name with its backend index, for example "WaveIn
            // Device #0", and that number does not count the mapper item.
            items.push_back(!names[i].empty() ? names[i]
                                              : std::string("Wave") + (side->input ? "In" : "Out") + " Device #" +
                                                    std::to_string(i));
        }
        side->deviceList->setItems(items);
    }
}

// Returns false without having read anything when the lock is not obtained in time. The storage's
// current section is shared state, so it is changed under the lock and put back before unlocking.
bool Tc_form_common_audioConfig::load(IniStorage& ini, std::string const& section) {
    if (!ini.lock(INI_LOCK_TIMEOUT_MS)) {
        return false;
    }
    std::string const previous = ini.getSection();
    ini.setSection(section);
    readDevice(ini, mIn);
    readDevice(ini, mOut);
    readCodec(ini, mIn);
    int const sdMode = ini.readInt("wave.in.sd.mode", mSdMode);
    // A value outside the enumeration is ignored, which also keeps the index into SD_LABELS within
    // its bounds.
    if (sdMode >= unasdm_none && sdMode <= unasdm_DSP) {
        mSdMode = static_cast<SilenceDetectionMode>(sdMode);
    }
    showSilenceDetection();
    if (!mOneFormatForBoth) {
        readCodec(ini, mOut);
    }
    readRecord(ini, mIn);
    if (!mOneFormatForBoth) {
        readRecord(ini, mOut);
    } else {
        // With a shared format the output's stored record is not read. It gets the default one and
        // counts as not chosen, so applyCodec() keeps the output codec's tag for decoding.
        mOut.record = defaultRecord(mOut);
        mOut.chosenOrLoaded = false;
    }
    ini.setSection(previous);
    ini.unlock();
    showSideControls();
    showFormats();
    return true;
}

// The INI holds a list index, not a device id. With the mapper listed, index 3 gives device 2 and
// index 0 gives -1; with no item selected the former id stays.
void Tc_form_common_audioConfig::readDevice(IniStorage& ini, Side& side) {
    side.deviceList->setItemIndex(ini.readInt(side.keyPrefixWave + ".deviceIdIndex", side.deviceList->getItemIndex()));
    int const item = side.deviceList->getItemIndex();
    if (item >= 0) {
        side.deviceId = item - (mListMapper ? 1 : 0);
    }
}

void Tc_form_common_audioConfig::readCodec(IniStorage& ini, Side& side) {
    int const modeItem = ini.readInt(side.keyPrefixCodec + ".driverModeIndex", itemOfMode(side.driverMode));
    if (!side.modeList->setItemIndex(modeItem)) {
        side.modeList->setItemIndex(-1);
    }
    side.driverMode = modeOfItem(side.modeList->getItemIndex());
    // The mode has to be known first because it decides which key holds the format value.
    // writeSide() stores the value under both keys.
    std::string const formatKey = side.driverMode == unacdm_openH323plugin ? ".formatIndex" : ".formatTag";
    int const value = ini.readInt(side.keyPrefixCodec + formatKey, static_cast<int>(side.formatValue));
    // A negative number cannot be a tag or an index, so the former value stays.
    if (value >= 0) {
        side.formatValue = static_cast<uint32_t>(value);
    }
    side.library = ini.readText(side.keyPrefixCodec + ".driverLib", side.library);
    // Comes after library and format value are read: the list is built from the library, and the
    // value selects its item.
    if (side.driverMode == unacdm_openH323plugin) {
        buildPluginList(side);
    }
}

// Takes the stored record only if its base64 text decodes, parses and describes a usable format;
// otherwise the default record stands in. The flag tells whether the key held text, not whether
// that text was usable.
void Tc_form_common_audioConfig::readRecord(IniStorage& ini, Side& side) {
    std::string const text = trimBlanks(ini.readText(side.keyPrefixWave + ".format"));
    std::vector<unsigned char> bytes = base64Decode(text);
    // Cuts overlong data to the largest format the registry knows; the minimum keeps shorter data
    // from being padded.
    bytes.resize(std::min<std::size_t>(bytes.size(), AcmCodecRegistry::instance().getMaxFormatSize()));
    WaveFormat record;
    bool const decoded = !bytes.empty() && WaveFormat::fromBytes(bytes.data(), bytes.size(), record) && isUsable(record);
    side.record = decoded ? record : defaultRecord(side);
    side.chosenOrLoaded = !text.empty();
}

bool Tc_form_common_audioConfig::save(IniStorage& ini, std::string const& section) {
    if (!ini.lock(INI_LOCK_TIMEOUT_MS)) {
        return false;
    }
    std::string const previous = ini.getSection();
    ini.setSection(section);
    writeSide(ini, mIn, true);
    ini.writeInt("wave.in.sd.mode", mSdMode);
    // With a shared format the output's device and codec keys are still written; its record alone
    // is left out.
    writeSide(ini, mOut, !mOneFormatForBoth);
    ini.setSection(previous);
    ini.unlock();
    return true;
}

// Stores the list index instead of the device id, the counterpart of readDevice(): with the mapper
// listed, device -1 is written as 0.
void Tc_form_common_audioConfig::writeSide(IniStorage& ini, Side const& side, bool withRecord) {
    ini.writeInt(side.keyPrefixWave + ".deviceIdIndex", side.deviceId + (mListMapper ? 1 : 0));
    ini.writeInt(side.keyPrefixCodec + ".driverModeIndex", itemOfMode(side.driverMode));
    ini.writeInt(side.keyPrefixCodec + ".formatIndex", static_cast<int>(side.formatValue));
    ini.writeInt(side.keyPrefixCodec + ".formatTag", static_cast<int>(side.formatValue));
    ini.writeText(side.keyPrefixCodec + ".driverLib", side.library);
    // A default record is not written, so the key stays as it was and a later change of the
    // default format can still take effect.
    if (withRecord && side.chosenOrLoaded) {
        std::vector<uint8_t> const record = side.record.toBytes();
        ini.writeText(side.keyPrefixWave + ".format", base64Encode(record.data(), record.size()));
    }
}

// Replaces zero fields one by one: a default of 8000 Hz, 16 bits and 0 channels gives 8000 Hz, 16
// bits, stereo.
WaveFormat Tc_form_common_audioConfig::defaultRecord(Side const& side) const {
    WaveFormat record = WaveFormat::pcm(mDefaultFormat.samplesPerSec != 0 ? mDefaultFormat.samplesPerSec : DEFAULT_RATE,
                                        mDefaultFormat.bitsPerSample != 0 ? mDefaultFormat.bitsPerSample : DEFAULT_BITS,
                                        mDefaultFormat.channels != 0 ? mDefaultFormat.channels : DEFAULT_CHANNELS);
    // Replaces the PCM tag with the codec's tag from takePipes(). The result can carry a coded tag
    // beside PCM fields, which is why applyCodec() treats records that were not chosen
    // differently.
    record.formatTag = static_cast<uint16_t>(side.defaultTag);
    return record;
}

void Tc_form_common_audioConfig::apply() {
    if (mIn.wave != nullptr) {
        mIn.wave->setDeviceId(mIn.deviceId);
        mIn.wave->setSilenceDetectionMode(mSdMode);
    }
    if (mOut.wave != nullptr) {
        mOut.wave->setDeviceId(mOut.deviceId);
    }
    applyCodec(mIn);
    applyCodec(mOut);
}

// Without a codec the wave pipe takes the record's tag and PCM side directly. With one, the codec
// is set up first and the wave pipe then follows the codec's PCM format.
void Tc_form_common_audioConfig::applyCodec(Side& side) {
    TunavclWaveCodecDevice* const codec = side.codec;
    if (codec == nullptr) {
        if (side.wave != nullptr) {
            takeRecord(*side.wave, side.record.formatTag, pcmSideOf(side.record));
        }
        return;
    }
    if (side.driverMode == unacdm_openH323plugin) {
        // The selected item wins over the stored value; with an empty list the value from the INI
        // is used unchanged.
        int const item = side.pluginList->getItemIndex();
        if (item >= 0) {
            side.formatValue = static_cast<uint32_t>(item);
        }
        codec->setDriverMode(unacdm_openH323plugin);
        codec->setDriverLibrary(side.library);
        codec->setFormatTag(side.formatValue);
    } else {
        codec->setDriverMode(unacdm_acm);
        // A chosen or loaded record is taken whole. Otherwise its fields are read as PCM: the
        // input then passes PCM through, the output keeps the record's tag to decode. The record
        // itself stays as it is shown.
        WaveFormat const& record = side.record;
        bool const whole = side.chosenOrLoaded;
        // Must precede takePcm(), which reads the tag back from the codec. Just an input without a
        // chosen record is switched to PCM.
        codec->setFormatTag(whole || !side.input ? record.formatTag : WaveFormat::TAG_PCM);
        // An unchosen default of 44100 Hz, 16 bits, stereo is used as it stands, whatever its tag.
        // For a chosen coded record the PCM comes from its driver, since the record's own fields
        // describe the coded data.
        takePcm(*codec, whole ? pcmSideOf(record)
                              : WaveFormat::pcm(record.samplesPerSec, record.bitsPerSample, record.channels));
    }
    if (side.wave != nullptr) {
        // Asked from the codec after its setup so that both ends of the connection agree on the
        // PCM; the wave pipe keeps its own tag.
        takePcm(*side.wave, codec->getPcmFormat());
    }
}

// ---- controls

void Tc_form_common_audioConfig::buildPluginList(Side& side) {
    // Asks the user for a library when none is set. If that is cancelled or the library does not
    // load, the list ends up empty and the format value is kept.
    if (side.library.empty() && mLibraryDialog.execute()) {
        side.library = mLibraryDialog.getFileName();
    }
    std::vector<std::string> items;
    if (std::shared_ptr<PluginCodecLibrary> const library =
            side.library.empty() ? nullptr : PluginCodecLibrary::load(side.library)) {
        for (std::size_t i = 0; i < library->getCodecCount(); ++i) {
            items.push_back(library->getCodec(i).description);
        }
    }
    side.pluginList->setItems(items);
    if (!items.empty()) {
        // Limits a stored index to the codecs present: value 7 with three codecs selects item 2,
        // and the format value becomes 2 as well. The check for an empty list is needed because
        // size() - 1 would wrap around.
        side.pluginList->setItemIndex(static_cast<int>(std::min<std::size_t>(side.formatValue, items.size() - 1)));
        side.formatValue = static_cast<uint32_t>(side.pluginList->getItemIndex());
    }
}

// Shows the controls whose pipe is present. The output's codec controls also stay hidden while
// both sides share one format, and the plugin list needs the plugin driver on top of that.
void Tc_form_common_audioConfig::showSideControls() {
    for (Side* side : {&mIn, &mOut}) {
        bool const wave = side->wave != nullptr;
        bool const codec = side->codec != nullptr && (side->input || !mOneFormatForBoth);
        side->deviceList->setVisible(wave);
        side->volume->setVisible(wave);
        for (UiControl* control : {side->modeList, side->formatLabel, side->formatEdit, side->browse}) {
            control->setVisible(codec);
        }
        side->pluginList->setVisible(codec && side->driverMode == unacdm_openH323plugin);
    }
    mSdBox->setVisible(mIn.wave != nullptr);
    mSdLabel->setVisible(mIn.wave != nullptr);
}

void Tc_form_common_audioConfig::showFormats() {
    for (Side* side : {&mIn, &mOut}) {
        bool const plugin = side->driverMode == unacdm_openH323plugin;
        side->formatLabel->setText(plugin ? LIBRARY_LABEL : FORMAT_LABEL);
        // The same field shows the library's path for the plugin driver and the description of the
        // record otherwise.
        side->formatEdit->setText(plugin ? side->library : side->record.describe());
    }
    // Done after the loop, when the input's text is up to date, so the output field repeats the
    // shared format.
    if (mOneFormatForBoth) {
        mOut.formatEdit->setText(mIn.formatEdit->getText());
    }
}

void Tc_form_common_audioConfig::showSilenceDetection() {
    mSdBox->setState(stateOfMode(mSdMode));
    mSdLabel->setText(SD_LABELS[mSdMode]);
}

void Tc_form_common_audioConfig::onDeviceChosen(Side& side) {
    int const item = side.deviceList->getItemIndex();
    if (item >= 0) {
        side.deviceId = item - (mListMapper ? 1 : 0);
    }
}

// The plugin list is built before the display is refreshed because building it can set the library
// that showFormats() prints.
void Tc_form_common_audioConfig::onModeChosen(Side& side) {
    side.driverMode = modeOfItem(side.modeList->getItemIndex());
    if (side.driverMode == unacdm_openH323plugin) {
        buildPluginList(side);
    }
    showSideControls();
    showFormats();
}

void Tc_form_common_audioConfig::onPluginFormatChosen(Side& side) {
    int const item = side.pluginList->getItemIndex();
    if (item >= 0) {
        side.formatValue = static_cast<uint32_t>(item);
    }
}

// Browsing picks a library for the plugin driver and an audio format for the others. A new library
// rebuilds the codec list, which may lower the selected index.
void Tc_form_common_audioConfig::onBrowse(Side& side) {
    if (side.driverMode == unacdm_openH323plugin) {
        if (mLibraryDialog.execute()) {
            side.library = mLibraryDialog.getFileName();
            buildPluginList(side);
            showFormats();
        }
        return;
    }
    // The chooser works on a copy, so a cancelled or unusable choice leaves the side's record
    // untouched.
    WaveFormat chosen = side.record;
    if (chooseFormat(side.input ? "Select recording format" : "Select playback format", chosen) && isUsable(chosen)) {
        side.record = chosen;
        side.chosenOrLoaded = true;
        // Keeps the value that writeSide() stores in step with the record; applyCodec() itself
        // takes the tag from the record in this mode.
        side.formatValue = chosen.formatTag;
        showFormats();
    }
}

void Tc_form_common_audioConfig::onVolume(Side& side) {
    // A negative id, such as -1 for the mapper, names no particular device whose mixer could be
    // looked up.
    if (side.deviceId < 0) {
        return;
    }
    int const mixer = AudioBackend::getCurrent()->getMixerId(side.input, side.deviceId);
    showMessageBox("Information", mixer < 0 ? "This device has no mixer." : "Mixer #" + std::to_string(mixer));
}

void Tc_form_common_audioConfig::onSilenceDetectionClicked() {
    // Remembers the mode that belongs to the new state; the refresh is needed for the label, which
    // does not follow the box by itself.
    mSdMode = modeOfState(mSdBox->getState());
    showSilenceDetection();
}

}  // namespace VoiceClient
}  // namespace VESK
