#ifndef VESK_TESTS_SUPPORT_RECORDINGFILEIO_H
#define VESK_TESTS_SUPPORT_RECORDINGFILEIO_H

#include <vesk/common/callback/fileiocallback.h>

#include <cstdint>
#include <string>
#include <vector>

namespace VeskTest {

/// A host file callback that only records the opens it is asked for, as "<path> <mode>",
/// and refuses them (access denied), so that a test sees which files a library opens how.
class RecordingFileIO : public VESK::Common::Callback::FileIOCallback {
public:
    bool isValidHandle(int32_t handle) override { return handle >= 0; }
    int32_t getInvalidHandle() override { return -1; }
    int openFile(int32_t& handle, VESK::Common::BasicString<char> const& path, int mode) override {
        opens.push_back(std::string(path.getCString()) + " " + std::to_string(mode));
        handle = -1;
        return RESULT_ACCESS_DENIED;
    }
    int closeFile(int32_t) override { return 0; }
    int64_t getFileLength(int32_t) override { return 0; }
    int readFile(void*, uint32_t, int32_t) override { return 0; }
    int writeFile(void const*, uint32_t size, int32_t) override { return static_cast<int>(size); }
    int64_t tellFile(int32_t) override { return 0; }
    int64_t seekFile(int64_t, int, int32_t) override { return 0; }
    VESK::Common::BasicString<char> getFullPath(VESK::Common::BasicString<char> const& path) override {
        return path;
    }

    std::vector<std::string> opens;
};

}  // namespace VeskTest

#endif
