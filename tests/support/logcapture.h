#ifndef VESK_TESTS_SUPPORT_LOGCAPTURE_H
#define VESK_TESTS_SUPPORT_LOGCAPTURE_H

#include <vesk/common/debug/logmanager.h>
#include <vesk/common/debug/logrecord.h>

#include <mutex>
#include <string>
#include <vector>

namespace VeskTest {

/// Records every log record of the running library while it lives.
class LogCapture : public VESK::Common::Debug::LogListener {
public:
    struct Entry {
        unsigned int type;
        std::string message;
        std::string function;
    };

    LogCapture() { VESK::Common::Debug::LogManager::getInstance()->addLogListener(this, 0xFF); }
    ~LogCapture() override { VESK::Common::Debug::LogManager::getInstance()->removeLogListener(this); }

    void receiveLog(VESK::Common::Debug::LogRecord const& record) override {
        std::lock_guard<std::mutex> guard(mLock);
        entries.push_back(Entry{record.logType, record.message.getCString(), record.functionName.getCString()});
    }

    /// A copy of the entries, taken under the capture's lock: for records that other threads
    /// may still be adding.
    std::vector<Entry> snapshot() const {
        std::lock_guard<std::mutex> guard(mLock);
        return entries;
    }

    /// The messages recorded, oldest first.
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (Entry const& entry : entries) {
            texts.push_back(entry.message);
        }
        return texts;
    }

    /// The messages of the records of `type` (a log type bit), oldest first.
    std::vector<std::string> messagesOf(unsigned int type) const {
        std::vector<std::string> texts;
        for (Entry const& entry : entries) {
            if ((entry.type & type) != 0) {
                texts.push_back(entry.message);
            }
        }
        return texts;
    }

    std::vector<Entry> entries;

private:
    mutable std::mutex mLock;
};

}  // namespace VeskTest

#endif
