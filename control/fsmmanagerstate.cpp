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

// Takes the saved state in `file` in bounded steps: the storage's header and name tables
// first (a file that is no state is refused after its header, and nothing after the tables
// is read), then the items before the tables into `items`. A refusal is the storage's text,
// reported as a file the kit cannot handle.
void stageStateFile(Common::IO::Stream& file, BasicString<char> const& fileName,
                    BinarySerializeStorage::StoredTables& tables, Common::Memory::MemoryStream& items) {
    if (!tables.read(file)) {
        throw new Common::IO::FileException(fileName, fileName, tables.getFailure());
    }
    file.seek(0, Common::IO::Stream::SORIGIN_BEGIN);
    copyBytes(file, items, tables.getTablePosition());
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

bool FSMManager::restoreState(BasicString<char> const& fileName, int /*bufferSize*/) {
    // The state is read whole first, so that the host's file callback runs without the lock.
    SharedPtr<Common::Memory::Allocator> const scratch = temporaryAllocator();
    BinarySerializeStorage::StoredTables tables(scratch);
    Common::Memory::MemoryStream items(fileName, STAGING_BLOCK_SIZE);
    if (!loadFile(fileName, [&](Common::IO::Stream& file) { stageStateFile(file, fileName, tables, items); })) {
        return false;
    }
    StateStorage state(&items, tables, scratch);
    bool const restored = restoreFrom(state.get());
    state.finish();
    return restored;
}

void FSMManager::restoreState(Common::IO::Stream* stream, int bufferSize) {
    SharedPtr<Common::Memory::Allocator> const scratch = temporaryAllocator();
    StateStorage state(stream, bufferSize, SerializeStorage::SMODE_INPUT,
                       Common::Platform::Endian::getSystemEncoding(), scratch);
    restoreFrom(state.get());
    state.finish();
}

bool FSMManager::restoreFrom(SerializeStorage* storage) {
    // The new table is built aside: the present instances go only once the whole state was read.
    InstanceTable restored(getAllocatorOrTemp());
    bool complete = false;
    {
        SpinLockGuard guard(mInstanceLock);
        try {
            complete = readState(storage, restored);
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
    return complete;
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
