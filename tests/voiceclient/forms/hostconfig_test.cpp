// The host's configuration file: name=value lines, exact names, later lines win.

#include "forms/hostconfig.h"
#include "support/tempdirectory.h"
#include "voiceclient/support/boundedcall.h"
#include "voiceclient/support/errorlogcapture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

using namespace VESK::VoiceClient;

namespace {

/// The settings as one line: port, model, commander, then the texts in brackets.
std::string shape(HostConfig const& c) {
    // Joining all eight settings lets one comparison show both the value expected and that no
    // other setting changed. The brackets make empty texts and blanks at the ends visible.
    return std::to_string(c.port) + " " + std::to_string(c.initModelNr) + " " + std::to_string(c.isCommander) + " [" +
           c.host + "][" + c.uniqueId + "][" + c.baseSaveLoadPath + "][" + c.persAlias + "][" + c.playerAlias + "]";
}

// Passes the length along with the text, since parse() takes a pointer and a size.
std::string shapeOf(std::string const& text) { return shape(HostConfig::parse(text.data(), text.size())); }

}  // namespace

TEST(HostConfig, ReadsEachKeyOfTheHostsFile) {
    struct Case {
        char const* name;
        std::string text;
        char const* expected;
    };
    // Among the bad integers, "12abc", "0x10", " 4", an empty value and 2147483648, one more than
    // an int holds, each leave the earlier 9 in place, while -2147483648 is the smallest int and
    // is accepted. Only the first = splits a line, so "Host=a=b" gives "a=b". Blanks count as part
    // of a name or value.
    for (Case const& c : std::vector<Case>{
             {"empty", "", "0 0 0 [][][][][]"},
             {"every key, LF",
              "Port=17901\nHost=sim-3\nUniqueID=U-1\nInitModelNr=4\nBaseSaveLoadPath=c:\\data\\\nPersAlias=Kim\n"
              "PlayerAlias=Red 1\nIsCommander=1\n",
              "17901 4 1 [sim-3][U-1][c:\\data\\][Kim][Red 1]"},
             {"CR LF, no last line end", "Port=5\r\nHost=a=b\r\nPersAlias=x", "5 0 0 [a=b][][][x][]"},
             {"later lines win", "Port=1\nHost=first\nPort=2\nHost=second\n", "2 0 0 [second][][][][]"},
             {"names are exact", "port=1\nHOST=h\n Host=h\nHost =h\n[Section]\n; Port=3\n", "0 0 0 [][][][][]"},
             {"values stand as they are", "Host= spaced \nUniqueID=\n", "0 0 0 [ spaced ][][][][]"},
             {"signs", "Port=-17\nIsCommander=+2\n", "-17 0 2 [][][][][]"},
             {"a bad integer keeps the earlier value",
              "Port=9\nPort=12abc\nPort=0x10\nPort= 4\nPort=2147483648\nPort=\nInitModelNr=-2147483648\n",
              "9 -2147483648 0 [][][][][]"},
             {"a lone CR is not a line end", "Host=a\rPort=3\n", "0 0 0 [a\rPort=3][][][][]"},
             {"a line over the limit is ignored",
              "Host=" + std::string(HostConfig::MAX_LINE_BYTES, 'h') + "\nPort=7\nPersAlias=" +
                  std::string(HostConfig::MAX_LINE_BYTES - 10, 'p') + "\r\n",
              nullptr},
         }) {
        SCOPED_TRACE(c.name);
        if (c.expected != nullptr) {
            EXPECT_EQ(c.expected, shapeOf(c.text));
        } else {
            // The Host line is five bytes over the limit and is dropped without stopping the lines
            // after it. "PersAlias=" has ten characters, so that line is exactly MAX_LINE_BYTES
            // long and still accepted; its CR does not count towards the limit.
            HostConfig const config = HostConfig::parse(c.text.data(), c.text.size());
            EXPECT_EQ("", config.host);
            EXPECT_EQ(7, config.port);
            EXPECT_EQ(HostConfig::MAX_LINE_BYTES - 10, config.persAlias.size());
        }
    }
}

TEST(HostConfig, AMissingOrOversizedFileGivesTheDefaults) {
    VeskTest::TempDirectory folder;
    EXPECT_EQ("0 0 0 [][][][][]", shape(HostConfig::readFile(folder / "missing.ini")));
    EXPECT_EQ("0 0 0 [][][][][]", shape(HostConfig::readFile(folder.path())));  // a folder
    // Seven bytes over the limit. The file is refused as a whole: its first line alone would have
    // given port 3.
    VeskTest::writeTextFile(folder / "big.ini", "Port=3\n" + std::string(HostConfig::MAX_FILE_BYTES, '\n'));
    EXPECT_EQ("0 0 0 [][][][][]", shape(HostConfig::readFile(folder / "big.ini")));
    // A good file in the same folder shows that the defaults above come from refusing those paths,
    // not from failing to read at all.
    VeskTest::writeTextFile(folder / "host.ini", "Port=3\nHost=h\n");
    EXPECT_EQ("3 0 0 [h][][][][]", shape(HostConfig::readFile(folder / "host.ini")));
    // Null with length 0 counts as an empty text.
    EXPECT_EQ("0 0 0 [][][][][]", shape(HostConfig::parse(nullptr, 0)));
}

TEST(HostConfig, ARefusedFileGivesTheDefaultsWithAReportAndAFifoDoesNotBlock) {
    VeskTest::TempDirectory folder;
    VoiceTest::ErrorLogCapture log;
    HostConfig::readFile(folder / "missing.ini");
    EXPECT_EQ(0u, log.records().size()) << log.text();  // a host without the file is normal

    VeskTest::writeTextFile(folder / "big.ini", "Port=3\n" + std::string(HostConfig::MAX_FILE_BYTES, '\n'));
    EXPECT_EQ("0 0 0 [][][][][]", shape(HostConfig::readFile(folder / "big.ini")));
    // The report names the limit in bytes, and one refused file gives one report.
    EXPECT_EQ(1u, log.countOf("larger than 1048576 bytes")) << log.text();

    std::string const fifo = folder / "fifo.ini";
    // Opening a fifo for reading normally blocks until someone opens it for writing. The call
    // therefore runs under a time limit, and the last argument opens the writing end, which lets a
    // blocked reader go on so that a failure does not hang the test run.
    ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
    std::string got;
    EXPECT_TRUE(VoiceTest::returnsWithin(
        10000, [&] { got = shape(HostConfig::readFile(fifo)); }, [&] { VoiceTest::openFifoForWriting(fifo); }));
    // A fifo is refused like an oversized file: the caller gets the defaults and the log one
    // report.
    EXPECT_EQ("0 0 0 [][][][][]", got);
    EXPECT_EQ(1u, log.countOf("not a regular file")) << log.text();
}
