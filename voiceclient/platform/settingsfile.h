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

/// The most symbolic links writeSettingsFile follows in a row: the system's own limit for
/// one path, beyond which it calls the chain a loop.
constexpr unsigned MAX_SETTINGS_LINKS = 40;

/// Replaces the settings file at `path` (in) with `text` (in) so that a reader, or a restart
/// after a crash, sees the old or the new file, never half of one: the text goes to a new
/// temporary file of this call's own beside the file (created exclusively, readable and
/// writable by the owner only), is synced to disk and renamed over the file. When `path` is
/// a symbolic link, the file at the end of its chain of links (relative links count from
/// their own folder) is the one replaced and the links stay. A file that is there keeps its
/// permission bits (the temporary file takes them only once the text is in); a new one is
/// readable and writable by the owner only (it may hold a room key). Folders missing on the
/// way to `path` are made (0755 less the umask).
///
/// False, the file unchanged and no temporary file left, when a folder or the file cannot be
/// written, the chain of links is longer than MAX_SETTINGS_LINKS (a loop) or a link cannot
/// be read. Thread-safe; other writers of the same file, in this process or another, never
/// touch this call's temporary file: the last rename wins.
bool writeSettingsFile(std::string const& path, std::string const& text);

}  // namespace VoiceClient
}  // namespace VESK

#endif
