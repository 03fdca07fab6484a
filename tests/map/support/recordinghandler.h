#ifndef VESK_TESTS_MAP_SUPPORT_RECORDINGHANDLER_H
#define VESK_TESTS_MAP_SUPPORT_RECORDINGHANDLER_H

#include <vesk/map/build/buildprogresshandler.h>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace VeskTest {

/// Records the build's progress reports and fails the test when two calls overlap; with
/// mThrow set, throws std::runtime_error("handler failed") after recording, as a faulty
/// host handler might.
class RecordingHandler : public VESK::Map::Build::BuildProgressHandler {
public:
    void reportProgress(float progress, VESK::Common::BasicString<char> const& message) override {
        EXPECT_FALSE(mInside.exchange(true));
        mProgress.push_back(progress);
        mMessages.push_back(message.getCString());
        mInside = false;
        if (mThrow) {
            throw std::runtime_error("handler failed");
        }
    }

    std::vector<float> mProgress;
    std::vector<std::string> mMessages;
    std::atomic<bool> mInside{false};
    bool mThrow = false;
};

}  // namespace VeskTest

#endif
