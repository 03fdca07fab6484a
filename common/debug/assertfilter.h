#ifndef VESK_COMMON_DEBUG_ASSERTFILTER_H
#define VESK_COMMON_DEBUG_ASSERTFILTER_H

namespace VESK {
namespace Common {
namespace Debug {

/// Decides whether an assertion raised on one thread reaches the assert callback: work done
/// for an outside party (a debugger client's message) would otherwise let that party raise
/// as many assertions as it likes. Installed per thread with ScopedAssertFilter; while none is,
/// every assertion is shown.
class AssertFilter {
public:
    virtual ~AssertFilter();

    /// Whether the assertion `message` ([in], the whole text), raised at `file` ([in]) and
    /// `line`, is shown (true) or only counted (false). Runs on the raising thread with no
    /// filter installed, so an assertion inside it is shown; it must not throw.
    virtual bool admit(char const* message, char const* file, unsigned int line) = 0;
};

/// Installs `filter` ([in], outlives the scope) for the calling thread while it lives; the
/// filter installed before comes back at its end.
class ScopedAssertFilter {
public:
    explicit ScopedAssertFilter(AssertFilter* filter);
    ~ScopedAssertFilter();

    ScopedAssertFilter(ScopedAssertFilter const&) = delete;
    ScopedAssertFilter& operator=(ScopedAssertFilter const&) = delete;

private:
    AssertFilter* mPrevious;
};

/// Whether the calling thread's filter (if any) shows the assertion; ShowAssertMessage asks.
bool isAssertShown(char const* message, char const* file, unsigned int line);

}  // namespace Debug
}  // namespace Common
}  // namespace VESK

#endif
