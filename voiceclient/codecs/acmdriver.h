#ifndef VESK_VOICECLIENT_CODECS_ACMDRIVER_H
#define VESK_VOICECLIENT_CODECS_ACMDRIVER_H

#include "api.h"
#include "audio/waveformat.h"
#include "codecs/acmstream.h"

#include <memory>
#include <string>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// A format that a driver offers, with the text a format chooser shows.
struct AcmFormatChoice {
    WaveFormat format;
    std::string description;  ///< such as "GSM 6.10 8000 Hz, mono"
};

/// A codec of the registry (AcmCodecRegistry): it converts PCM to its format tag and back.
/// Drivers live as long as the process and hold no state of their own; each opened stream does.
/// Threads: every operation may be called from any thread.
class TOLVARVOICE_API AcmDriver {
public:
    virtual ~AcmDriver();
    AcmDriver(AcmDriver const&) = delete;
    AcmDriver& operator=(AcmDriver const&) = delete;

    virtual uint16_t getFormatTag() const = 0;
    /// The codec's name, such as "GSM 6.10".
    virtual std::string getName() const = 0;
    /// The formats it offers, for a format chooser.
    virtual std::vector<AcmFormatChoice> getFormats() const = 0;
    /// The coded format for PCM `pcm` into `coded`; false when the driver does not code that PCM.
    virtual bool codedFormatFor(WaveFormat const& pcm, WaveFormat& coded) const = 0;
    /// The PCM that `coded` decodes to into `pcm`; false when `coded` is not a format of this
    /// driver.
    virtual bool pcmFormatFor(WaveFormat const& coded, WaveFormat& pcm) const = 0;
    /// A conversion from `from` to `to`, one of them PCM and the other its coded format (the
    /// same PCM both ways for the PCM driver); null otherwise.
    virtual std::unique_ptr<AcmStream> openStream(WaveFormat const& from, WaveFormat const& to) const = 0;

protected:
    AcmDriver() = default;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
