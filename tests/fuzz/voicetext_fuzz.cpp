// Feeds arbitrary bytes to the voice client's readers of text: as Base64 (whatever decodes
// must encode and decode to the same bytes), as a number text, as an INI file that is read in
// the section named by its first line, written to and read back, and its first line as the
// stored input format of the audio configuration dialog, which is loaded and applied to a
// microphone and codec (no device opens: the Null backend is installed).

#include "audio/audiobackend.h"
#include "audio/nullaudiobackend.h"
#include "forms/tc_form_common_audioconfig.h"
#include "pipes/tunavclwavecodecdevice.h"
#include "pipes/tunavclwaveindevice.h"
#include "platform/base64.h"
#include "platform/inistorage.h"
#include "platform/textnumbers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

using namespace VESK::VoiceClient;

namespace {

std::string gFolder;
std::string gPath;

void writeFile(std::string const& path, uint8_t const* data, size_t size) {
    int const fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) {
        __builtin_trap();
    }
    while (size > 0) {
        ssize_t const wrote = ::write(fd, data, size);
        if (wrote <= 0) {
            __builtin_trap();
        }
        data += wrote;
        size -= static_cast<size_t>(wrote);
    }
    ::close(fd);
}

void removeFolder() {
    ::unlink(gPath.c_str());
    ::rmdir(gFolder.c_str());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    // Memory-backed when possible: every input is written as a file.
    std::string pattern = ::access("/dev/shm", W_OK) == 0 ? "/dev/shm/voicetext-XXXXXX" : "/tmp/voicetext-XXXXXX";
    if (::mkdtemp(&pattern[0]) == nullptr) {
        __builtin_trap();
    }
    gFolder = pattern;
    gPath = gFolder + "/fuzz.ini";
    std::atexit(removeFolder);
    AudioBackend::setCurrent(std::make_shared<NullAudioBackend>());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    std::string const text(reinterpret_cast<char const*>(data), size);

    std::vector<unsigned char> const decoded = base64Decode(text);
    std::string const encoded = base64Encode(decoded.data(), decoded.size());
    if (base64Decode(encoded) != decoded) {
        __builtin_trap();
    }

    // Exactly the input and its terminator: a read past it is a finding.
    std::vector<char> const terminated(text.c_str(), text.c_str() + text.size() + 1);
    textToInt(terminated.data(), 0);

    writeFile(gPath, data, size);
    IniStorage ini(gPath);
    ini.setSection(text.substr(0, text.find('\n')));
    ini.readText("k");
    ini.readInt("k", 0);
    ini.readBool("k", false);
    if (ini.writeText("k", "written") && ini.readText("k") != "written") {
        __builtin_trap();
    }

    // Only the format line: a plug-in library named by the input must never be loaded.
    std::string const format = "[waveAudio]\nwave.in.format=" + text.substr(0, text.find_first_of("\r\n")) + "\n";
    writeFile(gPath, reinterpret_cast<uint8_t const*>(format.data()), format.size());
    static TunavclWaveInDevice microphone;
    static TunavclWaveCodecDevice encoder;
    Tc_form_common_audioConfig dialog;
    dialog.setupUI(true, true, false, WaveFormat::pcm(8000, 16, 1));
    IniStorage settings(gPath);
    if (!dialog.loadAndApply(settings, "waveAudio", &microphone, nullptr, &encoder, nullptr) ||
        !WaveFormat::isSupportedPcm(encoder.getPcmFormat().samplesPerSec, encoder.getPcmFormat().bitsPerSample,
                                    encoder.getPcmFormat().channels)) {
        __builtin_trap();
    }
    return 0;
}
