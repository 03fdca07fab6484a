/*
 * Checks the default file callback against real files in a temporary directory, with POSIX calls
 * setting up FIFOs, links, permission bits and child processes. Single operations are called on
 * the fixture's own callback and judged by their return codes. Saves go through
 * IO::ReplacingFileWrite, which hands the test a stream to fill, and are judged by what is then on
 * disk: the content, the mode and the names in the folder. The last tests let two savers race for
 * one target, as processes, as threads sharing a callback, and through a callback cut down to its
 * required operations.
 */
#include "support/caughtexception.h"
#include "support/tempdirectory.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/exception.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/io/replacingfilewrite.h>
#include <vesk/common/io/stream.h>
#include <vesk/common/platform/file.h>
#include <vesk/map/callback/fileiocallbackwin32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace VESK::Common;
using Callback::FileIOCallback;
using Callback::FileIOCallbackWin32;

namespace {

using Names = std::vector<std::string>;

// The names in folder `path`, sorted.
Names namesIn(std::string const& path) {
    // Lists files, folders and links alike, without entering subfolders, so a temporary file left
    // behind by a save shows up as an extra name.
    Names names;
    for (auto const& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    // The iteration order of a directory is unspecified; without sorting, comparisons with a
    // literal list would depend on the file system.
    std::sort(names.begin(), names.end());
    return names;
}

// Saves `text` to `target` through the default callback.
void saveText(std::string const& target, std::string const& text) {
    // Each call makes its own callback, so nothing one save leaves in it can help the next.
    SharedPtr<FileIOCallback> const fileIO(new FileIOCallbackWin32());
    IO::ReplacingFileWrite::write(fileIO, target.c_str(),
                                  [&](IO::Stream* stream) { stream->write(text.data(), text.size()); });
}

// GoogleTest builds a new fixture object for each test, so handles and files of one test do not
// reach the next. The tests that list the whole folder rely on it holding only what they put
// there.
struct DefaultFileCallback : ::testing::Test {
    // Opens `path` and fails the test when that does not work.
    int32_t open(std::string const& path, int mode) {
        int32_t handle = 12345;
        // These are EXPECTs because GoogleTest's fatal assertions need a function that returns
        // void. After a failed open the caller therefore goes on with whatever handle came back,
        // and the failure is only recorded.
        EXPECT_EQ(0, fileIO.openFile(handle, path.c_str(), mode)) << path << " mode " << mode;
        EXPECT_TRUE(fileIO.isValidHandle(handle));
        return handle;
    }

    FileIOCallbackWin32 fileIO;
    VeskTest::TempDirectory directory;
};

}  // namespace

TEST_F(DefaultFileCallback, OpenModesAndTheirFailures) {
    std::string existing = directory / "existing.bin";
    VeskTest::writeTextFile(existing, "content");
    std::string fifo = directory / "fifo";
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    struct Case {
        char const* name;
        std::string path;
        int mode;
        int result;
    };
    // The codes differ by cause: a path that is missing or refused gives -1, while a directory
    // gives -9 in all three modes.
    Case const cases[] = {
        {"missing file, read", directory / "missing.bin", FileIOCallback::OPEN_READ, -1},
        {"missing file, read-write", directory / "missing.bin", FileIOCallback::OPEN_READWRITE, -1},
        {"missing directory, create", directory / "none/new.bin", FileIOCallback::OPEN_CREATE, -1},
        {"directory as a file", directory.path(), FileIOCallback::OPEN_READ, -9},
        {"directory as a file, read-write", directory.path(), FileIOCallback::OPEN_READWRITE, -9},
        {"directory as a file, create", directory.path(), FileIOCallback::OPEN_CREATE, -9},
        // Refused at once: opening a FIFO without a writer used to wait for ever.
        {"FIFO, read", fifo, FileIOCallback::OPEN_READ, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts at a value that would pass as valid, so the -1 below shows that the failed open
        // itself overwrote the caller's handle.
        int32_t handle = 7;
        EXPECT_EQ(c.result, fileIO.openFile(handle, c.path.c_str(), c.mode));
        EXPECT_EQ(-1, handle);
    }

    // 0 and 4 lie just outside the valid modes 1 to 3. Unlike the failures above they also raise
    // an assertion, which has to be taken here, and the file exists, so the mode alone is the
    // cause.
    for (int mode : {0, 4}) {
        int32_t handle = 7;
        EXPECT_EQ(-2, fileIO.openFile(handle, existing.c_str(), mode));
        EXPECT_EQ(-1, handle);
        EXPECT_EQ("false\nError Message: unknown file open mode " + std::to_string(mode),
                  VeskTest::takeSingleAssertion());
    }

    // Mode 2 keeps the content; mode 3 empties an existing file and creates a missing one.
    int32_t handle = open(existing, FileIOCallback::OPEN_READWRITE);
    // "content" has 7 bytes, so a length of 7 shows that opening for read-write cut nothing off;
    // the 0 after the next open shows that mode 3 did.
    EXPECT_EQ(7, fileIO.getFileLength(handle));
    EXPECT_EQ(0, fileIO.closeFile(handle));
    handle = open(existing, FileIOCallback::OPEN_CREATE);
    EXPECT_EQ(0, fileIO.getFileLength(handle));
    fileIO.closeFile(handle);
    handle = open(directory / "created.bin", FileIOCallback::OPEN_CREATE);
    EXPECT_EQ(0, fileIO.getFileLength(handle));
    fileIO.closeFile(handle);
    EXPECT_EQ("", VeskTest::readTextFile(directory / "created.bin"));
}

TEST_F(DefaultFileCallback, ReadWriteAndSeekWithTheKitsOrigins) {
    int32_t handle = open(directory / "data.bin", FileIOCallback::OPEN_CREATE);
    EXPECT_EQ(11, fileIO.writeFile("hello world", 11, handle));
    EXPECT_EQ(11, fileIO.tellFile(handle));

    // A seek answers the new position. With 11 bytes written: 6 from the start gives 6, then 6 - 2
    // = 4, then 11 - 1 = 10.
    EXPECT_EQ(6, fileIO.seekFile(6, 3, handle));   // from the start
    EXPECT_EQ(4, fileIO.seekFile(-2, 1, handle));  // from the position
    EXPECT_EQ(10, fileIO.seekFile(-1, 2, handle)); // from the end
    // Origins run from 1 to 3. One outside that range is refused with -6 and must leave the
    // position at the 10 reached above.
    for (int origin : {0, 4}) {
        EXPECT_EQ(-6, fileIO.seekFile(0, origin, handle));
        EXPECT_EQ(10, fileIO.tellFile(handle));
    }
    // The origin is valid here but the target lies before the start of the file, which has a code
    // of its own, -4.
    EXPECT_EQ(-4, fileIO.seekFile(-1, 3, handle));

    char bytes[16] = {};
    fileIO.seekFile(6, 3, handle);
    // From position 6 only 5 of the 11 bytes are left, so asking for 16 gives a short count and no
    // error. The array was zeroed, which ends the string for the comparison below.
    EXPECT_EQ(5, fileIO.readFile(bytes, sizeof(bytes), handle));
    EXPECT_STREQ("world", bytes);
    // At the end of the file a read answers 0; negative values are kept for errors.
    EXPECT_EQ(0, fileIO.readFile(bytes, sizeof(bytes), handle));
    fileIO.closeFile(handle);

    // A file opened for reading refuses writes as "another error".
    handle = open(directory / "data.bin", FileIOCallback::OPEN_READ);
    EXPECT_EQ(-6, fileIO.writeFile("x", 1, handle));
    // The refused write must not have changed the file, which still has its 11 bytes.
    EXPECT_EQ(11, fileIO.getFileLength(handle));
    fileIO.closeFile(handle);
}

TEST_F(DefaultFileCallback, NegativeHandlesAreInvalid) {
    char byte = 0;
    // -7 stands beside -1 to show that any operation here judges a handle by its sign and not by
    // comparing it with the one invalid value.
    for (int32_t handle : {-1, -7}) {
        EXPECT_FALSE(fileIO.isValidHandle(handle));
        EXPECT_EQ(-3, fileIO.getFileLength(handle));
        EXPECT_EQ(-3, fileIO.readFile(&byte, 1, handle));
        EXPECT_EQ(-3, fileIO.writeFile(&byte, 1, handle));
        EXPECT_EQ(-3, fileIO.tellFile(handle));
        EXPECT_EQ(-3, fileIO.seekFile(0, 3, handle));
    }
    EXPECT_EQ(-1, fileIO.getInvalidHandle());
    // 0 is a legal file descriptor, so the border lies between -1 and 0. The callback has opened
    // no file here: the check concerns the number alone.
    EXPECT_TRUE(fileIO.isValidHandle(0));
}

TEST_F(DefaultFileCallback, FullPathIsMadeFromTheWorkingDirectory) {
    BasicString<char> workingDirectory;
    // The expected path is built from the directory the test runs in. In "maps/./x/../level.nav"
    // the "." drops out and "x/.." cancels, which leaves "maps/level.nav".
    ASSERT_TRUE(Platform::getWorkingDirectory(workingDirectory));
    EXPECT_EQ(std::string(workingDirectory.getCString()) + "/maps/level.nav",
              fileIO.getFullPath("maps/./x/../level.nav").getCString());
    // A path that cannot be resolved comes back unchanged.
    EXPECT_STREQ("", fileIO.getFullPath("").getCString());
}

TEST_F(DefaultFileCallback, ASaveByNameReplacesTheFileOnDiskOnlyWhenComplete) {
    std::string const target = directory / "mesh.bin";
    VeskTest::writeTextFile(target, "old mesh");
    SharedPtr<FileIOCallback> const shared(new FileIOCallbackWin32());
    // With `fail` set, the exception leaves the writer only after the text went into the stream,
    // so the save is broken off with data already handed over.
    auto save = [&](std::string const& text, bool fail) {
        IO::ReplacingFileWrite::write(shared, target.c_str(), [&](IO::Stream* stream) {
            stream->write(text.data(), text.size());
            if (fail) {
                throw new IO::IOException("failed half-way");
            }
        });
    };
    try {
        save("new mesh, half", true);
        // Without this line the test would pass even if the save swallowed the exception.
        ADD_FAILURE() << "nothing thrown";
    } catch (Exceptions::Exception* failure) {
        EXPECT_STREQ("failed half-way", failure->mMessage.getCString());
        // Exceptions are thrown as pointers to heap objects, so whoever catches one has to delete
        // it.
        delete failure;
    }
    EXPECT_EQ("old mesh", VeskTest::readTextFile(target));
    // The single name shows that the broken save also cleared away its temporary file; the content
    // check above could not tell.
    EXPECT_EQ(Names{"mesh.bin"}, namesIn(directory.path()));

    save("new mesh", false);
    EXPECT_EQ("new mesh", VeskTest::readTextFile(target));
    EXPECT_EQ(Names{"mesh.bin"}, namesIn(directory.path()));
    EXPECT_EQ(FileIOCallback::RESULT_FILE_NOT_FOUND, fileIO.removeFile((directory / "missing.bin").c_str()));
    EXPECT_EQ(FileIOCallback::RESULT_INVALID_HANDLE, fileIO.syncFile(-1));
}

TEST_F(DefaultFileCallback, ASaveByNameWorksForEveryNameTheFileSystemTakes) {
    // 255 bytes is the usual limit for one name on Linux file systems. At that length nothing can
    // be appended, so a temporary name formed as the target's name plus a suffix would fail; 249
    // and 250 try lengths a little below the limit.
    for (size_t length : {1u, 249u, 250u, 255u}) {
        SCOPED_TRACE(length);
        std::string const name(length, 'n');
        // The first save has to create the file and the second has to replace it, so both paths
        // run for each length.
        saveText(directory / name, "old");
        saveText(directory / name, "new");
        EXPECT_EQ("new", VeskTest::readTextFile(directory / name));
        EXPECT_EQ(Names{name}, namesIn(directory.path()));
        // Removed so that the listing in the next round holds only that round's name.
        std::filesystem::remove(directory / name);
    }
}

TEST_F(DefaultFileCallback, ASaveThroughASymbolicLinkReplacesTheFileItLeadsToAndKeepsTheLink) {
    // link -> chain -> files/level.state, the first relative to its folder, the second absolute.
    std::filesystem::create_directory(directory / "files");
    std::string const file = directory / "files/level.state";
    VeskTest::writeTextFile(file, "old");
    std::filesystem::create_symlink(file, directory / "chain");
    // A relative link is resolved against the folder it lies in, not against the working directory
    // of the process.
    std::filesystem::create_symlink("chain", directory / "link");
    saveText(directory / "link", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(directory / "link"));
    EXPECT_TRUE(std::filesystem::is_symlink(directory / "chain"));
    EXPECT_EQ("new", VeskTest::readTextFile(file));
    // Both folders are listed because a temporary file could have been left beside the link or
    // beside the file it leads to.
    EXPECT_EQ((Names{"chain", "files", "link"}), namesIn(directory.path()));
    EXPECT_EQ(Names{"level.state"}, namesIn(directory / "files"));

    // A link to a file still to be made makes it where the link points.
    std::filesystem::create_symlink("files/new.state", directory / "ahead");
    saveText(directory / "ahead", "made");
    EXPECT_TRUE(std::filesystem::is_symlink(directory / "ahead"));
    EXPECT_EQ("made", VeskTest::readTextFile(directory / "files/new.state"));

    // A loop of links is refused, and nothing is made.
    std::filesystem::create_symlink("round", directory / "round");
    EXPECT_NE(nullptr, VeskTest::caughtException<IO::FileException>([&] { saveText(directory / "round", "x"); }));
    EXPECT_TRUE(std::filesystem::is_symlink(directory / "round"));
}

TEST_F(DefaultFileCallback, ASavedFileKeepsItsPermissionBitsAndANewOneGetsTheUsualMode) {
    std::string const file = directory / "level.state";
    VeskTest::writeTextFile(file, "old");
    for (::mode_t mode : {0600, 0640, 0644, 0755}) {
        SCOPED_TRACE(mode);
        // Sets the bits on the file that the previous round's save put in place, so each round
        // starts from a replaced file.
        ASSERT_EQ(0, ::chmod(file.c_str(), mode));
        saveText(file, "again");
        struct stat info;
        ASSERT_EQ(0, ::stat(file.c_str(), &info));
        // st_mode also carries the file type; the mask keeps the permission, set-id and sticky
        // bits.
        EXPECT_EQ(mode, info.st_mode & 07777);
    }

    // A new file gets the mode any file the callback creates gets.
    fileIO.closeFile(open(directory / "reference", FileIOCallback::OPEN_CREATE));
    saveText(directory / "fresh.state", "fresh");
    struct stat fresh;
    struct stat reference;
    ASSERT_EQ(0, ::stat((directory / "fresh.state").c_str(), &fresh));
    ASSERT_EQ(0, ::stat((directory / "reference").c_str(), &reference));
    EXPECT_EQ(reference.st_mode, fresh.st_mode);
}

TEST_F(DefaultFileCallback, ASavesTemporaryFileIsTheOwnersAloneUntilItsContentIsIn) {
    // Sees the mode of the file each write goes to, and the names the save creates.
    class WatchingFileIO : public FileIOCallbackWin32 {
    public:
        int createFile(int32_t& handle, BasicString<char> const& path) override {
            created.push_back(path.getCString());
            return FileIOCallbackWin32::createFile(handle, path);
        }
        int writeFile(void const* buffer, uint32_t size, int32_t handle) override {
            struct stat info;
            // A failed fstat records ~0u, which can never equal 0600, so it shows up as a mismatch
            // instead of being lost.
            modes.push_back(::fstat(handle, &info) == 0 ? (info.st_mode & 07777) : ~0u);
            return FileIOCallbackWin32::writeFile(buffer, size, handle);
        }
        std::vector<std::string> created;
        std::vector<unsigned int> modes;
    };
    std::string const file = directory / "guard.state";
    VeskTest::writeTextFile(file, "old");
    ASSERT_EQ(0, ::chmod(file.c_str(), 0644));
    // The raw pointer gives access to the recorded lists; `shared` owns the object, so `watching`
    // is good only as long as `shared` lives.
    WatchingFileIO* watching = new WatchingFileIO();
    SharedPtr<FileIOCallback> const shared(watching);
    std::string const text(100000, 's');
    IO::ReplacingFileWrite::write(shared, file.c_str(), [&](IO::Stream* stream) {
        stream->write(text.data(), text.size() / 2);
        stream->write(text.data() + text.size() / 2, text.size() - text.size() / 2);
    });
    // Compares each recorded mode with 0600. The expected vector takes its length from the
    // recorded one, so an empty record would match too; the count below rules that out.
    EXPECT_EQ(std::vector<unsigned int>(watching->modes.size(), 0600), watching->modes);
    EXPECT_GE(watching->modes.size(), 2u);
    ASSERT_EQ(1u, watching->created.size());
    // The temporary file must be made in the target's own folder: a rename can only replace a file
    // within one file system.
    EXPECT_EQ(directory.path() + "/", watching->created[0].substr(0, directory.path().size() + 1));
    struct stat info;
    ASSERT_EQ(0, ::stat(file.c_str(), &info));
    // The writes ran at 0600, yet the finished file has the old file's 0644 again, so the bits
    // were carried over after the content was written.
    EXPECT_EQ(0644u, info.st_mode & 07777);
    EXPECT_EQ(text, VeskTest::readTextFile(file));

    // A name that is there, even as a link that leads nowhere, is never opened.
    std::filesystem::create_symlink(directory / "nowhere", directory / "taken");
    int32_t handle = 5;
    // "taken" is a link to a missing file. An open that followed it would create "nowhere", which
    // the last check excludes.
    EXPECT_EQ(FileIOCallback::RESULT_FILE_EXISTS, fileIO.createFile(handle, (directory / "taken").c_str()));
    EXPECT_EQ(-1, handle);
    EXPECT_FALSE(std::filesystem::exists(directory / "nowhere"));
}

namespace {

// Two savers of one target, each with its own whole content of one letter, and a reader that
// must only ever find a whole content there.
struct RivalSaves {
    // A multiple of the 4096-byte pieces the savers write (16 of them), so their loops need no
    // shorter last piece.
    static constexpr size_t SIZE = 65536;
    static constexpr int SAVES = 60;

    explicit RivalSaves(std::string file) : target(std::move(file)) {
        // The target is whole before the first save ends, so the reader can start checking at
        // once. The letter 'o' belongs to neither saver.
        VeskTest::writeTextFile(target, std::string(SIZE, 'o'));
    }
    // Saves `letter`'s content SAVES times; the number of saves that did not complete.
    static int saveMany(std::string const& target, char letter) {
        // Made inside the call, so two processes running it share nothing but the target's path.
        SharedPtr<FileIOCallback> const fileIO(new FileIOCallbackWin32());
        std::string const text(SIZE, letter);
        int failed = 0;
        for (int i = 0; i < SAVES; ++i) {
            try {
                IO::ReplacingFileWrite::write(fileIO, target.c_str(), [&](IO::Stream* stream) {
                    // In pieces, so that a rival has the time to get in between.
                    for (size_t at = 0; at < SIZE; at += 4096) {
                        stream->write(text.data() + at, 4096);
                    }
                });
            } catch (Exceptions::Exception* failure) {
                delete failure;
                // A failed save is counted and the loop goes on, so the rival keeps its competitor
                // for all the rounds.
                ++failed;
            }
        }
        return failed;
    }
    // True when the target holds one whole content.
    bool whole() const {
        std::string const content = VeskTest::readTextFile(target);
        // The size catches a content cut short; the letter search catches a mixture, such as 4096
        // bytes of 'a' followed by 'b'.
        return content.size() == SIZE && content.find_first_not_of(content[0]) == std::string::npos;
    }

    std::string const target;
};

}  // namespace

TEST_F(DefaultFileCallback, TwoProcessesSavingOneTargetLeaveOneWholeContentAndNoTemporaryFile) {
    RivalSaves rivals(directory / "shared.state");
    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
        children[i] = ::fork();
        ASSERT_GE(children[i], 0);
        // The child leaves through _exit, which runs no destructors: otherwise it would tear down
        // the fixture and its directory while the parent still uses them. Its exit status carries
        // the number of failed saves, at most 60, which fits the 8 bits a status has.
        if (children[i] == 0) {
            ::_exit(RivalSaves::saveMany(rivals.target, i == 0 ? 'a' : 'b'));
        }
    }
    int torn = 0;
    int statuses[2] = {0, 0};
    bool ended[2] = {false, false};
    while (!ended[0] || !ended[1]) {
        // Reads while the children are still saving; this is where a replacement that is not
        // atomic would show.
        torn += rivals.whole() ? 0 : 1;
        for (int i = 0; i < 2; ++i) {
            // WNOHANG lets the reader go on while a child runs. Once a child is reaped its flag
            // stays true and the short circuit skips waitpid, which would fail for a child already
            // collected.
            ended[i] = ended[i] || ::waitpid(children[i], &statuses[i], WNOHANG) == children[i];
        }
    }
    for (int status : statuses) {
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(0, WEXITSTATUS(status)) << "saves that failed";
    }
    EXPECT_EQ(0, torn) << "reads that found a part of a content";
    EXPECT_TRUE(rivals.whole());
    char const last = VeskTest::readTextFile(rivals.target)[0];
    // 'o' would mean that no save ever reached the target.
    EXPECT_TRUE(last == 'a' || last == 'b') << last;
    EXPECT_EQ(Names{"shared.state"}, namesIn(directory.path()));
}

TEST(DefaultFileCallbackThreads, TwoThreadsSavingOneTargetLeaveOneWholeContentAndKeepTheCallbacksCount) {
    VeskTest::TempDirectory directory;
    RivalSaves rivals(directory / "shared.state");
    // Both threads save through the one callback, as two host threads of one process do.
    SharedPtr<FileIOCallback> const fileIO(new FileIOCallbackWin32());
    std::atomic<int> done(0);
    std::atomic<int> failed(0);
    auto saver = [&](char letter) {
        std::string const text(RivalSaves::SIZE, letter);
        for (int i = 0; i < RivalSaves::SAVES; ++i) {
            try {
                IO::ReplacingFileWrite::write(fileIO, rivals.target.c_str(), [&](IO::Stream* stream) {
                    for (size_t at = 0; at < RivalSaves::SIZE; at += 4096) {
                        stream->write(text.data() + at, 4096);
                    }
                });
            } catch (Exceptions::Exception* failure) {
                delete failure;
                // Caught inside the thread, because an exception that left the thread function
                // would end the whole process.
                ++failed;
            }
        }
        // Counted after the last save, so the reader below keeps checking until both threads are
        // through.
        ++done;
    };
    std::thread a(saver, 'a');
    std::thread b(saver, 'b');
    int torn = 0;
    while (done.load() < 2) {
        torn += rivals.whole() ? 0 : 1;
    }
    a.join();
    b.join();
    EXPECT_EQ(0, failed.load());
    EXPECT_EQ(0, torn) << "reads that found a part of a content";
    EXPECT_TRUE(rivals.whole());
    // The saver captures the pointer by reference and so holds no count of its own. With both
    // threads joined, 1 means that every reference taken during 120 saves was given back; a count
    // that is not thread-safe could drift here.
    EXPECT_EQ(1, fileIO->getReferenceCount());
    EXPECT_EQ(Names{"shared.state"}, namesIn(directory.path()));
}

namespace {

// The default callback cut down to the operations every host callback has: it can neither
// create, rename nor remove files (nor sync, follow links or set bits), as a host's own
// callback over an archive may be.
class RequiredOnlyFileIO : public FileIOCallbackWin32 {
public:
    // The qualified calls run FileIOCallback's own versions and pass over those of the default
    // callback. Opening, reading, writing and seeking stay inherited.
    int syncFile(int32_t handle) override { return FileIOCallback::syncFile(handle); }
    int renameFile(BasicString<char> const& from, BasicString<char> const& to) override {
        return FileIOCallback::renameFile(from, to);
    }
    int removeFile(BasicString<char> const& path) override { return FileIOCallback::removeFile(path); }
    int resolveLinks(BasicString<char> const& path, BasicString<char>& target) override {
        return FileIOCallback::resolveLinks(path, target);
    }
    int copyPermissions(BasicString<char> const& from, BasicString<char> const& to) override {
        return FileIOCallback::copyPermissions(from, to);
    }
    int createFile(int32_t& handle, BasicString<char> const& path) override {
        return FileIOCallback::createFile(handle, path);
    }
    int applyNewFileMode(BasicString<char> const& path) override { return FileIOCallback::applyNewFileMode(path); }
};

}  // namespace

TEST(DefaultFileCallbackThreads, TwoThreadsSavingOneTargetThroughOnlyTheRequiredOperationsLeaveOneWholeContent) {
    VeskTest::TempDirectory directory;
    std::string const target = directory / "shared.state";
    SharedPtr<FileIOCallback> const fileIO(new RequiredOnlyFileIO());
    // Of different lengths, so that a part of one left over the other shows.
    std::string const texts[2] = {std::string(99999, 'a'), std::string(199998, 'b')};
    std::atomic<int> failed(0);
    for (int round = 0; round < 100; ++round) {
        std::atomic<int> ready(0);
        auto saver = [&](std::string const& text) {
            ++ready;
            // Each thread spins until the other has arrived, so that both saves start nearly
            // together in each of the 100 rounds.
            while (ready.load() < 2) {
            }
            try {
                IO::ReplacingFileWrite::write(fileIO, target.c_str(), [&](IO::Stream* stream) {
                    for (size_t at = 0; at < text.size(); at += 4096) {
                        stream->write(text.data() + at, std::min<size_t>(4096, text.size() - at));
                    }
                });
            } catch (Exceptions::Exception* failure) {
                delete failure;
                ++failed;
            }
        };
        // std::thread copies its arguments; std::cref passes the text itself, which outlives both
        // joins.
        std::thread a(saver, std::cref(texts[0]));
        std::thread b(saver, std::cref(texts[1]));
        a.join();
        b.join();
        // Read only after both joins: this test makes no claim about what a reader finds during a
        // save.
        std::string const content = VeskTest::readTextFile(target);
        ASSERT_TRUE(content == texts[0] || content == texts[1])
            << "round " << round << ": " << std::count(content.begin(), content.end(), 'a') << " a and "
            << std::count(content.begin(), content.end(), 'b') << " b";
    }
    EXPECT_EQ(0, failed.load());
    EXPECT_EQ(Names{"shared.state"}, namesIn(directory.path()));
}
