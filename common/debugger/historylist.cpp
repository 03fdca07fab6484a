/*
 * Keeps a bounded queue of history entries for each object instance ID, oldest first, and owns the
 * entries put into it. Adding trims from the front. Trimming, removeEntries and the destructor
 * delete entries, so pointers obtained through getEntries must not be kept across them.
 */
#include <vesk/common/debugger/historyentry.h>
#include <vesk/common/debugger/historylist.h>

namespace VESK {
namespace Common {
namespace Debugger {

HistoryList::HistoryList(uint32_t maxHistoryLength)
    : mMaxHistoryLength(maxHistoryLength), mEntries(EntryMap::allocator_type(getAllocatorOrTemp())) {}

HistoryList::~HistoryList() {
    for (auto& instance : mEntries) {
        deleteEntries(instance.second);
    }
}

void HistoryList::deleteEntries(EntryList& entries) {
    for (HistoryEntry* entry : entries) {
        delete entry;
    }
    entries.clear();
}

void HistoryList::addEntry(uint32_t objectInstanceID, HistoryEntry* entry) {
    // The list owns the entry from the call on, so a failed allocation deletes it before the
    // exception reaches the caller.
    try {
        auto found = mEntries.find(objectInstanceID);
        if (found == mEntries.end()) {
            found = mEntries.emplace(objectInstanceID, EntryList(getAllocatorOrTemp())).first;
        }
        found->second.push_back(entry);
        // With a limit of 3, a fourth entry makes the size 4 and the oldest is deleted. With a
        // limit of 0 the new entry itself goes at once.
        while (found->second.size() > mMaxHistoryLength) {
            delete found->second.front();
            found->second.pop_front();
        }
    } catch (...) {
        delete entry;
        throw;
    }
}

HistoryList::EntryList const* HistoryList::getEntries(uint32_t objectInstanceID) const {
    auto found = mEntries.find(objectInstanceID);
    return found == mEntries.end() ? nullptr : &found->second;
}

void HistoryList::removeEntries(uint32_t objectInstanceID) {
    auto found = mEntries.find(objectInstanceID);
    if (found != mEntries.end()) {
        deleteEntries(found->second);
        mEntries.erase(found);
    }
}

}  // namespace Debugger
}  // namespace Common
}  // namespace VESK
