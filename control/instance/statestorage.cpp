/*
 * Puts a binary storage over a caller's stream, with a buffer between them on request, and runs
 * whole-file saves and loads. A StateStorage is used through get and then ended with finish, which
 * completes the data and lets exceptions out; if finish is not reached, the destructor frees the
 * parts through abandon. saveFile and loadFile run their work inside handleFile, which turns I/O
 * failures and refused access into a printed message and false. Exceptions travel as pointers, so
 * the code that handles one also deletes it.
 */
#include "instance/statestorage.h"
#include "systeminterface.h"

#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/io/bufferedstream.h>
#include <vesk/common/memory/checkednew.h>
#include <vesk/common/serialize/binaryserializestorage.h>

#include <cstdio>

namespace VESK {
namespace Control {

using Common::Serialize::SerializeStorage;

StateStorage::StateStorage(Common::IO::Stream* stream, int bufferSize, SerializeStorage::SerializeMode mode,
                           Common::Platform::Endian::Endiness byteOrder,
                           Common::SharedPtr<Common::Memory::Allocator> const& allocator)
    : mBuffered(nullptr), mStorage(nullptr) {
    if (bufferSize > 0) {
        mBuffered = Common::Memory::checkedNew(
            new (allocator) Common::IO::BufferedStream(stream, static_cast<uint32_t>(bufferSize)));
        stream = mBuffered;
    }
    try {
        auto* storage =
            Common::Memory::checkedNew(new (allocator) Common::Serialize::BinarySerializeStorage(mode, byteOrder));
        // Stored before open is called, so that abandon finds the storage and frees it if open
        // throws.
        mStorage = storage;
        // A stream the storage cannot open is an Error record here, and the first read or
        // write then throws the storage's InvalidStateException.
        storage->open(stream);
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the parts made so
        // far are freed here.
        abandon();
        throw;
    }
}

StateStorage::StateStorage(Common::IO::Stream* stream,
                           Common::Serialize::BinarySerializeStorage::StoredTables const& tables,
                           Common::SharedPtr<Common::Memory::Allocator> const& allocator)
    : mBuffered(nullptr), mStorage(nullptr) {
    // Stands outside the try block because nothing is held yet that a failed allocation would
    // leave behind.
    auto* storage = Common::Memory::checkedNew(new (allocator) Common::Serialize::BinarySerializeStorage(
        SerializeStorage::SMODE_INPUT, Common::Platform::Endian::getSystemEncoding()));
    mStorage = storage;
    try {
        storage->open(stream, tables);
    } catch (...) {
        abandon();
        throw;
    }
}

StateStorage::~StateStorage() {
    abandon();
}

void StateStorage::abandon() {
    // The storage goes before the buffer, since it was opened on that buffer and must not outlive
    // it.
    delete mStorage;
    mStorage = nullptr;
    if (mBuffered != nullptr) {
        // Deleting it would close the caller's stream: hand it back first, whatever it holds.
        try {
            mBuffered->releaseAndClose();
        } catch (Common::Exceptions::Exception* failure) {
            delete failure;
        }
        delete mBuffered;
        mBuffered = nullptr;
    }
}

void StateStorage::finish() {
    if (mStorage != nullptr) {
        // If this throws, mStorage is still set, and the destructor frees both parts through
        // abandon.
        mStorage->close();
        delete mStorage;
        mStorage = nullptr;
    }
    if (mBuffered != nullptr) {
        mBuffered->releaseAndClose();
        delete mBuffered;
        mBuffered = nullptr;
    }
}

void reportFileFailure(Common::IO::FileException* failure) {
    // The name passed on by reference lives inside the exception, so the other form has to print
    // it before deleting.
    reportFileFailure(failure->mFilename, failure);
}

void reportFileFailure(Common::BasicString<char> const& fileName, Common::Exceptions::Exception* failure) {
    std::fprintf(stderr, "Cannot handle file: '%s'\nError msg: %s\n", fileName.getCString(),
                 failure->mMessage.getCString());
    delete failure;
}

namespace {

// Runs `work` on file `fileName`; a failure of the file is reported and answers false.
bool handleFile(Common::BasicString<char> const& fileName, std::function<void()> const& work) {
    try {
        work();
    } catch (Common::IO::IOException* failure) {
        reportFileFailure(fileName, failure);
        return false;
    } catch (Common::Exceptions::UnAuthorizedAccessException* failure) {
        reportFileFailure(fileName, failure);
        return false;
    }
    return true;
}

}  // namespace

bool saveFile(Common::BasicString<char> const& fileName, std::function<void(Common::IO::Stream*)> const& writer) {
    return handleFile(fileName, [&] { SystemInterface::writeFile(fileName, writer); });
}

bool loadFile(Common::BasicString<char> const& fileName, std::function<void(Common::IO::Stream&)> const& reader) {
    return handleFile(fileName, [&] {
        Common::SharedPtr<Common::IO::Stream> stream = SystemInterface::openReadStream(fileName);
        reader(*stream);
        // Closing is part of the guarded work, so an I/O failure here also makes loadFile answer
        // false.
        stream->close();
    });
}

}  // namespace Control
}  // namespace VESK
