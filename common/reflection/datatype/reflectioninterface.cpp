#include <vesk/common/debug/assert.h>
#include <vesk/common/initcounter.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/reflection/registerstandarddatatypes.h>

namespace VESK {
namespace Common {
namespace Reflection {

namespace {

// Constructed at load in this order, destroyed at unload in the reverse order: the counter
// reports outstanding starts while the manager pointer still exists.
SharedPtr<Datatype::DatatypeManager> gDatatypeManager;
SharedPtr<Memory::Allocator> const gNoAllocator;
InitCounter gReflectionCounter("ReflectionInterface");

}  // namespace

void ReflectionInterface::init(SharedPtr<Datatype::DatatypeManager> const& manager) {
    gReflectionCounter.increment();
    if (!gDatatypeManager.isNull()) {
        return;
    }
    VESK_ASSERT(!manager.isNull(), "ReflectionInterface::init needs a datatype manager");
    if (manager.isNull()) {
        return;
    }
    // Stored first: the registration takes the default values' allocator from the stored
    // manager. This is veskcommon's own copy of the registration, binding veskcommon's
    // pointers.
    gDatatypeManager = manager;
    registerStandardDatatypes(gDatatypeManager);
}

void ReflectionInterface::close() {
    if (gReflectionCounter.mInitCount <= 0) {
        // The counter reports the excess close; the count stays at 0, so that the next init
        // stores its manager again.
        gReflectionCounter.decrement();
        gReflectionCounter.mInitCount = 0;
        return;
    }
    if (gReflectionCounter.decrement() == 0) {
        releaseDatatypeManager();
    }
}

SharedPtr<Datatype::DatatypeManager> const& ReflectionInterface::getDatatypeManager() {
    return gDatatypeManager;
}

SharedPtr<Memory::Allocator> const& ReflectionInterface::getMemoryAllocator() {
    return gDatatypeManager.isNull() ? gNoAllocator : gDatatypeManager->getMemoryAllocator();
}

void ReflectionInterface::releaseDatatypeManager() {
    // reset() empties the pointer before the manager's destructor runs.
    gDatatypeManager.reset();
}

}  // namespace Reflection
}  // namespace Common
}  // namespace VESK
