// Saving and restoring the manager's instances under their IDs.

#include <vesk/common/debug/assert.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/memory/freelistallocator.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/common/serialize/serializestorage.h>
#include <vesk/control/fsmmanager.h>
#include <vesk/control/instance/fsminstance.h>

#include "instance/statestorage.h"
#include "memory/storeditems.h"
#include "systeminterface.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>

namespace VESK {
namespace Control {

using Common::BasicString;
using Common::SharedPtr;
using Common::Serialize::BinarySerializeStorage;
using Common::Serialize::SerializeStorage;
using Common::Threading::SpinLockGuard;

namespace {

char const* const OBJECT = "FSMManager";

/// Bytes per block of the memory a whole state passes through between the instances and
/// the host's file or stream.
constexpr uint32_t STAGING_BLOCK_SIZE = 65536;

// Copies up to `numBytes` from `from` to `to` (by default all that is left), a chunk at a
// time; stops early where `from` ends.
void copyBytes(Common::IO::Stream& from, Common::IO::Stream& to, uint64_t numBytes = UINT64_MAX) {
    char chunk[16384];
    while (numBytes > 0) {
        uint64_t const got = from.read(chunk, std::min<uint64_t>(numBytes, sizeof chunk));
        if (got == 0) {
            return;
        }
        to.write(chunk, got);
        numBytes -= got;
    }
}

// A saved state file the file form refuses before holding it: reported, as a file it cannot
// handle, with what the storage would have said about the same bytes.
[[noreturn]] void refuseStateFile(BasicString<char> const& fileName, std::string const& why) {
    throw new Common::IO::FileException(fileName, fileName, BasicString<char>(why.c_str()));
}

// The unsigned number of `size` bytes at `bytes` in the state's byte order.
uint64_t fieldValue(uint8_t const* bytes, uint32_t size, bool bigEndian) {
    uint64_t value = 0;
    for (uint32_t i = 0; i < size; ++i) {
        value |= uint64_t{bytes[bigEndian ? size - 1 - i : i]} << (8 * i);
    }
    return value;
}

// Reads a field of `size` bytes (at most 8) at `at` of `file`, which is `length` bytes long;
// false when the file ends before it. Moves `at` past it.
bool readField(Common::IO::Stream& file, uint64_t length, bool bigEndian, uint32_t size, uint64_t& at,
               uint64_t& value) {
    uint8_t bytes[8];
    if (length - at < size) {
        return false;
    }
    file.seek(static_cast<int64_t>(at), Common::IO::Stream::SORIGIN_BEGIN);
    if (file.read(bytes, size) != size) {
        return false;
    }
    at += size;
    value = fieldValue(bytes, size, bigEndian);
    return true;
}

// Moves `at` past the name table there (a count, then per name its length and bytes); false
// when the table does not fit into the `length` bytes of `file`. Only the counts and lengths
// are read.
bool skipNameTable(Common::IO::Stream& file, uint64_t length, bool bigEndian, uint64_t& at) {
    uint64_t count = 0;
    if (!readField(file, length, bigEndian, 4, at, count) || count > (length - at) / 2) {
        return false;
    }
    for (uint64_t i = 0; i < count; ++i) {
        uint64_t nameLength = 0;
        if (!readField(file, length, bigEndian, 2, at, nameLength) || length - at < nameLength) {
            return false;
        }
        at += nameLength;
    }
    return true;
}

// Copies the saved state in `file` (at its start) to `staged`: its header first, checked
// against the file's length as the storage checks it when opening, then its name tables
// walked without keeping them, and only then the header, the items and the tables, up to
// where the tables end. A file that is no state is thus refused after its header, and a
// state is held whole but nothing after it.
void stageStateFile(Common::IO::Stream& file, BasicString<char> const& fileName,
                    Common::Memory::MemoryStream& staged) {
    uint64_t const length = file.getLength();
    uint8_t header[BinarySerializeStorage::HEADER_SIZE];
    uint64_t const got = file.read(header, sizeof header);
    if (got < 1 || header[0] != BinarySerializeStorage::MAGIC) {
        refuseStateFile(fileName, "Wrong stream, this is no BinarySerializeStorage stream !");
    }
    if (got < sizeof header) {
        refuseStateFile(fileName, "Stream is corrupted, the BinarySerializeStorage header is incomplete");
    }
    bool const bigEndian = header[1] != Common::Platform::Endian::ENDIAN_LITTLE;
    uint64_t const version = fieldValue(header + 2, 4, bigEndian);
    if (version != BinarySerializeStorage::VERSION) {
        std::ostringstream why;
        why << "The input stream has a wrong version for this serialize storage. We found version '"
            << static_cast<int32_t>(version) << "' but expected version '" << BinarySerializeStorage::VERSION << "'";
        refuseStateFile(fileName, why.str());
    }
    uint64_t const tablePosition = fieldValue(header + 6, 8, bigEndian);
    if (tablePosition == 0) {
        refuseStateFile(fileName, "Stream is corrupted, no lookup table stored in the stream");
    }
    if (tablePosition < sizeof header || tablePosition > length) {
        std::ostringstream why;
        why << "Stream is corrupted, the lookup table position " << tablePosition << " lies outside the stream of "
            << length << " bytes";
        refuseStateFile(fileName, why.str());
    }
    uint64_t end = tablePosition;
    if (!skipNameTable(file, length, bigEndian, end) || !skipNameTable(file, length, bigEndian, end)) {
        refuseStateFile(fileName, "Stream is corrupted, the lookup table does not fit into the stream");
    }
    file.seek(0, Common::IO::Stream::SORIGIN_BEGIN);
    copyBytes(file, staged, end);
}

// Writes the whole staged state to the caller's `stream`.
void passOn(Common::Memory::MemoryStream& staged, Common::IO::Stream* stream) {
    staged.seek(0, Common::IO::Stream::SORIGIN_BEGIN);
    copyBytes(staged, *stream);
}

/// The scratch memory of one save or restore: its storage, buffer and names, given back
/// whole when the call ends.
SharedPtr<Common::Memory::Allocator> temporaryAllocator() {
    SharedPtr<Common::Memory::Allocator> const& parent = SystemInterface::mAllocator;
    return SharedPtr<Common::Memory::Allocator>(
        Common::Memory::checkedNew(new (parent) Common::Memory::FreeListAllocator(parent)));
}

/// Deletes the instances of a table that is dropped (placeholders are null).
void destroyInstances(Common::Container::IDVector<FSMInstance*>& table) {
    for (uint32_t id = table.getFirstValidID(); id < table.getCapacity(); id = table.nextValidID(id)) {
        delete table.get(id);
    }
    table.clear();
}

}  // namespace

bool FSMManager::saveState(BasicString<char> const& fileName) {
    return saveState(fileName, Common::Platform::Endian::getSystemEncoding(), 4096);
}

bool FSMManager::saveState(BasicString<char> const& fileName, Common::Platform::Endian::Endiness byteOrder,
                           int /*bufferSize*/) {
    // The state is taken first, so that the host's file callback runs without the lock.
    Common::Memory::MemoryStream staged(fileName, STAGING_BLOCK_SIZE);
    stageState(staged, byteOrder);
    return saveFile(fileName, [&](Common::IO::Stream* stream) { passOn(staged, stream); });
}

void FSMManager::saveState(Common::IO::Stream* stream, Common::Platform::Endian::Endiness byteOrder,
                           int /*bufferSize*/) {
    // The caller's stream may run the host's code: it is written once the lock is released.
    Common::Memory::MemoryStream staged("FSMManager state", STAGING_BLOCK_SIZE);
    stageState(staged, byteOrder);
    passOn(staged, stream);
}

void FSMManager::stageState(Common::Memory::MemoryStream& staged, Common::Platform::Endian::Endiness byteOrder) {
    SharedPtr<Common::Memory::Allocator> const scratch = temporaryAllocator();
    StateStorage state(&staged, 0, SerializeStorage::SMODE_OUTPUT, byteOrder, scratch);
    {
        SpinLockGuard guard(mInstanceLock);
        writeState(state.get());
    }
    state.finish();
}

void FSMManager::writeState(SerializeStorage* storage) const {
    storage->writeClassEnter("", OBJECT, "", SERIALIZE_VERSION);
    storage->write("count", mInstances.size());
    for (uint32_t id = mInstances.getFirstValidID(); id < mInstances.getCapacity(); id = mInstances.nextValidID(id)) {
        storage->write("id", id);
        mInstances.get(id)->writeToStream(storage);
    }
    storage->writeClassExit();
}

void FSMManager::restoreState(BasicString<char> const& fileName, int bufferSize) {
    // The state is read whole first, so that the host's file callback runs without the lock.
    Common::Memory::MemoryStream staged(fileName, STAGING_BLOCK_SIZE);
    try {
        SharedPtr<Common::IO::Stream> stream = SystemInterface::openReadStream(fileName);
        stageStateFile(*stream, fileName, staged);
        stream->close();
    } catch (Common::IO::FileException* failure) {
        reportFileFailure(failure);
        return;
    }
    staged.seek(0, Common::IO::Stream::SORIGIN_BEGIN);
    restoreState(&staged, bufferSize);
}

void FSMManager::restoreState(Common::IO::Stream* stream, int bufferSize) {
    SharedPtr<Common::Memory::Allocator> const scratch = temporaryAllocator();
    StateStorage state(stream, bufferSize, SerializeStorage::SMODE_INPUT,
                       Common::Platform::Endian::getSystemEncoding(), scratch);
    // The new table is built aside: the present instances go only once the whole state was read.
    InstanceTable restored(getAllocatorOrTemp());
    {
        SpinLockGuard guard(mInstanceLock);
        bool complete = false;
        try {
            complete = readState(state.get(), restored);
        } catch (...) {
            destroyInstances(restored);
            throw;
        }
        if (complete) {
            mInstances.swap(restored);
        } else {
            destroyInstances(restored);
        }
    }
    // `restored` now holds the instances replaced: they go as removeFSMInstance's do, in
    // ascending ID order, with the instance lock released first as there.
    for (uint32_t id = restored.getFirstValidID(); id < restored.getCapacity(); id = restored.nextValidID(id)) {
        retireInstance(restored.get(id));
    }
    restored.clear();
    state.finish();
}

bool FSMManager::readState(SerializeStorage* storage, InstanceTable& restored) {
    char const* name = nullptr;
    char const* type = nullptr;
    char const* className = nullptr;
    uint32_t version = 0;
    storage->readClassEnter(name, type, className, version);
    VESK_ASSERT_COND(type == nullptr || std::strcmp(type, OBJECT) == 0, "!strcmp(type,\"FSMManager\")",
                     "stream does not contain contain the libstate");
    if (version != SERIALIZE_VERSION) {
        VESK_ASSERT_ALWAYS("Serialization error: unknown serialize version:" << static_cast<int32_t>(version)
                                                                            << " in object: " << OBJECT);
        return false;
    }
    uint32_t count = 0;
    readItem(storage, "count", count, OBJECT);
    // Each round reads items or throws at the end of the stream: a damaged count sizes nothing.
    int64_t last = -1;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t id = 0;
        readItem(storage, "id", id, OBJECT);
        if (int64_t(id) <= last || id >= MAX_RESTORED_ID) {
            VESK_ASSERT_COND(false, "id > last && id < 0x1000000",
                             "Serialization error: instance id " << id << " does not follow " << last
                                                                 << " in object: " << OBJECT);
            return false;
        }
        // The IDs between the saved ones are held by placeholders, so that the instance
        // lands in the slot of its saved ID.
        while (last + 1 < int64_t(id)) {
            restored.add(nullptr);
            ++last;
        }
        readInstanceInto(restored, storage);
        last = id;
    }
    // Freed in the order taken (ascending): the highest comes out first.
    for (uint32_t id = restored.getFirstValidID(); id < restored.getCapacity(); id = restored.nextValidID(id)) {
        if (restored.get(id) == nullptr) {
            restored.remove(id);
        }
    }
    storage->readClassExit();
    return true;
}

FSMInstanceID FSMManager::instantiateFSMFromStream(SerializeStorage* storage) {
    SpinLockGuard guard(mInstanceLock);
    return FSMInstanceID(readInstanceInto(mInstances, storage));
}

uint32_t FSMManager::readInstanceInto(InstanceTable& table, SerializeStorage* storage) {
    std::unique_ptr<FSMInstance> instance(Common::Memory::checkedNew(new (getAllocatorOrTemp()) FSMInstance()));
    uint32_t const id = table.add(instance.get());
    instance->mInstanceID = FSMInstanceID(id);
    try {
        instance->initFromStream(storage);
    } catch (...) {
        table.remove(id);
        throw;
    }
    instance.release();
    return id;
}

}  // namespace Control
}  // namespace VESK
