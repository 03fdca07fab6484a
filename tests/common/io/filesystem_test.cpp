/*
 * Exercises the FileSystem class against the real disk, from pure path splitting to opening,
 * creating and deleting files and directories. The path tests need only a FileSystem object, while
 * the tests that touch the disk share a fixture that gives them a temporary directory and puts the
 * process's working directory back afterwards. Failures are checked through caughtException, which
 * hands back the thrown object so that its argument name, file name and message can be compared.
 * TMPDIR and the working directory belong to the whole process, so a test that changes one has to
 * restore it before other tests run.
 */
#include "support/caughtexception.h"
#include "support/countingallocator.h"
#include "support/tempdirectory.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/io/filesystem.h>
#include <vesk/common/io/ioexception.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

using namespace VESK::Common;
using IO::FileSystem;
using VeskTest::caughtException;
using VeskTest::readTextFile;
using VeskTest::writeTextFile;

namespace {

// Copies the characters into a std::string, so that EXPECT_EQ compares contents and not pointers.
std::string str(BasicString<char> const& s) {
    return s.getCString();
}

// Gives an empty string when getcwd fails, for instance because the path with its terminator does
// not fit into 4096 bytes.
std::string workingDirectory() {
    char buffer[4096];
    return ::getcwd(buffer, sizeof(buffer)) != nullptr ? buffer : "";
}

class FileSystemTest : public ::testing::Test {
protected:
    // The body of a destructor runs before the members are destroyed, so the process has left the
    // temporary directory before mDir goes away. A failed chdir is reported as a test failure and
    // not thrown, because an exception leaving a destructor ends the program.
    ~FileSystemTest() override {
        if (::chdir(mSavedWorkingDir.c_str()) != 0) {
            ADD_FAILURE() << "cannot restore the working directory";
        }
    }

    // Filled while the fixture is constructed, before a test body can change the working
    // directory.
    std::string mSavedWorkingDir = workingDirectory();
    VeskTest::TempDirectory mDir;
    FileSystem mFileSystem;
};

TEST(FileSystemPaths, SplitsAtBothSeparatorsAndAfterADrive) {
    // The directory part ends after the last slash, backslash or drive colon, whichever comes
    // last, and keeps that character. The extension starts after the last dot of the file name
    // alone: "a.tar.gz" gives "a.tar" and "gz", the dot in "dir.d/noext" does not count, and
    // ".hidden" is all extension. In every row directory and fileName joined give the path again.
    struct Case {
        char const* path;
        char const* fileName;
        char const* withoutExtension;
        char const* extension;
        char const* directory;
    } const cases[] = {
        {"C:\\data\\level.xml", "level.xml", "level", "xml", "C:\\data\\"},
        {"readme", "readme", "readme", "", ""},
        {"/usr/share/a.tar.gz", "a.tar.gz", "a.tar", "gz", "/usr/share/"},
        {"maps/sub\\town.wrl", "town.wrl", "town", "wrl", "maps/sub\\"},
        {"D:file.txt", "file.txt", "file", "txt", "D:"},
        {"dir.d/noext", "noext", "noext", "", "dir.d/"},
        {".hidden", ".hidden", "", "hidden", ""},
        {"data/", "", "", "", "data/"},
        {"", "", "", "", ""},
    };
    FileSystem fileSystem;
    for (Case const& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.fileName, str(fileSystem.getFileName(c.path)));
        EXPECT_EQ(c.withoutExtension, str(fileSystem.getFileNameWithoutExtension(c.path)));
        EXPECT_EQ(c.extension, str(fileSystem.getFileExtension(c.path)));
        EXPECT_EQ(c.directory, str(fileSystem.getDirectoryName(c.path)));
    }
}

TEST(FileSystemPaths, FullPathIsFoldedLexically) {
    std::string cwd = workingDirectory();
    // Relative paths are put behind the working directory, backslashes become slashes and repeated
    // separators collapse. A ".." removes the component before it, as "/x//y/./z/.." drops z and
    // leaves "/x/y", but at the root it has nothing to remove and "/" stays. A trailing slash in
    // the input survives, as in "/x/dir/". The test creates none of these paths, so the folding
    // cannot depend on their existence.
    struct Case {
        std::string path;
        std::string fullPath;
    } const cases[] = {
        {"a/b/../c.txt", cwd + "/a/c.txt"},
        {"a\\.\\b\\\\missing.xml", cwd + "/a/b/missing.xml"},
        {"/x//y/./z/..", "/x/y"},
        {"/../..", "/"},
        {"/x/dir/", "/x/dir/"},
        {".", cwd},
    };
    FileSystem fileSystem;
    for (Case const& c : cases) {
        EXPECT_EQ(c.fullPath, str(fileSystem.getFullPath(c.path.c_str()))) << c.path;
    }
    auto empty = caughtException<Exceptions::ArgumentException>([&] { fileSystem.getFullPath(""); });
    ASSERT_TRUE(empty);
    EXPECT_STREQ("path", empty->mArgumentName.getCString());
    EXPECT_STREQ("FileSystem: Cannot build full path for an invalid path argument ''", empty->mMessage.getCString());
}

TEST_F(FileSystemTest, OpeningOperationsUseTheirAccessAndMode) {
    std::string file = mDir / "level.xml";
    // openFile does not create a missing file; the exception carries the full name that was asked
    // for.
    auto missing = caughtException<IO::FileNotFoundException>([&] { mFileSystem.openFile(file.c_str()); });
    ASSERT_TRUE(missing);
    EXPECT_EQ(file, str(missing->mFullFilename));

    FileSystem::FileStreamPtr created = mFileSystem.createNewFile(file.c_str());
    EXPECT_TRUE(created->canRead());
    EXPECT_TRUE(created->canWrite());
    created->write("abc", 3);
    // Lets go of the stream before the same name is used again below.
    created.reset();
    EXPECT_TRUE(caughtException<IO::FileExistException>([&] { mFileSystem.createNewFile(file.c_str()); }));

    // In append mode the write goes to the end whatever the position: after the seek to 0, "de"
    // still lands behind "abc". A plain read-write stream would have left "dec".
    FileSystem::FileStreamPtr appended = mFileSystem.appendFile(file.c_str());
    appended->seek(0, IO::Stream::SORIGIN_BEGIN);
    appended->write("de", 2);
    appended.reset();
    EXPECT_EQ("abcde", readTextFile(file));
    EXPECT_TRUE(
        caughtException<IO::FileNotFoundException>([&] { mFileSystem.appendFile((mDir / "other.xml").c_str()); }));
    // The refused append must not have left an empty file behind.
    EXPECT_FALSE(mFileSystem.existsFile((mDir / "other.xml").c_str()));

    FileSystem::FileStreamPtr opened = mFileSystem.openFile(file.c_str());
    EXPECT_TRUE(opened->canRead());
    EXPECT_FALSE(opened->canWrite());
    EXPECT_EQ(5u, opened->getLength());
}

TEST_F(FileSystemTest, StreamsComeFromTheFileSystemsAllocator) {
    // The raw pointer is kept only to read the counts; the SharedPtr owns the allocator.
    VeskTest::CountingAllocator* counting = new VeskTest::CountingAllocator();
    SharedPtr<Memory::Allocator> allocator(counting);
    FileSystem* fileSystem = new (allocator) FileSystem();
    writeTextFile(mDir / "a.txt", "a");
    {
        FileSystem::FileStreamPtr stream = fileSystem->openFile((mDir / "a.txt").c_str());
        EXPECT_EQ(allocator.get(), stream->getAllocator());
        // One block is the file system itself and the other the open stream.
        EXPECT_EQ(2u, counting->liveBlocks());
        // A failing open gives its stream back.
        EXPECT_TRUE(
            caughtException<IO::FileNotFoundException>([&] { fileSystem->openFile((mDir / "b.txt").c_str()); }));
        EXPECT_EQ(2u, counting->liveBlocks());
    }
    // The stream's scope has ended by now, so this releases the last block. A plain delete hands
    // the memory back to the allocator that was given to new.
    delete fileSystem;
    EXPECT_EQ(0u, counting->liveBlocks());
}

TEST_F(FileSystemTest, BackslashesAndDotsReachTheSameFile) {
    std::filesystem::create_directories(mDir / "maps/sub");
    writeTextFile(mDir / "maps/sub/town.wrl", "town");
    // Mixes the temporary directory's own separators with backslashes and a "sub\\.." detour,
    // which fold to maps/sub/town.wrl.
    std::string windowsStyle = mDir.path() + "\\maps\\sub\\..\\sub\\town.wrl";
    EXPECT_TRUE(mFileSystem.existsFile(windowsStyle.c_str()));
    FileSystem::FileStreamPtr stream = mFileSystem.openFile(windowsStyle.c_str());
    char text[4];
    EXPECT_EQ(4u, stream->read(text, 4));
    // The stream keeps the name as the caller wrote it; the folded path is used only to reach the
    // file.
    EXPECT_EQ(windowsStyle, str(stream->getName()));
}

TEST_F(FileSystemTest, ExistsFileIsFalseForDirectoriesAndDeleteFileIsSilent) {
    std::string file = mDir / "f.bin";
    writeTextFile(file, "x");
    EXPECT_TRUE(mFileSystem.existsFile(file.c_str()));
    EXPECT_FALSE(mFileSystem.existsFile(mDir.path().c_str()));
    mFileSystem.deleteFile(file.c_str());
    EXPECT_FALSE(mFileSystem.existsFile(file.c_str()));
    // Deleting a file that is already gone must not throw.
    mFileSystem.deleteFile(file.c_str());
    EXPECT_TRUE(mFileSystem.canWrite());
    EXPECT_FALSE(mFileSystem.existsDirectory(mDir.path().c_str()));
    EXPECT_EQ("\nError Message: not implemented", VeskTest::takeSingleAssertion());
}

TEST_F(FileSystemTest, TemporaryFilesAreMadeExclusivelyForTheOwnerAndOutliveTheStream) {
    char const* savedTmpDir = std::getenv("TMPDIR");
    // The value is copied because setenv may invalidate the text getenv returned. The old pointer
    // later serves only to tell whether the variable was set.
    std::string saved = savedTmpDir != nullptr ? savedTmpDir : "";
    ::setenv("TMPDIR", mDir.path().c_str(), 1);

    FileSystem::FileStreamPtr first = mFileSystem.createTemporaryFile();
    FileSystem::FileStreamPtr second = mFileSystem.createTemporaryFile();
    // Taken as a copy because the name is needed after the stream has been released.
    std::string name = str(first->getName());
    EXPECT_NE(name, str(second->getName()));
    EXPECT_EQ(mDir.path() + "/", str(mFileSystem.getDirectoryName(name.c_str())));
    struct stat info;
    ASSERT_EQ(0, ::stat(name.c_str(), &info));
    // The mask 0777 strips the file type bits from st_mode and leaves the permissions: read and
    // write for the owner, nothing for others.
    EXPECT_EQ(0600u, info.st_mode & 0777u);
    first->write("tmp", 3);
    EXPECT_EQ(0u, first->seek(0, IO::Stream::SORIGIN_BEGIN));
    char text[3];
    EXPECT_EQ(3u, first->read(text, 3));
    first.reset();
    // The file remains after its stream is gone, so removing it is up to the caller.
    EXPECT_EQ("tmp", readTextFile(name));
    mFileSystem.deleteFile(name.c_str());
    EXPECT_FALSE(mFileSystem.existsFile(name.c_str()));

    ::setenv("TMPDIR", (mDir / "missing").c_str(), 1);
    auto failed = caughtException<IO::IOException>([&] { mFileSystem.createTemporaryFile(); });
    ASSERT_TRUE(failed);
    EXPECT_STREQ("FileSystem: Cannot create a temporary file", failed->mMessage.getCString());

    // A variable that was not set is removed again, since an empty TMPDIR is not the same as none.
    if (savedTmpDir != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

TEST_F(FileSystemTest, DirectoriesAreMadeAndRemovedOneAtATime) {
    std::string dir = mDir / "level";
    mFileSystem.createDirectory(dir.c_str());
    EXPECT_TRUE(std::filesystem::is_directory(dir));

    auto exists = caughtException<IO::DirectoryExistsException>([&] { mFileSystem.createDirectory(dir.c_str()); });
    ASSERT_TRUE(exists);
    EXPECT_EQ(dir, str(exists->mDirectory));
    EXPECT_STREQ("FileSystem: Cannot create the directory, it already exists", exists->mMessage.getCString());

    writeTextFile(mDir / "plain", "x");
    // The parent is missing in the first path and a plain file in the second; both are reported as
    // a malformed name.
    for (std::string parentless : {mDir / "no/child", mDir / "plain/child"}) {
        auto malformed =
            caughtException<Exceptions::ArgumentException>([&] { mFileSystem.createDirectory(parentless.c_str()); });
        ASSERT_TRUE(malformed) << parentless;
        EXPECT_STREQ("dirName", malformed->mArgumentName.getCString());
        EXPECT_STREQ("FileSystem: Directory name is malformed", malformed->mMessage.getCString());
    }

    writeTextFile(dir + "/kept.txt", "x");
    // The recursive flag makes no difference here: a directory with content is refused either way
    // and its file stays intact.
    for (bool recursive : {false, true}) {
        auto notEmpty = caughtException<IO::DirectoryNotEmptyException>(
            [&] { mFileSystem.deleteDirectory(dir.c_str(), recursive); });
        ASSERT_TRUE(notEmpty);
        EXPECT_STREQ("FileSystem: Directory cannot be deleted because it is not empty",
                     notEmpty->mMessage.getCString());
        EXPECT_EQ("x", readTextFile(dir + "/kept.txt"));
    }

    // A path that exists but is no directory gives DirectoryNotFoundException, whereas a path that
    // does not exist gives an ArgumentException.
    auto notDirectory = caughtException<IO::DirectoryNotFoundException>(
        [&] { mFileSystem.deleteDirectory((mDir / "plain").c_str(), false); });
    ASSERT_TRUE(notDirectory);
    EXPECT_TRUE(std::filesystem::exists(mDir / "plain"));
    auto missing = caughtException<Exceptions::ArgumentException>(
        [&] { mFileSystem.deleteDirectory((mDir / "missing").c_str(), false); });
    ASSERT_TRUE(missing);
    EXPECT_STREQ("dirName", missing->mArgumentName.getCString());

    std::filesystem::remove(dir + "/kept.txt");
    mFileSystem.deleteDirectory(dir.c_str(), false);
    EXPECT_FALSE(std::filesystem::exists(dir));
}

TEST_F(FileSystemTest, WorkingDirectoryChangesRelativePaths) {
    mFileSystem.setCurrentWorkingDir("");
    EXPECT_EQ(mSavedWorkingDir, str(mFileSystem.getCurrentWorkingDir()));

    // getcwd reports a path without symbolic links, so the comparison needs the resolved form when
    // the temporary directory is reached through a link.
    std::string canonical = std::filesystem::canonical(mDir.path()).string();
    mFileSystem.setCurrentWorkingDir(canonical.c_str());
    EXPECT_EQ(canonical, str(mFileSystem.getCurrentWorkingDir()));
    writeTextFile(canonical + "/here.txt", "here");
    EXPECT_TRUE(mFileSystem.existsFile("here.txt"));
    EXPECT_EQ(canonical + "/here.txt", str(mFileSystem.getFullPath("here.txt")));

    auto missing =
        caughtException<IO::DirectoryNotFoundException>([&] { mFileSystem.setCurrentWorkingDir("no-such-dir"); });
    ASSERT_TRUE(missing);
    EXPECT_EQ("no-such-dir", str(missing->mDirectory));
    EXPECT_STREQ("FileSystem: Cannot set current working directory to invalid directory name",
                 missing->mMessage.getCString());
    // The failed change leaves the previous working directory in force.
    EXPECT_EQ(canonical, str(mFileSystem.getCurrentWorkingDir()));
}

}  // namespace
