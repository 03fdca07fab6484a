/*
 * Checks the settings file class by what it leaves on disk as much as by what it reads back. Each
 * test works in a temporary folder, prepares a file, picks a section with setSection() and then
 * reads or writes keys in that section. Helpers compare the file's text, mode and identity, so a
 * write that should be refused must leave the file untouched, not merely equal in content.
 * Captured error logs show how often a refusal is reported.
 */
#include "platform/inistorage.h"
#include "support/tempdirectory.h"
#include "voiceclient/support/boundedcall.h"
#include "voiceclient/support/errorlogcapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace VESK::VoiceClient;
using VeskTest::readTextFile;
using VeskTest::TempDirectory;
using VeskTest::writeTextFile;

namespace {

unsigned fileMode(std::string const& path) {
    struct stat status {};
    // stat() follows links, so this is the mode of the target. The mask keeps the permission bits;
    // 0 stands for a missing file too.
    return ::stat(path.c_str(), &status) == 0 ? status.st_mode & 0777 : 0;
}

/// What a write over the file at `path` would change: its kind, mode, inode, size and time.
std::string identity(std::string const& path) {
    struct stat status {};
    // lstat() does not follow links, so a link replaced by a plain file shows up. The inode tells
    // a file swapped for a new one from the old, even with the same content.
    if (::lstat(path.c_str(), &status) != 0) {
        return "missing";
    }
    return std::to_string(status.st_mode) + " " + std::to_string(status.st_ino) + " " +
           std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
           std::to_string(status.st_mtim.tv_nsec);
}

/// The names in folder `path`, sorted, joined by blanks.
std::string namesIn(std::string const& path) {
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(path)) {
        names.push_back(entry.path().filename().string());
    }
    // The order of a directory iterator is unspecified, so the names are sorted to compare with a
    // fixed text.
    std::sort(names.begin(), names.end());
    std::string joined;
    for (std::string const& name : names) {
        joined += (joined.empty() ? "" : " ") + name;
    }
    return joined;
}

class IniStorageTest : public testing::Test {
protected:
    TempDirectory mFolder;
    // Built from mFolder, which must therefore be declared first. The path is just a name here; a
    // test that needs the file writes it.
    std::string const mPath = mFolder / "settings.ini";
};

}  // namespace

TEST_F(IniStorageTest, AMissingFileGivesTheDefaultsAndTheFirstWriteMakesFolderAndPrivateFile) {
    std::string const path = mFolder / "3rd/deeper/conf.ini";
    IniStorage ini(path);
    ini.setSection("settings");
    // Nothing exists yet, neither the folders nor the file, so each read returns the default
    // passed to it.
    EXPECT_EQ("127.0.0.1", ini.readText("ip.srv.addr", "127.0.0.1"));
    EXPECT_EQ(17900, ini.readInt("ip.srv.port", 17900));
    EXPECT_TRUE(ini.readBool("gui.enableFFT", true));

    ASSERT_TRUE(ini.writeInt("ip.srv.port", 17901));
    ASSERT_TRUE(ini.writeBool("gui.enableFFT", false));
    ASSERT_TRUE(ini.writeBool("gui.test", true));
    // True is stored as -1 and false as 0, and new keys follow one another in the order of writing
    // under a single section line.
    EXPECT_EQ("[settings]\nip.srv.port=17901\ngui.enableFFT=0\ngui.test=-1\n", readTextFile(path));
    EXPECT_EQ(0600u, fileMode(path));
    EXPECT_EQ(17901, ini.readInt("ip.srv.port", 0));
    EXPECT_FALSE(ini.readBool("gui.enableFFT", true));
}

TEST_F(IniStorageTest, AWriteGoesThroughLinksAndTheFileKeepsItsModeAndNoOtherFile) {
    // link -> chain -> real/settings.ini, the first relative to its folder, the second absolute.
    ASSERT_EQ(0, ::mkdir((mFolder / "real").c_str(), 0755));
    std::string const file = mFolder / "real/settings.ini";
    writeTextFile(file, "[settings]\nport=1\n");
    ASSERT_EQ(0, ::chmod(file.c_str(), 0644));
    ASSERT_EQ(0, ::symlink(file.c_str(), (mFolder / "chain").c_str()));
    ASSERT_EQ(0, ::symlink("chain", (mFolder / "link").c_str()));
    IniStorage ini(mFolder / "link");
    ini.setSection("settings");
    ASSERT_TRUE(ini.writeInt("port", 2));
    EXPECT_EQ("[settings]\nport=2\n", readTextFile(file));
    EXPECT_EQ(0644u, fileMode(file));
    // Had the write replaced the path it was given, one of the links would now be a regular file.
    struct stat status {};
    ASSERT_EQ(0, ::lstat((mFolder / "link").c_str(), &status));
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    ASSERT_EQ(0, ::lstat((mFolder / "chain").c_str(), &status));
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    EXPECT_EQ(2, ini.readInt("port", 0));

    // Every mode is kept, and the folders hold nothing else.
    for (unsigned mode : {0600u, 0640u, 0664u}) {
        ASSERT_EQ(0, ::chmod(file.c_str(), mode));
        // Writing the mode as the value changes the content each time, so the mode has to survive
        // a real write.
        ASSERT_TRUE(ini.writeInt("port", static_cast<int>(mode)));
        EXPECT_EQ(mode, fileMode(file));
    }
    // A temporary file left behind by a write would appear here, beside the links or beside the
    // target.
    EXPECT_EQ("chain link real", namesIn(mFolder.path()));
    EXPECT_EQ("settings.ini", namesIn(mFolder / "real"));

    // A loop of links is refused, and nothing is made.
    ASSERT_EQ(0, ::symlink("round", (mFolder / "round").c_str()));
    // The link points to itself, so there is no target to find; the write must fail instead of
    // following it without end or replacing it.
    IniStorage looped(mFolder / "round");
    EXPECT_FALSE(looped.writeInt("port", 3));
    EXPECT_EQ("chain link real round", namesIn(mFolder.path()));
}

TEST_F(IniStorageTest, NamesIgnoreCaseAndBlanksAndAWriteKeepsEverythingElseOfTheFile) {
    writeTextFile(mPath,
                  "; settings of the voice client\r\n"
                  "  [Settings]  \r\n"
                  "  Port  =  17900  \r\n"
                  "not a setting\r\n"
                  "nickname=Radu = the first\r\n"
                  "\r\n"
                  "[waveAudio]\r\n"
                  "port=1\r\n");
    ::chmod(mPath.c_str(), 0644);
    IniStorage ini(mPath);
    ini.setSection("SETTINGS");
    EXPECT_EQ(17900, ini.readInt("PORT", 0));
    // The line is split at its first equals sign, so the second one belongs to the value.
    EXPECT_EQ("Radu = the first", ini.readText("nickName"));
    ini.setSection("waveaudio");
    EXPECT_EQ(1, ini.readInt("port", 0));

    ini.setSection("settings");
    // The file's own spelling "Port" stays although the caller says "port". The blanks around the
    // old name and value go, and the line end stays CRLF.
    ASSERT_TRUE(ini.writeText("port", "17902"));
    // A new key goes after the last line with text in its section, before the blank line that
    // separates it from the next section, and takes the CRLF of the file.
    ASSERT_TRUE(ini.writeText("roomKey", "5283"));
    EXPECT_EQ("; settings of the voice client\r\n"
              "  [Settings]  \r\n"
              "Port=17902\r\n"
              "not a setting\r\n"
              "nickname=Radu = the first\r\n"
              "roomKey=5283\r\n"
              "\r\n"
              "[waveAudio]\r\n"
              "port=1\r\n",
              readTextFile(mPath));
    EXPECT_EQ(0644u, fileMode(mPath));  // the owner's choice stands, as for every save by name
}

TEST_F(IniStorageTest, NewKeysJoinTheirSectionAndNewSectionsGoAtTheEnd) {
    writeTextFile(mPath, "top=0\n[a]\nx=1\n\n[b]\ny=2");
    IniStorage ini(mPath);
    EXPECT_EQ(0, ini.readInt("top", 9));  // keys before the first section are in section ""
    ini.setSection("a");
    ASSERT_TRUE(ini.writeInt("z", 3));
    ini.setSection("c");
    // The last line "y=2" has no line end, so one has to be added before "[c]", or the two would
    // run together.
    ASSERT_TRUE(ini.writeInt("w", 4));
    ini.setSection("");
    // Section "" has no header line, so its new key must go above "[a]"; further down it would
    // belong to another section.
    ASSERT_TRUE(ini.writeInt("top2", 5));
    EXPECT_EQ("top=0\ntop2=5\n[a]\nx=1\nz=3\n\n[b]\ny=2\n[c]\nw=4\n", readTextFile(mPath));
}

TEST_F(IniStorageTest, ReadsBooleansAndNumbersOnlyFromNumbers) {
    writeTextFile(mPath, "[s]\nt=-1\nf=0\nfive=5\nhex=$10\nword=true\nempty=\n");
    IniStorage ini(mPath);
    ini.setSection("s");
    EXPECT_TRUE(ini.readBool("t", false));
    EXPECT_FALSE(ini.readBool("f", true));
    // A number other than 0 and -1 counts as true as well.
    EXPECT_TRUE(ini.readBool("five", false));
    // "word=true" is no number, so the answer follows the default, as the two calls with opposite
    // defaults show.
    EXPECT_TRUE(ini.readBool("word", true));
    EXPECT_FALSE(ini.readBool("word", false));
    EXPECT_FALSE(ini.readBool("empty", false));
    EXPECT_EQ(16, ini.readInt("hex", 0));
    EXPECT_EQ(7, ini.readInt("word", 7));
    EXPECT_EQ("", ini.readText("empty", "x"));  // present but empty is a value
}

TEST_F(IniStorageTest, AFileThatCannotBeReadReadsAsEmpty) {
    std::string const folderPath = mFolder / "folder.ini";
    ASSERT_EQ(0, ::mkdir(folderPath.c_str(), 0700));
    IniStorage folder(folderPath);
    EXPECT_EQ("dflt", folder.readText("k", "dflt"));
    // A path that cannot be read as a file is not written either, so the folder is not replaced.
    EXPECT_FALSE(folder.writeText("k", "v"));

    std::string const bigPath = mFolder / "big.ini";
    // Four bytes over the limit. The valid first line is not used either: the read gives the
    // default 0, not 1.
    writeTextFile(bigPath, "k=1\n" + std::string(IniStorage::MAX_FILE_BYTES, ';'));
    EXPECT_EQ(0, IniStorage(bigPath).readInt("k", 0));

    std::string const binaryPath = mFolder / "binary.ini";
    // The length is passed because the text holds zero bytes, at which a plain C string would end.
    writeTextFile(binaryPath, std::string("\0\xFF[\0]=\n=\n[]\nk\0=\x01\n", 16));
    IniStorage binary(binaryPath);
    EXPECT_EQ("x", binary.readText("missing", "x"));
    ASSERT_TRUE(binary.writeText("k", "2"));
    EXPECT_EQ("2", binary.readText("k"));
}

TEST_F(IniStorageTest, RefusesWritesThatWouldNotReadBack) {
    writeTextFile(mPath, "[s]\nk=1\n");
    IniStorage ini(mPath);
    ini.setSection("s");
    // Each of these names would be read back as something else: no name, a name cut at the equals
    // sign, a section line or a comment.
    EXPECT_FALSE(ini.writeText("", "v"));
    EXPECT_FALSE(ini.writeText("a=b", "v"));
    EXPECT_FALSE(ini.writeText("[x", "v"));
    EXPECT_FALSE(ini.writeText(";x", "v"));
    // A line break in a value would start new lines in the file and so set another key, here the
    // server address.
    EXPECT_FALSE(ini.writeText("k", "1\n[s]\nip.srv.addr=elsewhere"));
    EXPECT_FALSE(ini.writeText("a\rb", "v"));
    // The closing bracket would end the section name early, so the header would read back as a
    // different section.
    ini.setSection("s]x");
    EXPECT_FALSE(ini.writeText("k", "v"));
    ini.setSection("s\nt");
    EXPECT_FALSE(ini.writeText("k", "v"));
    EXPECT_EQ("[s]\nk=1\n", readTextFile(mPath));
}

TEST_F(IniStorageTest, AWriteThatWouldMakeTheFileLargerThanTheReadLimitIsRefusedAndTheFileStaysUsable) {
    std::string const head = "[settings]\nname=Ilse\nk=1\n";
    // One comment line fills the file up to 957033 bytes, the line end included.
    std::string const nearlyFull = head + std::string(957033 - head.size() - 1, ';') + "\n";
    // With the limit of 1048576 bytes this is 91543. A value of 91544 characters for "k" replaces
    // one character and so just fits. A new key costs "new=" and a line end, 5 bytes, so its value
    // may have 91538.
    std::size_t const room = IniStorage::MAX_FILE_BYTES - nearlyFull.size();
    struct Case {
        char const* name;
        char const* key;
        std::size_t valueLength;  ///< k's "1" grows the file by this less 1; a new key by this plus 5
        bool written;
    };
    Case const cases[] = {
        {"a value of 100 000 characters", "k", 100000, false},
        {"a value that makes the file exactly as large as the limit", "k", room + 1, true},
        {"one byte more", "k", room + 2, false},
        {"a new key that makes the file exactly as large as the limit", "new", room - 5, true},
        {"a new key one byte longer", "new", room - 4, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case starts from the same file, as the one before may have filled it to the limit.
        writeTextFile(mPath, nearlyFull);
        std::string const before = identity(mPath);
        VoiceTest::ErrorLogCapture log;
        IniStorage ini(mPath);
        ini.setSection("settings");
        std::string const value(c.valueLength, 'v');
        ASSERT_EQ(c.written, ini.writeText(c.key, value));
        if (c.written) {
            EXPECT_EQ(IniStorage::MAX_FILE_BYTES, readTextFile(mPath).size());
            EXPECT_EQ(value, ini.readText(c.key));
            EXPECT_EQ("", log.text());
        } else {
            // The same inode and time show that the refused write did not rewrite the file, even
            // with its old content.
            EXPECT_EQ(before, identity(mPath));
            EXPECT_EQ(1u, log.records().size()) << log.text();
            EXPECT_EQ(1u, log.countOf("larger than 1048576 bytes")) << log.text();
            EXPECT_EQ(1, ini.readInt("k", 0));
            EXPECT_EQ("dflt", ini.readText("new", "dflt"));
        }
        // The file still reads and takes writes.
        EXPECT_EQ("Ilse", ini.readText("name"));
        // "Radu" is as long as "Ilse", so this write fits even where the file is already exactly
        // at the limit.
        EXPECT_TRUE(ini.writeText("name", "Radu"));
        EXPECT_EQ("Radu", ini.readText("name"));
    }
}

TEST_F(IniStorageTest, LockKeepsOtherThreadsOut) {
    IniStorage ini(mPath);
    ASSERT_TRUE(ini.lock(0));
    ASSERT_TRUE(ini.lock(0));  // re-entrant
    // Starts as true, so the check below holds only if the other thread's attempt really failed.
    std::atomic<bool> otherLocked{true};
    std::thread other([&] { otherLocked = ini.lock(20); });
    other.join();
    EXPECT_FALSE(otherLocked);
    // Two locks need two unlocks before another thread can get in.
    ini.unlock();
    ini.unlock();
    std::thread again([&] {
        otherLocked = ini.lock(1000);
        if (otherLocked) {
            // Unlocked by the thread that locked it, since the lock belongs to that thread.
            ini.unlock();
        }
    });
    again.join();
    EXPECT_TRUE(otherLocked);
}

TEST_F(IniStorageTest, ARefusedFileIsNeverWrittenOverAndIsReportedOnce) {
    std::string const settings = "[settings]\nip.srv.addr=far.example\ngui.nickname=Ilse\n";
    std::string const oversized = settings + std::string(IniStorage::MAX_FILE_BYTES, ';');
    struct Case {
        char const* name;
        // Puts the refused object at the path. The lambdas return nothing, which ASSERT_EQ
        // requires of the function it is used in.
        std::function<void(std::string const&)> make;
        char const* why;
    };
    Case const cases[] = {
        {"oversized", [&](std::string const& path) { writeTextFile(path, oversized); }, "larger than 1048576 bytes"},
        {"fifo", [](std::string const& path) { ASSERT_EQ(0, ::mkfifo(path.c_str(), 0600)); }, "not a regular file"},
        {"folder", [](std::string const& path) { ASSERT_EQ(0, ::mkdir(path.c_str(), 0700)); }, "not a regular file"},
        {"unreadable",
         [&](std::string const& path) {
             writeTextFile(path, settings);
             ::chmod(path.c_str(), 0);
         },
         "Permission denied"},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "unreadable" && ::geteuid() == 0) {
            continue;  // root reads it anyway
        }
        std::string const path = mFolder / (std::string(c.name) + ".ini");
        c.make(path);
        std::string const before = identity(path);
        VoiceTest::ErrorLogCapture log;
        IniStorage ini(path);
        ini.setSection("settings");
        std::string address;
        // Starts as true, so a body that does not get as far as the writes cannot pass as refused.
        bool written = true;
        // A FIFO must not hold the reader: on a regression the test fails instead of hanging.
        bool const returned = VoiceTest::returnsWithin(
            10000,
            [&] {
                address = ini.readText("ip.srv.addr", "127.0.0.1");
                written = ini.writeText("gui.nickname", "Radu");
                // The "|| written" keeps a success of the first write, so the result is false only
                // if both were refused.
                written = ini.writeText("ip.srv.addr", "127.0.0.1") || written;
            },
            [&] { VoiceTest::openFifoForWriting(path); });
        EXPECT_TRUE(returned);
        EXPECT_EQ("127.0.0.1", address);
        EXPECT_FALSE(written);
        EXPECT_EQ(before, identity(path));
        // One read and two writes met the same refusal, yet there is one record: the storage
        // reports it the first time.
        EXPECT_EQ(1u, log.records().size()) << log.text();
        EXPECT_EQ(1u, log.countOf(c.why)) << log.text();
    }
    EXPECT_EQ(oversized, readTextFile(mFolder / "oversized.ini"));
}

TEST_F(IniStorageTest, AFileThatReadsWellAgainIsWrittenAndANewRefusalIsReportedAgain) {
    std::string const oversized = "[settings]\nk=1\n" + std::string(IniStorage::MAX_FILE_BYTES, ';');
    writeTextFile(mPath, oversized);
    VoiceTest::ErrorLogCapture log;
    IniStorage ini(mPath);
    ini.setSection("settings");
    // The first refusal, and the first report.
    EXPECT_FALSE(ini.writeInt("k", 2));

    writeTextFile(mPath, "[settings]\nk=1\nname=Ilse\n");
    // The same object sees the repaired file, so a refusal does not stick. This good read also
    // ends the first refusal, so the next one is reported anew.
    EXPECT_EQ(1, ini.readInt("k", 0));
    ASSERT_TRUE(ini.writeInt("k", 2));
    EXPECT_EQ("[settings]\nk=2\nname=Ilse\n", readTextFile(mPath));

    writeTextFile(mPath, oversized);
    EXPECT_EQ(0, ini.readInt("k", 0));
    EXPECT_EQ(oversized, readTextFile(mPath));
    // One report for the write at the start and one for the read just above.
    EXPECT_EQ(2u, log.countOf("refused")) << log.text();
}
