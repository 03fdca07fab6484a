#ifndef VESK_CONTROL_INSTANCE_FSMINSTANCESERIALIZER_H
#define VESK_CONTROL_INSTANCE_FSMINSTANCESERIALIZER_H

#include <vesk/common/platform/endian.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/control/api.h>

namespace VESK {
namespace Common {
namespace IO {
class Stream;
}  // namespace IO
}  // namespace Common

namespace Control {

class FSMInstance;

/// Saves one FSM instance to a file or stream and reads it back as a new instance of the
/// manager. The state is one "fsminstance" object in binary serialize storage: the
/// instance's name, set, FSMs, states and events by name, its flags, queues, timer and
/// variables; so the same FSM sets must be loaded before a state is read.
///
///     FSMInstanceSerializer::writeFSMInstance("guard.state", instance, Endian::getSystemEncoding(), 4096);
///     // ... later, with the same sets loaded:
///     FSMInstance* copy = FSMInstanceSerializer::readFSMInstance("guard.state", 4096);
///     if (copy != nullptr) { copy->resume(); }   // a copy is started or not as it was saved
///
/// Files are opened through the host's file callback (Interface::initLibrary). A buffer
/// size above 0 puts a buffer of that many bytes between the storage and the stream; 0 or
/// less works on the stream directly. The storage and the buffer come from the library's
/// allocator. The stream forms leave the caller's stream open.
///
/// The instance read gets a new ID (the manager's next free one) and keeps the written
/// name; what initFromStream reports (an unknown set or FSM, a stored state that does not
/// fit the loaded FSMs, ...) is listed at FSMInstance's reader: such an instance is still
/// registered, reset or without root FSM, and not started.
///
/// Threads: the instance written is read without its lock, so no other thread may drive it
/// meanwhile; reading takes the manager's instance lock. A child process forked while other
/// threads ran (the host's or the kit's) must not call the kit between the fork and an
/// exec: a lock one of those threads held at the fork (an allocator's, a save's) stays held
/// in the child for ever.
class VESKCONTROL_API FSMInstanceSerializer {
public:
    /// Reads one instance from file `fileName`. A file the kit cannot handle (an
    /// IO::FileException: missing, refused, ...) writes "Cannot handle file: '<file name>'"
    /// and "Error msg: <message>" to the standard error stream and answers null, registering
    /// nothing. Other exceptions as the stream form.
    static FSMInstance* readFSMInstance(Common::BasicString<char> const& fileName, int bufferSize);
    /// Reads one instance from `stream` (in: outside input, read from its position) and
    /// answers it; null when the library is not started. The storage's exceptions (an item
    /// of another kind, a damaged stream; SerializeException) reach the caller after the
    /// half-read instance was removed again.
    static FSMInstance* readFSMInstance(Common::IO::Stream* stream, int bufferSize);
    /// Writes `instance` to file `fileName` in `byteOrder` and answers true. The file is
    /// replaced only once the whole instance is written and committed
    /// (Common::IO::ReplacingFileWrite); after any failure an existing file is left as it
    /// was. A file the kit cannot handle (refused, missing folder, full disk, a failed or
    /// short write, not committed or replaced) writes "Cannot handle file: '<file name>'"
    /// and "Error msg: <message>" to the standard error stream and answers false; the
    /// storage's exceptions (a value it cannot hold) reach the caller.
    static bool writeFSMInstance(Common::BasicString<char> const& fileName, FSMInstance* instance,
                                 Common::Platform::Endian::Endiness byteOrder, int bufferSize);
    /// Writes `instance` to `stream` (writable and seekable, from its position 0) in
    /// `byteOrder`. A null `instance` raises "instance != NULL" with "cannot write a null
    /// instance" and writes nothing. The stream's exceptions reach the caller.
    static void writeFSMInstance(Common::IO::Stream* stream, FSMInstance* instance,
                                 Common::Platform::Endian::Endiness byteOrder, int bufferSize);
};

}  // namespace Control
}  // namespace VESK

#endif
