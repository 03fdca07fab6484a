#ifndef VESK_CONTROL_INTERFACE_H
#define VESK_CONTROL_INTERFACE_H

#include <vesk/common/callback/fileiocallback.h>
#include <vesk/common/callback/mathcallback.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/reflection/datatype/datatypemanager.h>
#include <vesk/control/api.h>
#include <vesk/control/callback/debugcallback.h>

namespace VESK {
namespace Control {

class FSMManager;

/// Start and stop of veskcontrol. The host starts the common library first, then this one
/// with its callbacks, and closes in the reverse order:
///
///     VESK::Common::Interface::initLibrary();
///     VESK::Control::Interface::initLibrary(fileIO, math, debug, SharedPtr<DatatypeManager>());
///     FSMManager* manager = VESK::Control::Interface::getFSMManager();
///     ...                                    // load sets, run instances
///     VESK::Control::Interface::closeLibrary();
///     VESK::Common::Interface::closeLibrary();
///
/// Start-up starts the reflection layer (counted), binds this library's datatypes to the
/// shared datatype objects, creates the FSM manager and stores the callbacks; every
/// initLibrary needs one closeLibrary so that the reflection layer's count balances.
///
/// Not thread-safe: start and close while no other thread uses the library.
///
/// Failures are assertions, after which the call goes on as described: a start before the
/// common library raises "allocator != NULL" with "Make a call to
/// VESK::Common::Interface::initLibrary(...) first !" and starts nothing; a second start
/// raises "there is already an instance of this singleton object", keeps the first manager,
/// replaces the callbacks and counts the reflection layer once more.
class VESKCONTROL_API Interface {
public:
    /// Starts the library.
    /// `fileIO` [in]: the host's file access, through which FSM sets and saved states are
    ///   read and written; may be empty (then every file operation fails).
    /// `math` [in]: the host's random numbers, which choose among the transitions of a
    ///   collection (two or more, or a probability below 1); `new MathCallback()` is the
    ///   kit's own generator. May be empty for sets that never choose: each draw then raises
    ///   "mMathCallback != NULL" with "mathcallback is not initialized correctly: ..." (what
    ///   was missing and what to pass) and answers 0.
    /// `debug` [in]: the host's notification sink; may be empty (nothing is reported). Its
    ///   `mFSMManager` is set to the manager.
    /// `datatypeManager` [in]: not consulted; the reflection layer's manager is used, or a
    ///   new one when it has none.
    static void initLibrary(Common::SharedPtr<Common::Callback::FileIOCallback> const& fileIO,
                            Common::SharedPtr<Common::Callback::MathCallback> const& math,
                            Common::SharedPtr<Callback::DebugCallback> const& debug,
                            Common::SharedPtr<Common::Reflection::Datatype::DatatypeManager> const& datatypeManager);
    /// Destroys the FSM manager, releases the stored allocator and callbacks and stops the
    /// reflection layer once. A close without
    /// a start raises the reflection layer's "Deinit is called to often for:
    /// ReflectionInterface".
    static void closeLibrary();
    /// The manager; null before initLibrary and after closeLibrary.
    static FSMManager* getFSMManager();
    /// The allocator the library makes its objects from (the common library's global one);
    /// empty before initLibrary and after closeLibrary.
    static Common::SharedPtr<Common::Memory::Allocator> const& getMemoryAllocator();

private:
    static void internalClose();
};

}  // namespace Control
}  // namespace VESK

#endif
