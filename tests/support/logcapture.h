#ifndef VESK_TESTS_SUPPORT_LOGCAPTURE_H
#define VESK_TESTS_SUPPORT_LOGCAPTURE_H

#include <vesk/common/debug/logmanager.h>
#include <vesk/common/debug/logrecord.h>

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
        entries.push_back(Entry{record.logType, record.message.getCString(), record.functionName.getCString()});
    }

    /// The messages recorded, oldest first.
    std::vector<std::string> messages() const {
        std::vector<std::string> texts;
        for (Entry const& entry : entries) {
            texts.push_back(entry.message);
        }
        return texts;
    }

    std::vector<Entry> entries;
};

}  // namespace VeskTest

#endif
