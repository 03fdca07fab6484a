#ifndef VESK_TESTS_SUPPORT_MEMORYFILEIO_H
#define VESK_TESTS_SUPPORT_MEMORYFILEIO_H

#include <vesk/common/callback/fileiocallback.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <utility>

namespace VeskTest {

/// A host file callback over files held in memory, by name: `files["a.xml"] = "..."`. They
/// open for reading only (one at a time); other names are not found, other modes denied.
/// With `writable` set, mode OPEN_CREATE makes (or empties) a file and writes go into it,
/// until it would grow beyond `diskSpace` bytes (then RESULT_DISK_FULL). With `replaces` set,
/// files can also be synced (nothing to do), renamed and removed, and, while `creates` is set
/// too, created under a new name only (createFile: RESULT_FILE_EXISTS for a name there is, or
/// for the next `takenNames` names asked for); otherwise those answer RESULT_NOT_SUPPORTED,
/// as from a host callback that does not offer them.
/// `createResult` (when negative) is what every OPEN_CREATE answers instead, as for a folder
/// that refuses new files; `writeCount` (when set) scripts writeFile: it is handed the size
/// asked for, and its answer is both the result and, when not negative, the bytes written.
/// `onRead` (when set) runs at every readFile, as host code of the caller's would.
class MemoryFileIO : public VESK::Common::Callback::FileIOCallback {
public:
    bool isValidHandle(int32_t handle) override { return handle == 1; }
    int32_t getInvalidHandle() override { return -1; }
    int openFile(int32_t& handle, VESK::Common::BasicString<char> const& path, int mode) override {
        handle = -1;
        if (mode == OPEN_CREATE && createResult < 0) {
            return createResult;
        }
        if (writable && mode == OPEN_CREATE) {
            files[path.getCString()].clear();
        }
        std::map<std::string, std::string>::iterator found = files.find(path.getCString());
        if (found == files.end()) {
            return RESULT_FILE_NOT_FOUND;
        }
        if (mode != OPEN_READ && !(writable && mode == OPEN_CREATE)) {
            return RESULT_ACCESS_DENIED;
        }
        mOpen = &found->second;
        mPosition = 0;
        handle = 1;
        return 0;
    }
    int closeFile(int32_t) override { return 0; }
    int64_t getFileLength(int32_t) override { return static_cast<int64_t>(mOpen->size()); }
    int readFile(void* buffer, uint32_t size, int32_t) override {
        if (onRead) {
            onRead();
        }
        size_t const count = std::min<size_t>(size, mOpen->size() - mPosition);
        std::memcpy(buffer, mOpen->data() + mPosition, count);
        mPosition += count;
        return static_cast<int>(count);
    }
    int writeFile(void const* buffer, uint32_t size, int32_t) override {
        if (!writable) {
            return RESULT_OTHER_ERROR;
        }
        if (mPosition + size > diskSpace) {
            return RESULT_DISK_FULL;
        }
        int const answer = writeCount ? writeCount(size) : static_cast<int>(size);
        if (answer < 0) {
            return answer;
        }
        size = std::min(size, static_cast<uint32_t>(answer));
        mOpen->resize(std::max(mOpen->size(), mPosition + size));
        std::memcpy(&(*mOpen)[mPosition], buffer, size);
        mPosition += size;
        return answer;
    }
    int64_t tellFile(int32_t) override { return static_cast<int64_t>(mPosition); }
    int64_t seekFile(int64_t offset, int origin, int32_t) override {
        int64_t const base = origin == 1 ? static_cast<int64_t>(mPosition)
                                         : (origin == 2 ? static_cast<int64_t>(mOpen->size()) : 0);
        if (origin < 1 || origin > 3 || base + offset < 0 || base + offset > static_cast<int64_t>(mOpen->size())) {
            return RESULT_OUT_OF_RANGE;
        }
        mPosition = static_cast<size_t>(base + offset);
        return static_cast<int64_t>(mPosition);
    }
    VESK::Common::BasicString<char> getFullPath(VESK::Common::BasicString<char> const& path) override { return path; }
    int syncFile(int32_t handle) override {
        return !replaces ? RESULT_NOT_SUPPORTED : (handle == 1 ? 0 : RESULT_INVALID_HANDLE);
    }
    int renameFile(VESK::Common::BasicString<char> const& from, VESK::Common::BasicString<char> const& to) override {
        if (!replaces) {
            return RESULT_NOT_SUPPORTED;
        }
        std::map<std::string, std::string>::iterator found = files.find(from.getCString());
        if (found == files.end()) {
            return RESULT_FILE_NOT_FOUND;
        }
        std::string content = std::move(found->second);
        files.erase(found);
        files[to.getCString()] = std::move(content);
        return 0;
    }
    int createFile(int32_t& handle, VESK::Common::BasicString<char> const& path) override {
        handle = -1;
        if (!replaces || !creates) {
            return RESULT_NOT_SUPPORTED;
        }
        if (takenNames > 0 || files.count(path.getCString()) > 0) {
            takenNames -= takenNames > 0 ? 1 : 0;
            return RESULT_FILE_EXISTS;
        }
        return openFile(handle, path, OPEN_CREATE);
    }
    int removeFile(VESK::Common::BasicString<char> const& path) override {
        if (!replaces) {
            return RESULT_NOT_SUPPORTED;
        }
        return files.erase(path.getCString()) > 0 ? 0 : RESULT_FILE_NOT_FOUND;
    }

    std::map<std::string, std::string> files;
    bool writable = false;
    size_t diskSpace = SIZE_MAX;
    bool replaces = false;
    bool creates = true;
    unsigned takenNames = 0;
    int createResult = 0;
    std::function<int(uint32_t)> writeCount;
    std::function<void()> onRead;

private:
    std::string* mOpen = nullptr;
    size_t mPosition = 0;
};

}  // namespace VeskTest

#endif
