// Packages: building, reading, checking, release and many-files runs, the output names and the SUM tool.
#include <cstring>
#include <filesystem>

#include "link/GaugeProtocol.h"
#include "update/fwupdate/FwFiles.h"
#include "update/fwupdate/tests/FwWorld.h"

using fwpkg::Record;
using namespace fwtest;

namespace {

// Key defaults to 3 and version to 1.2; makeTen stays false and count stays empty.
FW_ENTRY Entry(const std::string& files, const std::string& key = "3", const std::string& version = "1.2") {
    return FW_ENTRY{.files = files, .key = key, .version = version};
}

// Builds a package from the sample files with key 3 and writes it to name; returns its path.
std::string BuildPackage(FwWorld& w, CFwUpdateDoc& doc, const std::string& name = "pkg_00000.bin") {
    // The key and version are set on the package directly, bypassing the entry parsing. EXPECT
    // lets a failed step still return the path, so the caller's checks report the failure.
    w.WriteSampleFiles();
    fwpkg::CFwPackage& p = doc.Package();
    p.key = 3;
    p.major = 1;
    p.minor = 2;
    EXPECT_TRUE(p.LoadFile(doc.Names("fw.mot fixed.mot"))) << w.ui.LastText();
    EXPECT_TRUE(p.MakeRecord());
    const std::string path = w.dir.PathOf(name);
    EXPECT_EQ(p.WritePackage(path), fwpkg::WriteExit::Written);
    return path;
}

// Adds 32-bit little-endian words from start while a whole word ends at or before endInclusive,
// wrapping mod 2^32. For example, 0..0xD7FF adds 0xD800 / 4 = 13824 words; a trailing partial word
// is ignored.
uint32_t WordSum(const std::vector<uint8_t>& image, uint32_t start, uint32_t endInclusive) {
    uint32_t sum = 0;
    for (uint32_t a = start; a + 3 <= endInclusive; a += 4)
        sum += image[a] | image[a + 1] << 8 | uint32_t(image[a + 2]) << 16 | uint32_t(image[a + 3]) << 24;
    return sum;
}

// Overwrites one byte of one record in the file at kHeaderBytes + record * kRecordBytes + offset.
// With fixChecksum the record's byte 31 is recomputed, so the reader fails on the intended field
// rather than on the sum.
void PatchRecord(const std::string& path, int record, int offset, uint8_t value, bool fixChecksum) {
    std::string bytes = platform::ReadWholeFile(path);
    const size_t at = size_t(fwpkg::kHeaderBytes + record * fwpkg::kRecordBytes);
    bytes[at + size_t(offset)] = char(value);
    if (fixChecksum) {
        Record r;
        std::memcpy(r.data(), bytes.data() + at, r.size());
        bytes[at + 31] = char(fwpkg::RecordChecksum(r));
    }
    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

}  // namespace

TEST(FwPackage, BuildsKeyEraseAndDataRecordsWithSums) {
    FwWorld w;
    CFwUpdateDoc doc;
    BuildPackage(w, doc);
    const fwpkg::CFwPackage& p = doc.Package();
    // Sums: the words up to and including each SUM word add up to 0.
    EXPECT_EQ(WordSum(p.code, 0, 0xD7FF), 0u);
    EXPECT_EQ(WordSum(p.code, 0xD800, 0xD9FF), 0u);
    // Record 0 is the key record: its address field holds the key (3) and its length is 16.
    const Record& key = p.records[0];
    EXPECT_EQ(fwpkg::RecordAddress(key), 3u);
    EXPECT_EQ(fwpkg::RecordLength(key), 16);
    const uint8_t* row = gauge::FwKeyRow(true, 3);
    // Its first payload byte is the first Fixed byte XORed with the first byte of the key's table
    // row.
    EXPECT_EQ(key[8], uint8_t(p.code[0xD800] ^ row[0]));
    // Erase records: the 54 firmware blocks, then the Fixed block (0xD800 / 1024 = 54).
    for (int b = 0; b <= 54; ++b) {
        // Erase record b carries block number b and length 3.
        EXPECT_EQ(fwpkg::RecordAddress(p.records[size_t(1 + b)]), uint32_t(b));
        EXPECT_EQ(fwpkg::RecordLength(p.records[size_t(1 + b)]), 3);
    }
    // Index 56 comes after 1 key record and 55 erase records, so this is the first data record.
    const Record& first = p.records[56];
    EXPECT_EQ(fwpkg::RecordAddress(first), 0x1000u);
    EXPECT_EQ(fwpkg::RecordLength(first), 20);
    // Every record carries the index of the last record, and its 32 bytes sum to 0 mod 256.
    for (const Record& r : p.records) {
        ASSERT_EQ(fwpkg::RecordLast(r), int(p.records.size()) - 1);
        uint8_t sum = 0;
        for (uint8_t b : r) sum = uint8_t(sum + b);
        ASSERT_EQ(sum, 0);
    }
    // The header size is 32 bytes per record, and version 1.2 is stored as 0x0102: major in the
    // high byte, minor in the low.
    EXPECT_EQ(p.header.size, p.records.size() * 32);
    EXPECT_EQ(p.header.packageVersion, 0x0102);
}

TEST(FwPackage, ReadsBackWhatItBuilt) {
    FwWorld w;
    CFwUpdateDoc doc;
    const std::string path = BuildPackage(w, doc);
    const std::vector<uint8_t> code = doc.Package().code;
    const std::vector<Record> records = doc.Package().records;
    fwpkg::CFwPackage& p = doc.Package();
    // Key 9 is set beforehand, so ending with 3 proves the key came from the file.
    p.key = 9;
    ASSERT_TRUE(p.ReadFile(path)) << w.ui.LastText();
    ASSERT_TRUE(p.MakeBinary()) << w.ui.LastText();
    EXPECT_EQ(p.key, 3);
    EXPECT_EQ(p.records, records);
    EXPECT_TRUE(std::equal(code.begin(), code.end(), p.code.begin()));
    // The loaded flags are rebuilt from the records read: firmware and Fixed present, q7v absent.
    EXPECT_TRUE(p.loaded.firmware && p.loaded.fixed && !p.loaded.q7v);
    EXPECT_EQ(p.major, 1);
    EXPECT_EQ(p.minor, 2);
    w.ui.ClearRecord();
    EXPECT_TRUE(doc.OnBtnVerification(Entry("pkg_00000.bin")));
    // The dump prints the version both in decimal and in hex: 258 is 0x0102.
    EXPECT_NE(
        w.ui.LastText().find("Signature\t\t = BTFW\nHeaderVersion\t = 100 (0x0064)\nPackageVersion\t = 258 "
                             "(0x0102)"),
        std::string::npos)
        << w.ui.LastText();
}

struct Damage {
    const char* name;
    int record;
    int offset;
    uint8_t value;
    bool fixChecksum;
    const char* message;
};

// Each case patches one byte of a fresh package and expects exactly the specific message, then
// "The file has problems.", with the records cleared. Only the first case leaves the checksum
// stale, so the sum check is what catches it.
TEST(FwPackage, ReadingRefusesDamagedPackages) {
    const Damage cases[] = {
        {.name = "payload byte",
         .record = 70,
         .offset = 12,
         .value = 0x00,
         .fixChecksum = false,
         .message = "SUM error ! (Record 70)"},
        {.name = "erase address",
         .record = 6,
         .offset = 8,
         .value = 0x55,
         .fixChecksum = true,
         .message = "Data wrong ! (Record 6)"},
        {.name = "order",
         .record = 4,
         .offset = 2,
         .value = 9,
         .fixChecksum = true,
         .message = "Record order is wrong ! (Record 4)"},
        {.name = "last number",
         .record = 4,
         .offset = 0,
         .value = 9,
         .fixChecksum = true,
         .message = "Detect different record number ! (Record 4)"},
        {.name = "length",
         .record = 80,
         .offset = 7,
         .value = 21,
         .fixChecksum = true,
         .message = "Data length is wrong ! (Record 80)"},
        {.name = "key above 15",
         .record = 0,
         .offset = 4,
         .value = 16,
         .fixChecksum = true,
         .message = "Key number is wrong ! (Record 0)"},
        // Data that would run past the Fixed area's end.
        {.name = "address",
         .record = 80,
         .offset = 6,
         .value = 0x01,
         .fixChecksum = true,
         .message = "Address is wrong ! (Record 80)"},
    };
    for (const Damage& c : cases) {
        SCOPED_TRACE(c.name);
        // A new world per case keeps one case's patched file from reaching the next.
        FwWorld w;
        CFwUpdateDoc doc;
        const std::string path = BuildPackage(w, doc);
        PatchRecord(path, c.record, c.offset, c.value, c.fixChecksum);
        w.ui.ClearRecord();
        EXPECT_FALSE(doc.OnBtnVerification(Entry("pkg_00000.bin")));
        EXPECT_EQ(w.ui.Texts(), (std::vector<std::string>{c.message, "The file has problems."}));
        EXPECT_TRUE(doc.Package().records.empty());
    }
}

TEST(FwPackage, ReadingRefusesShortAndOverlongFiles) {
    FwWorld w;
    CFwUpdateDoc doc;
    const std::string path = BuildPackage(w, doc);
    std::string bytes = platform::ReadWholeFile(path);
    // short.bin lacks the last 5 bytes, and head.bin keeps only 20 bytes.
    w.dir.Write("short.bin", bytes.substr(0, bytes.size() - 5));
    w.dir.Write("head.bin", bytes.substr(0, 20));
    // 4,097 records that would each be well formed.
    fwpkg::CFwPackage big(fwpkg::LayoutFromStore());
    big.records.resize(4097);
    for (size_t n = 0; n < big.records.size(); ++n) {
        Record& r = big.records[n];
        r.fill(0xFF);
        // Bytes 0–1 hold 4096 as the last index and bytes 2–3 the record's own index n, so only
        // the count check should fail.
        r[0] = uint8_t(4096 & 0xFF), r[1] = uint8_t(4096 >> 8), r[2] = uint8_t(n), r[3] = uint8_t(n >> 8);
        r[4] = n == 0 ? 0 : 0x00, r[5] = n == 0 ? 0 : 0x10, r[6] = 0, r[7] = n == 0 ? 16 : 4;
        r[31] = fwpkg::RecordChecksum(r);
    }
    // Writing 4,097 records succeeds; only ReadFile enforces the 4,096 limit.
    ASSERT_EQ(big.WritePackage(w.dir.PathOf("big.bin")), fwpkg::WriteExit::Written);
    const std::pair<const char*, const char*> cases[] = {
        {"short.bin", "File size error !"},
        {"head.bin", "File read error !"},
        {"big.bin", "Too many records ! (more than 4096)"},
        {"missing.bin", "cann't open !"},
    };
    for (const auto& [name, message] : cases) {
        w.ui.ClearRecord();
        EXPECT_FALSE(doc.Package().ReadFile(w.dir.PathOf(name)));
        EXPECT_NE(w.ui.LastText().find(message), std::string::npos) << name << ": " << w.ui.LastText();
    }
}

TEST(FwPackage, LoaderRules) {
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        // An empty message means the load must succeed and leave no message shown.
        const char* message;  // "" loads
    };
    const Case cases[] = {
        {.name = "low firmware moved up",
         .files = {{"a.mot", MotText(0x0100, Pattern(16, 1), 1)}},
         .message = ""},
        {.name = "low then high",
         .files = {{"a.mot", MotText(0x0100, Pattern(16, 1), 1)},
                   {"b.mot", MotText(0x1800, Pattern(16, 1), 1)}},
         .message = ".mot file address error !"},
        {.name = "outside every area",
         .files = {{"a.mot", MotText(0xE000, Pattern(16, 1))}},
         .message = ".mot file address error !"},
        {.name = "past the Fixed end",
         .files = {{"a.mot", MotText(0xD9F8, Pattern(16, 1))}},
         .message = ".mot file address error !"},
        {.name = "S3",
         .files = {{"a.mot", "S30900001000010203E0\nS9030000FC\n"}},
         .message = ".mot file error ! (format wrong)"},
        {.name = "no end", .files = {{"a.mot", "S10510000102E7\n"}}, .message = ".mot file read error !"},
        {.name = "checksum",
         .files = {{"a.mot", "S1051000010200\nS9030000FC\n"}},
         .message = ".mot file error ! (sum error)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FwWorld w;
        CFwUpdateDoc doc;
        std::string box;
        for (const auto& [name, text] : c.files) {
            w.dir.Write(name, text);
            box += name + " ";
        }
        // The names are joined with blanks, as the file box would hold them.
        const bool ok = doc.Package().LoadFile(doc.Names(box));
        EXPECT_EQ(ok, std::string(c.message).empty());
        EXPECT_EQ(w.ui.LastText(), c.message);
    }
    FwWorld w;
    CFwUpdateDoc doc;
    w.dir.Write("a.mot", MotText(0x0100, Pattern(16, 1), 1));
    ASSERT_TRUE(doc.Package().LoadFile(doc.Names("a.mot")));
    // The extra MotText argument loads data written at 0x0100 at 0x1100 instead, and 0x0100 stays
    // erased (0xFF).
    EXPECT_EQ(doc.Package().code[0x1100], Pattern(16, 1)[0]);
    EXPECT_EQ(doc.Package().code[0x0100], 0xFF);
    // Eleven names in the box are refused with "No file name !".
    EXPECT_FALSE(doc.Package().LoadFile(doc.Names("1 2 3 4 5 6 7 8 9 10 11")));
    EXPECT_EQ(w.ui.LastText(), "No file name !");
}

TEST(FwPackage, OutputNamesAreBuiltFromTheirPieces) {
    struct Case {
        std::string chosen;
        std::string first;
        std::string tenth;
    };
    // A five-hex-digit suffix is kept and counted from: 0x1a + 9 = 0x23. The two-digit "_12" is
    // replaced by _00000, a name without a suffix gets one appended, and percent signs pass
    // through literally.
    const Case release[] = {
        {"/d/output_00000.bin", "/d/output_00000.bin", "/d/output_00009.bin"},
        {"/d/out_0001a.bin", "/d/out_0001a.bin", "/d/out_00023.bin"},
        {"/d/out_12.bin", "/d/out_00000.bin", "/d/out_00009.bin"},
        {"/d/plain.bin", "/d/plain_00000.bin", "/d/plain_00009.bin"},
        {"/d/100%_s%n x/my file.bin", "/d/100%_s%n x/my file_00000.bin", "/d/100%_s%n x/my file_00009.bin"},
        {"/a_folder/name.bin", "/a_folder/name_00000.bin", "/a_folder/name_00009.bin"},
    };
    for (const Case& c : release) {
        const fwpkg::NamePattern p = fwpkg::ReleasePattern(c.chosen);
        EXPECT_EQ(p.Name(p.start), c.first);
        EXPECT_EQ(p.Name(p.start + 9), c.tenth);
    }
    // The extension is kept if present, otherwise .bin is added; the dot in "/d.x" is not taken
    // for one.
    EXPECT_EQ(fwpkg::ManyFilesPattern("/d/%d many.pkg").Name(1), "/d/%d many_00001.pkg");
    EXPECT_EQ(fwpkg::ManyFilesPattern("/d.x/many").Name(1), "/d.x/many_00001.bin");
    fwpkg::NamePattern p;
    ASSERT_TRUE(fwpkg::PackagePattern("/d/pkg_000ff.bin", p));
    // The counter is hex: 0xff + 1 gives 00100.
    EXPECT_EQ(p.Name(p.start + 1), "/d/pkg_00100.bin");
    platform::ScriptedUi ui;
    // A suffix shorter than five digits is refused with a message.
    EXPECT_FALSE(fwpkg::PackagePattern("/d/ab_01.bin", p));
    EXPECT_EQ(ui.LastText(), "Selected file is invalid name !");
}

TEST(FwPackage, TenReleaseFilesStepTheKeyAndTheVersion) {
    FwWorld w;
    w.WriteSampleFiles();
    // Writing .keep creates a folder whose name holds a percent sign and a blank.
    w.dir.Write("100% sure/.keep", "");
    CFwUpdateDoc doc;
    FW_ENTRY e = Entry("fw.mot fixed.mot", "14", "2.5");
    e.makeTen = true;
    // Scripts the save dialog's answer, the first output name.
    w.ui.ExpectFile(w.dir.PathOf("100% sure/rel_00000.bin"));
    ASSERT_TRUE(doc.OnBtnMakeRelease(e)) << w.ui.LastText();
    // Blocks until every file worker of the run has finished.
    doc.RunFiles();
    EXPECT_EQ(w.ui.LastText(), "Completed.");
    ASSERT_EQ(doc.Run().written.size(), 10u);
    uint32_t firstVersion = 0;
    for (int i = 0; i < 10; ++i) {
        SCOPED_TRACE(i);
        fwpkg::CFwPackage read(fwpkg::LayoutFromStore());
        char name[32];
        // %% gives a literal percent sign and %05x the hex index, matching the release names.
        std::snprintf(name, sizeof name, "100%% sure/rel_%05x.bin", i);
        ASSERT_TRUE(read.ReadFile(w.dir.PathOf(name))) << w.ui.LastText();
        ASSERT_TRUE(read.MakeBinary()) << w.ui.LastText();
        // Starting at key 14 the keys wrap: 14, 15, 0, 1 … 7.
        EXPECT_EQ(read.key, (14 + i) % 16);
        const uint8_t* v = &read.code[0xD800];  // FW_Ver is offset 0 of the Fixed data
        const uint32_t version = v[0] | v[1] << 8 | uint32_t(v[2]) << 16 | uint32_t(v[3]) << 24;
        if (i == 0) firstVersion = version;
        // FW_Ver grows by 0x10001 per file, so file 3 holds the first value + 0x30003, while the
        // package version stays 0x0205 from "2.5".
        EXPECT_EQ(version, firstVersion + uint32_t(i) * 0x10001);
        EXPECT_EQ(read.header.packageVersion, 0x0205);
    }
}

TEST(FwPackage, ManyFilesFromAPackageKeepItsAreasAndVersion) {
    FwWorld w;
    CFwUpdateDoc doc;
    BuildPackage(w, doc, "src_00010.bin");
    CFwUpdateDoc other;  // a fresh view: no S-record load before
    // Key and version are left blank, so both must come from the source package.
    FW_ENTRY e = Entry("src_00010.bin", "", "");
    e.count = "3";
    ASSERT_TRUE(other.OnBtnMake10000Files(e)) << w.ui.LastText();
    other.RunFiles();
    // The output names follow the source's index 00010: 11, 12 and 13.
    EXPECT_EQ(other.Run().label, "Complete !");
    const std::vector<std::string> want = {w.dir.PathOf("src_00011.bin"), w.dir.PathOf("src_00012.bin"),
                                           w.dir.PathOf("src_00013.bin")};
    EXPECT_EQ(other.Run().written, want);
    fwpkg::CFwPackage read(fwpkg::LayoutFromStore());
    ASSERT_TRUE(read.ReadFile(want[2]));
    ASSERT_TRUE(read.MakeBinary());
    EXPECT_EQ(read.header.packageVersion, 0x0102);
    // The third file carries key 5, though the source was built with key 3.
    EXPECT_EQ(read.key, 5);
    EXPECT_GT(read.records.size(), 2000u);  // the firmware came along: the flags came from the records
}

TEST(FwPackage, AddSumWritesTheSumWord) {
    FwWorld w;
    CFwUpdateDoc doc;
    w.dir.Write("fw 1.mot", MotText(0x0000, Pattern(0x800, 5)));
    std::string box;
    // The browsed name goes into the box and its folder becomes the package folder.
    ASSERT_TRUE(doc.TakeBrowsed(w.dir.PathOf("fw 1.mot"), box));
    ASSERT_TRUE(doc.OnBtnAddSum(Entry(box))) << w.ui.LastText();
    EXPECT_EQ(w.ui.LastText(), "Completed.");
    std::vector<uint8_t> image(0x20000, 0xFF);
    srec::LoadOptions options;
    options.regions.push_back({0, image.data(), image.size()});
    // The output is written beside the source under the same name with "@" in front.
    ASSERT_EQ(srec::LoadFile(w.dir.PathOf("@fw 1.mot"), options), srec::Status::Ok);
    // The update's own 4 KB at 0x1000 are not part of the sum.
    EXPECT_EQ(WordSum(image, 0, 0xFFF) + WordSum(image, 0x2000, 0xD7FF), 0u);
    EXPECT_TRUE(std::equal(image.begin(), image.begin() + 0x800, Pattern(0x800, 5).begin()));
    // The SUM word of a file that holds one already.
    std::vector<uint8_t> full = Pattern(0xD800, 5);
    w.dir.Write("full.mot", MotText(0, full));
    EXPECT_FALSE(doc.OnBtnAddSum(Entry("full.mot")));
    EXPECT_EQ(w.ui.LastText(), "SUM area is no empty !");
    // A file with only a header and an end record has no data to sum.
    w.dir.Write("empty.mot", "S0030000FC\nS9030000FC\n");
    EXPECT_FALSE(doc.OnBtnAddSum(Entry("empty.mot")));
    EXPECT_EQ(w.ui.LastText(), "Data is empty !");
}

TEST(FwPackage, EnteredValues) {
    FwWorld w;
    w.WriteSampleFiles();
    CFwUpdateDoc doc;
    // The checks come in order: empty key, empty version, then a malformed version such as "12.".
    EXPECT_FALSE(doc.OnBtnMakeRelease(Entry("fw.mot", "")));
    EXPECT_EQ(w.ui.LastText(), "Key number is empty !");
    EXPECT_FALSE(doc.OnBtnMakeRelease(Entry("fw.mot", "3", "")));
    EXPECT_EQ(w.ui.LastText(), "Package version is empty !");
    EXPECT_FALSE(doc.OnBtnMakeRelease(Entry("fw.mot", "3", "12.")));
    EXPECT_EQ(w.ui.LastText(), "Package version is wrong !");
    // For a release, key 16 prompts a question; answering Cancel stops it. The many-files button
    // refuses key 16 outright.
    w.ui.Expect(platform::Answer::Cancel, "Key number needs to set from 0 to 15.\nDo you continue ?", true);
    EXPECT_FALSE(doc.OnBtnMakeRelease(Entry("fw.mot", "16")));
    FW_ENTRY many = Entry("fw.mot", "16");
    EXPECT_FALSE(doc.OnBtnMake10000Files(many));
    EXPECT_EQ(w.ui.LastText(), "Key number needs to set from 0 to 15 !");
    // An empty answer from the save dialog counts as a cancelled operation.
    w.ui.ExpectFile("");
    EXPECT_FALSE(doc.OnBtnMakeRelease(Entry("fw.mot")));
    EXPECT_EQ(w.ui.LastText(), "Operation was cancelled.");
}
