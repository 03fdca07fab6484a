#ifndef VESK_VOICECLIENT_PIPES_DUMPFILE_H
#define VESK_VOICECLIENT_PIPES_DUMPFILE_H

#include <atomic>
#include <cstddef>
#include <mutex>
#include <string>

namespace VESK {
namespace VoiceClient {

/// A file that a pipe appends the chunks it receives or produces to, for diagnosis. Made anew
/// (mode 0600) when the pipe opens; a write that fails closes it, so a full disk costs one
/// failed write, not one per chunk. Threads: every operation may be called from any thread.
class DumpFile {
public:
    DumpFile() = default;
    ~DumpFile() { close(); }
    DumpFile(DumpFile const&) = delete;
    DumpFile& operator=(DumpFile const&) = delete;

    /// Closes the file, then makes `name` (trimmed of blanks) empty and keeps it open for
    /// append(). Returns false, the dump staying off, for a blank name or a file that cannot be
    /// made.
    bool open(std::string const& name);
    /// Appends `length` bytes of `data` when the dump is on.
    void append(void const* data, std::size_t length);
    void close();
    bool isOn() const { return mOn.load(); }

private:
    std::mutex mLock;
    int mFd = -1;  ///< guarded by mLock
    std::atomic<bool> mOn{false};
};

}  // namespace VoiceClient
}  // namespace VESK

#endif
