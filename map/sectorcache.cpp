/*
 * Stores navmesh sectors in a packed dictionary and reads them back when the same sector is wanted
 * for the same input. An entry's name holds the sector number and input checksum, and an MD5
 * digest follows its content. A separate settings entry records the format versions, which open
 * checks before it accepts the stream. A null mDictionary means closed; a nonzero mOlderVersion
 * means that the cache is open but counts as empty until the first store clears it.
 */
#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/debug/assert.h>
#include <vesk/common/debug/logreporter.h>
#include <vesk/common/exceptions/exception.h>
#include <vesk/common/io/packedstreamdictionary.h>
#include <vesk/common/library.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/map/navmesh/md5tohexstring.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/navmesh/navmeshsectorlayout.h>
#include <vesk/map/sectorcache.h>

#include "memory/mapallocator.h"

#include <cstdio>
#include <memory>

namespace VESK {
namespace Map {

using Common::BasicString;
using Common::Crypto::MD5Sum;
using Common::IO::PackedStreamDictionary;
using Common::IO::Stream;
using Common::Serialize::BinarySerializeStorage;
using Common::Serialize::SerializeStorage;

namespace {

char const* const SETTINGS_RESOURCE = "sectorcache";
/// Block size of the memory streams entries are written into before they are packed.
constexpr uint32_t ENTRY_BLOCK_SIZE = 65535;
/// Buffer of each stream the dictionary hands out.
constexpr int32_t DICTIONARY_BUFFER_SIZE = 8192;

Common::Debug::LogReporter* log() { return Common::Library::getLogReporter(); }

/// The digest of the first `length` bytes of `stream`; the position is left after them.
/// False when the stream holds fewer.
bool digestOf(Stream* stream, uint64_t length, Common::SharedPtr<Common::Memory::Allocator> const& allocator,
              MD5Sum& digest) {
    Common::Crypto::MD5Builder builder(allocator);
    // The digest must cover the content from its first byte, wherever the caller left the
    // position.
    stream->seek(0, Stream::SORIGIN_BEGIN);
    if (!builder.addStream(stream, static_cast<int64_t>(length))) {
        return false;
    }
    digest = builder.computeSum();
    return true;
}

/// Whether the entry's trailing digest matches the sector bytes before it. The stream is
/// left at position 0, ready for the sector to read itself.
bool entryIntact(Stream* entry, Common::SharedPtr<Common::Memory::Allocator> const& allocator) {
    uint64_t const length = entry->getLength();
    // Keeps the unsigned subtraction below from wrapping: 10 - 16 would become a huge length. An
    // entry of 1000 bytes has 984 bytes of content, with its digest at offset 984.
    if (length < MD5Sum::SIZE) {
        return false;
    }
    uint64_t const contentLength = length - MD5Sum::SIZE;
    MD5Sum stored;
    entry->seek(static_cast<int64_t>(contentLength), Stream::SORIGIN_BEGIN);
    if (entry->read(stored.mDigest, MD5Sum::SIZE) != MD5Sum::SIZE) {
        return false;
    }
    MD5Sum computed;
    // The comparison runs only if digestOf filled `computed`.
    bool const intact = digestOf(entry, contentLength, allocator, computed) && computed == stored;
    entry->seek(0, Stream::SORIGIN_BEGIN);
    return intact;
}

}  // namespace

SectorCache::SectorCache() : mDictionary(nullptr), mOlderVersion(0) {}

SectorCache::~SectorCache() { close(); }

// Can be called in any state; open and the destructor rely on that.
void SectorCache::close() {
    if (mDictionary != nullptr) {
        // The dictionary goes first because it works on the stream that is closed below.
        mDictionary->close();
        delete mDictionary;
        mDictionary = nullptr;
    }
    if (!mStream.isNull()) {
        // An exception that left this function during destruction would end the program.
        try {
            mStream->close();
        } catch (Common::Exceptions::Exception* e) {
            VESK_LOG(log(), Common::Debug::LT_ERROR, "Cannot close the sector cache stream: " << e->mMessage.getCString());
            delete e;
        }
        mStream.reset();
    }
    mOlderVersion = 0;
}

bool SectorCache::open(Common::SharedPtr<Stream> const& stream) {
    // The former cache is dropped first, so a failed open leaves this object closed, not on the
    // old stream.
    close();
    VESK_ASSERT_COND(!stream.isNull(), "stream != NULL", "Parameter 'stream' cannot be NULL");
    if (stream.isNull()) {
        return false;
    }
    Common::SharedPtr<Common::Memory::Allocator> const allocator = allocatorOf(*this);
    // Held locally until the settings have passed; each early return then frees it and leaves the
    // members as close() set them.
    std::unique_ptr<PackedStreamDictionary> dictionary(
        checkedNew(new (allocator) PackedStreamDictionary(false, DICTIONARY_BUFFER_SIZE)));
    if (!dictionary->open(stream.get(), false)) {
        return false;
    }
    // A new cache gets its settings at once, so that the next open finds a version to check.
    if (dictionary->isEmpty()) {
        Common::Memory::MemoryStream settings(SETTINGS_RESOURCE, ENTRY_BLOCK_SIZE);
        if (!writeSettings(&settings) || !dictionary->addStream(&settings, SETTINGS_RESOURCE)) {
            return false;
        }
    } else {
        std::unique_ptr<Stream> settings(dictionary->getStream(SETTINGS_RESOURCE));
        if (!settings) {
            VESK_LOG(log(), Common::Debug::LT_ERROR, "Invalid sector cache stream, missing sector cache settings");
            return false;
        }
        uint32_t version = 0;
        SettingsCheck const check = checkSettings(settings.get(), version);
        if (check == SETTINGS_REFUSED) {
            return false;
        }
        if (check == SETTINGS_OLDER) {
            // Its entries are in a form this version no longer reads; a cache that refused
            // itself would stay refused until the host deleted the file.
            VESK_LOG(log(), Common::Debug::LT_MESSAGE,
                     "The sector cache " << stream->getName().getCString() << " is of version " << version
                                         << ": it is taken as empty and written over in version "
                                         << SECTOR_CACHE_VERSION << " at the next store");
            mOlderVersion = version;
        }
    }
    mDictionary = dictionary.release();
    // The dictionary was given only the raw pointer, so this reference keeps the stream alive for
    // it.
    mStream = stream;
    return true;
}

bool SectorCache::writeSettings(Stream* stream) {
    // The byte order is fixed, so the settings read the same on every machine; checkSettings must
    // use the same one.
    BinarySerializeStorage storage(SerializeStorage::SMODE_OUTPUT, Common::Platform::Endian::ENDIAN_BIG);
    if (stream == nullptr || !storage.open(stream)) {
        return false;
    }
    // The cache version comes first because checkSettings decides on it before it reads anything
    // else.
    storage.write("sectorcacheversion", SECTOR_CACHE_VERSION);
    storage.write("containerversion", CONTAINER_VERSION);
    storage.close();
    return true;
}

// Stricter than open: an older version fails here too. checkSettings does not log that case, so it
// is logged here.
bool SectorCache::initFromStream(Stream* stream) {
    uint32_t version = 0;
    SettingsCheck const check = checkSettings(stream, version);
    if (check == SETTINGS_OLDER) {
        VESK_LOG(log(), Common::Debug::LT_ERROR, "wrong sector cache version");
    }
    return check == SETTINGS_CURRENT;
}

SectorCache::SettingsCheck SectorCache::checkSettings(Stream* stream, uint32_t& version) {
    BinarySerializeStorage storage(SerializeStorage::SMODE_INPUT, Common::Platform::Endian::ENDIAN_BIG);
    if (stream == nullptr || !storage.open(stream)) {
        return SETTINGS_REFUSED;
    }
    try {
        char const* name = nullptr;
        // The name is not compared, so the order of the reads alone tells the two versions apart.
        storage.read(name, version);
        // If the oldest version were 3 and the current one 5, then 3 and 4 would count as older,
        // while 2 and 6 would be refused below.
        if (version >= OLDEST_SECTOR_CACHE_VERSION && version < SECTOR_CACHE_VERSION) {
            return SETTINGS_OLDER;  // its sector format does not matter: none of it is read
        }
        if (version != SECTOR_CACHE_VERSION) {
            VESK_LOG(log(), Common::Debug::LT_ERROR, "wrong sector cache version");
            return SETTINGS_REFUSED;
        }
        uint32_t containerVersion = 0;
        storage.read(name, containerVersion);
        if (containerVersion != CONTAINER_VERSION) {
            VESK_LOG(log(), Common::Debug::LT_ERROR, "sector cache contains wrong version of navmesh sectors");
            return SETTINGS_REFUSED;
        }
    } catch (Common::Exceptions::Exception* e) {
        VESK_LOG(log(), Common::Debug::LT_ERROR, "Damaged sector cache settings: " << e->mMessage.getCString());
        // Exceptions are thrown as pointers, so the handler that catches one has to delete it.
        delete e;
        return SETTINGS_REFUSED;
    }
    return SETTINGS_CURRENT;
}

// Needs an open dictionary, which storeSector ensures through canStore.
bool SectorCache::startOver() {
    mDictionary->clear();
    Common::Memory::MemoryStream settings(SETTINGS_RESOURCE, ENTRY_BLOCK_SIZE);
    if (!writeSettings(&settings) || !mDictionary->addStream(&settings, SETTINGS_RESOURCE)) {
        return false;
    }
    // Cleared only once the new settings are in. After a failure the cache still counts as empty,
    // and the next store tries again.
    mOlderVersion = 0;
    return true;
}

BasicString<char> SectorCache::getResourceName(MD5Sum const& checksum, uint32_t sector) {
    // The largest 32-bit number, 4294967295, takes 10 digits and a terminator, so it fits.
    char number[16];
    std::snprintf(number, sizeof(number), "%u", static_cast<unsigned int>(sector));
    // Sector 12 gives "sector_12_" and the checksum in hex. Changed input gives another name, so
    // an entry made from the old input is not found.
    return BasicString<char>("sector_") + number + "_" + md5ToHexString(checksum);
}

bool SectorCache::hasSector(MD5Sum const& checksum, uint32_t sector) const {
    return mDictionary != nullptr && mOlderVersion == 0 &&
           mDictionary->containsStream(getResourceName(checksum, sector));
}

// True for an older cache as well, since the first store rewrites it.
bool SectorCache::canStore() const { return mDictionary != nullptr && mDictionary->canWrite(); }

NavMeshSector* SectorCache::loadSector(NavMeshContainer* container, MD5Sum const& checksum, uint32_t sector) {
    VESK_ASSERT_COND(container != nullptr, "container != NULL", "Parameter 'container' cannot be NULL");
    if (container == nullptr || mDictionary == nullptr || mOlderVersion != 0) {
        return nullptr;
    }
    std::unique_ptr<Stream> entry(mDictionary->getStream(getResourceName(checksum, sector)));
    if (!entry) {
        return nullptr;
    }
    bool intact = false;
    try {
        intact = entryIntact(entry.get(), allocatorOf(*this));
    } catch (Common::Exceptions::Exception* e) {
        delete e;  // reported below like any other damage
    }
    if (!intact) {
        VESK_LOG(log(), Common::Debug::LT_ERROR,
                 "The sector cache entry " << getResourceName(checksum, sector).getCString()
                                           << " is damaged: its checksum does not match its content");
        return nullptr;
    }
    // Owned locally so that a refused sector is freed on return.
    std::unique_ptr<NavMeshSector> loaded(checkedNew(new (allocatorOf(*this)) NavMeshSector(container)));
    if (!loaded->initFromStream(entry.get())) {
        return nullptr;
    }
    NavMeshSectorLayout const* layout = container->getSectorLayout();
    // The digest shows only that the bytes are unchanged; this test ties the sector to the
    // container's cell and to the requested input. The range test must come before
    // getSectorGridInfo uses the index.
    if (layout == nullptr || sector >= layout->getNumSectors() ||
        loaded->getGridInfo() != layout->getSectorGridInfo(sector) || !(loaded->getInputChecksum() == checksum)) {
        VESK_LOG(log(), Common::Debug::LT_ERROR,
                 "The sector cache entry " << getResourceName(checksum, sector).getCString()
                                           << " holds another sector or another cell");
        return nullptr;
    }
    // Ownership passes to the caller.
    return loaded.release();
}

bool SectorCache::storeSector(NavMeshSector const* sector) {
    VESK_ASSERT_COND(sector != nullptr, "sector != NULL", "Parameter 'sector' cannot be NULL");
    if (sector == nullptr || !canStore()) {
        return false;
    }
    BasicString<char> const name = getResourceName(sector->getInputChecksum(), sector->getID());
    // Names in an older cache do not count: a match there would report success for an entry that
    // loadSector will not read.
    if (mOlderVersion == 0 && mDictionary->containsStream(name)) {
        return true;
    }
    try {
        // Clearing waits until there is a sector to store, so merely opening an older cache leaves
        // its content in place.
        if (mOlderVersion != 0 && !startOver()) {
            return false;
        }
        Common::Memory::MemoryStream entry(name, ENTRY_BLOCK_SIZE);
        sector->writeToStream(&entry, Common::Platform::Endian::getSystemEncoding());
        // Taken before the digest is appended, so that it counts sector bytes only; entryIntact
        // gets the same number back by subtracting the digest size.
        uint64_t const contentLength = entry.getLength();
        MD5Sum digest;
        digestOf(&entry, contentLength, allocatorOf(*this), digest);
        entry.seek(0, Stream::SORIGIN_END);
        entry.write(digest.mDigest, MD5Sum::SIZE);
        return mDictionary->addStream(&entry, name);
    } catch (Common::Exceptions::Exception* e) {
        // A cache that cannot be written is no reason to lose the build.
        VESK_LOG(log(), Common::Debug::LT_ERROR,
                 "Cannot store " << name.getCString() << " in the sector cache: " << e->mMessage.getCString());
        delete e;
        return false;
    }
}

}  // namespace Map
}  // namespace VESK
