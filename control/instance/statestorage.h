#ifndef VESK_CONTROL_INSTANCE_STATESTORAGE_H
#define VESK_CONTROL_INSTANCE_STATESTORAGE_H

#include <vesk/common/io/ioexception.h>
#include <vesk/common/memory/allocator.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/platform/endian.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/common/serialize/serializestorage.h>
#include <vesk/common/utility/basicstring.h>

#include <functional>

namespace VESK {
namespace Common {
namespace IO {
class BufferedStream;
class Stream;
}  // namespace IO
}  // namespace Common

namespace Control {

/// The binary storage that saved instance state is written to or read from, over a stream
/// of the caller's, with a buffered stream between them when a buffer size above 0 is given.
/// Both come from the allocator given; the caller's stream stays open and is the caller's.
///
///     StateStorage state(stream, 4096, SerializeStorage::SMODE_OUTPUT, byteOrder, allocator);
///     object->writeToStream(state.get());
///     state.finish();   // the storage completes the stream, the buffer passes its bytes on
///
/// finish lets the stream's exceptions (a full disk) reach the caller. Destroyed unfinished,
/// after an exception, it frees both without closing the caller's stream; what they then
/// fail to pass on is reported as Error records. Out of memory throws OutOfMemoryException.
class StateStorage {
public:
    /// `stream` (not owned); `bufferSize` in bytes, 0 or less for none; `byteOrder` is the
    /// order written (an input storage takes the stream's).
    StateStorage(Common::IO::Stream* stream, int bufferSize, Common::Serialize::SerializeStorage::SerializeMode mode,
                 Common::Platform::Endian::Endiness byteOrder,
                 Common::SharedPtr<Common::Memory::Allocator> const& allocator);
    /// A storage that reads the items of `stream` (not owned; no buffer) with the name tables
    /// `tables` read before (BinarySerializeStorage::open with tables), which must outlive it.
    StateStorage(Common::IO::Stream* stream, Common::Serialize::BinarySerializeStorage::StoredTables const& tables,
                 Common::SharedPtr<Common::Memory::Allocator> const& allocator);
    ~StateStorage();

    StateStorage(StateStorage const&) = delete;
    StateStorage& operator=(StateStorage const&) = delete;

    Common::Serialize::SerializeStorage* get() const { return mStorage; }
    /// Closes the storage, hands the buffered stream's bytes on and frees both.
    void finish();

private:
    /// Frees what is left without letting an exception out or closing the caller's stream.
    void abandon();

    Common::IO::BufferedStream* mBuffered;
    Common::Serialize::SerializeStorage* mStorage;
};

/// Writes "Cannot handle file: '<file name>'" and "Error msg: <message>", each with a line
/// end, to the standard error stream and deletes `failure`: how the file forms of saving and
/// restoring report a file they cannot handle.
void reportFileFailure(Common::IO::FileException* failure);
/// As above for any failure of file `fileName`, named as the host gave it (a save's failure
/// may concern its temporary file, or name no file at all).
void reportFileFailure(Common::BasicString<char> const& fileName, Common::Exceptions::Exception* failure);

/// Writes file `fileName` with `writer` (SystemInterface::writeFile) and answers true; every
/// failure of the file or its stream (IO::IOException: missing, full, a failed write, not
/// committed or replaced; Exceptions::UnAuthorizedAccessException: refused) is reported
/// with reportFileFailure and answers false. Other exceptions reach the caller.
bool saveFile(Common::BasicString<char> const& fileName, std::function<void(Common::IO::Stream*)> const& writer);
/// Opens file `fileName` for reading (SystemInterface::openReadStream), hands it to
/// `reader` and closes it, and answers true; failures as saveFile's (IO::IOException:
/// missing, a failed read, or a refusal `reader` throws as IO::FileException;
/// Exceptions::UnAuthorizedAccessException: refused), reported and answered false.
bool loadFile(Common::BasicString<char> const& fileName, std::function<void(Common::IO::Stream&)> const& reader);

}  // namespace Control
}  // namespace VESK

#endif
