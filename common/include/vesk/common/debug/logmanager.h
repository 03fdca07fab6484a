#ifndef VESK_COMMON_DEBUG_LOGMANAGER_H
#define VESK_COMMON_DEBUG_LOGMANAGER_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/debug/logrecord.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/singleton.h>
#include <vesk/common/threading/spinlock.h>

#include <map>

namespace VESK {
namespace Common {
namespace Debug {

/// The one log manager of the kit (made at Library::init from the debug allocator). It owns
/// the named reporters and passes each record to the listeners registered for its type bits.
///
/// Reporters are created and removed at start and close only (not locked). Dispatch and the
/// listener lists run under the manager's recursive lock, so listeners are called one at a
/// time and may report again from inside receiveLog.
class VESKCOMMON_API LogManager : public Singleton<LogManager> {
public:
    /// Frees every reporter left; listeners are forgotten, not deleted.
    ~LogManager() override;

    /// A new reporter named `name` (masks 255 and 0), owned by the manager; null when the
    /// name is taken.
    LogReporter* createLogReporter(BasicString<char> const& name);
    /// Removes and frees `reporter`; unknown reporters are ignored.
    void removeLogReporter(LogReporter* reporter);

    /// Registers `listener` (not owned) for every bit of `types` (bits above LT_ERROR are
    /// ignored); it must stay alive until removed or until the manager is destroyed.
    /// Registering it again for a bit makes it receive that bit's records once more.
    void addLogListener(LogListener* listener, unsigned int types);
    /// Removes `listener` from every list it is in. Listeners are not added or removed from
    /// inside receiveLog.
    void removeLogListener(LogListener* listener);

    /// Passes `record` to the listeners of each of its bits 1, 2, 4, 8, 16 in this order,
    /// each bit's listeners in the order they were registered. A listener registered for
    /// two bits that the record both carries receives it twice.
    void dispatch(LogRecord const& record);

private:
    friend class Singleton<LogManager>;
    LogManager();

    /// One list per type bit LT_DBGMSG .. LT_ERROR.
    static constexpr int TYPE_BIT_COUNT = 5;

    struct NameLess {
        bool operator()(BasicString<char> const& a, BasicString<char> const& b) const { return a < b; }
    };
    typedef std::map<BasicString<char>, LogReporter*, NameLess,
                     Memory::STLAllocator<std::pair<BasicString<char> const, LogReporter*>>>
        ReporterMap;
    typedef Container::List<LogListener*> ListenerList;

    ReporterMap mLogReporters;
    ListenerList mListeners[TYPE_BIT_COUNT];
    Threading::SpinLock mLock;
};

}  // namespace Debug

extern template class Singleton<Debug::LogManager>;

}  // namespace Common
}  // namespace VESK

#endif
