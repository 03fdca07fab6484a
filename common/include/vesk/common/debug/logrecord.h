#ifndef VESK_COMMON_DEBUG_LOGRECORD_H
#define VESK_COMMON_DEBUG_LOGRECORD_H

#include <vesk/common/debug/logtype.h>
#include <vesk/common/utility/basicstring.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Debug {

/// One log record as handed to listeners.
struct LogRecord {
    LogType logType;  ///< the type as reported (may combine bits)
    BasicString<char> message;
    BasicString<char> reporterName;
    BasicString<char> functionName;  ///< the reporting function's qualified name
    BasicString<char> fileName;
    uint32_t line;
};

/// Receives the records of the types it was registered for (LogManager::addLogListener).
/// Called on the reporting thread, under the log manager's lock, one record at a time.
class VESKCOMMON_API LogListener {
public:
    virtual ~LogListener();
    virtual void receiveLog(LogRecord const& record) = 0;
};

}  // namespace Debug
}  // namespace Common
}  // namespace VESK

#endif
