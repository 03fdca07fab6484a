#ifndef VESK_VOICECLIENT_CODECS_ACMDRIVERMODE_H
#define VESK_VOICECLIENT_CODECS_ACMDRIVERMODE_H

namespace VESK {
namespace VoiceClient {

/// Where a codec pipe finds its codec. The values travel in format records (byte 20).
enum AcmDriverMode {
    unacdm_acm = 0,             ///< the codec registry's driver for the format tag
    unacdm_installable = 1,     ///< a driver library installed by the pipe: not available here
    unacdm_internal = 2,        ///< as unacdm_acm
    unacdm_openH323plugin = 3,  ///< a codec plug-in library (see PluginCodecLibrary)
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
