#ifndef VESK_TESTS_VOICECLIENT_SUPPORT_ERRORLOGCAPTURE_H
#define VESK_TESTS_VOICECLIENT_SUPPORT_ERRORLOGCAPTURE_H

#include "platform/errorlog.h"

#include <mutex>
#include <string>
#include <vector>

namespace VoiceTest {

/// Collects the voice client's error records for its scope (any thread may report), then
/// gives stderr back the records.
class ErrorLogCapture {
public:
    ErrorLogCapture() {
        VESK::VoiceClient::ErrorLog::setSink([this](std::string const& text) {
            std::lock_guard<std::mutex> guard(mLock);
            mRecords.push_back(text);
        });
    }
    ~ErrorLogCapture() { VESK::VoiceClient::ErrorLog::setSink(nullptr); }
    ErrorLogCapture(ErrorLogCapture const&) = delete;
    ErrorLogCapture& operator=(ErrorLogCapture const&) = delete;

    std::vector<std::string> records() {
        std::lock_guard<std::mutex> guard(mLock);
        return mRecords;
    }
    /// The records that contain `part`.
    std::size_t countOf(std::string const& part) {
        std::size_t count = 0;
        for (std::string const& record : records()) {
            count += record.find(part) != std::string::npos ? 1 : 0;
        }
        return count;
    }
    /// Every record, one a line, for failure messages.
    std::string text() {
        std::string all;
        for (std::string const& record : records()) {
            all += record + "\n";
        }
        return all;
    }

private:
    std::mutex mLock;
    std::vector<std::string> mRecords;
};

}  // namespace VoiceTest

#endif
