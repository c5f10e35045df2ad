// Whole-file reads and the letter case of the tool's own texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/Files.h"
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
