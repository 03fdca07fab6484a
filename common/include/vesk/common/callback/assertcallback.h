#ifndef VESK_COMMON_CALLBACK_ASSERTCALLBACK_H
#define VESK_COMMON_CALLBACK_ASSERTCALLBACK_H

#include <vesk/common/api.h>
#include <vesk/common/memory/allocatorcaptured.h>
#include <vesk/common/memory/referencecounted.h>
#include <vesk/common/memory/sharedptr.h>

namespace VESK {
namespace Common {
namespace Callback {

/// The sink of every assertion of the kit. A host that wants assertions shown its own way
/// derives from this class, sets the free function of its object (AllocatorCaptured) and
/// installs it with Interface::setAssertCallback.
///
/// The base implementation is the default callback: it writes
/// "Assertion failed: <text>, file <file>, line <line>" to stderr and returns, so the
/// caller goes on to its failure value. showAssert may be called from any thread.
///
/// Counted in the object (SharedPtr<AssertCallback> uses MemberReferenceCount, an atomic
/// count: pointers may be copied and released on several threads at once).
class VESKCOMMON_API AssertCallback : public Memory::AllocatorCaptured, public ReferenceCounted {
public:
    AssertCallback();
    ~AssertCallback() override;

    /// message: the full assertion text (condition, "\nError Message: ", message);
    /// file and line: where the assertion was raised.
    virtual void showAssert(char const* message, char const* file, unsigned int line);
};

}  // namespace Callback

}  // namespace Common
}  // namespace VESK

#endif
