/*
 * Checks the pure configuration rules with table-driven gtest cases. The areas covered are
 * destination texts, decoding or refusing the gauge's version block, the version and chip texts,
 * configuration keys, remembered-configuration text, list row texts, the choice of SBS record for
 * a memory record, and the advice shown when SBS_STD.bin is missing from the start folder. Each
 * table row becomes its own named test. Only the StartPlace test touches disk, through a temporary
 * folder.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/config/ConfigRules.h"
#include "platform/TempFolder.h"

namespace {

// The zero-initialised ST_INFO leaves every unset field empty, so a record built with the default
// subVer has no sub-version text.
ST_INFO Info(const char* device, const char* customer, const char* destination, const char* model,
             const char* ver, const char* subVer = "") {
    ST_INFO info{};
    SetFieldText(info.Device, device);
    SetFieldText(info.Customer, customer);
    SetFieldText(info.Destination, destination);
    SetFieldText(info.Model, model);
    SetFieldText(info.ver, ver);
    SetFieldText(info.sub_ver, subVer);
    return info;
}

// ---- Destinations ----

struct DestCase {
    const char* text;
    int dest;
};

class DestinationText : public ::testing::TestWithParam<DestCase> {};

// The table shows the lookup is on the whole text: a name with a suffix, a hyphenated name written
// with a blank, and the empty text all give 17. Several different texts can share one destination,
// as three do for 11.
TEST_P(DestinationText, GivesItsDestination) { EXPECT_EQ(DestFromText(GetParam().text), GetParam().dest); }

INSTANTIATE_TEST_SUITE_P(
    Table, DestinationText,
    ::testing::Values(DestCase{"Corvane", 0}, DestCase{"TAMBER", 1}, DestCase{"wisp", 2}, DestCase{"Nolt", 3},
                      DestCase{"Kerf", 4}, DestCase{"Glenmor", 5}, DestCase{"Pryn", 6},
                      DestCase{"Bracken", 7}, DestCase{"Vuj", 8}, DestCase{"Pryn-Slateware", 9},
                      DestCase{"YunDo", 10}, DestCase{"Pikeling", 11}, DestCase{"Sample", 11},
                      DestCase{"MySampleLab", 11}, DestCase{"TLAW", 12}, DestCase{"YEB", 13},
                      DestCase{"JOT", 14}, DestCase{"QUIL", 15}, DestCase{"Morrowin", 16}, DestCase{"", 17},
                      DestCase{"Tamber2", 17}, DestCase{"Pikeling-X", 17}, DestCase{"Pryn Slateware", 17}));

// ---- Version block ----

struct BlockCase {
    // The name generator below uses this as the test name, so it may contain only letters, digits
    // and underscores.
    const char* name;
    std::vector<uint8_t> bytes;
    VERSION_BLOCK_RESULT result;
    const char* subVersionText;  // when OK
    const char* key;             // when OK: key with the model group
};

class VersionBlock : public ::testing::TestWithParam<BlockCase> {};

TEST_P(VersionBlock, DecodesOrRefuses) {
    const BlockCase& c = GetParam();
    ST_VERSION_INFO info;
    info.major = 0x77;  // must stay untouched by a refused block
    const VERSION_BLOCK_RESULT result =
        DecodeVersionBlock(c.bytes.data(), static_cast<int>(c.bytes.size()), info);
    ASSERT_EQ(result, c.result);
    // SHORT and INVALID blocks stop after the sentinel check; the texts and the key are compared
    // only for blocks that decode.
    if (result != VERSION_BLOCK_OK) {
        EXPECT_EQ(info.major, 0x77);
        return;
    }
    EXPECT_EQ(SubVersionText(info.subVersion), c.subVersionText);
    // The key is built with the decoded modelGroup, so it checks the device, customer,
    // destination, model, version and sub-version parts together.
    EXPECT_EQ(MakeVersionKey(info, info.modelGroup), c.key);
}

// The rows fix the length rules. Fewer than four bytes is SHORT, and four bytes decode with no
// sub-version. Extended-device blocks need a seventh byte, so six bytes are SHORT there. A table
// index beyond a table's end, such as 20 for pcModel_tbl whose last entry is 19, is INVALID rather
// than clamped.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionBlock,
    ::testing::Values(
        BlockCase{"DefaultGauge",
                  {0x05, 0x01, 0x01, 0x16, 0x1A, 0xFF, 0xFF},
                  VERSION_BLOCK_OK,
                  "1A",
                  "GLX7-N_KVR_Tamber_MXQ_1.05_1A"},
        BlockCase{"SubVersionTwoBytes",
                  {0x05, 0x01, 0x01, 0x16, 0x34, 0x12},
                  VERSION_BLOCK_OK,
                  "1234",
                  "GLX7-N_KVR_Tamber_MXQ_1.05_1234"},
        BlockCase{"SubVersionThreeDigits",
                  {0x05, 0x01, 0x01, 0x16, 0x00, 0x01},
                  VERSION_BLOCK_OK,
                  "100",
                  "GLX7-N_KVR_Tamber_MXQ_1.05_100"},
        BlockCase{"FourBytesNoSubVersion",
                  {0x10, 0x02, 0x02, 0x04},
                  VERSION_BLOCK_OK,
                  "",
                  "GLX7-M_STD_Tamber_MXR_2.10"},
        BlockCase{"FiveBytesSubVersionIsByte4",
                  {0x00, 0x01, 0x0D, 0x21, 0x07},
                  VERSION_BLOCK_OK,
                  "7",
                  "GLX7-L_Quorra_Tamber_Common_1.00_7"},
        BlockCase{"ZeroSubVersionHasNoText",
                  {0x05, 0x01, 0x00, 0x16, 0x00, 0xFF},
                  VERSION_BLOCK_OK,
                  "",
                  "GLX7-N_KVR_Corvane_None_1.05"},
        BlockCase{"ExtendedDevice",
                  {0x03, 0x01, 0x13, 0x1F, 0x00, 0xFF, 0x07},
                  VERSION_BLOCK_OK,
                  "",
                  "GLW7-C_KVR_Morrowin_None_1.03"},
        BlockCase{"PcModel20", {0x05, 0x01, 20, 0x16, 0x1A, 0xFF}, VERSION_BLOCK_INVALID, "", ""},
        BlockCase{"PackMaker12", {0x05, 0x01, 0x01, 0xC6}, VERSION_BLOCK_INVALID, "", ""},
        BlockCase{
            "ExtendedDevice9", {0x05, 0x01, 0x01, 0x1F, 0x00, 0xFF, 0x09}, VERSION_BLOCK_INVALID, "", ""},
        BlockCase{"ThreeBytes", {0x05, 0x01, 0x01}, VERSION_BLOCK_SHORT, "", ""},
        BlockCase{"Empty", {}, VERSION_BLOCK_SHORT, "", ""},
        BlockCase{"ExtendedWithoutByte6", {0x05, 0x01, 0x01, 0x1F, 0x00, 0xFF}, VERSION_BLOCK_SHORT, "", ""}),
    [](const ::testing::TestParamInfo<BlockCase>& info) { return info.param.name; });

// The minor version prints as two hex digits. A sub-version prints in hex with no leading zeros
// and is empty for 0. A model group without a text of its own falls back to "None".
TEST(VersionBlockText, FormatsAsTheGaugeShowsThem) {
    EXPECT_EQ(VersionText(1, 5), "1.05");
    EXPECT_EQ(VersionText(0x10, 0x0A), "10.0A");
    EXPECT_EQ(SubVersionText(0), "");
    EXPECT_EQ(SubVersionText(0x1A), "1A");
    EXPECT_EQ(SubVersionText(0x100), "100");
    EXPECT_EQ(SubVersionText(0x1234), "1234");
    EXPECT_EQ(SubVersionText(0x0F00), "F00");
    EXPECT_EQ(ModelGroupText(1), "MXQ");
    EXPECT_EQ(ModelGroupText(2), "MXR");
    EXPECT_EQ(ModelGroupText(13), "Common");
    EXPECT_EQ(ModelGroupText(12), "None");
}

// Entries at fixed indices are pinned, so inserting or removing a table entry that shifts them
// fails here.
TEST(VersionBlockTables, HaveTheirSizesAndEnds) {
    EXPECT_STREQ(pcModel_tbl[19], "Morrowin");
    EXPECT_STREQ(pcModel_tbl[10], "Pryn-Slateware");
    EXPECT_STREQ(packMaker_tbl[9], "FerroSTD");
    EXPECT_STREQ(device_tbl[14], "GLW7-A");
    EXPECT_STREQ(device_tbl[15], "Other");
    EXPECT_STREQ(extDevice_tbl[8], "GLW7-B");
}

TEST(ChipModel, SecondPassTexts) {
    // Only device and extDevice are set. readVersion true is the "Read from FGIC" pass, in which
    // some chips that the start-up pass names (device 11, extended 7) come back as "None".
    auto chip = [](int device, int ext, bool readVersion) {
        ST_VERSION_INFO info;
        info.device = device;
        info.extDevice = ext;
        return ChipModelText(info, readVersion);
    };
    EXPECT_EQ(chip(1, 9, false), "Lumen");    // GLX7-L
    EXPECT_EQ(chip(6, 9, true), "Nova");      // GLX7-N, also for Read from FGIC
    EXPECT_EQ(chip(11, 9, false), "Kite");    // GLX7-K
    EXPECT_EQ(chip(11, 9, true), "None");     // not for Read from FGIC
    EXPECT_EQ(chip(15, 3, false), "Umber");   // GLX7-U (extended)
    EXPECT_EQ(chip(15, 7, false), "Cobalt");  // GLW7-C (extended)
    EXPECT_EQ(chip(15, 7, true), "None");
    EXPECT_EQ(chip(0, 9, false), "None");  // GLX7-A
}

// ---- Keys, names and rows ----

TEST(ConfigKey, JoinsTheFieldsAndAddsTheSubVersion) {
    // The key joins the fields with '_' and appends the sub-version only when it is not empty. An
    // empty device leaves the key starting with '_'.
    EXPECT_EQ(MakeConfigKey(Info("GLX7-N", "KVR", "Tamber", "MXQ", "1.05", "1A")),
              "GLX7-N_KVR_Tamber_MXQ_1.05_1A");
    EXPECT_EQ(MakeConfigKey(Info("GLX7-L", "STD", "Wisp", "None", "2.00")), "GLX7-L_STD_Wisp_None_2.00");
    EXPECT_EQ(MakeConfigKey(Info("", "STD", "Corvane", "None", "1.00")), "_STD_Corvane_None_1.00");
}

// memset fills all 16 bytes, leaving no terminator, so the key must read at most the field's size
// and not run into the next field.
TEST(ConfigKey, FieldsWithoutTerminatorStayInsideTheirField) {
    ST_INFO info = Info("GLX7-N", "KVR", "Tamber", "MXQ", "1.05");
    std::memset(info.Device, 'D', sizeof info.Device);  // 16 bytes, no terminator
    EXPECT_EQ(MakeConfigKey(info), std::string(16, 'D') + "_KVR_Tamber_MXQ_1.05");
}

// A .bin name is cut at its last '#' ("A#B#C.bin" gives "A#B"). Without '#', only the final
// extension is dropped ("2.00" keeps its dot). A name without a dot is unchanged, and CSV names
// (true) are kept whole.
TEST(RememberedText, CutsTheMemoryFileName) {
    EXPECT_EQ(RememberedConfigText("GLX7-N_KVR_Tamber_MXQ_1.05_1A#MEM.bin", false),
              "GLX7-N_KVR_Tamber_MXQ_1.05_1A");
    EXPECT_EQ(RememberedConfigText("A#B#C.bin", false), "A#B");
    EXPECT_EQ(RememberedConfigText("GLX7-L_STD_Wisp_None_2.00.bin", false), "GLX7-L_STD_Wisp_None_2.00");
    EXPECT_EQ(RememberedConfigText("NoDot", false), "NoDot");
    EXPECT_EQ(RememberedConfigText("GLX7-N_User_Sample_1.05_1A_mem.csv", true),
              "GLX7-N_User_Sample_1.05_1A_mem.csv");
}

// Target rows put the destination before the customer. Sub-versions "0" and "1" are left out like
// an empty one. The CSV memory file name is built from the device, version and sub-version around
// fixed parts.
TEST(RowText, TargetAndUserRows) {
    EXPECT_EQ(TargetRowText(Info("GLX7-N", "KVR", "Tamber", "MXQ", "1.05", "1A")),
              "GLX7-N Tamber KVR MXQ 1.05 1A");
    EXPECT_EQ(TargetRowText(Info("GLX7-N", "KVR", "Tamber", "MXQ", "1.05", "0")),
              "GLX7-N Tamber KVR MXQ 1.05");
    EXPECT_EQ(TargetRowText(Info("GLX7-N", "KVR", "Tamber", "MXQ", "1.05", "1")),
              "GLX7-N Tamber KVR MXQ 1.05");
    ST_CSV_INFO csv{};
    SetFieldText(csv.Device, "GLX7-N");
    SetFieldText(csv.Version, "1.05");
    SetFieldText(csv.SubVersion, "1A");
    EXPECT_EQ(UserRowText(csv), "GLX7-N 1.05 1A");
    EXPECT_EQ(UserCsvMemFileName(csv), "GLX7-N_User_Sample_1.05_1A_mem.csv");
}

// ---- SBS choice ----

struct SbsCase {
    const char* name;
    std::vector<ST_INFO> sbs;
    ST_INFO mem;
    int expected;  // index into sbs, -1 none
};

class SbsChoice : public ::testing::TestWithParam<SbsCase> {};

// ChooseSbsRecord returns an index into the SBS array, or -1 when no record fits.
TEST_P(SbsChoice, TakesTheGreatestNotAboveTheMemoryVersion) {
    const SbsCase& c = GetParam();
    EXPECT_EQ(ChooseSbsRecord(c.sbs.data(), static_cast<int>(c.sbs.size()), c.mem), c.expected);
}

ST_INFO N(const char* ver, const char* sub) { return Info("GLX7-N", "KVR", "Tamber", "MXQ", ver, sub); }
// An empty device marks an SBS record that fits any device; it is tried only as a fallback.
ST_INFO AnyDevice(const char* ver, const char* sub) { return Info("", "KVR", "Tamber", "MXQ", ver, sub); }

// The rows pin the choice. Only records with the memory's customer, destination, model and device
// count, and version is compared first. A lower version beats a same-version record with a greater
// sub-version, but such a record is still taken when nothing lower exists. Sub-versions compare as
// hex, so with a memory "F", "A" wins over "9" and "10" is above. Device-empty records are tried
// when no same-device record fits. Example, ListOrderDoesNotMatter with memory 1.05/3: 1.06 is
// above, 1.05/5 has a greater sub-version, and 1.05/1 fits, giving index 2.
INSTANTIATE_TEST_SUITE_P(
    Table, SbsChoice,
    ::testing::Values(
        SbsCase{"SameVersionLowerSubVersion",
                {N("1.05", "1"), N("1.05", "5"), N("1.06", "0")},
                N("1.05", "3"),
                0},
        SbsCase{"FirstCandidateHasGreaterSubVersion", {N("1.05", "5"), N("1.06", "0")}, N("1.05", "3"), 0},
        SbsCase{
            "ListOrderDoesNotMatter", {N("1.06", "0"), N("1.05", "5"), N("1.05", "1")}, N("1.05", "3"), 2},
        SbsCase{"LowerVersion", {N("1.03", "0"), N("1.05", "0")}, N("1.04", "0"), 0},
        SbsCase{"AllLowerTakesTheLast", {N("1.01", ""), N("1.03", "2"), N("1.02", "")}, N("1.09", ""), 1},
        SbsCase{"OnlyGreaterTriesAnyDevice", {N("1.03", "0"), AnyDevice("1.00", "")}, N("1.02", "0"), 1},
        SbsCase{"OnlyGreaterEverywhereFails", {N("1.03", "0"), AnyDevice("1.04", "")}, N("1.02", "0"), -1},
        SbsCase{"ExactSubVersion", {N("1.05", "1"), N("1.05", "1A"), N("1.05", "20")}, N("1.05", "1A"), 1},
        SbsCase{"SubVersionReadAsHex", {N("1.05", "9"), N("1.05", "A"), N("1.05", "10")}, N("1.05", "F"), 1},
        SbsCase{"GroupWithoutGreaterTakesItsLast",
                {N("1.05", "1"), N("1.05", "2"), N("1.07", "")},
                N("1.05", "9"),
                1},
        SbsCase{
            "PrecedingVersionBeforeGreaterSubVersion", {N("1.04", "0"), N("1.05", "5")}, N("1.05", "3"), 0},
        SbsCase{"OtherCustomerIsNoCandidate",
                {Info("GLX7-N", "STD", "Tamber", "MXQ", "1.05", "1A"), N("1.00", "")},
                N("1.05", "1A"),
                1},
        SbsCase{"OtherDeviceIsNoCandidate",
                {Info("GLX7-L", "KVR", "Tamber", "MXQ", "1.05", "1A"), AnyDevice("1.05", "")},
                N("1.05", "1A"),
                1},
        SbsCase{"MemoryWithoutDeviceUsesAnyDevice",
                {N("1.00", ""), AnyDevice("1.00", "")},
                AnyDevice("1.00", ""),
                1},
        SbsCase{"NoRecords", {}, N("1.05", ""), -1}),
    [](const ::testing::TestParamInfo<SbsCase>& info) { return info.param.name; });

// ---- Where the tool was started ----

START_PLACE Place(const char* app, bool appHolds, const char* program, bool programHolds,
                  const char* runScript = "") {
    // The program name is fixed for every case, so the expected cd lines end with the same
    // program.
    return {app, appHolds, program, "TVK_RAZA2", programHolds, runScript};
}

constexpr const char* kBuild = "/home/u/tvk/build-release/appfolder";

struct StartCase {
    const char* name;
    START_PLACE place;
    const char* advice;  // after the system's text and a blank line; "" for none
};

class StartFolder : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartFolder, TheBoxKeepsTheSystemsTextAndNamesTheToolsOwnFolder) {
    const StartCase& c = GetParam();
    EXPECT_EQ(StartFolderAdvice(c.place), c.advice);
    const std::string box = SbsStdInvalidText(c.place);
    // Without advice, the box is the system's text alone. With advice, the advice follows the
    // system's text after one blank line.
    EXPECT_EQ(box, *c.advice ? std::string(kSbsStdInvalid) + "\n\n" + c.advice : std::string(kSbsStdInvalid));
}

// Advice appears only when the start folder lacks SBS_STD.bin, differs from the program's folder,
// and the program's folder has the file. The run script is named relative to the start folder when
// it lies inside it and absolute otherwise. A folder with a blank and a quote is single-quoted,
// with the quote written as '\''.
INSTANTIATE_TEST_SUITE_P(
    Cases, StartFolder,
    ::testing::Values(
        StartCase{"FromTheSourceTree",
                  Place("/home/u/tvk", false, kBuild, true, "/home/u/tvk/scripts/run.sh"),
                  "The tool reads its files from the folder it is started in (/home/u/tvk), which has no "
                  "configuration/sbs/SBS_STD.bin. Its own folder has one; start it there:\n"
                  "    cd /home/u/tvk/build-release/appfolder && ./TVK_RAZA2\n"
                  "or run scripts/run.sh (it builds and starts the tool)."},
        StartCase{"RunScriptOutsideTheCurrentFolder",
                  Place("/tmp", false, kBuild, true, "/home/u/tvk/scripts/run.sh"),
                  "The tool reads its files from the folder it is started in (/tmp), which has no "
                  "configuration/sbs/SBS_STD.bin. Its own folder has one; start it there:\n"
                  "    cd /home/u/tvk/build-release/appfolder && ./TVK_RAZA2\n"
                  "or run /home/u/tvk/scripts/run.sh (it builds and starts the tool)."},
        StartCase{"CopiedFolderWithBlanks", Place("/home/u", false, "/home/u/my tool's folder", true),
                  "The tool reads its files from the folder it is started in (/home/u), which has no "
                  "configuration/sbs/SBS_STD.bin. Its own folder has one; start it there:\n"
                  "    cd '/home/u/my tool'\\''s folder' && ./TVK_RAZA2"},
        // SBS_STD.bin is there but cannot be read: the folder is right, the file is not.
        StartCase{"TheFolderHoldsTheFile", Place("/home/u/work", true, kBuild, true), ""},
        StartCase{"StartedInItsOwnFolder", Place(kBuild, false, kBuild, true), ""},
        StartCase{"ItsOwnFolderHasNoFileEither", Place("/home/u/tvk", false, kBuild, false), ""},
        StartCase{"ProgramUnknown", Place("/home/u/tvk", false, "", false), ""}),
    [](const ::testing::TestParamInfo<StartCase>& info) { return info.param.name; });

// The files decide: the program's folder holds SBS_STD.bin, the build's sources the run script.
TEST(StartPlace, IsLookedAtOnDisk) {
    platform::TempFolder dir;
    dir.Write("scripts/run.sh", "#!/bin/sh\n");
    dir.Write("build-release/appfolder/configuration/sbs/SBS_STD.bin", "x");
    const std::string program = dir.PathOf("build-release/appfolder/TVK_RAZA2");
    // Starting from the temporary root, the root lacks the file while the program's folder has it.
    // The run script is found under the root, so the advice names it relatively.
    const START_PLACE fromSources = StartPlaceOf(dir.Path(), program);
    EXPECT_FALSE(fromSources.appFolderHolds);
    EXPECT_TRUE(fromSources.programFolderHolds);
    EXPECT_EQ(fromSources.programFolder, dir.PathOf("build-release/appfolder"));
    EXPECT_EQ(fromSources.programName, "TVK_RAZA2");
    EXPECT_EQ(fromSources.runScript, dir.PathOf("scripts/run.sh"));
    EXPECT_NE(StartFolderAdvice(fromSources).find("\nor run scripts/run.sh "), std::string::npos);

    // The same program started in its own folder finds the file there and gets no advice.
    const START_PLACE inItsFolder = StartPlaceOf(dir.PathOf("build-release/appfolder"), program);
    EXPECT_TRUE(inItsFolder.appFolderHolds);
    EXPECT_EQ(StartFolderAdvice(inItsFolder), "");
    // This process: its program file is the test program.
    EXPECT_EQ(ThisStartPlace(dir.Path()).programName, "tvk_app_config_rules_tests");
}

}  // namespace
