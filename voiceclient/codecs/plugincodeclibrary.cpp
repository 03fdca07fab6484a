/*
 * Loads codec plug-ins with dlopen and offers the codecs in their tables as frame-by-frame
 * streams. load() shares one object per path string while somebody holds it, and fills mEntries
 * and mCodecs in step, so that one index names the same codec in both. openStream() obtains a
 * context from the plug-in and hands it to a PluginStream, which destroys it at its end. The
 * stream also holds the library, since its definition and functions live in the loaded code.
 */
#include "codecs/plugincodeclibrary.h"
#include "platform/texttrim.h"

#include <vesk/voiceclient/codecs/plugincodecabi.h>

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <mutex>

namespace VESK {
namespace VoiceClient {

namespace {

/// Definitions read from a table, at most: a table cannot make the client loop for long.
constexpr unsigned MAX_DEFINITIONS = 1024;
/// Frames larger than this are not taken (a plug-in's sizes are outside input too).
constexpr unsigned MAX_FRAME_BYTES = 1u << 20;

std::mutex gLoadedLock;
// Weak pointers, so the map itself keeps no library loaded; once the last holder is gone, lock()
// gives null and load() opens the library again.
std::map<std::string, std::weak_ptr<PluginCodecLibrary>> gLoaded;  ///< guarded by gLoadedLock

std::string formatName(char const* text) {
    return text != nullptr ? trimBlanks(text) : std::string();
}

bool isAudio(PluginCodec_Definition const& definition) {
    return (definition.flags & PLUGIN_CODEC_MEDIA_TYPE_MASK) == PLUGIN_CODEC_MEDIA_TYPE_AUDIO &&
           definition.codecFunction != nullptr;
}

/// One direction of one plug-in codec, frame by frame.
class PluginStream : public AcmStream {
public:
    PluginStream(std::shared_ptr<PluginCodecLibrary> library, PluginCodec_Definition const* definition,
                 void* context, unsigned inputBlock, unsigned outputBlock)
        : AcmStream(inputBlock, outputBlock), mLibrary(std::move(library)), mDefinition(definition),
          mContext(context) {}
    // Members are destroyed after this body, so mLibrary still keeps the code loaded while
    // destroyCodec runs.
    ~PluginStream() override {
        if (mDefinition->destroyCodec != nullptr) {
            mDefinition->destroyCodec(mDefinition, mContext);
        }
    }

protected:
    unsigned convertBlocks(uint8_t const* in, unsigned blocks, uint8_t* out) override {
        unsigned written = 0;
        for (unsigned b = 0; b < blocks; ++b) {
            // Set anew for each frame, because the plug-in gets pointers to these lengths and may
            // change them.
            unsigned fromLen = getInputBlockBytes();
            unsigned toLen = getOutputBlockBytes();
            unsigned flag = 0;
            // A return of 0 means failure: the frame adds nothing and the next one's output takes
            // its place, while the input still moves on by a whole block.
            if (mDefinition->codecFunction(mDefinition, mContext, in + b * getInputBlockBytes(), &fromLen,
                                           out + written, &toLen, &flag) != 0) {
                // The cap keeps `written` within one output block per input block, whatever length
                // the plug-in reports.
                written += std::min(toLen, getOutputBlockBytes());
            }
        }
        return written;
    }

private:
    std::shared_ptr<PluginCodecLibrary> const mLibrary;  ///< keeps the code loaded
    PluginCodec_Definition const* const mDefinition;
    void* const mContext;
};

}  // namespace

std::shared_ptr<PluginCodecLibrary> PluginCodecLibrary::load(std::string const& path) {
    // Held to the end, so two threads asking for the same path cannot both open it and create two
    // objects.
    std::lock_guard<std::mutex> guard(gLoadedLock);
    if (std::shared_ptr<PluginCodecLibrary> loaded = gLoaded[path].lock()) {
        return loaded;
    }
    std::string const name = trimBlanks(path);
    // RTLD_NOW makes unresolved symbols fail here rather than in the middle of a conversion;
    // RTLD_LOCAL keeps the plug-in's symbols out of the lookup for libraries loaded later.
    void* handle = name.empty() ? nullptr : ::dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        return nullptr;
    }
    auto const getCodecs =
        reinterpret_cast<PluginCodec_GetCodecsFunction>(::dlsym(handle, PLUGIN_CODEC_GET_CODECS_NAME));
    unsigned count = 0;
    PluginCodec_Definition const* table = getCodecs != nullptr ? getCodecs(&count, PLUGIN_CODEC_VERSION) : nullptr;
    if (table == nullptr) {
        ::dlclose(handle);
        return nullptr;
    }
    // From here the object owns the handle and its destructor closes it. The constructor is
    // private, which rules out make_shared.
    std::shared_ptr<PluginCodecLibrary> library(new PluginCodecLibrary(path, handle));
    count = std::min(count, MAX_DEFINITIONS);
    for (unsigned i = 0; i < count; ++i) {
        PluginCodec_Definition const& encoder = table[i];
        // Samples are limited to half of MAX_FRAME_BYTES because each takes two bytes; this also
        // keeps the doubling in openStream() from overflowing.
        if (!isAudio(encoder) || formatName(encoder.sourceFormat) != "L16" || encoder.samplesPerFrame == 0 ||
            encoder.bytesPerFrame == 0 || encoder.samplesPerFrame > MAX_FRAME_BYTES / 2 ||
            encoder.bytesPerFrame > MAX_FRAME_BYTES) {
            continue;
        }
        std::string const coded = formatName(encoder.destFormat);
        PluginCodec_Definition const* decoder = nullptr;
        // Searches from the start of the table, as a decoder may stand before its encoder; the
        // first match wins.
        for (unsigned j = 0; j < count && decoder == nullptr; ++j) {
            if (isAudio(table[j]) && formatName(table[j].sourceFormat) == coded &&
                formatName(table[j].destFormat) == "L16") {
                decoder = &table[j];
            }
        }
        library->mEntries.push_back({&encoder, decoder});
        library->mCodecs.push_back({encoder.descr != nullptr ? encoder.descr : coded, coded,
                                    encoder.sampleRate != 0 ? encoder.sampleRate : 8000u, encoder.samplesPerFrame,
                                    encoder.bytesPerFrame, decoder != nullptr});
    }
    gLoaded[path] = library;
    return library;
}

PluginCodecLibrary::PluginCodecLibrary(std::string path, void* handle) : mPath(std::move(path)), mHandle(handle) {}

PluginCodecLibrary::~PluginCodecLibrary() {
    ::dlclose(mHandle);
}

std::unique_ptr<AcmStream> PluginCodecLibrary::openStream(std::size_t index, bool encode) {
    if (index >= mEntries.size()) {
        return nullptr;
    }
    PluginCodec_Definition const* definition = encode ? mEntries[index].encoder : mEntries[index].decoder;
    if (definition == nullptr) {
        return nullptr;
    }
    // A plug-in without createCodec works with a null context; where createCodec exists, null
    // means failure.
    void* context = definition->createCodec != nullptr ? definition->createCodec(definition) : nullptr;
    if (definition->createCodec != nullptr && context == nullptr) {
        return nullptr;
    }
    unsigned const pcmBytes = 2 * mCodecs[index].samplesPerFrame;
    unsigned const codedBytes = mCodecs[index].bytesPerFrame;
    // The direction swaps the block sizes: with 160 samples and 33 coded bytes, encoding takes 320
    // bytes to 33 and decoding 33 to 320.
    return std::make_unique<PluginStream>(shared_from_this(), definition, context, encode ? pcmBytes : codedBytes,
                                          encode ? codedBytes : pcmBytes);
}

}  // namespace VoiceClient
}  // namespace VESK
