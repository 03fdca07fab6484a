#ifndef VESK_MAP_SECTORCACHE_H
#define VESK_MAP_SECTORCACHE_H

#include <vesk/common/crypto/md5sum.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/memory/memorymanaged.h>
#include <vesk/common/memory/sharedptr.h>
#include <vesk/common/utility/basicstring.h>
#include <vesk/map/api.h>
#include <vesk/map/mapmemorypool.h>

#include <cstdint>

namespace VESK {
namespace Common {
namespace IO {
class PackedStreamDictionary;
}
}  // namespace Common

namespace Map {

class NavMeshContainer;
class NavMeshSector;

/// A file of built sectors, so that a later build reads a sector instead of building it
/// again. An entry is keyed by the sector number and the sector's build checksum (the MD5 of
/// the build rules' number, its input triangles and the checksummed configuration), so it is
/// found only while all three are as they were when it was stored. The build driver installs the cache over the host's
/// stream (NavMeshBuilder::setSectorCache), asks it for each changed sector, reads the hits
/// and stores newly built sectors after all sector tasks have finished.
///
/// The stream holds one packed stream dictionary:
/// - "sectorcache": a binary serialize storage object in big-endian order, two items and no
///   class bracket: uint32 "sectorcacheversion" (SECTOR_CACHE_VERSION) and uint32
///   "containerversion" (CONTAINER_VERSION, the mesh file version whose sector format the
///   entries use);
/// - one entry per stored sector, named getResourceName(build checksum, number), holding
///   what NavMeshSector::writeToStream writes in the system byte order followed by the 16
///   bytes of the MD5 digest of those bytes, so that a damaged entry is found and the sector
///   built again instead of read wrong.
/// Entries are only added, never replaced or removed: stale ones stay in the file.
///
/// A cache of an older version (from OLDEST_SECTOR_CACHE_VERSION on, whose entries this
/// version does not read) opens as an empty cache, with the Message record "The sector
/// cache " + the stream's name + " is of version " + its version + ": it is taken as empty
/// and written over in version " + SECTOR_CACHE_VERSION + " at the next store". The first
/// storeSector on a writable stream starts the dictionary afresh in this version; until then
/// the file stays as it was.
///
/// The dictionary's table is written only when the cache is destroyed (with its build, or
/// when the host installs another cache): a cache file is complete only once its builder is
/// gone. A file whose cache was never closed (the process ended during a build) is refused
/// by open; the host deletes it and starts a new one.
///
/// Ownership: the cache owns its dictionary and a share of the stream, which it closes when
/// it is destroyed or reopened. Used by the build thread only; not locked.
class VESKMAP_API SectorCache : public Common::Memory::MemoryManaged {
public:
    /// 2 since entries end in the digest of their content.
    static constexpr uint32_t SECTOR_CACHE_VERSION = 2;
    /// The first version ever written: caches from this one up to the current one are
    /// written over, any other version is refused.
    static constexpr uint32_t OLDEST_SECTOR_CACHE_VERSION = 1;
    static constexpr uint32_t CONTAINER_VERSION = 29;

    /// No dictionary, no stream: every lookup misses until open succeeds.
    SectorCache();
    /// Closes and deletes the dictionary (which completes the file), then closes the stream
    /// and lets go of it.
    ~SectorCache() override;

    SectorCache(SectorCache const&) = delete;
    SectorCache& operator=(SectorCache const&) = delete;

    /// Opens the cache in `stream` (readable and seekable), closing one opened before. An
    /// empty writable stream becomes a new cache holding only its settings; otherwise the
    /// stream must hold a cache whose settings initFromStream accepts, or a cache of an
    /// older version, which opens empty (see above). False, with no cache open, when it does
    /// not: the dictionary logs its own reason, a dictionary without settings the Error
    /// record "Invalid sector cache stream, missing sector cache settings".
    bool open(Common::SharedPtr<Common::IO::Stream> const& stream);
    /// Checks a settings entry read from `stream`: false with the Error record "wrong sector
    /// cache version" when the first value is not SECTOR_CACHE_VERSION, "sector cache
    /// contains wrong version of navmesh sectors" when the second is not CONTAINER_VERSION,
    /// or "Damaged sector cache settings: " + the reason when the entry cannot be read.
    bool initFromStream(Common::IO::Stream* stream);
    /// Writes a settings entry into `stream` (writable and seekable, at position 0); false
    /// when no storage can be opened on it.
    bool writeSettings(Common::IO::Stream* stream);

    /// "sector_" + `sector` in decimal + "_" + md5ToHexString(`checksum`).
    static Common::BasicString<char> getResourceName(Common::Crypto::MD5Sum const& checksum, uint32_t sector);
    /// Whether the cache holds an entry for the sector with that build checksum (never, in a
    /// cache of an older version).
    bool hasSector(Common::Crypto::MD5Sum const& checksum, uint32_t sector) const;
    /// Whether storeSector can write: a cache is open on a writable stream.
    bool canStore() const;

    /// A new sector of `container` (made from the cache's allocator; the caller owns it) read
    /// from the entry of that sector and build checksum. Null when there is no such entry
    /// (as in a cache of an older version),
    /// when its digest does not match its content (an Error record "The sector cache entry "
    /// + name + " is damaged: its checksum does not match its content"), when it does not hold a sound sector object (NavMeshSector::initFromStream refuses it
    /// with its Error record), or when the sector it holds is not the one asked for: another
    /// number, another cell of `container`'s layout or another input checksum (an Error
    /// record says so). A null container raises an assertion and gives null.
    NavMeshSector* loadSector(NavMeshContainer* container, Common::Crypto::MD5Sum const& checksum, uint32_t sector);
    /// Stores `sector` under its number and its input checksum (the build checksum it was
    /// made with). True when the entry is there afterwards: written now, or present already
    /// (nothing is written then). In a cache of an older version, the first store drops
    /// every entry and writes new settings first. False without an open cache, on a
    /// read-only stream, and, with an Error record, when writing fails. A null sector raises
    /// an assertion and gives false.
    bool storeSector(NavMeshSector const* sector);

private:
    MapLibraryHold mLibraryHold;  ///< first, so released last: destruction needs the library
    enum SettingsCheck { SETTINGS_CURRENT, SETTINGS_OLDER, SETTINGS_REFUSED };

    void close();
    // What a settings entry read from `stream` says; `version` (out) is its cache version
    // once read. The refusals are logged as initFromStream describes; an older version is not.
    SettingsCheck checkSettings(Common::IO::Stream* stream, uint32_t& version);
    // Empties the dictionary of a cache of an older version and writes this version's
    // settings into it; false when writing fails.
    bool startOver();

    Common::IO::PackedStreamDictionary* mDictionary;
    Common::SharedPtr<Common::IO::Stream> mStream;
    /// The version of an open cache of an older version, until its first store; 0 otherwise.
    uint32_t mOlderVersion;
};

}  // namespace Map
}  // namespace VESK

#endif
