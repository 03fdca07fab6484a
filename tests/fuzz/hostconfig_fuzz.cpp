// Reads arbitrary bytes as the host's configuration file. Whatever it holds, every text taken
// from it is one line within the line limit.

#include "forms/hostconfig.h"

#include <cstdint>
#include <string>
#include <vector>

using namespace VESK::VoiceClient;

extern "C" int LLVMFuzzerTestOneInput(uint8_t const* data, size_t size) {
    // Exactly the input: a read past it is a finding.
    std::vector<char> const bytes(data, data + size);
    HostConfig const config = HostConfig::parse(bytes.data(), bytes.size());
    for (std::string const* text : {&config.host, &config.uniqueId, &config.baseSaveLoadPath, &config.persAlias,
                                    &config.playerAlias}) {
        if (text->size() > HostConfig::MAX_LINE_BYTES || text->find('\n') != std::string::npos) {
            __builtin_trap();
        }
    }
    return 0;
}
