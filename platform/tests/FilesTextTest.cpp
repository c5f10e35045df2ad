// Whole-file reads and writes, the texts of a file not written, and the letter case of the tool's own texts.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/Csv.h"
#include "platform/FileSizeLimit.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/TempFolder.h"
#include "platform/Text.h"

TEST(Files, ReadWholeFile) {
    platform::TempFolder dir;
    std::string large(200000, '\0');
    for (size_t i = 0; i < large.size(); ++i) large[i] = char(i * 31 % 256);
    struct Case {
        const char* what;
        const char* name;
        std::string content;  // written when the case has a name to write
        bool write;
        bool read;
    };
    const Case cases[] = {
        {.what = "text with both line ends",
         .name = "a.txt",
         .content = "S0\r\nS1\nS9",
         .write = true,
         .read = true},
        {.what = "an empty file", .name = "empty.mot", .content = "", .write = true, .read = true},
        {.what = "bytes beyond one read piece",
         .name = "large.bin",
         .content = large,
         .write = true,
         .read = true},
        {.what = "no such file", .name = "missing.txt", .content = "", .write = false, .read = false},
        {.what = "a folder", .name = "sub", .content = "", .write = false, .read = false},
    };
    std::filesystem::create_directory(dir.PathOf("sub"));
    for (const Case& c : cases) {
        if (c.write) dir.Write(c.name, c.content);
        std::string text = "stale";
        EXPECT_EQ(platform::ReadWholeFile(dir.PathOf(c.name), text), c.read) << c.what;
        EXPECT_EQ(text, c.read ? c.content : std::string()) << c.what;
        EXPECT_EQ(platform::ReadWholeFile(dir.PathOf(c.name)), c.read ? c.content : std::string()) << c.what;
    }
}

TEST(Text, LowerTextChangesOnlyAsciiLetters) {
    EXPECT_EQ(platform::LowerText("GLX7-N_TAMBER_Default.MOT"), "glx7-n_tamber_default.mot");
    EXPECT_EQ(platform::LowerText("Reference Value of Cell 1 (Low)"), "reference value of cell 1 (low)");
    EXPECT_EQ(platform::LowerText("\xC4\xD6 [Z]@"), "\xC4\xD6 [z]@");
    EXPECT_EQ(platform::LowerText(""), "");
}

// Every writer of whole files, and the option files' writer, where the file cannot be written: a full disk
// (the name leads to /dev/full, which refuses every write, even root's), a folder that is a regular file,
// and a write cut short by the file size limit (as a disk that fills during the write). None says it wrote,
// none leaves a half-written file in place of the one it replaces, an append leaves the file as it was, and
// the device stays.
TEST(Files, AWriteThatDoesNotGoThroughWholeIsToldAndLeavesNoHalfFile) {
    struct Writer {
        const char* name;
        bool replaces;  // the file is written anew, not appended to
        bool renames;   // written to a temporary file renamed over the name, so a link is replaced, not
                        // followed
        std::function<bool(const std::string& path, const std::string& text)> write;
    };
    const Writer writers[] = {
        {.name = "WriteWholeFile",
         .replaces = true,
         .renames = false,
         .write =
             [](const std::string& p, const std::string& t) {
                 return platform::WriteWholeFile(p, t) == platform::FileWrite::Written;
             }},
        {.name = "WriteCsvFile",
         .replaces = true,
         .renames = false,
         .write = [](const std::string& p, const std::string& t) { return platform::WriteCsvFile(p, t); }},
        {.name = "WriteCsvFile append",
         .replaces = false,
         .renames = false,
         .write =
             [](const std::string& p, const std::string& t) {
                 return platform::WriteCsvFile(p, t, platform::CsvFileWriter::Mode::Append);
             }},
        {.name = "WriteProfileString",
         .replaces = true,
         .renames = true,
         .write = [](const std::string& p,
                     const std::string& t) { return platform::WriteProfileString(p, "S", "K", t) == 1; }},
    };
    enum class Target { FullDisk, UnderAFile, SizeLimit };
    const std::string big(64 * 1024, 'x');
    for (const Writer& w : writers) {
        for (Target target : {Target::FullDisk, Target::UnderAFile, Target::SizeLimit}) {
            if (w.renames && target == Target::FullDisk) continue;  // its full disk is the size limit
            platform::TempFolder dir;
            std::string path = dir.PathOf("out.csv");
            const std::string before = "[S]\nK=old\n";
            if (target == Target::FullDisk) {
                ASSERT_EQ(symlink("/dev/full", path.c_str()), 0);
            }
            if (target == Target::UnderAFile) path = dir.Write("file", "") + "/out.csv";
            if (target == Target::SizeLimit) dir.Write("out.csv", before);
            bool wrote;
            {
                const platform::FileSizeLimit limit(target == Target::SizeLimit ? 4096 : 0);
                wrote = w.write(path, big);
            }
            const std::string what = std::string(w.name) + " target " + std::to_string(int(target));
            EXPECT_FALSE(wrote) << what;
            if (target == Target::SizeLimit && w.replaces) {
                std::string left;
                // The old file whole (a writer through a temporary file), or none at all; never a piece.
                if (platform::ReadWholeFile(path, left)) {
                    EXPECT_EQ(left, before) << what;
                }
                EXPECT_FALSE(std::filesystem::exists(path + ".tmp~")) << what;
            }
            if (target == Target::SizeLimit && !w.replaces) {
                EXPECT_EQ(platform::ReadWholeFile(path), before) << what;
            }
        }
    }
    EXPECT_EQ(access("/dev/full", F_OK), 0);
}

// A file written a piece at a time, by its name or as CreateNewFile made it, on a disk that fills: the piece
// that does not go in whole is cut off, and the pieces after it that fit go on from where the file ended.
TEST(Files, AnAppendCutShortIsCutOffAndTheFileGoesOnAfterIt) {
    const struct {
        const char* name;
        std::string earlier;  // what the file held before
        bool created;
    } cases[] = {
        {.name = "byName", .earlier = "a\n", .created = false},
        {.name = "created", .earlier = "", .created = true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        platform::TempFolder dir;
        std::string path = dir.PathOf("log.csv");
        if (!c.created) dir.Write("log.csv", c.earlier);
        platform::AppendingFile file = platform::OpenAppending(path, c.created);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.Append("b\n"));
        EXPECT_EQ(file.Size(), static_cast<long long>(c.earlier.size() + 2));
        {
            const platform::FileSizeLimit full(c.earlier.size() + 5);
            EXPECT_FALSE(file.Append("cccc\n"));
            EXPECT_TRUE(file.Append("d\n"));
        }
        EXPECT_TRUE(file.Close());
        EXPECT_EQ(platform::ReadWholeFile(path), c.earlier + "b\nd\n");
    }
}

// A name the tool made never takes the file that has it: the next free number goes before the file name's
// extension (never into a folder's name), a link at the name is not followed, and the file keeps its text.
TEST(Files, ANewFileNeverReplacesOneAndTakesTheNextFreeNumber) {
    platform::TempFolder dir;
    std::filesystem::create_directories(dir.PathOf("run.v2"));
    ASSERT_EQ(symlink("/dev/full", dir.PathOf("full.csv").c_str()), 0);
    const struct {
        const char* given;
        std::vector<std::string> created;
    } cases[] = {
        {"SBLOG1.csv", {"SBLOG1.csv", "SBLOG1-2.csv", "SBLOG1-3.csv"}},
        {"run.v2/log", {"run.v2/log", "run.v2/log-2", "run.v2/log-3"}},
        {"full.csv", {"full-2.csv", "full-3.csv", "full-4.csv"}},
    };
    for (const auto& c : cases) {
        for (size_t k = 0; k < c.created.size(); ++k) {
            std::string path = dir.PathOf(c.given);
            ASSERT_EQ(platform::WriteNewFile(path, std::to_string(k)), platform::FileWrite::Written)
                << c.given;
            EXPECT_EQ(path, dir.PathOf(c.created[k]));
        }
        for (size_t k = 0; k < c.created.size(); ++k)
            EXPECT_EQ(platform::ReadWholeFile(dir.PathOf(c.created[k])), std::to_string(k)) << c.created[k];
    }
    std::string missing = dir.PathOf("no/such.csv");
    EXPECT_EQ(platform::CreateNewFile(missing), nullptr);
    EXPECT_EQ(missing, dir.PathOf("no/such.csv"));
}

// Two writers replace one file at once with no lock between them (two tools that do not share one), while
// a third process reads it: every replace succeeds and every read finds one whole content, since each writer
// writes a temporary file of its own and renames it over the file.
TEST(Files, TwoWritersReplacingOneFileAtOnceNeverTearIt) {
    platform::TempFolder dir;
    const std::string path = dir.PathOf("TVK_RAZA2.ini");
    constexpr int kReplaces = 400;
    constexpr size_t kSize = 16384;
    ASSERT_TRUE(platform::ReplaceWholeFile(path, std::string(kSize, 'a')));
    // Each child's exit code: how many of its steps went wrong.
    auto child = [](const std::function<int()>& steps) {
        std::fflush(nullptr);
        const pid_t pid = fork();
        if (pid == 0) _exit(std::min(steps(), 100));
        return pid;
    };
    auto writer = [&](char mark) {
        return child([&, mark] {
            int failed = 0;
            for (int i = 0; i < kReplaces; ++i)
                failed += platform::ReplaceWholeFile(path, std::string(kSize, char(mark + i % 8))) ? 0 : 1;
            return failed;
        });
    };
    const pid_t reader = child([&] {
        int torn = 0;
        for (int i = 0; i < 4 * kReplaces; ++i) {
            const std::string bytes = platform::ReadWholeFile(path);
            if (bytes.size() != kSize || bytes.find_first_not_of(bytes.front()) != std::string::npos) ++torn;
        }
        return torn;
    });
    const pid_t first = writer('A'), second = writer('a');
    for (const auto& [pid, what] : {std::pair{first, "replaces failed"}, std::pair{second, "replaces failed"},
                                    std::pair{reader, "reads found a torn file"}}) {
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0) << what;
    }
}

TEST(Files, TheTextsThatNameAFileNotWritten) {
    EXPECT_EQ(platform::FileNotWrittenText("/a/b.csv"), "File [/a/b.csv] can't be written.");
    EXPECT_EQ(platform::FileFailureText("Data file could't open", "b.csv"),
              "Data file could't open\nFile [b.csv] can't be written.");
    EXPECT_EQ(platform::OptionNotSavedText("TVK_RAZA2.ini"),
              "File [TVK_RAZA2.ini] can't be written.\nThe setting holds only until the tool is closed.");
}
