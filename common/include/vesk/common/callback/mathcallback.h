#ifndef VESK_COMMON_CALLBACK_MATHCALLBACK_H
#define VESK_COMMON_CALLBACK_MATHCALLBACK_H

#include <vesk/common/api.h>
#include <vesk/common/memory/allocatorcaptured.h>
#include <vesk/common/memory/referencecounted.h>
#include <vesk/common/memory/sharedptr.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace Callback {

/// The host's random numbers. The behaviour-control library draws every random number it
/// needs through the callback its host gives it; a host that wants its own generator (for
/// replays, say) derives from this class and overrides both operations.
///
/// The base implementation is the default: the kit's 15-bit run-time generator
/// (Platform::RuntimeRandom), whose state belongs to the calling thread, so a seed given on
/// one thread does not change the numbers drawn on another.
///
/// Counted in the object (SharedPtr<MathCallback> uses MemberReferenceCount, an atomic
/// count: pointers may be copied and released on several threads at once); freed through its
/// AllocatorCaptured free function when the last reference goes.
class VESKCOMMON_API MathCallback : public Memory::AllocatorCaptured, public ReferenceCounted {
public:
    MathCallback();
    ~MathCallback() override;

    /// Restarts the sequence from `seed`.
    virtual void initalizeRandomGenerator(unsigned int seed);
    /// The next number of the sequence; 0..32767 for the default.
    virtual uint32_t getRandomNumber();
};

}  // namespace Callback
}  // namespace Common
}  // namespace VESK

#endif
