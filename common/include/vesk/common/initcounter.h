#ifndef VESK_COMMON_INITCOUNTER_H
#define VESK_COMMON_INITCOUNTER_H

#include <vesk/common/api.h>

#include <cstdint>

namespace VESK {
namespace Common {

/// Counts the start-ups of a library or layer, so that nested init/close pairs are allowed
/// and only the first start and the last close do the work. A plain integer: starts and
/// closes come from one thread.
struct VESKCOMMON_API InitCounter {
    static constexpr unsigned int MAX_NAME_LENGTH = 27;

    /// name: cut to its first 27 characters.
    explicit InitCounter(char const* name);
    /// Raises "<name> still has <n> initialisations left! " when starts are outstanding.
    ~InitCounter();

    InitCounter(InitCounter const&) = delete;
    InitCounter& operator=(InitCounter const&) = delete;

    /// Adds one and yields the new count.
    int32_t increment();
    /// Subtracts one; at 0 it first raises "Deinit is called to often for: <name>" (the
    /// count then goes to -1). Yields the new count.
    int32_t decrement();

    int32_t mInitCount;
    char mName[MAX_NAME_LENGTH + 1];
};

}  // namespace Common
}  // namespace VESK

#endif
