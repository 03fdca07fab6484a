/*
 * Reads host settings from name=value lines into a HostConfig that starts with its defaults.
 * readFile() fetches the bytes, parse() cuts them into lines and applyLine() stores each by its
 * key, so an unknown or overlong line costs only itself. A missing file gives the defaults
 * silently, a refused one logs the reason as well.
 */
#include "forms/hostconfig.h"
#include "platform/errorlog.h"
#include "platform/settingsfile.h"
#include "platform/textnumbers.h"

#include <cstring>

namespace VESK {
namespace VoiceClient {

namespace {

/// Applies one line (without its line end) to `config`.
void applyLine(std::string const& line, HostConfig& config) {
    // Splits at the first equals sign, so Host=a=b stores a=b. Blanks are kept: a space before the
    // sign makes the name match no key.
    std::size_t const equals = line.find('=');
    if (equals == std::string::npos) {
        return;
    }
    std::string const name = line.substr(0, equals);
    std::string const value = line.substr(equals + 1);
    struct TextKey {
        char const* name;
        std::string HostConfig::*field;
    };
    struct IntKey {
        char const* name;
        int HostConfig::*field;
    };
    // Each row ties a key to the member it fills, so a new text setting needs only a row here. A
    // repeated text key keeps its last value.
    static TextKey const TEXT_KEYS[] = {
        {"Host", &HostConfig::host},
        {"UniqueID", &HostConfig::uniqueId},
        {"BaseSaveLoadPath", &HostConfig::baseSaveLoadPath},
        {"PersAlias", &HostConfig::persAlias},
        {"PlayerAlias", &HostConfig::playerAlias},
    };
    static IntKey const INT_KEYS[] = {
        {"Port", &HostConfig::port},
        {"InitModelNr", &HostConfig::initModelNr},
        {"IsCommander", &HostConfig::isCommander},
    };
    for (TextKey const& key : TEXT_KEYS) {
        if (name == key.name) {
            config.*key.field = value;
            return;
        }
    }
    for (IntKey const& key : INT_KEYS) {
        if (name == key.name) {
            decimalTextToInt(value, config.*key.field);
            return;
        }
    }
}

}  // namespace

HostConfig HostConfig::parse(char const* data, std::size_t len) {
    HostConfig config;
    if (data == nullptr) {
        return config;
    }
    char const* const end = data + len;
    for (char const* begin = data; begin < end;) {
        // The search is bounded by the bytes left, so the data needs no terminating zero.
        char const* newline = static_cast<char const*>(std::memchr(begin, '\n', static_cast<std::size_t>(end - begin)));
        char const* lineEnd = newline != nullptr ? newline : end;
        char const* next = newline != nullptr ? newline + 1 : end;
        // A carriage return is dropped only before a newline; in an unterminated last line it
        // stays in the value. Testing lineEnd against begin keeps lineEnd[-1] inside the current
        // line when that line is empty.
        if (newline != nullptr && lineEnd > begin && lineEnd[-1] == '\r') {
            --lineEnd;
        }
        // An overlong line is skipped whole, since a cut value could pass for a real one.
        if (static_cast<std::size_t>(lineEnd - begin) <= MAX_LINE_BYTES) {
            applyLine(std::string(begin, lineEnd), config);
        }
        begin = next;
    }
    return config;
}

HostConfig HostConfig::readFile(std::string const& path) {
    std::string bytes;
    std::string why;
    switch (readSettingsFile(path, MAX_FILE_BYTES, bytes, why)) {
    case SETTINGS_READ:
        return parse(bytes.data(), bytes.size());
    case SETTINGS_REFUSED:
        ErrorLog::report("host settings file \"" + path + "\" refused (" + why +
                         "): the host settings are the defaults");
        break;
    case SETTINGS_MISSING:
        break;
    }
    return HostConfig();
}

}  // namespace VoiceClient
}  // namespace VESK
