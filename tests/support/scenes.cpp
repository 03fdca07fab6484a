/*
 * Takes the scenes folder from the environment or the build and derives paths, the presence check
 * and the skip message from it.
 */
#include "support/scenes.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

namespace VeskTest {

std::string scenesDir() {
    char const* fromEnvironment = std::getenv("VESK_SCENES_DIR");
    if (fromEnvironment != nullptr && fromEnvironment[0] != '\0') {
        return fromEnvironment;
    }
    return VESK_DEFAULT_SCENES_DIR;
}

std::string scenePath(std::string const& name) {
    return scenesDir() + "/" + name;
}

bool scenesFound() {
    std::error_code error;
    // The error_code overload makes a missing folder answer false, not throw.
    return std::filesystem::is_directory(scenesDir(), error);
}

std::string scenesMissingMessage() {
    return "scenes not found in " + scenesDir() + " (set VESK_SCENES_DIR)";
}

}  // namespace VeskTest
