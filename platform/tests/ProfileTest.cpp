/*
 * Checks the INI-style profile functions against files written into a temporary folder:
 * GetProfileString, GetProfileInt and GetProfileKeys for reading, and WriteProfileString for
 * changing one key in place. Read and write cases are table-driven, and each row names its own
 * test. Each write is read back through GetProfileString, so the writer and the reader must agree
 * on the format. Further tests fork copies of the process that write one file at once. Others
 * check that a path holding a folder, an unreadable file or a pipe is never written and that
 * nothing is left beside it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>

#include "platform/Profile.h"
#include "platform/TempFolder.h"
#include "tests/support/UnwritableFolder.h"

namespace platform {
namespace {

// One read: the file content written before the call (or none), the lookup, the default and the
// cap, with the exact string GetProfileString must return.
struct ReadCase {
    const char* name;
    const char* file;  // nullptr: no file
    const char* section;
    const char* key;
    const char* def;
    // Cap on the characters returned, with no terminator counted: 4 turns 12345 into 1234, and 0
    // gives an empty string.
    int maxChars;
    const char* expected;
};

class ProfileRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ProfileRead, ReturnsValueOrDefault) {
    const ReadCase& c = GetParam();
    TempFolder folder;
    // With no content the path names a file that is not written, so the read must fall back to
    // def.
    std::string path = c.file ? folder.Write("o.ini", c.file) : folder.PathOf("missing.ini");
    EXPECT_EQ(GetProfileString(path, c.section, c.key, c.def, c.maxChars), c.expected);
}

// Content shared by most read cases: two sections with the same key name, an empty value, padded
// and quoted values, a value holding '=' and a commented-out key.
const char* kOptions =
    "; options\n"
    "[COMMON]\n"
    "SLAVE_ADDRESS=0B\n"
    "EMPTY=\n"
    "  Spaced  =  a b  \n"
    "QUOTED=\"x y\"\n"
    "EQUALS=a=b\n"
    ";COMMENTED=1\n"
    "[OPTIONS]\n"
    "SLAVE_ADDRESS=77\n"
    "WAIT=12345\n";

// Case names become test names through the last argument, so a failure names its case.
// emptyIsPresent shows that an empty value counts as found, unlike a missing key. capsDefault
// shows that the cap applies to the default too. utf8NotSplit caps at 3 a value whose last
// character takes more than one byte, and gets only ab rather than part of that character.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileRead,
    ::testing::Values(ReadCase{"plain", kOptions, "COMMON", "SLAVE_ADDRESS", "16", 5, "0B"},
                      ReadCase{"namesIgnoreCase", kOptions, "common", "slave_Address", "16", 5, "0B"},
                      ReadCase{"otherSection", kOptions, "OPTIONS", "SLAVE_ADDRESS", "16", 5, "77"},
                      ReadCase{"emptyIsPresent", kOptions, "COMMON", "EMPTY", "dflt", 10, ""},
                      ReadCase{"missingKey", kOptions, "COMMON", "NONE", "dflt", 10, "dflt"},
                      ReadCase{"missingSection", kOptions, "FRAME", "SMBCOM", "1", 1, "1"},
                      ReadCase{"missingFile", nullptr, "COMMON", "SLAVE_ADDRESS", "16", 5, "16"},
                      ReadCase{"capsValue", kOptions, "OPTIONS", "WAIT", "777", 4, "1234"},
                      ReadCase{"capsDefault", kOptions, "OPTIONS", "NONE", "MS Shell Dlg", 4, "MS S"},
                      ReadCase{"zeroChars", kOptions, "OPTIONS", "WAIT", "777", 0, ""},
                      ReadCase{"blanksTrimmed", kOptions, "COMMON", "spaced", "", 20, "a b"},
                      ReadCase{"quotesRemoved", kOptions, "COMMON", "QUOTED", "", 20, "x y"},
                      ReadCase{"firstEqualsSplits", kOptions, "COMMON", "EQUALS", "", 20, "a=b"},
                      ReadCase{"commentIsNoKey", kOptions, "COMMON", "COMMENTED", "d", 5, "d"},
                      ReadCase{"crlf", "[COMMON]\r\nFONT_NAME=Arial\r\nX=1\r\n", "COMMON", "FONT_NAME", "",
                               20, "Arial"},
                      ReadCase{"bomAndNoFinalNewline", "\xEF\xBB\xBF[A]\nK=v", "a", "k", "", 20, "v"},
                      ReadCase{"utf8NotSplit", "[A]\nK=ab\xC3\xA9\n", "A", "K", "", 3, "ab"}),
    [](const ::testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

// GetProfileInt reads the string with the same default and cap, then parses it in the given base.
// The missing key's default 16 in base 16 gives 0x16. The cap of 4 turns 12345 into 1234. A value
// with no digits, or an empty one, gives 0 rather than the default.
TEST(ProfileNumbers, ReadsHexAndDecimalPrefixes) {
    TempFolder folder;
    std::string path = folder.Write("o.ini", "[S]\nHEX=0B\nDEC=12345\nBAD=zz\nEMPTY=\n");
    EXPECT_EQ(GetProfileInt(path, "S", "HEX", "16", 5, 16), 0x0B);
    EXPECT_EQ(GetProfileInt(path, "S", "NONE", "16", 5, 16), 0x16);
    EXPECT_EQ(GetProfileInt(path, "S", "DEC", "777", 4, 10), 1234);
    EXPECT_EQ(GetProfileInt(path, "S", "BAD", "1", 5, 10), 0);
    EXPECT_EQ(GetProfileInt(path, "S", "EMPTY", "1", 5, 10), 0);
}

// Section names match ignoring case. Keys come in file order, commented lines are skipped, a key
// with an empty value is still listed, and an absent section yields an empty list.
TEST(ProfileKeys, ListsKeysOfOneSectionInOrder) {
    TempFolder folder;
    std::string path = folder.Write("o.ini", "[A]\nX=1\n;c=2\nY=\n[B]\nZ=3\n");
    EXPECT_EQ(GetProfileKeys(path, "a"), (std::vector<std::string>{"X", "Y"}));
    EXPECT_TRUE(GetProfileKeys(path, "C").empty());
}

// One write: the file content before (or none), the key and value written, and the exact file
// content expected after.
struct WriteCase {
    const char* name;
    const char* before;  // nullptr: no file
    const char* section;
    const char* key;
    const char* value;
    const char* after;
};

class ProfileWriteCases : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWriteCases, ChangesOneLineAndKeepsTheRest) {
    const WriteCase& c = GetParam();
    TempFolder folder;
    std::string path = c.before ? folder.Write("o.ini", c.before) : folder.PathOf("o.ini");
    // 1 means written. The content is then compared byte for byte, so line endings, spelling and
    // the order of untouched lines are all checked.
    ASSERT_EQ(WriteProfileString(path, c.section, c.key, c.value), 1);
    EXPECT_EQ(folder.Read("o.ini"), c.after);
    EXPECT_EQ(GetProfileString(path, c.section, c.key, "?", 255), c.value);
}

// Replacing changes only the first section that matches ignoring case, and keeps the key as
// spelled in the file. A new key goes after the section's last key and before a blank line. A new
// key or section takes the file's line ending, and a file without a final newline gets one. A new
// file is written with CRLF.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProfileWriteCases,
    ::testing::Values(
        WriteCase{"replaceKeepsSpellingAndOthers",
                  "; head\n[Common]\nFont_Ratio=1.0\nX=1\n[B]\nFONT_RATIO=9\n", "COMMON", "FONT_RATIO", "1.5",
                  "; head\n[Common]\nFont_Ratio=1.5\nX=1\n[B]\nFONT_RATIO=9\n"},
        WriteCase{"crlfKept", "[A]\r\nK=1\r\n;c\r\n", "A", "K", "2", "[A]\r\nK=2\r\n;c\r\n"},
        WriteCase{"newKeyAfterSectionBeforeBlank", "[A]\nK=1\n\n[B]\nL=2\n", "A", "N", "x",
                  "[A]\nK=1\nN=x\n\n[B]\nL=2\n"},
        WriteCase{"newKeyInLastSectionWithoutFinalNewline", "[A]\nK=1", "A", "N", "", "[A]\nK=1\nN=\n"},
        WriteCase{"newSectionAppendedCrlf", "[A]\r\nK=1\r\n", "B", "N", "v", "[A]\r\nK=1\r\n[B]\r\nN=v\r\n"},
        WriteCase{"newFile", nullptr, "BIT_COLOR", "COLOR_ON", "RED", "[BIT_COLOR]\r\nCOLOR_ON=RED\r\n"}),
    [](const ::testing::TestParamInfo<WriteCase>& info) { return info.param.name; });

// The value's CR and LF are dropped, so it cannot break its line and start a section of its own,
// as [B] would.
TEST(ProfileWrite, DropsLineBreaksOfTheValue) {
    TempFolder folder;
    std::string path = folder.Write("o.ini", "[A]\n");
    ASSERT_EQ(WriteProfileString(path, "A", "K", "a\r\n[B]"), 1);
    EXPECT_EQ(folder.Read("o.ini"), "[A]\nK=a[B]\n");
}

// A path inside a directory that does not exist is refused with 0, and so is an empty section
// name.
TEST(ProfileWrite, RefusesAFileThatCannotBeWritten) {
    TempFolder folder;
    EXPECT_EQ(WriteProfileString(folder.PathOf("no/such/dir/o.ini"), "A", "K", "v"), 0);
    EXPECT_EQ(WriteProfileString(folder.PathOf("o.ini"), "", "K", "v"), 0);
}

// The readers treat a folder at the file's path as no file; the write is refused and the folder's
// content stays.
TEST(ProfileFolder, AFolderInPlaceOfTheFileReadsAsMissingAndIsNotWritten) {
    TempFolder folder;
    const std::string path = folder.PathOf("TVK_RAZA2.ini");
    folder.Write("TVK_RAZA2.ini/inside", "x");
    EXPECT_EQ(GetProfileString(path, "COMMON", "PORT", "def", 10), "def");
    EXPECT_TRUE(GetProfileKeys(path, "COMMON").empty());
    EXPECT_EQ(WriteProfileString(path, "COMMON", "PORT", "COM1"), 0);
    EXPECT_EQ(folder.Read("TVK_RAZA2.ini/inside"), "x");
}

// Two tools started from one folder write its options file at once (the logger's settings, a dialog's keys):
// each writer's read, change and replace is one step, so neither loses a key of the other's nor is refused.
TEST(ProfileWrite, TwoToolsWritingAtOnceKeepEveryKey) {
    // Each tool writes 150 keys to its own section while the other does the same. A write that
    // read, changed and replaced the file without excluding the other would drop one side's new
    // keys when the other replaced the file.
    TempFolder folder;
    const std::string path = folder.Write("TVK_RAZA2.ini", "[COMMON]\r\nPORT=COM1\r\n");
    constexpr int kKeys = 150;
    auto writeKeys = [&](const char* tool) {
        int refused = 0;
        for (int i = 0; i < kKeys; ++i)
            if (WriteProfileString(path, tool, "K" + std::to_string(i), std::to_string(i)) != 1) ++refused;
        return refused;
    };
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    // The child writes TOOL2's keys and reports through its exit status whether any write was
    // refused. _exit ends it without running exit handlers or flushing the stdio buffers it copied
    // from the parent.
    if (other == 0) _exit(writeKeys("TOOL2") == 0 ? 0 : 1);
    const int refused = writeKeys("TOOL1");
    int status = 0;
    // Waiting for the child first means both writers are finished before the file is read back.
    ASSERT_EQ(waitpid(other, &status, 0), other);
    EXPECT_EQ(refused, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the other tool's writes were refused";
    for (const char* tool : {"TOOL1", "TOOL2"})
        for (int i = 0; i < kKeys; ++i)
            EXPECT_EQ(GetProfileString(path, tool, "K" + std::to_string(i), "lost", 16), std::to_string(i))
                << tool << " K" << i;
    // The key present before the writers began must survive every replace too.
    EXPECT_EQ(GetProfileString(path, "COMMON", "PORT", "lost", 16), "COM1");
}

// Writer 0 writes section TOOL1, writer 1 writes TOOL2, and so on.
std::string WriterName(int writer) { return "TOOL" + std::to_string(writer + 1); }

// Writers started from one folder, each a forked copy of this process let go at one moment, write keys of a
// section of their own into its options file at once: how many of its writes each one had refused.
std::vector<int> WriteAtOnce(const std::string& path, int writers, int keys) {
    // The pipe is a start gate: children block reading it until no write end is open, so all of
    // them start writing together rather than in fork order.
    int gate[2];
    if (pipe(gate) != 0) return {};
    std::vector<pid_t> pids;
    for (int w = 0; w < writers; ++w) {
        // Flushing stdio before each fork means no child starts with a copy of output still
        // buffered in the parent.
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) {
            // Each child closes its inherited write end, or its own read would never see end of
            // file.
            close(gate[1]);
            char c;
            (void)!read(gate[0], &c, 1);  // ends once every writer is forked and the gate closes
            int refused = 0;
            for (int i = 0; i < keys; ++i)
                if (WriteProfileString(path, WriterName(w), "K" + std::to_string(i), std::to_string(i)) != 1)
                    ++refused;
            // An exit status holds only 8 bits, so the count is capped at 255; any nonzero value
            // still means refused writes.
            _exit(std::min(refused, 255));
        }
        // A failed fork leaves that writer out, so the result is shorter than writers, which the
        // caller checks.
        if (pid > 0) pids.push_back(pid);
    }
    // Closing the parent's ends is what opens the gate.
    close(gate[0]);
    close(gate[1]);
    std::vector<int> refused;
    for (const pid_t pid : pids) {
        int status = 0;
        const bool ended = waitpid(pid, &status, 0) == pid && WIFEXITED(status);
        // -1 marks a writer that did not end by exiting, for example one ended by a signal.
        refused.push_back(ended ? WEXITSTATUS(status) : -1);
    }
    return refused;
}

// However many writes the writers before it make, a writer waits its turn: each write's read, change and
// replace is one step, none is refused and no key of another writer is lost.
class WritersTakeTurns : public ::testing::TestWithParam<int> {};

TEST_P(WritersTakeTurns, NoKeyIsLostAndNoWriteRefused) {
    TempFolder folder;
    const std::string path = folder.Write("TVK_RAZA2.ini", "[COMMON]\r\nPORT=COM1\r\n");
    constexpr int kKeys = 300;
    const int writers = GetParam();
    const std::vector<int> refused = WriteAtOnce(path, writers, kKeys);
    ASSERT_EQ(int(refused.size()), writers) << "not every writer was started";
    for (int w = 0; w < writers; ++w) EXPECT_EQ(refused[w], 0) << WriterName(w) << " had writes refused";
    // Each key is written once, so a key that is there holds its writer's value.
    for (int w = 0; w < writers; ++w) {
        // Only names are checked: a key is lost when its name is missing from its writer's
        // section.
        const std::vector<std::string> keys = GetProfileKeys(path, WriterName(w));
        const std::set<std::string> kept(keys.begin(), keys.end());
        std::vector<std::string> lost;
        for (int i = 0; i < kKeys; ++i)
            if (kept.count("K" + std::to_string(i)) == 0) lost.push_back("K" + std::to_string(i));
        // gtest builds the streamed message only when the expectation fails, so lost[0] is read
        // only when lost is not empty.
        EXPECT_TRUE(lost.empty()) << WriterName(w) << " lost " << lost.size() << " keys, the first "
                                  << lost[0];
    }
    EXPECT_EQ(GetProfileString(path, "COMMON", "PORT", "lost", 16), "COM1");
}

INSTANTIATE_TEST_SUITE_P(Writers, WritersTakeTurns, ::testing::Values(2, 4, 8));

// What has the options file's name cannot be locked: a file this user may not open, or a pipe (which the test
// keeps open for writing, so that an open of it never waits). The write is refused, and what was there stays
// as it was, with no temporary file left beside it.
enum class InPlace { UnreadableFile, Pipe };
// Gives each parameter a readable name, used both for the value printed through PrintTo and for
// the test name in the instantiation below.
const char* Named(InPlace in) { return in == InPlace::Pipe ? "Pipe" : "UnreadableFile"; }
void PrintTo(InPlace in, std::ostream* os) { *os << Named(in); }
class ProfileWriteRefused : public ::testing::TestWithParam<InPlace> {};

TEST_P(ProfileWriteRefused, WhereTheFileCannotBeLocked) {
    TempFolder folder;
    const std::string kept = "[COMMON]\r\nPORT=COM1\r\nDEVICE=GLX7-N\r\n";
    const std::string path = folder.PathOf("TVK_RAZA2.ini");
    int pipeEnd = -1;
    if (GetParam() == InPlace::UnreadableFile) {
        folder.Write("TVK_RAZA2.ini", kept);
        // Mode 0 lets this user neither read nor write the file.
        ASSERT_EQ(chmod(path.c_str(), 0), 0);
    } else {
        ASSERT_EQ(mkfifo(path.c_str(), 0666), 0);
        // This descriptor keeps the pipe open from both ends until after the write, so the write's
        // own open of the path finds a peer.
        pipeEnd = open(path.c_str(), O_RDWR | O_NONBLOCK);
        ASSERT_GE(pipeEnd, 0);
    }
    // The override is off for just this one call. It is turned back on before any ASSERT below can
    // leave the test early and skip the restore.
    SetPermissionOverride(false);
    const int written = WriteProfileString(path, "COMMON", "PORT", "COM2");
    SetPermissionOverride(true);
    if (pipeEnd >= 0) close(pipeEnd);

    EXPECT_EQ(written, 0);
    struct stat st {};
    // lstat examines the path itself rather than anything a link there points to.
    ASSERT_EQ(lstat(path.c_str(), &st), 0);
    if (GetParam() == InPlace::Pipe) {
        EXPECT_TRUE(S_ISFIFO(st.st_mode));
    } else {
        // Mode bits still 0 and content unchanged show that the file was neither rewritten nor
        // replaced.
        EXPECT_EQ(st.st_mode & 07777, 0u);
        EXPECT_EQ(folder.Read("TVK_RAZA2.ini"), kept);
    }
    // The folder held only the options file, so any second entry is a temporary copy left by the
    // write.
    const auto entries = std::distance(std::filesystem::directory_iterator(folder.Path()), {});
    EXPECT_EQ(entries, 1) << "a temporary file was left";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWriteRefused,
                         ::testing::Values(InPlace::UnreadableFile, InPlace::Pipe),
                         [](const auto& info) { return Named(info.param); });

}  // namespace
}  // namespace platform
