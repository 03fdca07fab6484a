/*
 * Exercises a file cache of navmesh sectors, from naming and storing entries to refusing damaged
 * or outdated ones. An entry is found by sector number and input checksum, and holds the sector's
 * bytes followed by their MD5 digest, all inside a packed stream dictionary with one settings
 * entry. The fixture makes small sectors by hand; tests either let SectorCache write a file and
 * reopen it, or assemble the dictionary themselves to get contents the cache would not write. A
 * cache completes its file only when destroyed, so tests close it in an inner block before reading
 * the result.
 */
#include "map/support/buildfixture.h"
#include "map/support/polygonsets.h"
#include "support/logcapture.h"
#include "support/tempdirectory.h"
#include "support/teststreams.h"
#include "support/testsupport.h"

#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/crypto/md5sum.h>
#include <vesk/common/debug/logtype.h>
#include <vesk/common/geom/aabb2d.h>
#include <vesk/common/io/filestream.h>
#include <vesk/common/io/packedstreamdictionary.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/serialize/binaryserializestorage.h>
#include <vesk/map/build/indexedsurfacepolygonset.h>
#include <vesk/map/build/navmeshbuildconfig.h>
#include <vesk/map/interface.h>
#include <vesk/map/navmesh/gridsectorlayout.h>
#include <vesk/map/navmesh/navmeshcontainer.h>
#include <vesk/map/navmesh/navmeshsector.h>
#include <vesk/map/sectorcache.h>

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

using namespace VESK::Common;
using VESK::Map::GridSectorLayout;
using VESK::Map::NavMeshContainer;
using VESK::Map::NavMeshSector;
using VESK::Map::SectorCache;
using VeskTest::Bytes;
using VeskTest::LogCapture;
using VeskTest::dictionaryOf;
using VeskTest::fileBytes;
using VeskTest::fileStream;
using VeskTest::memoryStream;
using VeskTest::settingsEntry;

namespace {

SharedPtr<Memory::Allocator> const& mapAllocator() { return VESK::Map::Interface::getGlobalAllocator(); }

/// The checksum whose bytes are `first`, first + 1, ... first + 15.
Crypto::MD5Sum countingChecksum(uint8_t first) {
    Crypto::MD5Sum sum;
    for (uint8_t i = 0; i < Crypto::MD5Sum::SIZE; ++i) {
        // The sum is computed as int, and the cast brings it back to a byte, wrapping past 255.
        // The highest start used here is 8, which ends at 23.
        sum.mDigest[i] = static_cast<uint8_t>(first + i);
    }
    return sum;
}

/// A prepared small configuration and a container of 2 x 1 sectors of 8 over it, with
/// sectors made by hand: one square node each.
class SectorCacheTest : public ::testing::Test {
protected:
    // EXPECT_TRUE stands here because the ASSERT macros return from the function and do not
    // compile in a constructor.
    SectorCacheTest() {
        VeskTest::configureSmallBuild(mConfig);
        EXPECT_TRUE(mConfig.prepare());
        // A maximum of 15 lies in the second cell of 8 and a maximum of 7 in the first, which
        // gives the 2 x 1 layout; 16 or 8 would touch the next cell.
        Geom::AABB2D<float> const bounds(Math::Vec2<float>(0, 0), Math::Vec2<float>(15, 7));
        mContainer.reset(new (mapAllocator()) NavMeshContainer(mConfig, new (mapAllocator()) GridSectorLayout(bounds, 8)));
    }

    /// A sector of the container for cell `id` with input checksum `checksum`, not stored in it.
    std::unique_ptr<NavMeshSector> sector(uint32_t id, Crypto::MD5Sum const& checksum) {
        VESK::Map::SectorGridInfo const cell = mContainer->getSectorLayout()->getSectorGridInfo(id);
        // The sector is built with a pointer to mContainer and must not outlive it. Cell 1 starts
        // at x = 8, so its box runs from 8 to 16, and the square added below from 9 to 13, well
        // inside.
        std::unique_ptr<NavMeshSector> made(new (mapAllocator()) NavMeshSector(
            mContainer.get(), cell,
            Geom::AABB3D<float>(Math::Vec3<float>(cell.mMinX, 0, -1), Math::Vec3<float>(cell.mMinX + 8, 8, 3)),
            checksum));
        VESK::Map::Build::IndexedSurfacePolygonSet set = VeskTest::newPolygonSet();
        VeskTest::addPolygon(set, VeskTest::square(cell.mMinX + 1, 1, cell.mMinX + 5, 5, 1));
        made->setGeometry(set);
        return made;
    }

    /// The sector's bytes as the mesh file holds them.
    static Bytes sectorBytes(NavMeshSector const& sector) {
        // Tests compare sectors through these bytes, so whatever writeToStream() leaves out takes
        // no part in the comparison.
        Memory::MemoryStream stream("entry", 4096);
        sector.writeToStream(&stream, Platform::Endian::getSystemEncoding());
        return VeskTest::bytesOf(stream);
    }

    /// What the cache entry of the sector holds: its bytes, then their digest.
    static Bytes entryOf(NavMeshSector const& sector) { return withDigest(sectorBytes(sector)); }

    // Takes its argument by value because it appends to it; the caller's bytes stay as they were.
    static Bytes withDigest(Bytes bytes) {
        Crypto::MD5Builder builder(mapAllocator());
        builder.add(bytes.data(), static_cast<unsigned int>(bytes.size()));
        // The sum is taken before the append, so the digest covers the content and not itself.
        Crypto::MD5Sum const digest = builder.computeSum();
        bytes.insert(bytes.end(), digest.mDigest, digest.mDigest + Crypto::MD5Sum::SIZE);
        return bytes;
    }

    // Members are destroyed in reverse order, so the container goes before the configuration it
    // was built with.
    VESK::Map::Build::NavMeshBuildConfig mConfig;
    std::unique_ptr<NavMeshContainer> mContainer;
    VeskTest::TempDirectory mDir;
};

}  // namespace

// Other tests get their entry names from getResourceName() itself, so the format is spelled out
// only here. A change to it would make the entries of existing cache files impossible to find. The
// number is decimal: 12 stays 12.
TEST(SectorCacheNames, ANameIsTheNumberAndTheChecksumInUpperCaseHexadecimal) {
    EXPECT_EQ("sector_12_000102030405060708090A0B0C0D0E0F",
              std::string(SectorCache::getResourceName(countingChecksum(0), 12).getCString()));
    EXPECT_EQ("sector_0_00000000000000000000000000000000",
              std::string(SectorCache::getResourceName(Crypto::MD5Sum(), 0).getCString()));
}

TEST_F(SectorCacheTest, ANewCacheHoldsOnlyItsSettingsAndIsCompleteOnceDestroyed) {
    std::string const path = mDir / "cache.bin";
    {
        // The inner block destroys the cache, which writes the table of entries; without that the
        // dictionary below could not be opened.
        SectorCache cache;
        ASSERT_TRUE(cache.open(fileStream(path)));
        EXPECT_TRUE(cache.canStore());
        EXPECT_FALSE(cache.hasSector(countingChecksum(0), 0));
    }
    SharedPtr<IO::Stream> file = fileStream(path, false);
    IO::PackedStreamDictionary dictionary;
    ASSERT_TRUE(dictionary.open(file.get(), false));
    Container::Vector<BasicString<char>> names(mapAllocator());
    dictionary.getStreamNames(names);
    // The first name is read next, so a wrong count has to end the test here.
    ASSERT_EQ(1u, names.size());
    EXPECT_EQ("sectorcache", std::string(names[0].getCString()));
    std::unique_ptr<IO::Stream> settings(dictionary.getStream("sectorcache"));
    // The second argument is the version of the sector format; a cache that carries 28 there is
    // refused in a later test.
    EXPECT_TRUE(settingsEntry(SectorCache::SECTOR_CACHE_VERSION, 29) == VeskTest::bytesOf(*settings));  // big-endian, as written there
    // The entry's stream is released before the dictionary it came from is closed.
    settings.reset();
    dictionary.close();

    SectorCache again;
    EXPECT_TRUE(again.open(fileStream(path)));
}

TEST_F(SectorCacheTest, StoresASectorOnceAndFindsItByNumberAndChecksumOnly) {
    std::string const path = mDir / "cache.bin";
    Crypto::MD5Sum const checksum = countingChecksum(7);
    std::unique_ptr<NavMeshSector> stored = sector(1, checksum);
    {
        SectorCache cache;
        ASSERT_TRUE(cache.open(fileStream(path)));
        EXPECT_TRUE(cache.storeSector(stored.get()));
        // storeSector() leaves ownership with the caller, so the same sector can be passed again.
        // A sector already present counts as success.
        EXPECT_TRUE(cache.storeSector(stored.get()));  // present: nothing written
        EXPECT_TRUE(cache.hasSector(checksum, 1));
    }
    // Read after the cache is destroyed, so these bytes include the table and can serve as the
    // reference for the comparison at the end.
    Bytes const closed = fileBytes(path);
    {
        SectorCache cache;
        ASSERT_TRUE(cache.open(fileStream(path)));
        EXPECT_TRUE(cache.hasSector(checksum, 1));
        // Number and checksum must both match: the right checksum under number 0 fails, and so
        // does number 1 with another checksum.
        EXPECT_FALSE(cache.hasSector(checksum, 0));
        EXPECT_FALSE(cache.hasSector(countingChecksum(8), 1));
        EXPECT_TRUE(cache.storeSector(stored.get()));
        std::unique_ptr<NavMeshSector> loaded(cache.loadSector(mContainer.get(), checksum, 1));
        ASSERT_NE(nullptr, loaded);
        EXPECT_EQ(mContainer.get(), loaded->getContainer());
        EXPECT_TRUE(sectorBytes(*stored) == sectorBytes(*loaded));
        // A missing entry gives a null pointer, not an empty sector.
        EXPECT_EQ(nullptr, cache.loadSector(mContainer.get(), checksum, 0));
    }
    EXPECT_TRUE(closed == fileBytes(path)) << "the second store wrote nothing";
}

TEST_F(SectorCacheTest, ReadOnlyStreamsAreReadButNotWritten) {
    std::string const path = mDir / "cache.bin";
    std::unique_ptr<NavMeshSector> stored = sector(0, countingChecksum(3));
    {
        SectorCache cache;
        ASSERT_TRUE(cache.open(fileStream(path)));
        ASSERT_TRUE(cache.storeSector(stored.get()));
    }
    SectorCache cache;
    ASSERT_TRUE(cache.open(fileStream(path, false)));
    EXPECT_FALSE(cache.canStore());
    std::unique_ptr<NavMeshSector> loaded(cache.loadSector(mContainer.get(), countingChecksum(3), 0));
    EXPECT_NE(nullptr, loaded);
    // The temporary sector lives until the end of the full expression, so the pointer stays valid
    // during the call.
    EXPECT_FALSE(cache.storeSector(sector(1, countingChecksum(4)).get()));
    EXPECT_FALSE(cache.hasSector(countingChecksum(4), 1));
}

TEST_F(SectorCacheTest, StreamsWithoutAUsableCacheAreRefused) {
    std::string const unclosedPath = mDir / "unclosed.bin";
    Bytes unclosed;
    {
        // What a process that ended during a build leaves: the table is never written.
        SectorCache cache;
        ASSERT_TRUE(cache.open(fileStream(unclosedPath)));
        ASSERT_TRUE(cache.storeSector(sector(0, countingChecksum(1)).get()));
        // The bytes are read while the cache is still open, because its destructor would complete
        // the file and make it usable.
        unclosed = fileBytes(unclosedPath);
    }
    struct Case {
        char const* name;
        Bytes bytes;
        std::string record;  // the last Error record
        std::vector<std::string> assertions;
    };
    // The first three rows change one thing each in an otherwise valid dictionary: the cache
    // version, the sector format, or the name of the settings entry. The last two fail at an
    // earlier stage, where only the presence of some log record is checked.
    std::vector<Case> const cases = {
        {"a newer cache", dictionaryOf({{"sectorcache", settingsEntry(SectorCache::SECTOR_CACHE_VERSION + 1, 29)}}),
         "wrong sector cache version", {}},
        {"another sector format", dictionaryOf({{"sectorcache", settingsEntry(SectorCache::SECTOR_CACHE_VERSION, 28)}}),
         "sector cache contains wrong version of navmesh sectors", {}},
        {"no settings", dictionaryOf({{"navmesh", settingsEntry(SectorCache::SECTOR_CACHE_VERSION, 29)}}),
         "Invalid sector cache stream, missing sector cache settings", {}},
        {"damaged settings", dictionaryOf({{"sectorcache", VeskTest::bytesOf("not a storage at all")}}), "", {}},
        {"a file never closed", unclosed, "", {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        SectorCache cache;
        EXPECT_FALSE(cache.open(memoryStream(c.bytes)));
        EXPECT_FALSE(cache.canStore());
        // Calling back() on an empty list is undefined, so the test stops here if nothing was
        // logged.
        ASSERT_FALSE(log.messages().empty());
        if (!c.record.empty()) {
            EXPECT_EQ(c.record, log.messages().back());
        }
        VeskTest::takeAssertions();  // the dictionary's and the storage's own, where they raise them
    }
}

TEST_F(SectorCacheTest, ACacheOfTheVersionBeforeEntryDigestsIsEmptyUntilTheNextStoreWritesItOver) {
    std::string const path = mDir / "cache.bin";
    Crypto::MD5Sum const old = countingChecksum(1);
    Crypto::MD5Sum const checksum = countingChecksum(2);
    // The old and the new sector differ in both number and checksum, so their entries cannot share
    // a name and a leftover old entry would show up as an extra one.
    std::string const oldName = SectorCache::getResourceName(old, 0).getCString();
    std::string const name = SectorCache::getResourceName(checksum, 1).getCString();
    // What version 1 wrote: settings of version 1, entries without the digest of their content.
    Bytes const versionOne =
        dictionaryOf({{"sectorcache", settingsEntry(1, 29)}, {oldName, sectorBytes(*sector(0, old))}});
    std::string const message = "The sector cache " + path +
                                " is of version 1: it is taken as empty and written over in version 2 at the next store";
    // Keeps only the records of type LT_MESSAGE, so that records of other types do not disturb the
    // comparison with the one expected message.
    auto const messageRecords = [](LogCapture const& log) {
        std::vector<std::string> messages;
        for (LogCapture::Entry const& entry : log.entries) {
            if (entry.type == Debug::LT_MESSAGE) {
                messages.push_back(entry.message);
            }
        }
        return messages;
    };

    // Read only: nothing is found, nothing written.
    VeskTest::writeTextFile(path, std::string(versionOne.begin(), versionOne.end()));
    {
        // The capture starts before open(), which is the call that logs the message.
        LogCapture log;
        SectorCache cache;
        // An older version is accepted and treated as empty, whereas a newer one makes open()
        // fail.
        ASSERT_TRUE(cache.open(fileStream(path, false)));
        EXPECT_EQ(std::vector<std::string>{message}, messageRecords(log));
        EXPECT_FALSE(cache.hasSector(old, 0));
        EXPECT_EQ(nullptr, cache.loadSector(mContainer.get(), old, 0));
        EXPECT_FALSE(cache.storeSector(sector(1, checksum).get()));
    }
    EXPECT_TRUE(versionOne == fileBytes(path));

    // Writable: the first store starts the cache afresh.
    std::unique_ptr<NavMeshSector> stored = sector(1, checksum);
    {
        LogCapture log;
        SectorCache cache;
        // The read-only pass left the file untouched, so it is still of version 1 and the same
        // message is logged again.
        ASSERT_TRUE(cache.open(fileStream(path)));
        EXPECT_EQ(std::vector<std::string>{message}, messageRecords(log));
        EXPECT_FALSE(cache.hasSector(old, 0));
        EXPECT_TRUE(cache.storeSector(stored.get()));
        EXPECT_TRUE(cache.hasSector(checksum, 1));
        // Writing afresh does not carry the old entry over.
        EXPECT_FALSE(cache.hasSector(old, 0));
    }
    {
        SharedPtr<IO::Stream> file = fileStream(path, false);
        IO::PackedStreamDictionary dictionary;
        ASSERT_TRUE(dictionary.open(file.get(), false));
        Container::Vector<BasicString<char>> names(mapAllocator());
        dictionary.getStreamNames(names);
        // One stored sector and the settings make two entries; a third would be the old sector
        // left behind.
        ASSERT_EQ(2u, names.size());
        // This is also the ASCII order of the two names, since '_' comes before 'c'.
        EXPECT_EQ(name, std::string(names[0].getCString()));
        EXPECT_EQ("sectorcache", std::string(names[1].getCString()));
        std::unique_ptr<IO::Stream> settings(dictionary.getStream("sectorcache"));
        EXPECT_TRUE(settingsEntry(SectorCache::SECTOR_CACHE_VERSION, 29) == VeskTest::bytesOf(*settings));
        settings.reset();
        dictionary.close();
    }
    LogCapture log;
    SectorCache cache;
    ASSERT_TRUE(cache.open(fileStream(path)));
    // The file is now of the current version, so opening it logs no message.
    EXPECT_TRUE(messageRecords(log).empty());
    std::unique_ptr<NavMeshSector> loaded(cache.loadSector(mContainer.get(), checksum, 1));
    ASSERT_NE(nullptr, loaded);
    EXPECT_TRUE(sectorBytes(*stored) == sectorBytes(*loaded));
}

TEST_F(SectorCacheTest, AnEntryThatIsNotTheSectorAskedForIsNotLoaded) {
    Crypto::MD5Sum const checksum = countingChecksum(5);
    std::string const name = SectorCache::getResourceName(checksum, 0).getCString();
    struct Case {
        char const* name;
        Bytes entry;
        std::string record;
    };
    std::string const wrong = "The sector cache entry " + name + " holds another sector or another cell";
    std::string const damaged = "The sector cache entry " + name + " is damaged: its checksum does not match its content";
    Bytes flipped = entryOf(*sector(0, checksum));
    // Flips exactly one bit. The middle of the entry lies in the content, not in the 16 digest
    // bytes at its end, as long as the content is longer than 16 bytes.
    flipped[flipped.size() / 2] ^= 0x10;
    // Here the last 16 bytes of the sector itself stand where the digest is expected, so the check
    // does not match.
    Bytes const withoutDigest = sectorBytes(*sector(0, checksum));
    // The rows follow the order of the checks: first the digest, then whether the content reads as
    // a sector, then whether it is the one asked for. An entry must pass one check to reach the
    // next, which is why the later rows carry a correct digest.
    std::vector<Case> const cases = {
        {"a flipped bit", flipped, damaged},
        {"no digest", withoutDigest, damaged},
        {"shorter than a digest", VeskTest::bytesOf("short"), damaged},
        {"not a sector, digest intact", withDigest(VeskTest::bytesOf("garbage")), ""},
        {"another sector", entryOf(*sector(1, checksum)), wrong},
        {"another checksum", entryOf(*sector(0, countingChecksum(6))), wrong},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        SectorCache cache;
        // Each entry is filed under the name of sector 0 with the expected checksum, whatever it
        // really contains.
        ASSERT_TRUE(cache.open(memoryStream(dictionaryOf({{"sectorcache", settingsEntry(SectorCache::SECTOR_CACHE_VERSION, 29)}, {name, c.entry}}))));
        // The lookup goes by name alone and succeeds even for damaged content; only loading
        // examines the bytes.
        ASSERT_TRUE(cache.hasSector(checksum, 0));
        // Created after open(), so the capture holds only what loadSector() logs.
        LogCapture log;
        EXPECT_EQ(nullptr, cache.loadSector(mContainer.get(), checksum, 0));
        ASSERT_FALSE(log.messages().empty());
        if (!c.record.empty()) {
            EXPECT_EQ(c.record, log.messages().back());
        }
        VeskTest::takeAssertions();
    }
}
