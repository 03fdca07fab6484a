#ifndef VESK_VESKMOVE2_INTERFACE_H
#define VESK_VESKMOVE2_INTERFACE_H

#include <vesk/common/callback/fileiocallback.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/veskmove2/api.h>
#include <vesk/veskmove2/callback.h>

namespace VESK {
namespace VeskMove2 {

/// The host's entry to veskmove2. Start the common library first, then the map library
/// (path searches take their memory from it), then this one:
///
///     VESK::Common::Interface::initLibrary();
///     VESK::Map::Interface::initLibrary();
///     VESK::VeskMove2::Interface::initLibrary(SharedPtr<Callback>(new MyCallback()));
///     // ... use the library ...
///     VESK::VeskMove2::Interface::closeLibrary();
///     VESK::Map::Interface::closeLibrary();
///     VESK::Common::Interface::closeLibrary();
///
/// The start is not counted: one closeLibrary ends the library however often it was
/// started. Not locked: the host calls the library from one thread at a time, and the host
/// callback is called back on that thread.
class VESKMOVE2_API Interface {
public:
    /// Starts the library: takes the common global allocator, makes the ResourceInterface
    /// with `fileIO`, or with a new default FileIOCallbackWin32 (local files) when it is
    /// empty, and the GameInterface holding `callback`.
    ///
    /// Without a started common library it raises the assertion "allocator != NULL" with the
    /// message "Make a call to VESK::Common::Interface::initLibrary(...) first !" and the
    /// library stays stopped; an empty `callback` raises "!callback.isNull()" and the
    /// library stays stopped too. A second call without closeLibrary raises "there is
    /// already an instance of this singleton object" and keeps the first resource interface
    /// and the first callback, ignoring its arguments.
    static void initLibrary(Common::SharedPtr<Callback> const& callback,
                            Common::SharedPtr<Common::Callback::FileIOCallback> const& fileIO =
                                Common::SharedPtr<Common::Callback::FileIOCallback>());
    /// Stops the library: destroys the GameInterface (releasing the host callback) and the
    /// ResourceInterface (releasing the file callback and the allocator). Nothing happens
    /// when the library is stopped.
    static void closeLibrary();
};

}  // namespace VeskMove2
}  // namespace VESK

#endif
