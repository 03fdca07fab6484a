#ifndef VESK_COMMON_DEBUG_LOGREPORTER_H
#define VESK_COMMON_DEBUG_LOGREPORTER_H

#include <vesk/common/api.h>
#include <vesk/common/debug/logtype.h>
#include <vesk/common/utility/basicstring.h>

#include <atomic>
#include <cstdint>
#include <sstream>

namespace VESK {
namespace Common {
namespace Debug {

class LogManager;

/// A named log channel, made by the LogManager. Records whose type is in the log mask go to
/// the manager's listeners; types also in the assert mask raise an assertion as well.
/// Starts with every type enabled (mask 255) and none asserting (mask 0).
///
/// reportLog may be called from any thread; the masks are read atomically, so they may be
/// changed while other threads report.
class VESKCOMMON_API LogReporter {
public:
    /// True when records of `type` would be reported; call sites test this before they
    /// build a record's text (VESK_LOG does).
    bool isLogTypeEnabled(unsigned int type) const { return (mLogTypeMask.load(std::memory_order_relaxed) & type) != 0; }

    /// Hands the record to the manager's listeners when its type is in the log mask, then
    /// raises an assertion when it is also in the assert mask.
    void reportLog(LogType type, BasicString<char> const& message, BasicString<char> const& functionName,
                   BasicString<char> const& fileName, uint32_t line) const;

    /// Sets (enable true) or clears every bit of `type` in the log or the assert mask.
    void enableLogType(LogType type, bool enable);
    void enableAssertType(LogType type, bool enable);

    uint32_t getLogTypeMask() const { return mLogTypeMask.load(std::memory_order_relaxed); }
    uint32_t getAssertTypeMask() const { return mAssertTypeMask.load(std::memory_order_relaxed); }
    BasicString<char> const& getName() const { return mName; }

private:
    friend class LogManager;
    LogReporter(BasicString<char> const& name, LogManager* manager);

    std::atomic<uint32_t> mLogTypeMask;
    std::atomic<uint32_t> mAssertTypeMask;
    BasicString<char> mName;
    LogManager* mLogManager;
};

}  // namespace Debug
}  // namespace Common
}  // namespace VESK

/// Reports a record through `reporter` (a LogReporter*, may be null) when its type is
/// enabled; `msg` is a stream expression built only then. The function name is the
/// caller's qualified name as the compiler gives it.
#define VESK_LOG(reporter, type, msg)                                                              \
    do {                                                                                           \
        ::VESK::Common::Debug::LogReporter const* veskLogReporter_ = (reporter);                   \
        if (veskLogReporter_ != nullptr && veskLogReporter_->isLogTypeEnabled(type)) {             \
            std::ostringstream veskLogText_;                                                       \
            veskLogText_ << std::dec << msg;                                                       \
            veskLogReporter_->reportLog((type), veskLogText_.str().c_str(),                        \
                                        ::VESK::Common::Debug::qualifiedFunctionName(__PRETTY_FUNCTION__), \
                                        __FILE__, __LINE__);                                       \
        }                                                                                          \
    } while (0)

namespace VESK {
namespace Common {
namespace Debug {

/// "VESK::Common::Serialize::BinarySerializeStorage::open" from a compiler's pretty function
/// signature: the return type and the parameter list are dropped.
VESKCOMMON_API BasicString<char> qualifiedFunctionName(char const* prettyFunction);

}  // namespace Debug
}  // namespace Common
}  // namespace VESK

#endif
