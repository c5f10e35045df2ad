/*
 * Tests the platform's shared-library loader, its application-folder paths and its leading-number
 * readers. The library is followed through load, symbol lookup, move and unload, and through a
 * load of a file that does not exist. The folder is first set by hand, then taken from the working
 * directory. The number cases cover prefixes, trailing text, empty text and overflow.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>

#include "platform/AppFolder.h"
#include "platform/Library.h"
#include "platform/Numbers.h"
#include "platform/TempFolder.h"

namespace platform {
namespace {

TEST(Library, LoadsFindsAndReleases) {
    Library lib;
    ASSERT_EQ(lib.Load(TVK_TEST_PLUGIN), 1) << lib.Error();
    auto answer = lib.Function<int (*)()>("tvk_test_answer");
    ASSERT_NE(answer, nullptr);
    EXPECT_EQ(answer(), 42);
    EXPECT_EQ(lib.Symbol("tvk_test_missing"), nullptr);
    EXPECT_TRUE(lib.Loaded());

    // After the move only the new object holds the library, and the moved-from one reports it is
    // not loaded.
    Library moved = std::move(lib);
    EXPECT_FALSE(lib.Loaded());
    EXPECT_TRUE(moved.Loaded());
    moved.Unload();
    EXPECT_FALSE(moved.Loaded());
    // Once unloaded, a symbol that was found before is no longer found.
    EXPECT_EQ(moved.Symbol("tvk_test_answer"), nullptr);
}

TEST(Library, MissingFileFailsWithAReason) {
    TempFolder folder;
    Library lib;
    EXPECT_EQ(lib.Load(folder.PathOf("libNothing.so")), 0);
    EXPECT_FALSE(lib.Loaded());
    EXPECT_FALSE(lib.Error().empty());
}

TEST(AppFolder, JoinsWithSlashAndTakesExtensionsFromTheNameOnly) {
    SetAppFolder("/opt/tvk/");
    EXPECT_EQ(AppFolder(), "/opt/tvk");
    EXPECT_EQ(PathIn("TVK_RAZA2.ini"), "/opt/tvk/TVK_RAZA2.ini");
    EXPECT_EQ(PathIn("configuration/sbs/SBS_STD.bin"), "/opt/tvk/configuration/sbs/SBS_STD.bin");
    // The dot in "v1.2" belongs to a folder, so a name without a dot of its own has no extension.
    EXPECT_EQ(ExtensionOf("/data/v1.2/image"), "");
    EXPECT_EQ(ExtensionOf("/data/v1.2/image.MOT"), "MOT");
    EXPECT_EQ(ExtensionOf("a.tar.gz"), "gz");
    EXPECT_EQ(FileNameOf("/data/v1.2/image.mot"), "image.mot");

    TempFolder folder;
    auto before = std::filesystem::current_path();
    // The working directory is switched only around InitAppFolder and restored at once, so later
    // tests keep theirs.
    std::filesystem::current_path(folder.Path());
    InitAppFolder();
    std::filesystem::current_path(before);
    EXPECT_EQ(AppFolder(), std::filesystem::canonical(folder.Path()).string());
}

struct NumberCase {
    const char* text;
    int base;
    int value;
};

TEST(Numbers, ReadLeadingNumbersLikeTheCRuntime) {
    // "0B" in base 16 reads 11, "ff" in base 10 reads no digit and gives 0, and out-of-range text
    // clamps to INT_MAX or INT_MIN.
    const NumberCase cases[] = {{"0B", 16, 11},
                                {"16", 16, 0x16},
                                {"0x16", 16, 0x16},
                                {" -7z", 10, -7},
                                {"", 10, 0},
                                {"zz", 16, 0},
                                {"1234", 10, 1234},
                                {"ff", 10, 0},
                                {"99999999999", 10, INT_MAX},
                                {"-99999999999", 10, INT_MIN}};
    for (const NumberCase& c : cases) EXPECT_EQ(ParseInt(c.text, c.base), c.value) << c.text;
    EXPECT_DOUBLE_EQ(ParseDouble("1.5x"), 1.5);
    EXPECT_DOUBLE_EQ(ParseDouble(" .5"), 0.5);
    EXPECT_DOUBLE_EQ(ParseDouble("abc"), 0.0);
    EXPECT_TRUE(HasNumber(" 1"));
    // A lone sign has no digit after it, so it is not a number.
    EXPECT_FALSE(HasNumber("-"));
}

}  // namespace
}  // namespace platform
