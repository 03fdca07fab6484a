#include <vesk/common/debug/assert.h>
#include <vesk/common/interface.h>
#include <vesk/map/callback/fileiocallbackwin32.h>
#include <vesk/veskmove2/gameinterface.h>
#include <vesk/veskmove2/interface.h>
#include <vesk/veskmove2/resourceinterface.h>

namespace VESK {
namespace VeskMove2 {

using Common::SharedPtr;

void Interface::initLibrary(SharedPtr<Callback> const& callback,
                            SharedPtr<Common::Callback::FileIOCallback> const& fileIO) {
    SharedPtr<Common::Memory::Allocator> allocator = Common::Interface::getGlobalAllocator();
    VESK_ASSERT_COND(!allocator.isNull(), "allocator != NULL",
                     "Make a call to VESK::Common::Interface::initLibrary(...) first !");
    if (allocator.isNull()) {
        return;
    }
    // Every later operation talks to the host through the callback.
    VESK_ASSERT(!callback.isNull(), "The movement library needs a host callback");
    if (callback.isNull()) {
        return;
    }

    SharedPtr<Common::Callback::FileIOCallback> chosen = fileIO;
    if (chosen.isNull()) {
        chosen = new Common::Callback::FileIOCallbackWin32();
    }
    // A second start asserts here and keeps the first resource interface.
    ResourceInterface::createInstance(allocator, allocator, chosen);
    // ... and silently keeps the first callback.
    if (GameInterface::getInstance() == nullptr) {
        GameInterface::createInstance(allocator, callback);
    }
}

void Interface::closeLibrary() {
    GameInterface::destroyInstance();
    ResourceInterface::destroyInstance();
}

}  // namespace VeskMove2
}  // namespace VESK
