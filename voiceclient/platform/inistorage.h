#ifndef VESK_VOICECLIENT_PLATFORM_INISTORAGE_H
#define VESK_VOICECLIENT_PLATFORM_INISTORAGE_H

#include "api.h"
#include "platform/gate.h"

#include <cstddef>
#include <string>

namespace VESK {
namespace VoiceClient {

/// Settings kept in an INI file: "[section]" lines, each followed by "key=value" lines. Values
/// are read and written by key within the current section:
///
///     IniStorage ini("./3rd/settings.ini");
///     ini.setSection("settings");
///     int port = ini.readInt("port", 17900);
///     ini.writeText("nickname", "Radu");     // in the file when the call returns
///
/// Reading. Section and key names compare without regard to ASCII case; blanks (bytes of code
/// 32 or less) around names and values are dropped; lines end with LF or CR LF. Keys before the
/// first section line belong to the section "" (the current section until setSection()). The
/// first section and the first key of a name count. Lines that are neither, such as comments
/// (";" or "#"), are kept as they are. A missing file, section or key gives the caller's default:
/// reading never fails.
///
/// Refused files. A file that is not a regular file (a folder, a FIFO, a device), cannot be read
/// or holds more than MAX_FILE_BYTES is refused: reads give the caller's defaults, writes answer
/// false and leave it as it is (it may hold settings this object could not see), and ErrorLog
/// reports it, once until the file reads well again. The file is opened without waiting, so a
/// FIFO in its place does not block.
///
/// Writing. Each write reads the file again, changes the one key (keeping the spelling of its
/// name in the file) or appends it after the last line of its section (a missing section is
/// appended at the end), and replaces the file through a temporary file of its own in the same
/// folder, synced to disk, and a rename, so that a reader (or a restart after a crash) sees the
/// old or the new file, never half of one (writeSettingsFile). A file that is a symbolic link
/// is written through: the file its links lead to is replaced and the links stay. A file that
/// is there keeps its permission bits; a new one is created with mode 0600 (it may hold a room
/// key) and its folder, when missing, with 0755 (less the umask). New files get LF line ends; a file read with CR LF keeps them. Numbers are
/// written in decimal, booleans as "-1" and "0".
///
/// Failures: a write answers false, and the file is unchanged, when the file is refused, the
/// folder or the file cannot be written, or when the key is empty, the key holds "=" or starts with "[", ";" or
/// "#", the section holds "]", or any of them or the value holds a line break (the file would
/// not read back as written). A write that would make the file larger than MAX_FILE_BYTES
/// (which would then be refused) answers false too, and ErrorLog reports it each time:
/// "settings file \"<path>\" not written: with \"<key>\" set it would be larger than 1048576 bytes".
///
/// Threads: every operation may be called from any thread; lock() holds off the others of this
/// object for a sequence of calls. Other processes are not locked out: of two writes at once
/// the last rename wins, and the file always holds the whole text of one.
class TOLVARVOICE_API IniStorage {
public:
    /// A file larger than this is refused when read, and a write that would make it larger is
    /// refused: a settings file holds a few hundred short keys.
    static constexpr std::size_t MAX_FILE_BYTES = 1u << 20;

    /// `path`: in, the file; it need not exist. The current section is "".
    explicit IniStorage(std::string path);

    IniStorage(IniStorage const&) = delete;
    IniStorage& operator=(IniStorage const&) = delete;

    std::string const& getPath() const { return mPath; }

    /// `section`: in, the section that later reads and writes use.
    void setSection(std::string const& section);
    std::string getSection();

    /// The value of `key` in the current section; `defaultValue` when it has none.
    std::string readText(std::string const& key, std::string const& defaultValue = std::string());
    /// The value of `key` read as by textToInt(); `defaultValue` when it has none or it is not a
    /// number.
    int readInt(std::string const& key, int defaultValue);
    /// True for a value that is a non-zero number, false for 0; `defaultValue` when `key` has no
    /// value or it is not a number.
    bool readBool(std::string const& key, bool defaultValue);

    /// Sets `key` of the current section to `value` in the file. Returns true when the file
    /// holds it; false, the file unchanged, for the failures of the class (among them a file
    /// that would grow past MAX_FILE_BYTES).
    bool writeText(std::string const& key, std::string const& value);
    /// Writes `value` in decimal.
    bool writeInt(std::string const& key, int value);
    /// Writes "-1" for true, "0" for false.
    bool writeBool(std::string const& key, bool value);

    /// Keeps the other threads' calls on this object out until unlock(). Returns false when
    /// `timeoutMs` real milliseconds (WAIT_FOREVER for no limit) passed first. Re-entrant; each
    /// true answer needs one unlock().
    bool lock(unsigned timeoutMs) { return mGate.enter(timeoutMs); }
    void unlock() { mGate.leave(); }

private:
    std::string const mPath;
    Gate mGate;
    std::string mSection;           ///< guarded by mGate
    bool mRefusalReported = false;  ///< the file's refusal went to ErrorLog; guarded by mGate
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
