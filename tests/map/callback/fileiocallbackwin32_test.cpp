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
#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

using namespace VESK::Common;
using Callback::FileIOCallback;
using Callback::FileIOCallbackWin32;

namespace {

using Names = std::vector<std::string>;

// The names in folder `path`, sorted.
Names namesIn(std::string const& path) {
    Names names;
    for (auto const& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Saves `text` to `target` through the default callback.
void saveText(std::string const& target, std::string const& text) {
    SharedPtr<FileIOCallback> const fileIO(new FileIOCallbackWin32());
    IO::ReplacingFileWrite::write(fileIO, target.c_str(),
                                  [&](IO::Stream* stream) { stream->write(text.data(), text.size()); });
}

struct DefaultFileCallback : ::testing::Test {
    // Opens `path` and fails the test when that does not work.
    int32_t open(std::string const& path, int mode) {
        int32_t handle = 12345;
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
    Case const cases[] = {
        {"missing file, read", directory / "missing.bin", FileIOCallback::OPEN_READ, -1},
        {"missing file, read-write", directory / "missing.bin", FileIOCallback::OPEN_READWRITE, -1},
        {"missing directory, create", directory / "none/new.bin", FileIOCallback::OPEN_CREATE, -1},
        {"directory as a file", directory.path(), FileIOCallback::OPEN_READ, -2},
        {"directory as a file, create", directory.path(), FileIOCallback::OPEN_CREATE, -2},
        // Refused at once: opening a FIFO without a writer used to wait for ever.
        {"FIFO, read", fifo, FileIOCallback::OPEN_READ, -1},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        int32_t handle = 7;
        EXPECT_EQ(c.result, fileIO.openFile(handle, c.path.c_str(), c.mode));
        EXPECT_EQ(-1, handle);
    }

    for (int mode : {0, 4}) {
        int32_t handle = 7;
        EXPECT_EQ(-2, fileIO.openFile(handle, existing.c_str(), mode));
        EXPECT_EQ(-1, handle);
        EXPECT_EQ("false\nError Message: unknown file open mode " + std::to_string(mode),
                  VeskTest::takeSingleAssertion());
    }

    // Mode 2 keeps the content; mode 3 empties an existing file and creates a missing one.
    int32_t handle = open(existing, FileIOCallback::OPEN_READWRITE);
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

    EXPECT_EQ(6, fileIO.seekFile(6, 3, handle));   // from the start
    EXPECT_EQ(4, fileIO.seekFile(-2, 1, handle));  // from the position
    EXPECT_EQ(10, fileIO.seekFile(-1, 2, handle)); // from the end
    for (int origin : {0, 4}) {
        EXPECT_EQ(-6, fileIO.seekFile(0, origin, handle));
        EXPECT_EQ(10, fileIO.tellFile(handle));
    }
    EXPECT_EQ(-4, fileIO.seekFile(-1, 3, handle));

    char bytes[16] = {};
    fileIO.seekFile(6, 3, handle);
    EXPECT_EQ(5, fileIO.readFile(bytes, sizeof(bytes), handle));
    EXPECT_STREQ("world", bytes);
    EXPECT_EQ(0, fileIO.readFile(bytes, sizeof(bytes), handle));
    fileIO.closeFile(handle);

    // A file opened for reading refuses writes as "another error".
    handle = open(directory / "data.bin", FileIOCallback::OPEN_READ);
    EXPECT_EQ(-6, fileIO.writeFile("x", 1, handle));
    EXPECT_EQ(11, fileIO.getFileLength(handle));
    fileIO.closeFile(handle);
}

TEST_F(DefaultFileCallback, NegativeHandlesAreInvalid) {
    char byte = 0;
    for (int32_t handle : {-1, -7}) {
        EXPECT_FALSE(fileIO.isValidHandle(handle));
        EXPECT_EQ(-3, fileIO.getFileLength(handle));
        EXPECT_EQ(-3, fileIO.readFile(&byte, 1, handle));
        EXPECT_EQ(-3, fileIO.writeFile(&byte, 1, handle));
        EXPECT_EQ(-3, fileIO.tellFile(handle));
        EXPECT_EQ(-3, fileIO.seekFile(0, 3, handle));
    }
    EXPECT_EQ(-1, fileIO.getInvalidHandle());
    EXPECT_TRUE(fileIO.isValidHandle(0));
}

TEST_F(DefaultFileCallback, FullPathIsMadeFromTheWorkingDirectory) {
    BasicString<char> workingDirectory;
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
        ADD_FAILURE() << "nothing thrown";
    } catch (Exceptions::Exception* failure) {
        EXPECT_STREQ("failed half-way", failure->mMessage.getCString());
        delete failure;
    }
    EXPECT_EQ("old mesh", VeskTest::readTextFile(target));
    EXPECT_EQ(Names{"mesh.bin"}, namesIn(directory.path()));

    save("new mesh", false);
    EXPECT_EQ("new mesh", VeskTest::readTextFile(target));
    EXPECT_EQ(Names{"mesh.bin"}, namesIn(directory.path()));
    EXPECT_EQ(FileIOCallback::RESULT_FILE_NOT_FOUND, fileIO.removeFile((directory / "missing.bin").c_str()));
    EXPECT_EQ(FileIOCallback::RESULT_INVALID_HANDLE, fileIO.syncFile(-1));
}

TEST_F(DefaultFileCallback, ASaveByNameWorksForEveryNameTheFileSystemTakes) {
    for (size_t length : {1u, 249u, 250u, 255u}) {
        SCOPED_TRACE(length);
        std::string const name(length, 'n');
        saveText(directory / name, "old");
        saveText(directory / name, "new");
        EXPECT_EQ("new", VeskTest::readTextFile(directory / name));
        EXPECT_EQ(Names{name}, namesIn(directory.path()));
        std::filesystem::remove(directory / name);
    }
}

TEST_F(DefaultFileCallback, ASaveThroughASymbolicLinkReplacesTheFileItLeadsToAndKeepsTheLink) {
    // link -> chain -> files/level.state, the first relative to its folder, the second absolute.
    std::filesystem::create_directory(directory / "files");
    std::string const file = directory / "files/level.state";
    VeskTest::writeTextFile(file, "old");
    std::filesystem::create_symlink(file, directory / "chain");
    std::filesystem::create_symlink("chain", directory / "link");
    saveText(directory / "link", "new");
    EXPECT_TRUE(std::filesystem::is_symlink(directory / "link"));
    EXPECT_TRUE(std::filesystem::is_symlink(directory / "chain"));
    EXPECT_EQ("new", VeskTest::readTextFile(file));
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
        ASSERT_EQ(0, ::chmod(file.c_str(), mode));
        saveText(file, "again");
        struct stat info;
        ASSERT_EQ(0, ::stat(file.c_str(), &info));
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
