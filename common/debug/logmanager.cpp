/*
 * Keeps the log reporters by name and hands each dispatched record to the listeners registered for
 * its type. Reporters live in memory from the manager's allocator and belong to the manager, so
 * they end through removeLogReporter or the destructor, not through a caller's delete. Listeners
 * are only pointed to, in one list per type bit, and are not freed here. Registration and dispatch
 * share mLock.
 */
#include <vesk/common/debug/logmanager.h>

namespace VESK {
namespace Common {

template class Singleton<Debug::LogManager>;

namespace Debug {

namespace {

SharedPtr<Memory::Allocator> shared(Memory::Allocator* allocator) {
    return SharedPtr<Memory::Allocator>(allocator, ADD_REFERENCE);
}

}  // namespace

LogManager::LogManager()
    : mLogReporters(NameLess(), ReporterMap::allocator_type(shared(mAllocator))),
      mListeners{ListenerList(shared(mAllocator)), ListenerList(shared(mAllocator)), ListenerList(shared(mAllocator)),
                 ListenerList(shared(mAllocator)), ListenerList(shared(mAllocator))},
      mLock(4000) {}

// The reporters were built with placement new, so each is destroyed by hand before its memory goes
// back; the map holds plain pointers, and clearing it frees no reporter.
LogManager::~LogManager() {
    for (ReporterMap::iterator it = mLogReporters.begin(); it != mLogReporters.end(); ++it) {
        LogReporter* reporter = it->second;
        reporter->~LogReporter();
        mAllocator->free(reporter);
    }
    mLogReporters.clear();
}

// Null means either that the name is taken or that no memory was left; the existing reporter is
// not handed out for a duplicate name.
LogReporter* LogManager::createLogReporter(BasicString<char> const& name) {
    if (mLogReporters.find(name) != mLogReporters.end()) {
        return nullptr;
    }
    void* memory = mAllocator->alloc(sizeof(LogReporter));
    if (memory == nullptr) {
        return nullptr;
    }
    LogReporter* reporter = new (memory) LogReporter(name, this);
    mLogReporters.insert(ReporterMap::value_type(name, reporter));
    return reporter;
}

void LogManager::removeLogReporter(LogReporter* reporter) {
    if (reporter == nullptr) {
        return;
    }
    ReporterMap::iterator it = mLogReporters.find(reporter->getName());
    // A different reporter stored under the same name is left alone. The lookup reads the name
    // from the argument, so that object must still be alive.
    if (it == mLogReporters.end() || it->second != reporter) {
        return;
    }
    mLogReporters.erase(it);
    reporter->~LogReporter();
    mAllocator->free(reporter);
}

void LogManager::addLogListener(LogListener* listener, unsigned int types) {
    if (listener == nullptr) {
        return;
    }
    Threading::SpinLockGuard guard(mLock);
    for (int i = 0; i < TYPE_BIT_COUNT; ++i) {
        // For types 5 (bits 0 and 2) the listener goes into lists 0 and 2. Nothing filters
        // duplicates, so a listener added twice for a type gets each such record twice.
        if ((types & (1u << i)) != 0) {
            mListeners[i].push_back(listener);
        }
    }
}

void LogManager::removeLogListener(LogListener* listener) {
    Threading::SpinLockGuard guard(mLock);
    for (ListenerList& list : mListeners) {
        list.remove(listener);
    }
}

void LogManager::dispatch(LogRecord const& record) {
    // The lock is held through the receiveLog calls, so adding or removing a listener waits until
    // the record has been delivered.
    Threading::SpinLockGuard guard(mLock);
    for (int i = 0; i < TYPE_BIT_COUNT; ++i) {
        if ((record.logType & (1u << i)) == 0) {
            continue;
        }
        for (ListenerList::const_iterator it = mListeners[i].begin(); it != mListeners[i].end(); ++it) {
            (*it)->receiveLog(record);
        }
    }
}

}  // namespace Debug
}  // namespace Common
}  // namespace VESK
