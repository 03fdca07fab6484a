/*
 * Reads navmesh containers from a file, a stream or a memory buffer, and writes them back to a
 * file or a stream. The file and buffer variants only obtain a stream and pass it on to the stream
 * variants, where the work is handed to NavMeshContainer. Failures to open or read come back as a
 * null container after a message, and the file variants need the library's ResourceInterface to
 * exist first.
 */
#include <vesk/common/io/replacingfilewrite.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/io/bufferedstream.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/outofmemoryexception.h>
#include <vesk/map/interface.h>
#include <vesk/map/memory/readonlymemorystream.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmeshserializer.h>
#include <vesk/map/resourceinterface.h>

#include "memory/mapallocator.h"

#include <cstdio>
#include <memory>

namespace VESK {
namespace Map {

using Common::BasicString;
using Common::SharedPtr;
using Common::IO::Stream;

NavMeshContainer* NavMeshSerializer::readNavMesh(BasicString<char> const& fileName, BasicString<char> const& viewName,
                                                 bool loadAll, int bufferSize) {
    // Held for the whole call, so that the library cannot drop it halfway.
    SharedPtr<Common::Memory::Allocator> allocator = Interface::getGlobalAllocator();
    ResourceInterface* resources = ResourceInterface::getInstance();
    VESK_ASSERT(resources, "Make a call to VESK::Map::Interface::initLibrary(...) first !");
    // Checked again after the assertion, so that a call before initLibrary ends with null even
    // where the assertion does not stop the program.
    if (resources == nullptr) {
        return nullptr;
    }
    SharedPtr<Stream> stream;
    try {
        stream = resources->openReadStream(fileName);
    } catch (Common::Exceptions::Exception* e) {
        // Every refusal of the name, a directory (access denied) as much as a missing file.
        std::fprintf(stderr, "Cannot handle file: '%s'\nError msg: %s\n", fileName.getCString(),
                     e->mMessage.getCString());
        // The library throws its exceptions as pointers, so whoever catches one and does not pass
        // it on has to delete it.
        delete e;
        return nullptr;
    }
    return readNavMesh(stream, viewName, loadAll, bufferSize);
}

// The other two read variants end here. A container that is returned belongs to the caller; null
// means a missing stream, refused content or a failed read.
NavMeshContainer* NavMeshSerializer::readNavMesh(SharedPtr<Stream> const& inStream, BasicString<char> const& viewName,
                                                 bool loadAll, int bufferSize) {
    VESK_ASSERT_COND(!inStream.isNull(), "_inStream != NULL", "Parameter 'inStream' cannot be NULL");
    if (inStream.isNull()) {
        return nullptr;
    }
    SharedPtr<Common::Memory::Allocator> const& allocator = Interface::getGlobalAllocator();
    SharedPtr<Stream> stream = inStream;
    // A buffer size below 1 reads straight from the given stream; the cast below thus sees
    // positive values only.
    if (bufferSize >= 1) {
        stream = checkedNew(new (allocator) Common::IO::BufferedStream(
            Common::IO::BufferedStream::StreamPtr(inStream), static_cast<uint32_t>(bufferSize)));
    }
    NavMeshContainer* container = checkedNew(new (allocator) NavMeshContainer());
    // Stays false when an exception is caught below, so a failed stream and refused content share
    // the one clean-up after the try block.
    bool read = false;
    try {
        read = container->initFromContainer(stream, viewName, loadAll);
    } catch (Common::Exceptions::Exception* e) {
        // The readers refuse damaged content themselves; what remains is the stream beneath
        // failing (a file that shrank, a host callback that reports an error).
        VESK_LOG(Common::Library::getLogReporter(), Common::Debug::LT_ERROR,
                 "Cannot read the navmesh stream: " << e->mMessage.getCString());
        delete e;
    } catch (...) {
        // Exceptions of other kinds go on to the caller, who never gets the container, so it has
        // to be deleted here.
        delete container;
        throw;
    }
    if (!read) {
        delete container;
        return nullptr;
    }
    return container;
}

NavMeshContainer* NavMeshSerializer::readNavMesh(void const* buffer, uint32_t bufferSize,
                                                 BasicString<char> const& viewName, bool loadAll) {
    VESK_ASSERT(buffer, "Parameter 'buffer' cannot be a NULL pointer");
    VESK_ASSERT(bufferSize > 0, "Parameter 'bufferSize' cannot be 0");
    if (buffer == nullptr || bufferSize == 0) {
        return nullptr;
    }
    SharedPtr<Stream> stream(checkedNew(new (Interface::getGlobalAllocator())
                                         Common::Memory::ReadOnlyMemoryStream(buffer, bufferSize, "NavMeshBufferInput")));
    // The data is in memory already, so -1 turns off the extra buffer.
    return readNavMesh(stream, viewName, loadAll, -1);
}

void NavMeshSerializer::writeNavMesh(BasicString<char> const& fileName, NavMeshContainer const* navMesh,
                                     Common::Platform::Endian::Endiness byteOrder, int bufferSize) {
    VESK_ASSERT(navMesh, "Parameter 'navMesh' cannot be NULL");
    if (navMesh == nullptr) {
        return;
    }
    ResourceInterface* resources = ResourceInterface::getInstance();
    VESK_ASSERT(resources, "Make a call to VESK::Map::Interface::initLibrary(...) first !");
    if (resources == nullptr) {
        return;
    }
    // The writing is passed as a function that gets the stream to fill. It captures by reference,
    // so it must not be kept beyond this call.
    Common::IO::ReplacingFileWrite::write(resources->getFileCallback(), fileName, [&](Stream* stream) {
        writeNavMesh(stream, navMesh, byteOrder, bufferSize);
    });
}

void NavMeshSerializer::writeNavMesh(Stream* outStream, NavMeshContainer const* navMesh,
                                     Common::Platform::Endian::Endiness byteOrder, int bufferSize) {
    VESK_ASSERT(outStream, "Parameter 'outStream' cannot be NULL");
    VESK_ASSERT(navMesh, "Parameter 'navMesh' cannot be NULL");
    if (outStream == nullptr || navMesh == nullptr) {
        return;
    }
    // Without a positive size the container writes directly to outStream, and there is no buffer
    // to finish afterwards.
    if (bufferSize <= 0) {
        navMesh->writeToContainer(outStream, byteOrder);
        return;
    }
    // The unique_ptr frees the buffer also when writeToContainer throws; outStream is passed as a
    // plain pointer and is not deleted in this method.
    std::unique_ptr<Common::IO::BufferedStream> buffered(checkedNew(new (Interface::getGlobalAllocator())
        Common::IO::BufferedStream(outStream, static_cast<uint32_t>(bufferSize))));
    navMesh->writeToContainer(buffered.get(), byteOrder);
    // Comes after the whole container is written, and is skipped if writing throws.
    buffered->releaseAndClose();
}

}  // namespace Map
}  // namespace VESK
