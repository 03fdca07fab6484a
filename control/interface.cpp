/*
 * Starts and stops the control library on top of the common one, whose global allocator must exist
 * first; without it initLibrary returns with nothing set up. Starting goes from the reflection
 * layer to the FSM manager and then to the system callbacks. Closing destroys the manager first
 * and closes reflection last. The state lives in these shared parts, not in Interface.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/interface.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/reflection/reflectioninterface.h>
#include <vesk/common/reflection/registerstandarddatatypes.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/interface.h>

#include "systeminterface.h"

namespace VESK {
namespace Control {

using Common::SharedPtr;
using Common::Reflection::ReflectionInterface;
using Common::Reflection::Datatype::DatatypeManager;

void Interface::initLibrary(SharedPtr<Common::Callback::FileIOCallback> const& fileIO,
                            SharedPtr<Common::Callback::MathCallback> const& math,
                            SharedPtr<Callback::DebugCallback> const& debug,
                            SharedPtr<DatatypeManager> const& /*datatypeManager*/) {
    SharedPtr<Common::Memory::Allocator> allocator = Common::Interface::getGlobalAllocator();
    VESK_ASSERT_COND(!allocator.isNull(), "allocator != NULL",
                     "Make a call to VESK::Common::Interface::initLibrary(...) first !");
    if (allocator.isNull()) {
        return;
    }
    {
        // The whole kit shares one manager: the reflection layer's, or a new one when no
        // module has started it yet.
        SharedPtr<DatatypeManager> manager = ReflectionInterface::getDatatypeManager();
        if (manager.isNull()) {
            manager = SharedPtr<DatatypeManager>(Common::Memory::checkedNew(new (allocator) DatatypeManager()));
        }
        ReflectionInterface::init(manager);
        // This library's typed lookups (GET_DATATYPE_ID compiled here) must reach the same
        // datatype objects as veskcommon's.
        Common::Reflection::registerStandardDatatypes(ReflectionInterface::getDatatypeManager());
    }
    FSMManager::createInstance(allocator, allocator);
    if (!debug.isNull()) {
        // Can only be filled in once createInstance has run, since getInstance supplies the
        // pointer.
        debug->mFSMManager = FSMManager::getInstance();
    }
    SystemInterface::setCallbacks(allocator, fileIO, math, debug);
}

void Interface::closeLibrary() {
    internalClose();
}

void Interface::internalClose() {
    // The manager was created with the allocator and goes first, while the callbacks and the
    // reflection layer are still in place for its cleanup.
    FSMManager::destroyInstance();
    SystemInterface::releaseCallbacks();
    ReflectionInterface::close();
}

FSMManager* Interface::getFSMManager() {
    return FSMManager::getInstance();
}

// Returns a reference to the shared pointer itself, so later changes to it show through. A caller
// that has to keep the allocator alive should copy the pointer.
SharedPtr<Common::Memory::Allocator> const& Interface::getMemoryAllocator() {
    return SystemInterface::mAllocator;
}

}  // namespace Control
}  // namespace VESK
