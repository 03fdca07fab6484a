#ifndef VESK_VOICECLIENT_PLATFORM_SETTINGSFILE_H
#define VESK_VOICECLIENT_PLATFORM_SETTINGSFILE_H

#include <cstddef>
#include <string>

namespace VESK {
namespace VoiceClient {

/// What reading a settings file gave.
enum SettingsFileRead {
    SETTINGS_READ,     ///< the whole file is in `content`
    SETTINGS_MISSING,  ///< there is no file by that name: the settings are the defaults
    SETTINGS_REFUSED,  ///< the file is there but is no regular file, cannot be read or is too large
};

/// Reads the settings file at `path` (in) whole into `content` (out, emptied first). The file
/// is opened without waiting, so that a FIFO or a device in its place cannot hold the caller,
/// and taken only when it is a regular file of at most `maxBytes` bytes. On SETTINGS_REFUSED
/// `why` (out) says why in a few words ("larger than 1048576 bytes", "not a regular file",
/// "cannot be read: Permission denied") and `content` is empty; a caller must then not write
/// over the file, which may hold settings it could not see. Thread-safe.
SettingsFileRead readSettingsFile(std::string const& path, std::size_t maxBytes, std::string& content,
                                  std::string& why);

}  // namespace VoiceClient
}  // namespace VESK

#endif
