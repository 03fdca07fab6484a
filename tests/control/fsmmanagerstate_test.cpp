/*
 * Checks that the manager's instances survive a save and a restore, through a stream or a named
 * file, and that a state that is refused changes nothing. The fixture builds manager objects by
 * hand or saves real ones, damages them where a case needs it, restores them and compares the live
 * instances as rows of text. File access goes through a callback held by SystemInterface: the
 * in-memory `files`, or a disk callback that replaces it, after which `files` must not be used.
 * Failures show up in three places, as assertion texts, as messages on standard error or as
 * exceptions, and the tests check which of them each failure uses. Some tests also use a second
 * thread to show that the instance lock is free.
 */
#include "control/support/guardinstances.h"
#include "control/support/storedinstance.h"
#include "support/caughtexception.h"
#include "support/logcapture.h"
#include "support/tempdirectory.h"
#include "support/testsupport.h"
#include "support/teststreams.h"
#include "systeminterface.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/exceptions/stateexceptions.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/memory/memorystream.h>
#include <vesk/common/serialize/serializeexception.h>
#include <vesk/control/instance/fsminstanceserializer.h>
#include <vesk/map/callback/fileiocallbackwin32.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <chrono>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace VeskTest;
using VESK::Common::Platform::Endian;
using VESK::Common::Serialize::SerializeStorage;

namespace {

// The host's files on the disk, read only, counting the bytes they deliver.
class CountingDiskFileIO : public VESK::Common::Callback::FileIOCallback {
public:
    bool isValidHandle(int32_t handle) override { return handle >= 0; }
    int32_t getInvalidHandle() override { return -1; }
    int openFile(int32_t& handle, BasicString<char> const& path, int mode) override {
        // Only OPEN_READ reaches the disk. Any other mode leaves the handle at -1 and is answered
        // with RESULT_ACCESS_DENIED, while a read that cannot be opened counts as file not found,
        // whatever the system's reason was.
        handle = mode == OPEN_READ ? ::open(path.getCString(), O_RDONLY | O_CLOEXEC) : -1;
        return handle >= 0 ? 0 : (mode == OPEN_READ ? RESULT_FILE_NOT_FOUND : RESULT_ACCESS_DENIED);
    }
    int closeFile(int32_t handle) override { return ::close(handle); }
    int64_t getFileLength(int32_t handle) override {
        struct stat status;
        return ::fstat(handle, &status) == 0 ? static_cast<int64_t>(status.st_size) : int64_t{RESULT_INVALID_HANDLE};
    }
    int readFile(void* buffer, uint32_t size, int32_t handle) override {
        ssize_t const got = ::read(handle, buffer, size);
        // Every call counts as a read, even one that delivers nothing. A failed read and the end
        // of the file both answer 0 and add no bytes.
        ++reads;
        bytesRead += got > 0 ? static_cast<uint64_t>(got) : 0;
        return got > 0 ? static_cast<int>(got) : 0;
    }
    int writeFile(void const*, uint32_t, int32_t) override { return RESULT_OTHER_ERROR; }
    int64_t tellFile(int32_t handle) override { return ::lseek(handle, 0, SEEK_CUR); }
    int64_t seekFile(int64_t offset, int origin, int32_t handle) override {
        // Origin 1 is relative to the current position and 2 to the end; any other value counts
        // from the start.
        int const whence = origin == 1 ? SEEK_CUR : (origin == 2 ? SEEK_END : SEEK_SET);
        off_t const at = ::lseek(handle, offset, whence);
        return at >= 0 ? int64_t{at} : int64_t{RESULT_OUT_OF_RANGE};
    }
    BasicString<char> getFullPath(BasicString<char> const& path) override { return path; }

    uint64_t bytesRead = 0;
    uint64_t reads = 0;
};

struct FSMManagerState : GuardInstances {
    // The host's files from here on are those on the disk, counted.
    CountingDiskFileIO* useTheDisk() {
        // The shared pointer below takes ownership, so the returned raw pointer is valid only
        // while the library keeps this callback. The other callbacks are passed in again
        // unchanged, since setCallbacks takes them all together.
        auto* disk = new CountingDiskFileIO();
        SystemInterface::setCallbacks(SystemInterface::mAllocator,
                                      SharedPtr<VESK::Common::Callback::FileIOCallback>(disk),
                                      SystemInterface::mMathCallback, SystemInterface::mDebugCallback);
        files = nullptr;  // gone with the library's reference
        return disk;
    }
    void restore(Bytes const& bytes, int bufferSize = 0) {
        VESK::Common::Memory::MemoryStream stream("state", 4096);
        setBytes(stream, bytes);
        manager->restoreState(&stream, bufferSize);
        // The stream belongs to the caller, so a restore must leave it open. When restoreState
        // throws, this check is not reached.
        EXPECT_FALSE(stream.isClosed());
    }
    // The live instances as "<id>:<name> <shape>", ascending.
    std::vector<std::string> table() {
        std::vector<std::string> rows;
        // Only IDs 0 to 15 are looked at, so a test that compares tables has to keep its instances
        // in that range.
        for (uint32_t id = 0; id < 16; ++id) {
            if (FSMInstance* instance = manager->getFSMInstance(FSMInstanceID(id))) {
                rows.push_back(std::to_string(id) + ":" + instance->getName().getCString() + " " +
                               instanceShape(instance));
            }
        }
        return rows;
    }
    // The names of the files in memory, in order.
    std::vector<std::string> fileNames() const {
        std::vector<std::string> names;
        for (auto const& file : files->files) {
            names.push_back(file.first);
        }
        return names;
    }
    // A manager object of version `version` with `instances` under `ids`.
    static Bytes managerObject(std::vector<uint32_t> const& ids, std::vector<StoredInstance> const& instances = {},
                               uint32_t version = 26, char const* type = "FSMManager",
                               char const* countName = "count") {
        // The layout is the class header with its version, the count, then one ID and one instance
        // per entry. A test can pass another type or count name to get an object whose items are
        // misnamed, or IDs in an order that must be refused.
        return storedBytes([&](SerializeStorage& out) {
            out.writeClassEnter("", type, "", version);
            out.write(countName, static_cast<uint32_t>(ids.size()));
            for (size_t i = 0; i < ids.size(); ++i) {
                // The instances may be fewer than the IDs: {5, 1} with a single instance gives
                // that one to ID 5 and a default StoredInstance to ID 1.
                out.write("id", ids[i]);
                (i < instances.size() ? instances[i] : StoredInstance()).write(out);
            }
            out.writeClassExit();
        });
    }
};

TEST_F(FSMManagerState, SavedIDsComeBackAndTheGapsBetweenThemAreHandedOutHighestFirst) {
    struct Case {
        int bufferSize;
        Endian::Endiness order;
    };
    // Each pass pairs one buffer size with one byte order, so both values of each are used, though
    // not all four combinations.
    for (Case const& c : {Case{0, Endian::ENDIAN_LITTLE}, Case{4096, Endian::ENDIAN_BIG}}) {
        SCOPED_TRACE(c.bufferSize);
        // Restoring zero instances also restarts the numbering. The second pass depends on it,
        // because the first one has already handed out IDs up to 4.
        restore(managerObject({}));  // IDs from 0 again
        for (int i = 0; i < 4; ++i) {
            startedGuard();
        }
        // Of the IDs 0 to 3 this leaves 0 and 3, with a gap of two between them. The event then
        // moves instance 3 into another state with one entry on its stack, so that more than a
        // start state has to survive.
        manager->removeFSMInstance(FSMInstanceID(1));
        manager->removeFSMInstance(FSMInstanceID(2));
        manager->getFSMInstance(FSMInstanceID(3))->handleEvent(eventID("player_seen"));
        std::vector<std::string> const saved = table();
        Bytes const bytes = savedState(manager, c.order, c.bufferSize);
        // Created after the save, this instance is not in the bytes and must be gone after the
        // restore.
        manager->instantiateFSM(combat, "replaced");

        restore(bytes, c.bufferSize);
        EXPECT_EQ(saved, table());
        EXPECT_EQ((std::vector<std::string>{"0:Guard (0) Guard started Guard.Idle stack=0",
                                            "3:Guard (3) Guard started Combat.Aim stack=1"}),
                  table());
        // The gaps 2 and 1 are used up first, from the top down; only then does the numbering go
        // on after the highest saved ID, 3, with 4.
        EXPECT_EQ(2u, GetIDWrapperValue(manager->instantiateFSM(guard)));
        EXPECT_EQ(1u, GetIDWrapperValue(manager->instantiateFSM(guard)));
        EXPECT_EQ(4u, GetIDWrapperValue(manager->instantiateFSM(guard)));
        // All five IDs are live by now: 0 and 3 from the state, 2, 1 and 4 from the calls above.
        for (uint32_t id = 0; id < 5; ++id) {
            manager->removeFSMInstance(FSMInstanceID(id));
        }
    }
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(FSMManagerState, AnEmptyStateRemovesEveryInstanceAndTheFileFormsGiveTheSameInstances) {
    files->writable = true;
    // Nothing has been instantiated yet, so this file holds a valid state with a count of zero.
    manager->saveState("empty.state");
    startedGuard();
    patrollingGuard();
    Bytes const two = savedState(manager);
    manager->saveState("two.state");

    // Two instances are live at this point. An empty state is a success that removes them, not a
    // file without effect.
    EXPECT_TRUE(manager->restoreState("empty.state", 4096));
    EXPECT_TRUE(table().empty());
    EXPECT_TRUE(manager->restoreState("two.state", 4096));
    // Saving again must give the same bytes as before, which compares everything the state stores
    // and not just the columns of the table.
    EXPECT_EQ(two, savedState(manager));
    EXPECT_TRUE(manager->restoreState("two.state", 0));
    EXPECT_EQ(two, savedState(manager));
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(FSMManagerState, ARefusedStateLeavesTheInstancesAsTheyWere) {
    StoredInstance elsewhere;
    elsewhere.set = "nope";
    struct Case {
        char const* what;
        Bytes bytes;
        std::vector<std::string> reports;
    };
    // An ID must be greater than the one before it and below 0x1000000, which is 16777216. The
    // check starts from -1, so 0 may come first; 2 after 2 and 1 after 5 are refused. In the last
    // case the unknown set is reported first and reading goes on, so the wrong ID behind it is
    // still found.
    std::vector<Case> const cases = {
        {"another version",
         managerObject({}, {}, 27),
         {"\nError Message: Serialization error: unknown serialize version:27 in object: FSMManager"}},
        {"an ID beyond the limit",
         managerObject({0x1000000}),
         {"id > last && id < 0x1000000\nError Message: Serialization error: instance id 16777216 does not follow -1 "
          "in object: FSMManager"}},
        {"a repeated ID",
         managerObject({2, 2}),
         {"id > last && id < 0x1000000\nError Message: Serialization error: instance id 2 does not follow 2 in "
          "object: FSMManager"}},
        {"a descending ID after an unresolved instance",
         managerObject({5, 1}, {elsewhere}),
         {"setID != FSMSetID()\nError Message: serialization error: unknown fsmset: nope - please load the "
          "appropriate config files before",
          "id > last && id < 0x1000000\nError Message: Serialization error: instance id 1 does not follow 5 in "
          "object: FSMManager"}},
    };
    FSMInstance* first = startedGuard();
    FSMInstance* second = patrollingGuard();
    std::vector<std::string> const before = table();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        // Each state is refused twice, first from a stream and then from a file. Taking the
        // reports in between lets the second round expect exactly the same list.
        restore(c.bytes);
        EXPECT_EQ(c.reports, takeAssertions());
        files->files["refused.state"] = std::string(c.bytes.begin(), c.bytes.end());
        EXPECT_FALSE(manager->restoreState("refused.state", 0));  // by name: the answer says it
        EXPECT_EQ(c.reports, takeAssertions());
        EXPECT_EQ(before, table());
        // The pointers are compared as well as the table: the old objects must still be there, not
        // equal ones built anew.
        EXPECT_EQ(first, manager->getFSMInstance(FSMInstanceID(0)));
        EXPECT_EQ(second, manager->getFSMInstance(FSMInstanceID(1)));
    }
    // A state whose reading throws: the storage's exception, by name too, the instances kept,
    // the lock free.
    StoredInstance damaged;
    damaged.startedAsNumber = true;
    // The damaged instance is the second one, so the exception comes when one instance has already
    // been read. That one must not show up among the live instances either.
    Bytes const damagedState = managerObject({0, 1}, {StoredInstance(), damaged});
    EXPECT_NE(nullptr,
              caughtException<VESK::Common::Serialize::TypeMismatchException>([&] { restore(damagedState); }));
    files->files["damaged.state"] = std::string(damagedState.begin(), damagedState.end());
    EXPECT_NE(nullptr, caughtException<VESK::Common::Serialize::TypeMismatchException>(
                           [&] { manager->restoreState("damaged.state", 0); }));
    EXPECT_EQ(before, table());
    // The lookup runs on another thread because a lock left held by this one would block it there,
    // and the join would not return.
    std::thread other([&] { manager->getFSMInstance(FSMInstanceID(0)); });
    other.join();
}

// A file by name is checked by its header and the sizes of its name tables before the
// state is taken in: a file that is no state costs a header's read and holds nothing.
TEST_F(FSMManagerState, AFileThatIsNoStateIsRefusedAfterItsHeaderAndAStateIsReadUpToItsEnd) {
    FSMInstance* kept = startedGuard();
    VeskTest::TempDirectory directory;
    std::string const huge = directory / "huge.state";
    std::string const trailed = directory / "trailed.state";
    Bytes const state = savedState(manager, Endian::ENDIAN_BIG);
    writeTextFile(trailed, std::string(state.begin(), state.end()));
    // 1 GiB that takes no room on the disk: of zeros, and a state followed by zeros.
    for (std::string const& path : {huge, trailed}) {
        // There is no O_TRUNC: the huge file is created empty, while the trailed one keeps its
        // state at the front. ftruncate then extends both with zeros.
        int const file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ASSERT_EQ(0, ::ftruncate(file, off_t{1} << 30));
        ::close(file);
    }
    CountingDiskFileIO* disk = useTheDisk();

    testing::internal::CaptureStderr();
    EXPECT_FALSE(manager->restoreState(huge.c_str(), 4096));
    EXPECT_EQ("Cannot handle file: '" + huge + "'\nError msg: Wrong stream, this is no BinarySerializeStorage stream !\n",
              testing::internal::GetCapturedStderr());
    // The header is 18 bytes long, so nothing beyond it may be fetched from a file that fails the
    // header check.
    EXPECT_LE(disk->bytesRead, 18u);
    EXPECT_EQ(kept, manager->getFSMInstance(FSMInstanceID(0)));

    // The state restores; the zeros after its name tables are never read. Only the header
    // is read twice: once to find the tables, once with the items.
    manager->instantiateFSM(guard, "replaced");
    // The count has to start again here, as it still includes the bytes read from the huge file.
    disk->bytesRead = 0;
    EXPECT_TRUE(manager->restoreState(trailed.c_str(), 0));
    EXPECT_EQ(state, savedState(manager, Endian::ENDIAN_BIG));
    EXPECT_EQ(state.size() + 18, disk->bytesRead);
    EXPECT_TRUE(takeAssertions().empty());
}

// A crafted file: a good header, then an instance name table that counts every 2 bytes of
// the rest as an empty name. The names of a table differ, so that many cannot fit: both
// forms refuse the table after its count, by name with no read per name through the host's
// callback. A table that fits but holds a name twice is refused at its first block.
TEST_F(FSMManagerState, ANameTableThatRepeatsANameIsRefusedWithoutAReadPerName) {
    FSMInstance* kept = startedGuard();
    VeskTest::TempDirectory directory;
    std::string const crafted = directory / "crafted.state";
    std::string const twice = directory / "twice.state";
    uint64_t const size = uint64_t{16} << 20;
    Bytes const header = hexBytes("12 01 03000000 1200000000000000 03000000");  // tables at 18
    Bytes bytes = header;
    // The 8 bytes taken off leave room for the counts of two tables, 4 bytes each. With 16 MiB
    // that gives (16777216 - 18 - 8) / 2 = 8388595 names.
    uint64_t const names = (size - header.size() - 8) / 2;
    for (int i = 0; i < 4; ++i) {
        // The count is written lowest byte first: 8388595 is 0x7FFFF3 and becomes F3 FF 7F 00.
        bytes.push_back(static_cast<uint8_t>(names >> (8 * i)));
    }
    writeTextFile(crafted, std::string(bytes.begin(), bytes.end()));
    // Extending the file fills it with zeros, and each pair of zero bytes reads as the length of
    // an empty name.
    ASSERT_EQ(0, ::truncate(crafted.c_str(), static_cast<off_t>(size)));  // zeros that take no room
    bytes = header;
    // The first table counts two names, both of length 0, and the second table counts none. The
    // size fits this time, so only the repeated name can be the reason for the refusal.
    Bytes const twoEmptyNames = hexBytes("02000000 0000 0000 00000000");
    bytes.insert(bytes.end(), twoEmptyNames.begin(), twoEmptyNames.end());
    writeTextFile(twice, std::string(bytes.begin(), bytes.end()));
    CountingDiskFileIO* disk = useTheDisk();
    std::string const doesNotFit = "Stream is corrupted, the lookup table does not fit into the stream";
    std::string const nameTwice = "The stream is corrupted. The instance name lookup table is not valid";

    testing::internal::CaptureStderr();
    EXPECT_FALSE(manager->restoreState(crafted.c_str(), 4096));
    // Were the names read one by one, this would be millions of calls. The test counts calls as
    // well as bytes, since small reads could hide behind a low byte total.
    EXPECT_EQ(2u, disk->reads);  // the header, the count
    EXPECT_EQ(18u + 8u, disk->bytesRead);
    EXPECT_FALSE(manager->restoreState(twice.c_str(), 4096));
    EXPECT_EQ("Cannot handle file: '" + crafted + "'\nError msg: " + doesNotFit + "\nCannot handle file: '" + twice +
                  "'\nError msg: " + nameTwice + "\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(kept, manager->getFSMInstance(FSMInstanceID(0)));

    // The stream form: the storage refuses to open, and the first read says so.
    disk->reads = 0;
    disk->bytesRead = 0;
    // The stream is opened through the callback set last, so its reads are counted too. The shared
    // pointer keeps it alive while restoreState works on the raw pointer.
    SharedPtr<VESK::Common::IO::Stream> const file = SystemInterface::openReadStream(crafted.c_str());
    LogCapture log;
    // The two forms fail differently: by name the answer is false with a message on standard
    // error, while the stream form throws and the reason goes to the log.
    EXPECT_NE(nullptr, caughtException<VESK::Common::Exceptions::InvalidStateException>(
                           [&] { manager->restoreState(file.get(), 4096); }));
    EXPECT_EQ(std::vector<std::string>{doesNotFit}, log.messages());
    // Two buffers of 4096 bytes are the most that may be fetched, 8192 bytes out of 16 MiB.
    EXPECT_LE(disk->bytesRead, 2 * 4096u);
    EXPECT_EQ(kept, manager->getFSMInstance(FSMInstanceID(0)));
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(FSMManagerState, AFileWhoseHeaderOrNameTablesTheStorageWouldRefuseIsReportedAndChangesNothing) {
    FSMInstance* kept = startedGuard();
    Bytes const state = savedState(manager);
    // The changes below write to fixed offsets in the header, so a state that is too short must
    // end the test here.
    ASSERT_GT(state.size(), 40u);
    // The table position, little-endian at offset 6, set to `position`.
    auto withTablePosition = [&](uint64_t position) {
        Bytes bytes = state;
        for (int i = 0; i < 8; ++i) {
            // Shifting by 8 * i picks byte i, lowest first. Position 17 sets offset 6 to 0x11 and
            // the rest to 0; 1 << 40 sets only offset 11 to 1.
            bytes[6 + i] = static_cast<uint8_t>(position >> (8 * i));
        }
        return bytes;
    };
    Bytes newer = state;
    // The storage version starts at offset 2, lowest byte first, so this turns 3 into 4.
    newer[2] = 4;
    Bytes manyNames = state;  // the instance name count at the table position, far too large
    // Three of the eight position bytes are enough, because a state this small lies far below 16
    // MiB.
    uint64_t const tablePosition = uint64_t{state[6]} | uint64_t{state[7]} << 8 | uint64_t{state[8]} << 16;
    // Offset 3 is the highest byte of the little-endian count, which makes it at least 0x7F000000,
    // over two billion names.
    manyNames[tablePosition + 3] = 0x7F;
    struct Case {
        char const* what;
        Bytes bytes;
        std::string message;
    } const cases[] = {
        {"an empty file", Bytes(), "Wrong stream, this is no BinarySerializeStorage stream !"},
        {"a text file", bytesOf("<fsmset name=\"s\"/>"), "Wrong stream, this is no BinarySerializeStorage stream !"},
        {"a cut header", Bytes(state.begin(), state.begin() + 17),
         "Stream is corrupted, the BinarySerializeStorage header is incomplete"},
        {"another storage version", newer,
         "The input stream has a wrong version for this serialize storage. We found version '4' but expected "
         "version '3'"},
        {"a state never finished", withTablePosition(0), "Stream is corrupted, no lookup table stored in the stream"},
        {"tables inside the header", withTablePosition(17),
         "Stream is corrupted, the lookup table position 17 lies outside the stream of " +
             std::to_string(state.size()) + " bytes"},
        {"tables beyond the file", withTablePosition(uint64_t{1} << 40),
         "Stream is corrupted, the lookup table position 1099511627776 lies outside the stream of " +
             std::to_string(state.size()) + " bytes"},
        {"a name cut by the end of the file", Bytes(state.begin(), state.end() - 1),
         "Stream is corrupted, the lookup table does not fit into the stream"},
        {"more names than bytes", manyNames, "Stream is corrupted, the lookup table does not fit into the stream"},
    };
    std::vector<std::string> const before = table();
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        files->files["bad.state"] = std::string(c.bytes.begin(), c.bytes.end());
        // Capturing anew for every case ties each message to its own file. The text must match in
        // full, so a second message would fail the case too.
        testing::internal::CaptureStderr();
        EXPECT_FALSE(manager->restoreState("bad.state", 4096));
        EXPECT_EQ("Cannot handle file: 'bad.state'\nError msg: " + c.message + "\n",
                  testing::internal::GetCapturedStderr());
        EXPECT_EQ(before, table());
        EXPECT_EQ(kept, manager->getFSMInstance(FSMInstanceID(0)));
    }
    // Bad headers and tables are reported on standard error alone; none of the cases may leave an
    // assertion.
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(FSMManagerState, MisnamedItemsAreReportedAndAnInstanceThatStopsEarlyKeepsTheNextInStep) {
    StoredInstance newer;
    newer.version = 27;
    // A wrong type name and a wrong count name are each reported, but reading continues, unlike
    // with an unknown version of the manager object, which refuses the whole state.
    restore(managerObject({0, 2}, {newer, StoredInstance()}, 26, "Other", "number"));
    EXPECT_EQ((std::vector<std::string>{
                  "!strcmp(type,\"FSMManager\")\nError Message: stream does not contain contain the libstate",
                  "!strcmp(_name,\"count\")\nError Message: Serialization error: attribute with type: \"number\"  "
                  "found, but expected: count in object: FSMManager",
                  "\nError Message: Serialization error: unknown serialize version:27 in object: FSMInstance"}),
              takeAssertions());
    // Instance 0 has the unknown version 27, so reading it stops early and it stays stopped,
    // without an FSM. Instance 2 is complete, which shows that the reader skipped the unread rest
    // of instance 0.
    EXPECT_EQ((std::vector<std::string>{"0:copy - stopped -", "2:copy Guard started Guard.Idle stack=0"}), table());
}

TEST_F(FSMManagerState, AnInstanceInAStateItsReloadedSetLostIsResetToItsStartState) {
    patrollingGuard();
    // The state has to be saved before the changed set is loaded, so that it still names Patrol.
    Bytes const bytes = savedState(manager);
    std::string text = dataText("control/guard_ai.xml");
    // Every occurrence is renamed, so the states and whatever refers to them still match. The
    // search can go on at the same place, because Walk does not contain Patrol and so cannot be
    // found again.
    for (size_t at = text.find("Patrol"); at != std::string::npos; at = text.find("Patrol", at)) {
        text.replace(at, 6, "Walk");
    }
    files->files["walk.xml"] = text;
    // The file has another name but the set inside is still guard_ai, so it takes over that name,
    // and the restore finds this set when it looks for the saved one.
    manager->loadFSMSet("walk.xml");
    restore(bytes);
    EXPECT_EQ("mCurrentState != FSMStateID()\nError Message: serialization error: unknown state: Patrol in current "
              "fsm: Guard in fsm: Guard with instance name: Guard (0) of set: guard_ai - please load the appropriate "
              "config files before",
              takeSingleAssertion());
    // The instance is kept rather than dropped: it has its name and ID, but it is stopped, in Idle
    // and with an empty stack.
    EXPECT_EQ((std::vector<std::string>{"0:Guard (0) Guard stopped Guard.Idle stack=0"}), table());
    EXPECT_NE(guard, manager->getFSMInstance(FSMInstanceID(0))->getRootFSM());  // the reloaded set's Guard
}

// The host's file callback may wait for another thread that uses the manager: a save or
// restore by name must not hold the instance lock while the callback runs.
TEST_F(FSMManagerState, TheHostsFileCallbackRunsWithoutTheInstanceLock) {
    FSMInstance* kept = startedGuard();
    files->writable = true;
    files->replaces = true;
    int waited = 0;
    int reached = 0;
    std::vector<std::thread> others;  // joined at the end: a thread held off gets the lock once the call returns
    auto otherThreadUsesTheManager = [&] {
        ++waited;
        // The promise is shared with the thread because this function returns after a timeout even
        // if the thread is still blocked. A local promise would be gone when the thread sets its
        // value.
        auto found = std::make_shared<std::promise<FSMInstance*>>();
        std::future<FSMInstance*> answer = found->get_future();
        others.emplace_back([this, found] { found->set_value(manager->getFSMInstance(FSMInstanceID(0))); });
        // The time limit turns a deadlock into a failed check: if the lock were held, the callback
        // would give up after 120 seconds, the call would go on, and `reached` would fall behind
        // `waited`.
        if (answer.wait_for(std::chrono::seconds(120)) == std::future_status::ready && answer.get() == kept) {
            ++reached;
        }
    };
    files->writeCount = [&](uint32_t size) {
        otherThreadUsesTheManager();
        // Answering the full size reports the write as complete, so the save is not disturbed by
        // the hook.
        return static_cast<int>(size);
    };
    ASSERT_TRUE(manager->saveState("keep.state"));
    // The hook is taken out between the two calls, so that the restore is watched through onRead
    // alone.
    files->writeCount = nullptr;
    files->onRead = otherThreadUsesTheManager;
    EXPECT_TRUE(manager->restoreState("keep.state", 4096));
    files->onRead = nullptr;
    for (std::thread& other : others) {
        other.join();
    }
    // Without this the next check could pass with 0 equal to 0, if no hook had ever run.
    EXPECT_GT(waited, 1);
    EXPECT_EQ(waited, reached) << "another thread waited for the instance lock while the host's callback ran";
    EXPECT_EQ((std::vector<std::string>{"0:Guard (0) Guard started Guard.Idle stack=0"}), table());
}

// Two host threads save the state at once, each to a file of its own, through the kit's own
// file callback: every save copies and releases the callback's reference on its thread.
TEST_F(FSMManagerState, TwoThreadsSavingToTheirOwnFilesLeaveTheFileCallbacksCountAsItWas) {
    using VESK::Common::Callback::FileIOCallback;
    patrollingGuard();
    startedGuard();
    VeskTest::TempDirectory directory;
    SharedPtr<FileIOCallback> const disk(new VESK::Common::Callback::FileIOCallbackWin32());
    SystemInterface::setCallbacks(SystemInterface::mAllocator, disk, SystemInterface::mMathCallback,
                                  SystemInterface::mDebugCallback);
    files = nullptr;  // gone with the library's reference
    // The count is taken after the callback is installed, so it includes the library's reference
    // as well as the test's own. It must be the same again when both threads are done.
    int32_t const held = disk->getReferenceCount();
    std::atomic<int> failed(0);
    auto saver = [&](std::string const& name) {
        for (int i = 0; i < 100; ++i) {
            // The threads only count their failures, in an atomic, and the main thread checks the
            // sum after joining them.
            failed += manager->saveState(name.c_str()) ? 0 : 1;
        }
    };
    std::thread a(saver, directory / "a.state");
    std::thread b(saver, directory / "b.state");
    a.join();
    b.join();
    EXPECT_EQ(0, failed.load());
    // Each save takes and gives back one reference. If two threads changed the count without
    // synchronisation, a lost step would leave it too high or too low, and 200 saves make that
    // likely to show.
    EXPECT_EQ(held, disk->getReferenceCount());
    // The saves above name no byte order, and the files are expected to match a state in the
    // system's own.
    Bytes const expected = savedState(manager, Endian::getSystemEncoding());
    for (char const* name : {"a.state", "b.state"}) {
        std::string const saved = readTextFile(directory / name);
        EXPECT_EQ(expected, Bytes(saved.begin(), saved.end())) << name;
    }
}

TEST_F(FSMManagerState, EveryFileFailureOfASaveIsReportedOnStandardErrorAndAnswersFalse) {
    using VESK::Common::Callback::FileIOCallback;
    FSMInstance* kept = startedGuard();
    testing::internal::CaptureStderr();
    EXPECT_FALSE(manager->restoreState("missing.state", 4096));
    EXPECT_FALSE(manager->saveState("missing.state"));  // not writable: the file cannot be made
    EXPECT_EQ("Cannot handle file: 'missing.state'\nError msg: CallbackFileStream: File or path not found\n"
              "Cannot handle file: 'missing.state'\nError msg: CallbackFileStream: File or path not found\n",
              testing::internal::GetCapturedStderr());
    EXPECT_EQ(kept, manager->getFSMInstance(FSMInstanceID(0)));

    files->writable = true;
    files->replaces = true;
    // Both files must exist before the failures start, so that there is old content that could be
    // lost.
    ASSERT_TRUE(manager->saveState("keep.state"));
    ASSERT_TRUE(FSMInstanceSerializer::writeFSMInstance("one.state", kept, Endian::ENDIAN_LITTLE, 0));
    // The copy holds all files, so comparing it later finds changed content as well as a file left
    // behind or missing.
    std::map<std::string, std::string> const saved = files->files;
    struct Case {
        char const* name;
        size_t diskSpace;
        int createResult;
        std::string message;
    };
    // SIZE_MAX stands for a disk without a limit and a createResult of 0 for a file that opens.
    // Each case therefore fails for one reason only: the first while writing, the other two on
    // opening.
    Case const cases[] = {
        {"full disk", 64, 0, "CallbackFileStream: Cannot write to file, disk full."},
        {"read-only folder", SIZE_MAX, FileIOCallback::RESULT_ACCESS_DENIED,
         "CallbackFileStream: Given path is a directory, or file is read-only, but an open-for-writing operation "
         "was attempted"},
        {"another open failure", SIZE_MAX, FileIOCallback::RESULT_OTHER_ERROR,
         "CallbackFileStream: Unknown file open error"},
    };
    for (Case const& c : cases) {
        // Both sizes are tried because a failure must reach the caller whether or not the data
        // passes through a buffer first.
        for (int bufferSize : {0, 4096}) {
            SCOPED_TRACE(std::string(c.name) + " " + std::to_string(bufferSize));
            files->diskSpace = c.diskSpace;
            files->createResult = c.createResult;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(manager->saveState("keep.state", Endian::ENDIAN_LITTLE, bufferSize));
            EXPECT_FALSE(FSMInstanceSerializer::writeFSMInstance("one.state", kept, Endian::ENDIAN_LITTLE, bufferSize));
            EXPECT_EQ("Cannot handle file: 'keep.state'\nError msg: " + c.message +
                          "\nCannot handle file: 'one.state'\nError msg: " + c.message + "\n",
                      testing::internal::GetCapturedStderr());
            EXPECT_EQ(saved, files->files);
        }
    }
    std::thread other([&] { manager->instantiateFSM(guard); });  // the instance lock was released
    other.join();
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(FSMManagerState, AWriteTheFileCallbackFailsOrShortensFailsTheSaveAndKeepsTheOldFile) {
    files->writable = true;
    files->replaces = true;
    FSMInstance* instance = startedGuard();
    ASSERT_TRUE(manager->saveState("keep.state"));
    ASSERT_TRUE(FSMInstanceSerializer::writeFSMInstance("one.state", instance, Endian::ENDIAN_LITTLE, 0));
    std::map<std::string, std::string> const saved = files->files;
    struct Case {
        char const* name;
        std::function<int(uint32_t)> writeCount;
    };
    // The hook's answer is what the callback claims to have written. A negative result and a count
    // one below the request must both fail the save; a short write is not accepted as success.
    Case const cases[] = {
        {"another error", [](uint32_t) { return int(VESK::Common::Callback::FileIOCallback::RESULT_OTHER_ERROR); }},
        {"one byte short", [](uint32_t size) { return int(size) - 1; }},
    };
    std::string const incomplete =
        "Error msg: CallbackFileStream: A write to the file failed, its content is incomplete.\n";
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        files->writeCount = c.writeCount;
        testing::internal::CaptureStderr();
        EXPECT_FALSE(manager->saveState("keep.state"));
        EXPECT_FALSE(FSMInstanceSerializer::writeFSMInstance("one.state", instance, Endian::ENDIAN_LITTLE, 0));
        EXPECT_EQ("Cannot handle file: 'keep.state'\n" + incomplete + "Cannot handle file: 'one.state'\n" + incomplete,
                  testing::internal::GetCapturedStderr());
        EXPECT_EQ(saved, files->files);
        std::vector<std::string> const assertions = takeAssertions();
        // The number of reports is left open, since it depends on how many writes are attempted.
        // There has to be at least one, and all must have the same text.
        EXPECT_FALSE(assertions.empty());
        for (std::string const& assertion : assertions) {
            EXPECT_EQ("\nError Message: Internal error: Unhandeled error condition during write.", assertion);
        }
    }
}

TEST_F(FSMManagerState, AFailingSaveByNameLeavesTheOldFileAsItWasAndNoTemporaryFile) {
    using VESK::Common::Exceptions::ArgumentOutOfRangeException;
    files->writable = true;
    startedGuard();
    // The old file has to survive with both kinds of callback, the one that can replace an
    // existing file and the one that cannot.
    for (bool const replaces : {true, false}) {
        SCOPED_TRACE(replaces ? "callback replaces files" : "callback without replacing");
        files->replaces = replaces;
        ASSERT_TRUE(manager->saveState("keep.state"));
        ASSERT_TRUE(manager->saveState("keep.state"));  // over an existing file
        std::string const good = files->files["keep.state"];
        // The comparison shows that `good` is a complete state, so the later check against it
        // means more than that nothing changed.
        EXPECT_EQ(savedState(manager), Bytes(good.begin(), good.end()));
        // Started after `good` was taken, this instance makes the current state differ from the
        // file. A save that wrongly got through would therefore be noticed.
        FSMInstance* instance = startedGuard();
        FSMInstanceSerializer::writeFSMInstance("one.state", instance, Endian::ENDIAN_LITTLE, 0);
        std::string const goodOne = files->files["one.state"];

        // A name the storage cannot hold fails the save half-way.
        FSMInstanceID const longName = manager->instantiateFSM(guard, std::string(70000, 'x').c_str());
        EXPECT_NE(nullptr, caughtException<ArgumentOutOfRangeException>([&] { manager->saveState("keep.state"); }));
        EXPECT_NE(nullptr, caughtException<ArgumentOutOfRangeException>([&] {
                      FSMInstanceSerializer::writeFSMInstance("one.state", manager->getFSMInstance(longName),
                                                              Endian::ENDIAN_LITTLE, 0);
                  }));
        // The long name has to go before the next save, or that would throw again instead of
        // running out of space.
        manager->removeFSMInstance(longName);
        if (replaces) {
            // The disk fills while the file is written out.
            files->diskSpace = good.size() + 16;
            testing::internal::CaptureStderr();
            EXPECT_FALSE(manager->saveState("keep.state"));
            // Fetching the text ends the capture; the wording of the message is checked in another
            // test.
            testing::internal::GetCapturedStderr();
            files->diskSpace = SIZE_MAX;
        }
        EXPECT_EQ(good, files->files["keep.state"]);
        EXPECT_EQ(goodOne, files->files["one.state"]);
        // A temporary file left by any of the failed saves would appear here as a further name.
        // The first entry is the set's own file.
        EXPECT_EQ((std::vector<std::string>{"guard_ai.xml", "keep.state", "one.state"}), fileNames());
        // This brings the second pass back to the single instance that the first one began with.
        manager->removeFSMInstance(instance->getInstanceID());
    }
    EXPECT_TRUE(takeAssertions().empty());
}

TEST_F(FSMManagerState, InstancesOfASetWhoseNameALaterLoadTookOverKeepTheirSetThroughASave) {
    FSMInstanceID const id = patrollingGuard()->getInstanceID();
    // Loading the same file again gives a second set with the same name and a new ID. The instance
    // made before still belongs to the first one.
    FSMSetID const reloaded = manager->loadFSMSet("guard_ai.xml");
    ASSERT_NE(set, reloaded);
    Bytes const saved = savedState(manager);
    restore(saved);
    FSMInstance* restored = manager->getFSMInstance(id);
    ASSERT_NE(nullptr, restored);
    // After the restore the instance runs on the reloaded set, the one that now answers to the
    // name, and not on the set it was created from.
    EXPECT_EQ(manager->getFSMID(reloaded, "Guard"), restored->getRootFSM());
    EXPECT_STREQ("Patrol", restored->getCurrentStateName().getCString());
    EXPECT_TRUE(restored->isStarted());
    // The bytes are the same although the instance now belongs to a set with another ID, so moving
    // between the two leaves no trace in the state.
    EXPECT_EQ(saved, savedState(manager));
    EXPECT_TRUE(takeAssertions().empty());
}

}  // namespace
