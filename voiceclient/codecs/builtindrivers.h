#ifndef VESK_VOICECLIENT_CODECS_BUILTINDRIVERS_H
#define VESK_VOICECLIENT_CODECS_BUILTINDRIVERS_H

#include "codecs/acmdriver.h"

#include <memory>

namespace VESK {
namespace VoiceClient {

/// The PCM driver: PCM to the same PCM, unchanged.
std::unique_ptr<AcmDriver> makePcmDriver();
/// The GSM 6.10 driver: 8000 Hz, 16-bit mono PCM to 65-byte WAV49 blocks and back.
std::unique_ptr<AcmDriver> makeGsm610Driver();

}  // namespace VoiceClient
}  // namespace VESK

#endif
