#include "support/caughtexception.h"
#include "support/memoryfileio.h"
#include "support/testsupport.h"

#include <vesk/common/crypto/md5builder.h>
#include <vesk/common/exceptions/argumentexception.h>
#include <vesk/common/interface.h>
#include <vesk/common/io/ioexception.h>
#include <vesk/common/io/replacingfilewrite.h>
#include <vesk/common/io/stream.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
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

// The message of the kit exception `action` throws; empty when it throws none.
std::string failureOf(std::function<void()> const& action) {
    try {
        action();
    } catch (Exceptions::Exception* e) {
        std::string const message = e->mMessage.getCString();
        delete e;
        return message.empty() ? "(empty message)" : message;
    }
    return "";
}

// Runs `action` on a thread of its own: false when it has not returned within 20 s, when it
// is left waiting (a save that would wait for ever) and must not touch the test's objects.
bool returnsInTime(std::function<void()> action) {
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> returned = done->get_future();
    std::thread([action, done] {
        action();
        done->set_value();
    }).detach();
    return returned.wait_for(std::chrono::seconds(20)) == std::future_status::ready;
}

// Writes `text` as the whole content of `name` through `fileIO`.
void saveText(SharedPtr<Callback::FileIOCallback> const& fileIO, char const* name, std::string const& text) {
    ReplacingFileWrite::write(fileIO, name, [&](IO::Stream* stream) { stream->write(text.data(), text.size()); });
}

// A name whose path digest starts with the same byte as save.bin's, modulo 64.
std::string sameBucketAsSaveBin() {
    auto firstByte = [](std::string const& name) {
        Crypto::MD5Builder digest(Interface::getGlobalAllocator());
        digest.add(name.c_str(), static_cast<unsigned int>(name.size()));
        return digest.computeSum().mDigest[0] % 64;
    };
    for (int i = 0;; ++i) {
        std::string const name = "other" + std::to_string(i) + ".bin";
        if (firstByte(name) == firstByte("save.bin")) {
            return name;
        }
    }
}

// A file callback that saves again from inside its writeFile, as a host that logs or
// checkpoints from its file layer: the same target, or another one (through a second
// callback, since the test callback holds one file open at a time). The inner save is
// refused at once when it is of the same target, and runs when it is of another (also one
// that once shared a lock with the first); the outer save completes either way. Staged
// saves (the callback cannot replace files) take their turn at the target while they write
// it, saves that replace files do not.
TEST_F(ReplacingFileWriteTest, ACallbackMaySaveOtherFilesButNotTheOneItIsSaving) {
    std::string const sameBucket = sameBucketAsSaveBin();
    struct Case {
        char const* what;
        bool replaces;
        std::string inner;
        std::string failure;
    } const cases[] = {
        {"staged, the same target", false, "save.bin",
         "ReplacingFileWrite: this thread is already saving the file (a file callback or a writer saved it again "
         "from inside its save)"},
        {"staged, a target of the same old lock", false, sameBucket, ""},
        {"staged, another target", false, "log.txt", ""},
        {"replacing, the same target", true, "save.bin",
         "ReplacingFileWrite: this thread is already saving the file (a file callback or a writer saved it again "
         "from inside its save)"},
        {"replacing, another target", true, "log.txt", ""},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.what);
        auto* inner = new VeskTest::MemoryFileIO();
        SharedPtr<Callback::FileIOCallback> const innerIO(inner);
        inner->writable = true;
        inner->replaces = c.replaces;
        files->replaces = c.replaces;
        files->files["save.bin"] = "old content";
        std::string innerFailure = "(not run)";
        files->writeCount = [&](uint32_t size) {
            if (innerFailure == "(not run)") {
                innerFailure = failureOf([&] { saveText(innerIO, c.inner.c_str(), "inner"); });
            }
            return static_cast<int>(size);
        };
        std::string outerFailure = "(hangs)";
        ASSERT_TRUE(returnsInTime([&] { outerFailure = failureOf([&] { save("outer content"); }); }));
        EXPECT_EQ("", outerFailure);
        EXPECT_EQ(c.failure, innerFailure);
        EXPECT_EQ("outer content", files->files["save.bin"]);
        EXPECT_EQ(Names{"save.bin"}, names());
        if (c.failure.empty()) {
            EXPECT_EQ("inner", inner->files[c.inner]);
        } else {
            EXPECT_EQ(0u, inner->files.count(c.inner));
        }
        EXPECT_TRUE(VeskTest::takeAssertions().empty());
        files->writeCount = nullptr;
    }
}

// Two threads whose callbacks, each inside a staged save of its own file, save the other's:
// one of the inner saves would wait for a thread that waits for it, and is refused at once;
// the other waits for its turn and runs. Both outer saves complete.
TEST_F(ReplacingFileWriteTest, CallbacksSavingEachOthersFilesAreRefusedRatherThanWaitingForEachOther) {
    std::mutex lock;
    std::condition_variable met;
    int inside = 0;
    struct Side {
        char const* own;
        char const* others;
        VeskTest::MemoryFileIO* outer;
        SharedPtr<Callback::FileIOCallback> outerIO;
        SharedPtr<Callback::FileIOCallback> innerIO;
        std::string outerFailure = "(hangs)";
        std::string innerFailure = "(not run)";
    };
    auto makeSide = [](char const* own, char const* others) {
        auto* outer = new VeskTest::MemoryFileIO();
        auto* inner = new VeskTest::MemoryFileIO();
        outer->writable = inner->writable = true;
        return Side{own, others, outer, SharedPtr<Callback::FileIOCallback>(outer),
                    SharedPtr<Callback::FileIOCallback>(inner)};
    };
    Side sides[] = {makeSide("a.bin", "b.bin"), makeSide("b.bin", "a.bin")};
    for (Side& side : sides) {
        side.outer->writeCount = [&lock, &met, &inside, &side](uint32_t size) {
            if (side.innerFailure != "(not run)") {
                return static_cast<int>(size);
            }
            {
                // Both outer saves hold their turns before either saves the other's file.
                std::unique_lock<std::mutex> guard(lock);
                ++inside;
                met.notify_all();
                met.wait(guard, [&inside] { return inside == 2; });
            }
            side.innerFailure = failureOf([&side] { saveText(side.innerIO, side.others, "inner"); });
            return static_cast<int>(size);
        };
    }
    ASSERT_TRUE(returnsInTime([&sides] {
        std::thread other(
            [&sides] { sides[1].outerFailure = failureOf([&] { saveText(sides[1].outerIO, "b.bin", "b"); }); });
        sides[0].outerFailure = failureOf([&sides] { saveText(sides[0].outerIO, "a.bin", "a"); });
        other.join();
    }));
    std::string const refused =
        "ReplacingFileWrite: the file is being saved by a thread that waits for a save of this thread (file "
        "callbacks that save each other's files)";
    for (Side const& side : sides) {
        SCOPED_TRACE(side.own);
        EXPECT_EQ("", side.outerFailure);
    }
    std::vector<std::string> inner{sides[0].innerFailure, sides[1].innerFailure};
    std::sort(inner.begin(), inner.end());
    EXPECT_EQ((std::vector<std::string>{"", refused}), inner);
    EXPECT_TRUE(VeskTest::takeAssertions().empty());
}

}  // namespace
