// Reads arbitrary bytes as a WAV file, as a wave format record and as a format exchange record,
// and hands the bytes to a codec pipe as a record from its provider. Whatever is accepted must
// describe what is really there and read back as written.

#include "audio/wavefilereader.h"
#include "audio/waveformat.h"
#include "pipes/formatexchangerecord.h"
#include "pipes/tunavclwavecodecdevice.h"

#include <cstdint>
#include <vector>

using namespace VESK::VoiceClient;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    // Exactly the input: a read past it is a finding.
    std::vector<uint8_t> const bytes(data, data + size);

    WaveFileReader::Layout layout;
    if (WaveFileReader::parse(bytes.data(), bytes.size(), layout)) {
        if (layout.format.blockAlign == 0 || layout.dataOffset > size || layout.dataBytes > size - layout.dataOffset ||
            layout.dataBytes % layout.format.blockAlign != 0) {
            __builtin_trap();
        }
    }

    WaveFormat format;
    if (WaveFormat::fromBytes(bytes.data(), bytes.size(), format)) {
        std::vector<uint8_t> const written = format.toBytes();
        WaveFormat again;
        if (!WaveFormat::fromBytes(written.data(), written.size(), again) || !(again == format)) {
            __builtin_trap();
        }
    }

    FormatExchangeRecord record;
    if (FormatExchangeRecord::fromBytes(bytes.data(), bytes.size(), record)) {
        std::vector<uint8_t> const written = record.toBytes();
        FormatExchangeRecord again;
        if (!FormatExchangeRecord::fromBytes(written.data(), written.size(), again) ||
            again.formatTag != record.formatTag || again.driverMode != record.driverMode ||
            again.driverLibrary != record.driverLibrary) {
            __builtin_trap();
        }
        // A record must not make the fuzzer load libraries: the plug-in mode is cleared.
        std::vector<uint8_t> safe = bytes;
        if (safe.size() > FormatExchangeRecord::DRIVER_MODE_OFFSET &&
            safe[FormatExchangeRecord::DRIVER_MODE_OFFSET] == unacdm_openH323plugin) {
            safe[FormatExchangeRecord::DRIVER_MODE_OFFSET] = 0;
        }
        TunavclWaveCodecDevice decoder;
        decoder.setInputIsPcm(false);
        decoder.applyFormat(safe.data(), static_cast<unsigned>(safe.size()), nullptr, true);
        decoder.formatToSend();
    }
    return 0;
}
