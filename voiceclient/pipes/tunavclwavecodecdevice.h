#ifndef VESK_VOICECLIENT_PIPES_TUNAVCLWAVECODECDEVICE_H
#define VESK_VOICECLIENT_PIPES_TUNAVCLWAVECODECDEVICE_H

#include "api.h"
#include "pipes/unavclinoutwavepipe.h"

#include <memory>

namespace VESK {
namespace VoiceClient {

struct CodecSetup;

/// Converts between PCM and a coded format, on the writer's thread: with `inputIsPcm` (the
/// default) it encodes PCM chunks to `formatTag`, otherwise it decodes chunks of `formatTag`
/// to PCM. Input is converted in whole blocks and the rest kept for the next chunk; output
/// comes out in whole blocks. A format provider that sends the full 154-byte record (with its
/// driver mode and library); `formatTagImmunable` is on.
///
///     TunavclWaveCodecDevice encoder;                  // PCM in
///     encoder.setFormatTag(WaveFormat::TAG_GSM610);
///     TunavclWaveCodecDevice decoder;
///     decoder.setInputIsPcm(false);                    // takes its tag from the records
///     microphone.addConsumer(&encoder); encoder.addConsumer(&decoder); decoder.addConsumer(&speaker);
///
/// Drivers by `driverMode`: unacdm_acm and unacdm_internal use the codec registry's driver for
/// `formatTag` (AcmCodecRegistry); unacdm_installable finds none (no driver libraries are
/// installed here), so the codec does not open; unacdm_openH323plugin loads `driverLibrary`
/// (PluginCodecLibrary) and codes with its codec at index `formatTag`, its PCM side 16-bit mono
/// at the plug-in's rate. A codec without a driver, or whose driver does not code the PCM
/// format (GSM 6.10 codes only 8000 Hz, 16-bit mono), does not open.
///
/// A format arriving on the coded side (the decoder's input) sets `formatTag` whatever
/// `formatTagImmunable` says; one arriving on the PCM side sets the PCM format.
class TOLVARVOICE_API TunavclWaveCodecDevice : public unavclInOutWavePipe {
public:
    TunavclWaveCodecDevice();
    ~TunavclWaveCodecDevice() override;

    /// Sets the codec up for `format` on the input (`isInputSide`) or output side: 1. on the
    /// coded side, `formatTag` takes the format's tag; 2. PCM: the codec is set up from its rate,
    /// bits and channels and `formatTag`, and on success the PCM format is the codec's PCM side;
    /// 3. a coded format: the codec is set up from it, and on success the PCM format is what it
    /// decodes to; 4. in plug-in mode the PCM format is the plug-in's rate (8000 when it gives
    /// none), 16 bits, mono. Returns whether the codec is set up.
    bool applyDeviceFormat(WaveFormat const& format, bool isInputSide) override;
    void driverChanged() override;

protected:
    std::shared_ptr<WaveDevice> newDevice() override;
    void configureDevice(WaveDevice& device) override;
    bool sendsFullRecord() const override { return true; }
    void selectDriver() override;

private:
    std::mutex mSetupLock;
    std::shared_ptr<CodecSetup> mSetup;  ///< guarded by mSetupLock; never null
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
