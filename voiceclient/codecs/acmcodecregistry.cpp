/*
 * Holds the process's codec drivers and answers lookups by format tag. The constructor fills the
 * list, PCM before GSM 6.10, and the other methods only read it, so the plain pointers they return
 * stay owned by the registry.
 */
#include "codecs/acmcodecregistry.h"
#include "codecs/builtindrivers.h"

#include <algorithm>

namespace VESK {
namespace VoiceClient {

AcmDriver::~AcmDriver() = default;

AcmCodecRegistry::AcmCodecRegistry() {
    mDrivers.push_back(makePcmDriver());
    mDrivers.push_back(makeGsm610Driver());
}

AcmCodecRegistry const& AcmCodecRegistry::instance() {
    // Built by the first caller; C++ makes concurrent callers wait until it is complete, so no
    // lock is needed.
    static AcmCodecRegistry const registry;
    return registry;
}

AcmDriver const* AcmCodecRegistry::findDriver(uint32_t formatTag) const {
    for (std::unique_ptr<AcmDriver> const& driver : mDrivers) {
        // Compared at the full 32 bits: tag 65537 finds nothing instead of wrapping to PCM's 1.
        if (driver->getFormatTag() == formatTag) {
            return driver.get();
        }
    }
    return nullptr;
}

std::vector<AcmDriver const*> AcmCodecRegistry::getDrivers() const {
    std::vector<AcmDriver const*> drivers;
    for (std::unique_ptr<AcmDriver> const& driver : mDrivers) {
        drivers.push_back(driver.get());
    }
    return drivers;
}

std::vector<AcmFormatChoice> AcmCodecRegistry::getFormats() const {
    std::vector<AcmFormatChoice> formats;
    for (std::unique_ptr<AcmDriver> const& driver : mDrivers) {
        std::vector<AcmFormatChoice> const own = driver->getFormats();
        formats.insert(formats.end(), own.begin(), own.end());
    }
    return formats;
}

unsigned AcmCodecRegistry::getMaxFormatSize() const {
    std::size_t largest = 0;
    for (AcmFormatChoice const& choice : getFormats()) {
        // PCM records take 16 bytes and GSM 6.10's takes 18 + 2, so the result is 20.
        largest = std::max(largest, choice.format.toBytes().size());
    }
    return static_cast<unsigned>(largest);
}

}  // namespace VoiceClient
}  // namespace VESK
