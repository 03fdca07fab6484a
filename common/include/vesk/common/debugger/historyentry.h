#ifndef VESK_COMMON_DEBUGGER_HISTORYENTRY_H
#define VESK_COMMON_DEBUGGER_HISTORYENTRY_H

#include <vesk/common/api.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/platform/time.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Network {
namespace Message {
class MessageBuilder;
}
}  // namespace Network
namespace Debugger {

class BreakpointInstance;
class ObjectInstance;
class ObjectInstanceMemento;

/// One passage of an object instance through a breakpoint: the game and system time, the
/// breakpoint, and the values the breakpoint's stored variables and the instance's watched
/// variables had then. Its wire form (write) is what the client reads in the get-history
/// reply and in the breakpoint-state message:
///
///     uint32 gameTime, uint32 systemTime, uint32 breakpointInstanceID, uint32 count,
///     count times: uint32 variableID, uint08[] value block
///
/// the stored variables first, in the breakpoint's order, then the watched ones in watch order;
/// a variable that is both is written twice.
///
/// Made by Module::addHistoryEntry from the module's allocator, owned by the module's
/// HistoryList. Threads: made and written under the server lock.
///
/// Failures are assertions (source `common/debugger/historyentry`): "Tried to set watches
/// within HistoryEntry for second time" (the first watches stay), and "Couldn't get variable (
/// <id> ) that has an active watch" for a watched variable the instance has not bound (it is
/// left out).
class VESKCOMMON_API HistoryEntry : public Memory::MemoryManaged {
public:
    /// Snapshots the stored variables of `breakpoint` ([in]) and the watched variables of
    /// `instance` ([in]). `gameTime` and `systemTime` in milliseconds. Throws
    /// Memory::OutOfMemoryException* when the allocator has no room.
    HistoryEntry(BreakpointInstance* breakpoint, ObjectInstance* instance, Platform::MilliSeconds gameTime,
                 Platform::MilliSeconds systemTime);
    /// Deletes both snapshots.
    ~HistoryEntry() override;

    HistoryEntry(HistoryEntry const&) = delete;
    HistoryEntry& operator=(HistoryEntry const&) = delete;

    /// Snapshots the watched variables of `instance` ([in]), in watch order. Called once, by
    /// the constructor; a second call raises the assertion above.
    void setWatches(ObjectInstance* instance);

    /// Appends the wire form above to `builder` ([in], types on): always true. The entry is
    /// read, not consumed.
    bool write(Network::Message::MessageBuilder* builder) const;

    Platform::MilliSeconds getGameTime() const { return mGameTime; }
    Platform::MilliSeconds getSystemTime() const { return mSystemTime; }
    uint32_t getBreakpointInstanceID() const { return mBreakpointInstanceID; }
    uint32_t getObjectInstanceID() const { return mObjectInstanceID; }

private:
    Platform::MilliSeconds const mGameTime;
    Platform::MilliSeconds const mSystemTime;
    uint32_t const mBreakpointInstanceID;
    uint32_t const mObjectInstanceID;
    ObjectInstanceMemento* mStoredVariables;  ///< owned
    ObjectInstanceMemento* mWatches;          ///< owned; null until setWatches
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
