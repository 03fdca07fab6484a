#ifndef VESK_VOICECLIENT_FORMS_HOSTCONFIG_H
#define VESK_VOICECLIENT_FORMS_HOSTCONFIG_H

#include "api.h"

#include <cstddef>
#include <string>

namespace VESK {
namespace VoiceClient {

/// The settings that the training host shares with the voice client in its own file
/// ("./3rd/Tolvar_3D_Conf.ini"), which the client only reads. The client hands them back to the
/// host through the exported getters (vcGetPort(), vcGetHost(), ...).
///
/// The file holds one `name=value` pair a line, split at the first "="; names compare exactly
/// (case and blanks count), values are taken as they stand; lines end with LF or CR LF. Later
/// lines win; lines without "=" or with another name are ignored. "Port", "InitModelNr" and
/// "IsCommander" are plain decimal integers (decimalTextToInt()); a value that is none leaves
/// the key at its earlier value. A line longer than MAX_LINE_BYTES is ignored whole. A missing
/// file gives the defaults; so does a refused one, which ErrorLog reports: a file that is not a
/// regular file (a FIFO in its place does not block: it is opened without waiting), cannot be
/// read or is larger than MAX_FILE_BYTES. Reading never fails.
///
///     HostConfig host = HostConfig::readFile("./3rd/Tolvar_3D_Conf.ini");
///     int port = host.port;                       // 0 when the file says nothing
///
/// Threads: a plain value; parse() and readFile() are thread-safe.
struct TOLVARVOICE_API HostConfig {
    /// Bytes of the longest line that counts, its line end not included.
    static constexpr std::size_t MAX_LINE_BYTES = 4096;
    /// A file larger than this is refused (the host's file holds a handful of lines).
    static constexpr std::size_t MAX_FILE_BYTES = 1u << 20;

    int port = 0;          ///< "Port"
    int initModelNr = 0;   ///< "InitModelNr"
    int isCommander = 0;   ///< "IsCommander"
    std::string host;              ///< "Host"
    std::string uniqueId;          ///< "UniqueID"
    std::string baseSaveLoadPath;  ///< "BaseSaveLoadPath"
    std::string persAlias;         ///< "PersAlias"
    std::string playerAlias;       ///< "PlayerAlias"

    /// The settings in the `len` bytes at `data` (null only with `len` 0), over the defaults.
    static HostConfig parse(char const* data, std::size_t len);
    /// The settings in the file at `path`; the defaults when it is missing or refused.
    static HostConfig readFile(std::string const& path);
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
