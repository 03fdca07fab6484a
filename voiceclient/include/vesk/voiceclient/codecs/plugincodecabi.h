#ifndef VESK_VOICECLIENT_CODECS_PLUGINCODECABI_H
#define VESK_VOICECLIENT_CODECS_PLUGINCODECABI_H

// The C interface of OpenH323-style codec plug-in libraries, as the voice client reads it: the
// library exports PLUGIN_CODEC_GET_CODECS_NAME, which answers its table of codec definitions and
// their count. A definition converts from its source format to its destination format; audio
// encoders convert from "L16" (16-bit linear PCM at `sampleRate`, host byte order), decoders
// to it. The layout is the C layout of the platform's compiler.

#ifdef __cplusplus
extern "C" {
#endif

struct PluginCodec_Definition;

/// Makes a coding context for `codec`; null when it cannot.
typedef void* (*PluginCodec_CreateFunction)(const struct PluginCodec_Definition* codec);
typedef void (*PluginCodec_DestroyFunction)(const struct PluginCodec_Definition* codec, void* context);
/// Converts `*fromLen` bytes at `from` into at most `*toLen` bytes at `to`, setting both to
/// the bytes taken and written; non-zero on success. `flag` is in-out, 0 here.
typedef int (*PluginCodec_CodecFunction)(const struct PluginCodec_Definition* codec, void* context,
                                         const void* from, unsigned* fromLen, void* to, unsigned* toLen,
                                         unsigned int* flag);

struct PluginCodec_Definition {
    unsigned int version;  ///< of this record's layout
    const void* info;      ///< licence information; not read
    unsigned int flags;    ///< bits 0-3: media type, 0 for audio
    const char* descr;
    const char* sourceFormat;
    const char* destFormat;
    const void* userData;
    unsigned int sampleRate;  ///< Hz; 0 for 8000
    unsigned int bitsPerSec;
    unsigned int usPerFrame;
    unsigned int samplesPerFrame;             ///< PCM samples of one frame
    unsigned int bytesPerFrame;               ///< most coded bytes of one frame
    unsigned int recommendedFramesPerPacket;
    unsigned int maxFramesPerPacket;
    unsigned char rtpPayload;
    const char* sdpFormat;
    PluginCodec_CreateFunction createCodec;
    PluginCodec_DestroyFunction destroyCodec;
    PluginCodec_CodecFunction codecFunction;
    const void* codecControls;
    unsigned char h323CapabilityType;
    const void* h323CapabilityData;
};

/// The exported entry: answers the table and sets `*count`; `version` is the interface version
/// the caller speaks (PLUGIN_CODEC_VERSION).
typedef struct PluginCodec_Definition* (*PluginCodec_GetCodecsFunction)(unsigned int* count, unsigned int version);

#define PLUGIN_CODEC_GET_CODECS_NAME "OpalCodecPlugin_GetCodecs"
#define PLUGIN_CODEC_VERSION 1
#define PLUGIN_CODEC_MEDIA_TYPE_MASK 0x000f
#define PLUGIN_CODEC_MEDIA_TYPE_AUDIO 0x0000

#ifdef __cplusplus
}
#endif

#endif
