/*
 * Implements the two drivers of the registry and the streams they open. A driver first checks a
 * pair of formats, then returns a stream that AcmStream feeds with whole blocks: a plain copy for
 * PCM, or an encoder or decoder for GSM 6.10. PCM crosses these streams as little-endian bytes, so
 * the GSM streams convert to and from host samples around each codec call. The drivers themselves
 * keep no conversion state; each GSM stream owns its codec, whose filter history runs on from
 * block to block.
 */
#include "codecs/builtindrivers.h"
#include "codecs/gsm610decoder.h"
#include "codecs/gsm610encoder.h"

#include <cstring>

namespace VESK {
namespace VoiceClient {

namespace {

// Passes bytes through in units of blockAlign, so output never ends inside a sample. With 16-bit
// stereo (4 bytes), a chunk of 10 bytes gives 8 and keeps 2 for the next call.
class CopyStream : public AcmStream {
public:
    explicit CopyStream(unsigned blockAlign) : AcmStream(blockAlign, blockAlign) {}

protected:
    unsigned convertBlocks(uint8_t const* in, unsigned blocks, uint8_t* out) override {
        unsigned const bytes = blocks * getInputBlockBytes();
        std::memcpy(out, in, bytes);
        return bytes;
    }
};

class PcmDriver : public AcmDriver {
public:
    uint16_t getFormatTag() const override { return WaveFormat::TAG_PCM; }
    std::string getName() const override { return "PCM"; }
    std::vector<AcmFormatChoice> getFormats() const override {
        // Only what a chooser lists, 7 rates x 2 widths x 2 channel counts = 28 entries.
        // Conversion also accepts other rates from MIN_RATE to MAX_RATE.
        static uint32_t const RATES[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
        std::vector<AcmFormatChoice> formats;
        for (uint32_t rate : RATES) {
            for (uint16_t bits : {8, 16}) {
                for (uint16_t channels : {1, 2}) {
                    WaveFormat const format = WaveFormat::pcm(rate, bits, channels);
                    formats.push_back({format, format.describe()});
                }
            }
        }
        return formats;
    }
    bool codedFormatFor(WaveFormat const& pcm, WaveFormat& coded) const override {
        if (!isHandled(pcm)) {
            return false;
        }
        coded = pcm;
        return true;
    }
    // Coded and plain format are the same here, so one check serves both directions.
    bool pcmFormatFor(WaveFormat const& coded, WaveFormat& pcm) const override { return codedFormatFor(coded, pcm); }
    std::unique_ptr<AcmStream> openStream(WaveFormat const& from, WaveFormat const& to) const override {
        // Only `from` needs the full check, since `to` must equal it.
        if (!isHandled(from) || from != to) {
            return nullptr;
        }
        return std::make_unique<CopyStream>(from.blockAlign);
    }

private:
    // Beyond the supported ranges, the record must equal the one pcm() derives from its rate, bits
    // and channels. CopyStream takes blockAlign as its block size and AcmStream divides by it, so
    // a zero or inconsistent value must not get through.
    static bool isHandled(WaveFormat const& format) {
        return format.isPcm() &&
               WaveFormat::isSupportedPcm(format.samplesPerSec, format.bitsPerSample, format.channels) &&
               format == WaveFormat::pcm(format.samplesPerSec, format.bitsPerSample, format.channels);
    }
};

/// 16-bit samples of the host from little-endian bytes and back.
void samplesFromBytes(uint8_t const* bytes, unsigned count, int16_t* samples) {
    for (unsigned i = 0; i < count; ++i) {
        // Bytes 0x34, 0x12 give 0x1234; 0xFF, 0xFF give 65535, which the cast turns into -1.
        samples[i] = static_cast<int16_t>(bytes[2 * i] | bytes[2 * i + 1] << 8);
    }
}

void bytesFromSamples(int16_t const* samples, unsigned count, uint8_t* bytes) {
    for (unsigned i = 0; i < count; ++i) {
        bytes[2 * i] = static_cast<uint8_t>(samples[i]);
        bytes[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(samples[i]) >> 8);
    }
}

// Bytes of PCM for one coded block: 2 * 320 = 640.
constexpr unsigned GSM_PCM_BLOCK = 2 * Gsm610Frame::BLOCK_SAMPLES;

// Turns each 640 bytes of PCM into 65 coded bytes. Blocks must go through mEncoder in stream
// order, because each is coded against the history the previous ones left.
class Gsm610EncodeStream : public AcmStream {
public:
    Gsm610EncodeStream() : AcmStream(GSM_PCM_BLOCK, Gsm610Frame::BLOCK_BYTES) {}

protected:
    unsigned convertBlocks(uint8_t const* in, unsigned blocks, uint8_t* out) override {
        int16_t samples[Gsm610Frame::BLOCK_SAMPLES];
        for (unsigned b = 0; b < blocks; ++b) {
            samplesFromBytes(in + b * GSM_PCM_BLOCK, Gsm610Frame::BLOCK_SAMPLES, samples);
            mEncoder.encodeBlock(samples, out + b * Gsm610Frame::BLOCK_BYTES);
        }
        return blocks * Gsm610Frame::BLOCK_BYTES;
    }
    // Reached through AcmStream::reset(), which has already dropped the partial block, so old
    // input and old history go together.
    void resetState() override { mEncoder.reset(); }

private:
    Gsm610Encoder mEncoder;
};

// The reverse of Gsm610EncodeStream: 65 coded bytes give 640 bytes of PCM, with the history in
// mDecoder carried across calls.
class Gsm610DecodeStream : public AcmStream {
public:
    Gsm610DecodeStream() : AcmStream(Gsm610Frame::BLOCK_BYTES, GSM_PCM_BLOCK) {}

protected:
    unsigned convertBlocks(uint8_t const* in, unsigned blocks, uint8_t* out) override {
        int16_t samples[Gsm610Frame::BLOCK_SAMPLES];
        for (unsigned b = 0; b < blocks; ++b) {
            mDecoder.decodeBlock(in + b * Gsm610Frame::BLOCK_BYTES, samples);
            bytesFromSamples(samples, Gsm610Frame::BLOCK_SAMPLES, out + b * GSM_PCM_BLOCK);
        }
        return blocks * GSM_PCM_BLOCK;
    }
    void resetState() override { mDecoder.reset(); }

private:
    Gsm610Decoder mDecoder;
};

class Gsm610Driver : public AcmDriver {
public:
    uint16_t getFormatTag() const override { return WaveFormat::TAG_GSM610; }
    std::string getName() const override { return "GSM 6.10"; }
    std::vector<AcmFormatChoice> getFormats() const override {
        WaveFormat const format = WaveFormat::gsm610();
        return {{format, format.describe()}};
    }
    bool codedFormatFor(WaveFormat const& pcm, WaveFormat& coded) const override {
        // The whole record must match 8000 Hz, 16-bit mono; nothing is resampled or mixed down.
        // `coded` stays untouched on a refusal.
        if (pcm != PCM) {
            return false;
        }
        coded = WaveFormat::gsm610();
        return true;
    }
    bool pcmFormatFor(WaveFormat const& coded, WaveFormat& pcm) const override {
        if (!isGsm(coded)) {
            return false;
        }
        pcm = PCM;
        return true;
    }
    std::unique_ptr<AcmStream> openStream(WaveFormat const& from, WaveFormat const& to) const override {
        // The direction follows from which side is PCM. The tags differ, so at most one of the two
        // tests can hold, and PCM to PCM gets null here.
        if (from == PCM && isGsm(to)) {
            return std::make_unique<Gsm610EncodeStream>();
        }
        if (isGsm(from) && to == PCM) {
            return std::make_unique<Gsm610DecodeStream>();
        }
        return nullptr;
    }

private:
    // Compares only the fields that fix the block layout; avgBytesPerSec and bitsPerSample may
    // differ. A record with fewer than 2 extra bytes is accepted, otherwise they must hold the
    // block's sample count, low byte first: 64 + 256 * 1 = 320.
    static bool isGsm(WaveFormat const& format) {
        WaveFormat const gsm = WaveFormat::gsm610();
        return format.formatTag == gsm.formatTag && format.samplesPerSec == gsm.samplesPerSec &&
               format.channels == gsm.channels && format.blockAlign == gsm.blockAlign &&
               (format.extra.size() < 2 || format.extra[0] + 256u * format.extra[1] == Gsm610Frame::BLOCK_SAMPLES);
    }

    WaveFormat const PCM = WaveFormat::pcm(8000, 16, 1);
};

}  // namespace

std::unique_ptr<AcmDriver> makePcmDriver() {
    return std::make_unique<PcmDriver>();
}

std::unique_ptr<AcmDriver> makeGsm610Driver() {
    return std::make_unique<Gsm610Driver>();
}

}  // namespace VoiceClient
}  // namespace VESK
