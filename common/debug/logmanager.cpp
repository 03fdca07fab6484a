#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logmanager.h>

#include <cstring>

namespace VESK {
namespace Common {

template class Singleton<Debug::LogManager>;

namespace Debug {

namespace {

SharedPtr<Memory::Allocator> shared(Memory::Allocator* allocator) {
    return SharedPtr<Memory::Allocator>(allocator, ADD_REFERENCE);
}

}  // namespace

char const* getLogTypeName(unsigned int type) {
    switch (type) {
        case LT_DBGMSG:
            return "DbgMsg";
        case LT_DBGERR:
            return "DbgErr";
        case LT_MESSAGE:
            return "Message";
        case LT_WARNING:
            return "Warning";
        case LT_ERROR:
            return "Error";
        default:
            return "UNKNOWN";
    }
}

LogListener::~LogListener() = default;

LogReporter::LogReporter(BasicString<char> const& name, LogManager* manager)
    : mLogTypeMask(255), mAssertTypeMask(0), mName(name), mLogManager(manager) {}

void LogReporter::reportLog(LogType type, BasicString<char> const& message, BasicString<char> const& functionName,
                            BasicString<char> const& fileName, uint32_t line) const {
    if ((mLogTypeMask.load(std::memory_order_relaxed) & static_cast<uint32_t>(type)) == 0) {
        return;
    }
    LogRecord record{static_cast<unsigned int>(type), message, mName, functionName, fileName, line};
    mLogManager->dispatch(record);
    if ((mAssertTypeMask.load(std::memory_order_relaxed) & static_cast<uint32_t>(type)) != 0) {
        VESK_ASSERT_ALWAYS(message << "\nLogBreak ErrorType: " << getLogTypeName(type) << "\nInstance: " << mName);
    }
}

void LogReporter::enableLogType(LogType type, bool enable) {
    if (enable) {
        mLogTypeMask.fetch_or(static_cast<uint32_t>(type), std::memory_order_relaxed);
    } else {
        mLogTypeMask.fetch_and(~static_cast<uint32_t>(type), std::memory_order_relaxed);
    }
}

void LogReporter::enableAssertType(LogType type, bool enable) {
    if (enable) {
        mAssertTypeMask.fetch_or(static_cast<uint32_t>(type), std::memory_order_relaxed);
    } else {
        mAssertTypeMask.fetch_and(~static_cast<uint32_t>(type), std::memory_order_relaxed);
    }
}

BasicString<char> qualifiedFunctionName(char const* prettyFunction) {
    // "void VESK::X::f(int) const" -> "VESK::X::f": cut at the parameter list's opening
    // parenthesis (the first one at template depth 0), then take the last blank-separated word.
    char const* end = prettyFunction;
    int depth = 0;
    while (*end != 0) {
        if (*end == '<') {
            ++depth;
        } else if (*end == '>') {
            --depth;
        } else if (*end == '(' && depth == 0) {
            break;
        }
        ++end;
    }
    char const* begin = end;
    depth = 0;
    while (begin > prettyFunction) {
        char c = begin[-1];
        if (c == '>') {
            ++depth;
        } else if (c == '<') {
            --depth;
        } else if (c == ' ' && depth == 0) {
            break;
        }
        --begin;
    }
    return BasicString<char>(begin, static_cast<unsigned int>(end - begin));
}

LogManager::LogManager()
    : mLogReporters(NameLess(), ReporterMap::allocator_type(shared(mAllocator))),
      mListeners(shared(mAllocator)),
      mLock(4000) {}

LogManager::~LogManager() {
    for (ReporterMap::iterator it = mLogReporters.begin(); it != mLogReporters.end(); ++it) {
        LogReporter* reporter = it->second;
        reporter->~LogReporter();
        mAllocator->free(reporter);
    }
    mLogReporters.clear();
    mListeners.clear();
}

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
    mListeners.push_back(ListenerEntry(listener, types));
}

void LogManager::removeLogListener(LogListener* listener) {
    Threading::SpinLockGuard guard(mLock);
    for (Container::List<ListenerEntry>::iterator it = mListeners.begin(); it != mListeners.end();) {
        if (it->first == listener) {
            it = mListeners.erase(it);
        } else {
            ++it;
        }
    }
}

void LogManager::dispatch(LogRecord const& record) {
    Threading::SpinLockGuard guard(mLock);
    for (unsigned int bit = LT_DBGMSG; bit <= LT_ERROR; bit <<= 1) {
        if ((record.logType & bit) == 0) {
            continue;
        }
        for (Container::List<ListenerEntry>::const_iterator it = mListeners.begin(); it != mListeners.end(); ++it) {
            if ((it->second & bit) != 0) {
                it->first->receiveLog(record);
            }
        }
    }
}

}  // namespace Debug
}  // namespace Common
}  // namespace VESK
