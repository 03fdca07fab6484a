#include "support/caughtexception.h"
#include "support/memoryfileio.h"
#include "support/testsupport.h"

#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/io/replacingfilewrite.h>
#include <vesk/common/io/stream.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace VESK::Common;
using IO::ReplacingFileWrite;
using VeskTest::caughtException;

namespace {

using Names = std::vector<std::string>;

// A callback whose syncFile fails while `failSync` is set: the bytes never reach the disk.
class UnsyncedFileIO : public VeskTest::MemoryFileIO {
public:
    int syncFile(int32_t handle) override { return failSync ? RESULT_OTHER_ERROR : MemoryFileIO::syncFile(handle); }
    bool failSync = false;
};

struct ReplacingFileWriteTest : ::testing::Test {
    void SetUp() override {
        files = new UnsyncedFileIO();
        fileIO = SharedPtr<Callback::FileIOCallback>(files);
        files->writable = true;
        files->files["save.bin"] = "old content";
    }
    // Writes `text` as the new content of save.bin, throwing `failure` (when not null) after
    // the first half.
    void save(std::string const& text, Exceptions::Exception* failure = nullptr) {
        ReplacingFileWrite::write(fileIO, "save.bin", [&](IO::Stream* stream) {
            stream->write(text.data(), text.size() / 2);
            if (failure != nullptr) {
                throw failure;
            }
            stream->write(text.data() + text.size() / 2, text.size() - text.size() / 2);
        });
    }

    // The names of the files there are, in order.
    Names names() const {
        Names all;
        for (auto const& file : files->files) {
            all.push_back(file.first);
        }
        return all;
    }
    static std::string temporary() { return ReplacingFileWrite::getTemporaryName("save.bin").getCString(); }

    UnsyncedFileIO* files = nullptr;  // owned by fileIO
    SharedPtr<Callback::FileIOCallback> fileIO;
};

TEST_F(ReplacingFileWriteTest, TheOldFileStaysUntilTheNewContentIsCompleteAndNoPartIsLeft) {
    struct Case {
        char const* name;
        bool replaces;
        bool creates;
    };
    Case const cases[] = {
        {"callback creates and replaces files", true, true},
        {"callback replaces files, without createFile", true, false},
        {"callback without replacing", false, false},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        files->replaces = c.replaces;
        files->creates = c.creates;
        files->files = {{"save.bin", "old content"}};
        // Another save's temporary file, which no save may touch.
        std::string const other = temporary();
        if (c.replaces) {
            files->files[other] = "another save's part";
        }
        Names const before = names();
        EXPECT_NE(nullptr, caughtException<Exceptions::ArgumentOutOfRangeException>(
                               [&] { save("new content", new Exceptions::ArgumentOutOfRangeException("value", "x")); }));
        EXPECT_EQ("old content", files->files["save.bin"]);
        EXPECT_EQ(before, names());

        save(std::string(100000, 'n'));
        EXPECT_EQ(std::string(100000, 'n'), files->files["save.bin"]);
        EXPECT_EQ(before, names());
        if (c.replaces) {
            EXPECT_EQ("another save's part", files->files[other]);
        }
    }
}

TEST_F(ReplacingFileWriteTest, EveryTemporaryNameIsNewShortAndBesideTheTarget) {
    std::string const longName = "dir/" + std::string(250, 'n');
    std::string const first = ReplacingFileWrite::getTemporaryName(longName.c_str()).getCString();
    std::string const second = ReplacingFileWrite::getTemporaryName(longName.c_str()).getCString();
    EXPECT_NE(first, second);
    for (std::string const& name : {first, second}) {
        EXPECT_EQ(4u + 57u, name.size()) << name;
        EXPECT_EQ("dir/.", name.substr(0, 5));
        EXPECT_EQ(".saving", name.substr(name.size() - 7));
    }
    // The target's part of the name is the same for every save of it.
    EXPECT_EQ(first.substr(0, 4 + 18), second.substr(0, 4 + 18));
}

TEST_F(ReplacingFileWriteTest, ATakenTemporaryNameIsTriedAgainUpToTheLimit) {
    files->replaces = true;
    files->takenNames = ReplacingFileWrite::MAX_NAME_ATTEMPTS - 1;
    save("new content");
    EXPECT_EQ("new content", files->files["save.bin"]);
    EXPECT_EQ(Names{"save.bin"}, names());

    files->takenNames = ReplacingFileWrite::MAX_NAME_ATTEMPTS;
    std::unique_ptr<IO::FileException> const failure = caughtException<IO::FileException>([&] { save("newer"); });
    ASSERT_NE(nullptr, failure);
    EXPECT_STREQ("ReplacingFileWrite: no free name for the temporary file", failure->mMessage.getCString());
    EXPECT_EQ(0u, files->takenNames);
    EXPECT_EQ("new content", files->files["save.bin"]);
    EXPECT_EQ(Names{"save.bin"}, names());
}

TEST_F(ReplacingFileWriteTest, AFullDiskOrAFailedCommitLeaveTheOldFile) {
    files->replaces = true;
    files->diskSpace = 8;
    EXPECT_NE(nullptr, caughtException<IO::OutOfSpaceException>([&] { save("new content"); }));
    EXPECT_EQ("old content", files->files["save.bin"]);
    EXPECT_EQ(Names{"save.bin"}, names());

    files->diskSpace = SIZE_MAX;
    files->failSync = true;
    std::unique_ptr<IO::FileException> const failure = caughtException<IO::FileException>([&] { save("new"); });
    ASSERT_NE(nullptr, failure);
    EXPECT_STREQ("save.bin", failure->mFilename.getCString());
    EXPECT_STREQ("ReplacingFileWrite: the file could not be committed to the disk", failure->mMessage.getCString());
    EXPECT_EQ("old content", files->files["save.bin"]);
    EXPECT_EQ(Names{"save.bin"}, names());
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

TEST_F(ReplacingFileWriteTest, AnyWriteResultButCompleteSuccessFailsTheSave) {
    struct Case {
        char const* name;
        std::function<int(uint32_t)> writeCount;
    };
    Case const cases[] = {
        {"another error", [](uint32_t) { return int(Callback::FileIOCallback::RESULT_OTHER_ERROR); }},
        {"invalid handle", [](uint32_t) { return int(Callback::FileIOCallback::RESULT_INVALID_HANDLE); }},
        {"an unnamed code", [](uint32_t) { return -100; }},
        {"one byte short", [](uint32_t size) { return int(size) - 1; }},
        {"nothing written", [](uint32_t) { return 0; }},
    };
    for (bool const replaces : {true, false}) {
        for (Case const& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (replaces ? ", callback replaces files" : ", without replacing"));
            files->replaces = replaces;
            files->files["save.bin"] = "old content";
            files->writeCount = c.writeCount;
            std::unique_ptr<IO::IOException> const failure = caughtException<IO::IOException>([&] { save("new"); });
            ASSERT_NE(nullptr, failure);
            EXPECT_STREQ("CallbackFileStream: A write to the file failed, its content is incomplete.",
                         failure->mMessage.getCString());
            for (std::string const& assertion : VeskTest::takeAssertions()) {
                EXPECT_EQ("\nError Message: Internal error: Unhandeled error condition during write.", assertion);
            }
            if (replaces) {
                EXPECT_EQ("old content", files->files["save.bin"]);
            }
            EXPECT_EQ(Names{"save.bin"}, names());
            files->writeCount = nullptr;
        }
    }
}

}  // namespace
