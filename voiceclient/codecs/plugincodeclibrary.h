#ifndef VESK_VOICECLIENT_CODECS_PLUGINCODECLIBRARY_H
#define VESK_VOICECLIENT_CODECS_PLUGINCODECLIBRARY_H

#include "api.h"
#include "codecs/acmstream.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

struct PluginCodec_Definition;

namespace VESK {
namespace VoiceClient {

/// A codec plug-in library (see plugincodecabi.h), loaded with dlopen and read through its
/// table of codec definitions. Its codecs are the audio definitions whose source format, trimmed
/// of blanks, is "L16", in table order, each with its counterpart (the definition from that
/// codec's destination format to "L16"); a codec pipe in unacdm_openH323plugin mode names one by
/// its index in this list.
///
///     auto library = PluginCodecLibrary::load("/opt/codecs/libmycodec.so");
///     if (library && library->getCodecCount() > 0) { auto encoder = library->openStream(0, true); }
///
/// Loading runs the library's initialisers: only load names that come from this process's own
/// settings, never from the network. A library stays loaded while any holder of it (a stream
/// included) lives; load() answers the same object for the same name meanwhile.
/// Failures: load() answers null when the library does not load or has no table.
/// Threads: every operation may be called from any thread; each stream from one at a time.
class TOLVARVOICE_API PluginCodecLibrary : public std::enable_shared_from_this<PluginCodecLibrary> {
public:
    /// One codec of the list.
    struct Codec {
        std::string description;
        std::string codedFormat;     ///< the encoder's destination format
        unsigned sampleRate;         ///< Hz of its PCM (8000 when the plug-in gives 0)
        unsigned samplesPerFrame;    ///< PCM samples of one frame (> 0)
        unsigned bytesPerFrame;      ///< coded bytes of one frame (> 0)
        bool canDecode;              ///< a counterpart exists
    };

    /// The library at `path`; null when it does not load or exports no table.
    static std::shared_ptr<PluginCodecLibrary> load(std::string const& path);

    ~PluginCodecLibrary();
    PluginCodecLibrary(PluginCodecLibrary const&) = delete;
    PluginCodecLibrary& operator=(PluginCodecLibrary const&) = delete;

    std::string const& getPath() const { return mPath; }
    std::size_t getCodecCount() const { return mCodecs.size(); }
    /// The codec at `index` (below getCodecCount()).
    Codec const& getCodec(std::size_t index) const { return mCodecs[index]; }
    /// A stream of codec `index` that encodes ("L16" to its format, `encode` true) or decodes;
    /// null for an index out of range, a codec without counterpart or a context that the plug-in
    /// does not make. A frame the plug-in fails to convert gives no output.
    std::unique_ptr<AcmStream> openStream(std::size_t index, bool encode);

private:
    struct Entry {
        PluginCodec_Definition const* encoder;
        PluginCodec_Definition const* decoder;  ///< may be null
    };

    PluginCodecLibrary(std::string path, void* handle);

    std::string const mPath;
    void* const mHandle;
    std::vector<Codec> mCodecs;
    std::vector<Entry> mEntries;
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
