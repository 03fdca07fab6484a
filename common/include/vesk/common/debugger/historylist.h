#ifndef VESK_COMMON_DEBUGGER_HISTORYLIST_H
#define VESK_COMMON_DEBUGGER_HISTORYLIST_H

#include <vesk/common/api.h>
#include <vesk/common/container/list.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/stlallocator.h>

#include <cstdint>
#include <functional>
#include <map>

namespace VESK {
namespace Common {
namespace Debugger {

class HistoryEntry;

/// A module's breakpoint history: per object instance the newest history entries, oldest
/// first, at most maxHistoryLength of them. Entries outlive the client's disconnect; they go
/// when a newer entry pushes them past the bound, when their instance is destroyed, or with
/// the module.
///
/// Made by its module from the module's allocator; owns its entries. Threads: no lock of its
/// own; the server lock keeps recording (host threads in a breakpoint) and reading (the
/// server thread) apart.
class VESKCOMMON_API HistoryList : public Memory::MemoryManaged {
public:
    typedef Container::List<HistoryEntry*> EntryList;

    /// `maxHistoryLength`: the most entries kept per instance (the module's, above 0).
    explicit HistoryList(uint32_t maxHistoryLength);
    /// Deletes every entry.
    ~HistoryList() override;

    HistoryList(HistoryList const&) = delete;
    HistoryList& operator=(HistoryList const&) = delete;

    /// Appends `entry` ([in], taken over, also when this throws) as the newest of
    /// `objectInstanceID`, then deletes that instance's oldest entries beyond the bound.
    void addEntry(uint32_t objectInstanceID, HistoryEntry* entry);
    /// The entries of `objectInstanceID`, oldest first; null when it has none.
    EntryList const* getEntries(uint32_t objectInstanceID) const;
    /// Deletes the entries of `objectInstanceID`: its ID goes to the module's next instance,
    /// which must not be shown them.
    void removeEntries(uint32_t objectInstanceID);

    uint32_t getMaxHistoryLength() const { return mMaxHistoryLength; }

private:
    typedef std::map<uint32_t, EntryList, std::less<uint32_t>,
                     Memory::STLAllocator<std::pair<uint32_t const, EntryList>>>
        EntryMap;

    static void deleteEntries(EntryList& entries);

    uint32_t const mMaxHistoryLength;
    EntryMap mEntries;
};

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK

#endif
