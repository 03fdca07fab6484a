#ifndef VESK_VOICECLIENT_CODECS_ACMCODECREGISTRY_H
#define VESK_VOICECLIENT_CODECS_ACMCODECREGISTRY_H

#include "api.h"
#include "codecs/acmdriver.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace VESK {
namespace VoiceClient {

/// The codecs of the voice client by format tag, found once per process (at the first call of
/// instance()): PCM (1), which passes PCM through unchanged, and GSM 6.10 (49) in 65-byte WAV49
/// blocks of 320 samples (8000 Hz, 16 bits, mono only; see Gsm610Encoder).
///
///     AcmDriver const* gsm = AcmCodecRegistry::instance().findDriver(WaveFormat::TAG_GSM610);
///     WaveFormat coded;
///     if (gsm->codedFormatFor(pcm, coded)) { auto encoder = gsm->openStream(pcm, coded); ... }
///
/// Threads: every operation may be called from any thread; the registry never changes.
class TOLVARVOICE_API AcmCodecRegistry {
public:
    /// The registry of the process.
    static AcmCodecRegistry const& instance();

    AcmCodecRegistry(AcmCodecRegistry const&) = delete;
    AcmCodecRegistry& operator=(AcmCodecRegistry const&) = delete;

    /// The driver of `formatTag`; null when none knows it.
    AcmDriver const* findDriver(uint32_t formatTag) const;
    bool knowsTag(uint32_t formatTag) const { return findDriver(formatTag) != nullptr; }
    /// Every driver, PCM first.
    std::vector<AcmDriver const*> getDrivers() const;
    /// Every driver's formats, in driver order.
    std::vector<AcmFormatChoice> getFormats() const;
    /// Bytes of the largest format record of any driver (20: GSM 6.10's).
    unsigned getMaxFormatSize() const;

private:
    AcmCodecRegistry();

    std::vector<std::unique_ptr<AcmDriver>> mDrivers;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
