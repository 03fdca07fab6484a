/*
 * Loads and saves a navmesh container: a packed dictionary with one settings resource and one
 * resource per stored sector version. initFromContainer opens the dictionary, lets initFromStream
 * fill heights, axes, characters, surface types, layout and views, then selects a view and may
 * read its sectors. writeToContainer goes the other way: it packs the output of writeToStream
 * first, then the sectors the views name. initFromStream and writeToStream share no description of
 * the format, so their field order has to be changed together.
 */
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/io/packedstreamdictionary.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/map/navmesh/gridsectorlayout.h>
#include <vesk/map/navmesh/highlevelgraph.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>

#include "memory/mapallocator.h"
#include "navmesh/heldgraphupdates.h"
#include "navmesh/storedcounts.h"

#include <memory>

namespace VESK {
namespace Map {

using Common::BasicString;
using Common::Container::Vector;
using Common::Crypto::MD5Sum;
using Common::IO::PackedStreamDictionary;
using Common::Serialize::BinarySerializeStorage;
using Common::Serialize::SerializeStorage;

namespace {

// Compared for equality on reading, so a lower and a higher number are refused alike. A change of
// the field order needs a new number, or older settings would be read with their fields shifted.
constexpr uint32_t SETTINGS_VERSION = 29;
// Key of the settings in the dictionary for reader and writer; a container without this key is
// refused.
char const* const SETTINGS_RESOURCE = "navmesh";
/// Block size of the memory streams resources are written into before they are packed.
constexpr uint32_t RESOURCE_BLOCK_SIZE = 65535;

Common::Debug::LogReporter* log() { return Common::Library::getLogReporter(); }

}  // namespace

// Needs a container with neither dictionary nor layout. A local owner holds the new dictionary
// until the settings have been read, so a failure before that destroys it and leaves mNavMeshDict
// null. From then on it stays in place, even if the view name proves unknown and the result is
// false.
bool NavMeshContainer::initFromContainer(Common::SharedPtr<Common::IO::Stream> const& containerStream,
                                         BasicString<char> const& viewName, bool loadAll) {
    VESK_ASSERT_COND(!containerStream.isNull(), "containerStream != NULL",
                     "Parameter: 'containerStream' cannot be NULL");
    VESK_ASSERT(mNavMeshDict == nullptr && mLayout == nullptr, "The container is initialized already");
    if (containerStream.isNull() || mNavMeshDict != nullptr || mLayout != nullptr) {
        return false;
    }
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    std::unique_ptr<PackedStreamDictionary> dictionary(
        checkedNew(new (allocator) PackedStreamDictionary()));
    if (containerStream->getLength() == 0) {
        VESK_LOG(log(), Common::Debug::LT_ERROR,
                 "Supplied stream is not a valid navmesh container stream, stream is empty !");
        return false;
    }
    if (!dictionary->open(containerStream.get(), false)) {
        VESK_LOG(log(), Common::Debug::LT_ERROR, "Supplied stream is not a valid navmesh container stream");
        return false;
    }
    std::unique_ptr<Common::IO::Stream> settings(dictionary->getStream(SETTINGS_RESOURCE));
    if (!settings) {
        VESK_LOG(log(), Common::Debug::LT_ERROR,
                 "Input stream does not contain a navmesh container, propably wrong stream (sector cache ?)");
        return false;
    }
    if (!initFromStream(settings.get())) {
        VESK_LOG(log(), Common::Debug::LT_ERROR, "Cannot load container settings !");
        return false;
    }
    settings.reset();
    // The dictionary was opened with the bare pointer, so this shared reference keeps the stream
    // alive for later sector reads.
    mSourceStream = containerStream;
    mNavMeshDict = dictionary.release();

    // Selects the view without reading sectors: with loadAll false, switchView queues only sectors
    // already loaded in another version.
    if (!loadAll) {
        return switchView(viewName, false);
    }
    // Loading everything reads every sector of the view now, so a damaged one refuses the
    // whole file instead of leaving a hole in the mesh.
    HeldGraphUpdates batch(*this);
    Vector<uint32_t> toLoad(allocator);
    // This overload only collects the ids. The loads are done here because the result of each one
    // counts, while the two-argument switchView ignores failed loads and still returns true.
    bool loaded = switchView(viewName, toLoad, true);
    for (uint32_t i = 0; loaded && i < toLoad.size(); ++i) {
        loaded = loadSectorFromDictionary(toLoad[i]);
    }
    return loaded;
}

// Reads the fields in the order writeToStream writes them. The name variable receives what the
// storage hands back and is not compared here, so the order alone decides which member gets which
// value.
bool NavMeshContainer::initFromStream(Common::IO::Stream* navMeshStream) {
    VESK_ASSERT_COND(navMeshStream != nullptr, "navMeshStream != NULL", "Parameter: 'navMeshStream' cannot be NULL");
    if (navMeshStream == nullptr) {
        return false;
    }
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    std::unique_ptr<BinarySerializeStorage> storage(checkedNew(
        new (allocator) BinarySerializeStorage(SerializeStorage::SMODE_INPUT,
                                                          Common::Platform::Endian::getSystemEncoding())));
    if (!storage->open(navMeshStream)) {
        return false;
    }
    try {
        char const* name = nullptr;
        char const* typeName = nullptr;
        char const* className = nullptr;
        uint32_t version = 0;
        storage->readClassEnter(name, typeName, className, version);
        if (version != SETTINGS_VERSION) {
            VESK_LOG(log(), Common::Debug::LT_ERROR,
                     "Wrong navmesh fileversion, expected version '" << SETTINGS_VERSION << "' found version '"
                                                                     << version << "'");
            return false;
        }

        uint32_t count = 0;
        storage->read(name, count);
        // The count comes from the stream, so it is checked together with the smallest size of one
        // entry, here 4 bytes for a float, before it sizes the vector. Ten heights take at least
        // 40 bytes.
        checkStoredCount(navMeshStream, count, 4, "height class");
        mHeights.resize(count);
        for (float& height : mHeights) {
            storage->read(name, height);
        }
        mNumHeightMapping = count;
        storage->read(name, mUpDirection.mX);
        storage->read(name, mUpDirection.mY);
        storage->read(name, mUpDirection.mZ);
        storage->read(name, mXAxis.mX);
        storage->read(name, mXAxis.mY);
        storage->read(name, mXAxis.mZ);
        storage->read(name, mYAxis.mX);
        storage->read(name, mYAxis.mY);
        storage->read(name, mYAxis.mZ);
        storage->read(name, mCubeSize);

        // A character is at least a string length, a 64-bit id, three floats and a class id.
        storage->read(name, count);
        // The minimum is 2 + 8 + 12 + 4 = 26 bytes, so 100 characters take at least 2600.
        checkStoredCount(navMeshStream, count, 2 + 8 + 3 * 4 + 4, "character");
        mCharacters.resize(count);
        for (CharacterInfo& character : mCharacters) {
            storage->read(name, character.mName);
            storage->read(name, character.mUserID);
            storage->read(name, character.mPhysicalHeight);
            storage->read(name, character.mJumpHeight);
            storage->read(name, character.mFallHeight);
            storage->read(name, character.mMaxHeightClassID);
        }
        storage->read(name, count);
        checkStoredCount(navMeshStream, count, 2 + 2, "surface type");
        mSurfaceTypes.resize(count, SurfaceType("Default", 0xFFFF));
        for (SurfaceType& surfaceType : mSurfaceTypes) {
            storage->read(name, surfaceType.mName);
            storage->read(name, surfaceType.mID);
        }

        // The layout refuses grids no mesh can have: sizes that are not finite and positive,
        // more sectors than node ids can address. Its sector count sizes every table below.
        mLayout = GridSectorLayout::createFromStorage(allocator, storage.get());
        checkStored(mLayout != nullptr, "Unknown or impossible sector layout");
        noteLayout();
        uint32_t numSectors = mLayout->getNumSectors();
        createSectorArray(numSectors);

        storage->read(name, count);
        // A view is a name plus one digest per sector, used or not. With 100 sectors that is at
        // least 2 + 16 * 100 = 1602 bytes. The cast makes the product 64 bits wide, so a large
        // sector count cannot wrap it to a small minimum.
        checkStoredCount(navMeshStream, count, 2 + MD5Sum::SIZE * static_cast<uint64_t>(numSectors), "view");
        for (uint32_t v = 0; v < count; ++v) {
            BasicString<char> viewName;
            storage->read(name, viewName);
            mViews.push_back(View(allocator, viewName, numSectors));
            for (MD5Sum& id : mViews.back().mSectorIDs) {
                for (uint8_t& byte : id.mDigest) {
                    storage->read(name, byte);
                }
            }
        }
        storage->readClassExit();
    } catch (Common::Exceptions::Exception* e) {
        VESK_LOG(log(), Common::Debug::LT_ERROR, "Damaged navmesh settings: " << e->mMessage.getCString());
        // Thrown as a pointer, so the handler has to delete the object, after its message was
        // logged.
        delete e;
        return false;
    }
    mHighLevelGraph->init();
    return true;
}

// The layout has to go out before the views: the reader takes the number of digests per view from
// it.
void NavMeshContainer::writeToStream(Common::IO::Stream* stream, Common::Platform::Endian::Endiness byteOrder) const {
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    std::unique_ptr<BinarySerializeStorage> storage(
        checkedNew(new (allocator) BinarySerializeStorage(SerializeStorage::SMODE_OUTPUT, byteOrder)));
    if (!storage->open(stream)) {
        return;
    }
    storage->writeClassEnter(SETTINGS_RESOURCE, SETTINGS_RESOURCE, SETTINGS_RESOURCE, SETTINGS_VERSION);
    storage->write("heightmapcount", mNumHeightMapping);
    for (uint32_t i = 0; i < mNumHeightMapping; ++i) {
        storage->write("height", mHeights[i]);
    }
    storage->write("updirection_x", mUpDirection.mX);
    storage->write("updirection_y", mUpDirection.mY);
    storage->write("updirection_z", mUpDirection.mZ);
    storage->write("xaxis_x", mXAxis.mX);
    storage->write("xaxis_y", mXAxis.mY);
    storage->write("xaxis_z", mXAxis.mZ);
    storage->write("yaxis_x", mYAxis.mX);
    storage->write("yaxis_y", mYAxis.mY);
    storage->write("yaxis_z", mYAxis.mZ);
    storage->write("cubesize", mCubeSize);
    storage->write("numcharacters", static_cast<uint32_t>(mCharacters.size()));
    for (CharacterInfo const& character : mCharacters) {
        storage->write("name", character.mName);
        storage->write("userid", character.mUserID);
        storage->write("physicalheight", character.mPhysicalHeight);
        storage->write("jumpheight", character.mJumpHeight);
        storage->write("fallheight", character.mFallHeight);
        storage->write("maxheightclassid", character.mMaxHeightClassID);
    }
    storage->write("numsurfacetypes", static_cast<uint32_t>(mSurfaceTypes.size()));
    for (SurfaceType const& surfaceType : mSurfaceTypes) {
        storage->write("name", surfaceType.mName);
        storage->write("id", surfaceType.mID);
    }
    if (mLayout != nullptr) {
        mLayout->writeToStorage(storage.get());
    }
    storage->write("numviews", static_cast<uint32_t>(mViews.size()));
    // One fixed name per digest byte. The digest goes out as sixteen single bytes, which the
    // reader takes back one at a time.
    static char const* const ID_NAMES[MD5Sum::SIZE] = {
        "sectorid_0", "sectorid_1", "sectorid_2",  "sectorid_3",  "sectorid_4",  "sectorid_5",
        "sectorid_6", "sectorid_7", "sectorid_8",  "sectorid_9",  "sectorid_10", "sectorid_11",
        "sectorid_12", "sectorid_13", "sectorid_14", "sectorid_15"};
    for (View const& view : mViews) {
        storage->write("name", view.mName);
        for (MD5Sum const& id : view.mSectorIDs) {
            for (uint32_t i = 0; i < MD5Sum::SIZE; ++i) {
                storage->write(ID_NAMES[i], id.mDigest[i]);
            }
        }
    }
    storage->writeClassExit();
}

// Takes a sector's data from the source dictionary if it is there, otherwise from the loaded
// sector with the same id, and fails if neither has it. Sectors stored in the source therefore
// need not be loaded to be saved.
bool NavMeshContainer::writeToContainer(Common::IO::Stream* stream,
                                        Common::Platform::Endian::Endiness byteOrder) const {
    Common::SharedPtr<Common::Memory::Allocator> allocator = allocatorOf(*this);
    std::unique_ptr<PackedStreamDictionary> dictionary(
        checkedNew(new (allocator) PackedStreamDictionary()));
    if (stream == nullptr || !dictionary->open(stream, true)) {
        VESK_LOG(log(), Common::Debug::LT_ERROR, "Supplied stream cannot be initialized, probably not writeable");
        return false;
    }
    {
        Common::Memory::MemoryStream settings(SETTINGS_RESOURCE, RESOURCE_BLOCK_SIZE);
        writeToStream(&settings, byteOrder);
        dictionary->addStream(&settings, SETTINGS_RESOURCE);
    }
    for (View const& view : mViews) {
        for (uint32_t sectorID = 0; sectorID < mNumSectors; ++sectorID) {
            MD5Sum const& id = view.mSectorIDs[sectorID];
            // A default digest marks a sector this view does not have, so nothing is stored and
            // nothing is missing.
            if (id == MD5Sum()) {
                continue;
            }
            BasicString<char> name = resourceName(sectorID, id);
            // Views can share a sector version. If two views hold the same digest for sector 12,
            // both give the same resource name, and the second finds it packed already.
            if (dictionary->containsStream(name)) {
                continue;
            }
            // Copies the stored resource without building a sector from it, which also covers
            // versions used by views other than the current one.
            if (mNavMeshDict != nullptr && mNavMeshDict->containsStream(name)) {
                std::unique_ptr<Common::IO::Stream> source(mNavMeshDict->getStream(name));
                if (source) {
                    dictionary->addStream(source.get(), name);
                    continue;
                }
            }
            // There is one slot per sector id, so at most one version is loaded. Comparing the ids
            // keeps a version of another view from being stored under this name.
            NavMeshSector const* sector = mSectors[sectorID];
            if (sector != nullptr && sector->getUniqueID() == id) {
                Common::Memory::MemoryStream sectorStream(name, RESOURCE_BLOCK_SIZE);
                sector->writeToStream(&sectorStream, byteOrder);
                dictionary->addStream(&sectorStream, name);
                continue;
            }
            VESK_LOG(log(), Common::Debug::LT_ERROR,
                     "NavMesh container is missing a sector definition for sector "
                         << sectorID << " in view: " << view.mName.getCString());
            return false;
        }
    }
    dictionary->close();
    return true;
}

}  // namespace Map
}  // namespace VESK
