// The S-record codec: records, checksums, address map, text forms and the write-record cuts.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "link/SRecord.h"
#include "platform/TempFolder.h"

namespace {

using srec::Status;

// Two small images at the flash engine's addresses.
struct Images {
    // The code image covers addresses 0 to 0x1FFFF and the data image 0xF1000 to 0xF1FFF; both
    // start erased to 0xFF.
    std::vector<uint8_t> code = std::vector<uint8_t>(0x20000, 0xFF);
    std::vector<uint8_t> data = std::vector<uint8_t>(0x1000, 0xFF);
    // The regions point into the two vectors, so the options stay valid only while this Images
    // lives and its vectors keep their size.
    srec::LoadOptions Options() {
        srec::LoadOptions o;
        o.regions = {{0, code.data(), code.size()}, {0xF1000, data.data(), data.size()}};
        return o;
    }
};

// Formats one record in the formatter's default upper case, the form the expected lines below are
// written in.
std::string Line(int type, uint32_t address, std::vector<uint8_t> bytes) {
    return srec::FormatRecord(type, address, bytes.data(), int(bytes.size()));
}

TEST(SRecordChecksum, OnesComplementOfLowByte) {
    // S1 13 0000 00..0F: 0x13 + 0x00 + 0x00 + (0+1+..+15 = 120) = 139 = 0x8B -> 0x74.
    std::vector<uint8_t> bytes = {0x13, 0x00, 0x00};
    for (int i = 0; i < 16; ++i) bytes.push_back(uint8_t(i));
    EXPECT_EQ(srec::Checksum(bytes.data(), bytes.size()), 0x74);
    // The count and the two address bytes are added by the formatter, so only the sixteen data
    // bytes are passed.
    EXPECT_EQ(Line(1, 0, std::vector<uint8_t>(bytes.begin() + 3, bytes.end())),
              "S1130000000102030405060708090A0B0C0D0E0F74");
}

// Each line is formatted, then parsed back; address and data are compared only for the data types
// 1 and 2.
TEST(SRecordWriter, AddressWidthCaseAndEndRecords) {
    struct Case {
        int type;
        uint32_t address;
        std::vector<uint8_t> data;
        bool upper;
        const char* line;
    } cases[] = {
        {1, 0x1234, {0xAB}, true, "S1041234AB0A"},
        {1, 0x1234, {0xAB}, false, "S1041234ab0a"},
        {2, 0xF1000, {0x01, 0x02}, true, "S2060F10000102D7"},
        {9, 0x0000, {}, true, "S9030000FC"},
        {8, 0x000000, {}, true, "S804000000FB"},
        {0, 0x0000, {'H', 'D', 'R'}, true, "S00600004844521B"},
    };
    for (const Case& c : cases) {
        // The upper flag sets the case of the hex letters, so 0xAB gives AB or ab and the checksum
        // 0A or 0a.
        EXPECT_EQ(srec::FormatRecord(c.type, c.address, c.data.data(), int(c.data.size()), c.upper), c.line)
            << c.line;
        srec::Record r;
        ASSERT_EQ(srec::ParseRecord(c.line, r), Status::Ok) << c.line;
        // Header and end records only need to parse; their fields are not compared.
        if (c.type == 1 || c.type == 2) {
            EXPECT_TRUE(r.checksumOk);
            EXPECT_EQ(r.address, c.address);
            EXPECT_EQ(std::vector<uint8_t>(r.data, r.data + r.length), c.data);
        }
    }
}

// 0xFFF0 + 39 = 0x10017 needs more than 16 bits, so every line of the run is S2, even the first
// one that would fit S1.
TEST(SRecordWriter, DataLinesChooseS1OrS2AndCut) {
    std::vector<uint8_t> data(40, 0x11);
    std::string out;
    // With default options the record type follows the highest address and each line holds 16
    // bytes.
    srec::AppendDataLines(out, 0xFFF0, data.data(), data.size(), {});
    // 0xFFF0 + 39 passes 16 bits: S2 lines of 16, 16 and 8 bytes.
    EXPECT_EQ(out.substr(0, 10), "S21400FFF0");
    // Three line ends mean three lines, holding 16, 16 and 8 bytes.
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 3);
    out.clear();
    srec::LineOptions o;
    o.type = 1;
    o.bytesPerLine = 32;
    o.upperCase = false;
    o.lineEnd = "\r\n";
    // Type 1 forced with 32 bytes per line: the first count 0x23 is 32 data bytes, 2 address bytes
    // and the checksum; the second line starts at 0x0100 + 32 = 0x0120 with count 0x0b for the
    // last 8 bytes, lower case and after a CR LF.
    srec::AppendDataLines(out, 0x0100, data.data(), data.size(), o);
    EXPECT_EQ(out.substr(0, 8), "S1230100");
    EXPECT_NE(out.find("\r\nS10b0120"), std::string::npos);
}

// Each line is parsed alone; a wrong checksum still parses as Ok with checksumOk false and is left
// for the loader to turn into SumError.
TEST(SRecordReader, RecordFormats) {
    struct Case {
        const char* text;
        Status status;
        bool checksumOk;
    } cases[] = {
        {"S1130000000102030405060708090A0B0C0D0E0F74", Status::Ok, true},
        {"s1130000000102030405060708090a0b0c0d0e0f74\r", Status::Ok, true},  // case and CR
        {"S1130000000102030405060708090A0B0C0D0E0F75", Status::Ok, false},
        {"X1130000000102030405060708090A0B0C0D0E0F74", Status::Ok, true},  // first character not examined
        {"S0FFgarbage", Status::Ok, false},                                // header: no check
        {"S9", Status::Ok, false},
        {"S3150000000000000000000000000000000000000000EA", Status::FormatError, false},
        {"S5030001FB", Status::FormatError, false},
        {"S70500000000FA", Status::FormatError, false},
        {"", Status::FormatError, false},
        {"S", Status::FormatError, false},
        {"S1020000", Status::FormatError, false},          // count below address + checksum
        {"S2030000FC", Status::FormatError, false},        // count below 24-bit address + checksum
        {"S113000000010203", Status::FormatError, false},  // line shorter than its count
        {"S1040000G0FB", Status::FormatError, false},      // non-hex digit
        {"S1041234AB0AXX", Status::FormatError, false},    // text after the checksum
        {"S1041234AB0A  \t", Status::Ok, true},            // blanks after it
    };
    for (const Case& c : cases) {
        srec::Record r;
        EXPECT_EQ(srec::ParseRecord(c.text, r), c.status) << "'" << c.text << "'";
        // r.type holds the type character, so it is compared with '1' and '2', not the numbers.
        if (c.status == Status::Ok && (r.type == '1' || r.type == '2')) {
            EXPECT_EQ(r.checksumOk, c.checksumOk) << c.text;
        }
    }
}

// Exactly the header, S1, S2, S8 and S9 records are read; every other type digit is a format error.
TEST(SRecordReader, AcceptedTypesAreExactly01289) {
    const uint8_t data[] = {0x12, 0x34};
    // Every type 0 to 9 is formatted with the same two data bytes at 0x1000, so only the type
    // digit differs between records.
    for (int type = 0; type <= 9; ++type) {
        const bool accepted = type == 0 || type == 1 || type == 2 || type == 8 || type == 9;
        srec::Record r;
        EXPECT_EQ(srec::ParseRecord(srec::FormatRecord(type, 0x1000, data, 2), r),
                  accepted ? Status::Ok : Status::FormatError)
            << "S" << type;
    }
}

// A plain file cut short before its end record: the caller's text for it, else its read-error text.
TEST(SRecordLoader, FileWithoutEndRecordIsToldSo) {
    uint8_t code[16];
    srec::LoadOptions options;
    options.regions = {{0, code, sizeof code}};
    const std::string cut = srec::FormatRecord(1, 0, code, 4) + "\n";
    // The Lines form needs an S8 or S9 record; without one the result is NoEndRecord, not
    // ReadError.
    EXPECT_EQ(srec::LoadText(cut, srec::TextForm::Lines, options), Status::NoEndRecord);
    EXPECT_EQ(srec::LoadText(cut + "S9030000FC\n", srec::TextForm::Lines, options), Status::Ok);

    // Texts set by the caller replace the default text for their status.
    srec::Messages own;
    own.readError = "cannot be read";
    own.noEndRecord = "ends without an end record (S8 or S9)";
    EXPECT_EQ(srec::MessageFor(Status::NoEndRecord, own), "ends without an end record (S8 or S9)");
    EXPECT_EQ(srec::MessageFor(Status::ReadError, own), "cannot be read");
    // This set gives only readError, so NoEndRecord falls back to that text.
    srec::Messages memoryImport;
    memoryImport.readError = "Mot file Error";
    EXPECT_EQ(srec::MessageFor(Status::NoEndRecord, memoryImport), "Mot file Error");
}

// Each case loads one text into fresh erased images through the flash engine's two regions.
TEST(SRecordLoader, AddressMapAndMessagesOfTheFlashEngine) {
    const std::string s1 = "S1130000000102030405060708090A0B0C0D0E0F74\n";
    struct Case {
        std::string text;
        Status status;
    } cases[] = {
        {s1 + "S9030000FC\n", Status::Ok},
        {"S1130000000102030405060708090A0B0C0D0E0F75\nS9030000FC\n", Status::SumError},
        {Line(3, 0, {1}) + "\nS9030000FC\n", Status::FormatError},
        {Line(2, 0xF1000, {1, 2, 3, 4}) + "\nS9030000FC\n", Status::Ok},
        {Line(2, 0xF2000, {1}) + "\nS9030000FC\n", Status::AddressError},
        {Line(2, 0x20000, {1}) + "\nS9030000FC\n", Status::AddressError},
        // Runs past the end of the code image (0x1FFF0 + 32 bytes) and of the data flash.
        {Line(2, 0x1FFF0, std::vector<uint8_t>(32, 0)) + "\nS9030000FC\n", Status::AddressError},
        {Line(2, 0xF1FFC, std::vector<uint8_t>(8, 0)) + "\nS9030000FC\n", Status::AddressError},
        {Line(2, 0x1FFF0, std::vector<uint8_t>(16, 0)) + "\nS9030000FC\n", Status::Ok},  // ends exactly at it
        {s1, Status::NoEndRecord},                                                       // no S9
        {s1 + "\nS9030000FC\n", Status::FormatError},                                    // empty line
        {s1 + "S9030000FC\ngarbage after the end\n", Status::Ok},                        // ignored
        {"S00600004844521B\r\n" + s1 + "S804000000FB\r\n", Status::Ok},
    };
    for (const Case& c : cases) {
        // A fresh Images per case keeps the bytes placed by one case from reaching the next.
        Images img;
        EXPECT_EQ(srec::LoadText(c.text, srec::TextForm::Lines, img.Options()), c.status) << c.text;
    }
    // With default texts NoEndRecord and ReadError share one message, so the text alone does not
    // tell them apart.
    EXPECT_EQ(srec::MessageFor(Status::AddressError, {}), "file address error! ");
    EXPECT_EQ(srec::MessageFor(Status::SumError, {}), "file error ! (sum error)");
    EXPECT_EQ(srec::MessageFor(Status::FormatError, {}), "file error ! (format wrong)");
    EXPECT_EQ(srec::MessageFor(Status::ReadError, {}), "file read error!");
    EXPECT_EQ(srec::MessageFor(Status::NoEndRecord, {}), "file read error!");
    EXPECT_EQ(srec::MessageFor(Status::OpenError, {}), "file open error!");
}

// Only record bytes are written: code[16], just after the 16-byte S1, and data[2], just after the
// two S2 bytes, stay 0xFF.
TEST(SRecordLoader, PlacesBytesAndLeavesTheRestErased) {
    Images img;
    std::string text =
        "S1130000000102030405060708090A0B0C0D0E0F74\n" + Line(2, 0xF1000, {0xAA, 0xBB}) + "\nS9030000FC\n";
    ASSERT_EQ(srec::LoadText(text, srec::TextForm::Lines, img.Options()), Status::Ok);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(img.code[i], i);
    EXPECT_EQ(img.code[16], 0xFF);
    EXPECT_EQ(img.data[0], 0xAA);
    EXPECT_EQ(img.data[1], 0xBB);
    EXPECT_EQ(img.data[2], 0xFF);
}

TEST(SRecordLoader, AddressErrorWinsOverSumErrorAndNothingIsPlaced) {
    Images img;
    std::string bad = Line(2, 0xF2000, {1});
    // Toggling the last hex digit between '0' and '1' always changes it, so the checksum no longer
    // matches.
    bad.back() = bad.back() == '0' ? '1' : '0';
    // The record lies past the data flash and also has a bad checksum; the address error is the
    // one reported.
    EXPECT_EQ(srec::LoadText(bad + "\n", srec::TextForm::Lines, img.Options()), Status::AddressError);
    std::string badSum = Line(1, 0x10, {7});
    badSum.back() = badSum.back() == '0' ? '1' : '0';
    EXPECT_EQ(srec::LoadText(badSum + "\n", srec::TextForm::Lines, img.Options()), Status::SumError);
    // The record with a bad checksum is stopped before any of its bytes is written.
    EXPECT_EQ(img.code[0x10], 0xFF);
}

// The Pieces form starts a record at each S, so records joined with or without line ends both
// parse, and the text may stop without an end record.
TEST(SRecordLoader, PiecesFormSplitsAtSAndMayEndWithoutS9) {
    Images img;
    std::string joined = Line(1, 0x0000, {1, 2}) + "\r\n" + Line(1, 0x0002, {3}) + Line(1, 0x0003, {4});
    ASSERT_EQ(srec::LoadText(joined, srec::TextForm::Pieces, img.Options()), Status::Ok);
    EXPECT_EQ(img.code[0], 1);
    EXPECT_EQ(img.code[3], 4);
    // After an S9 the rest of the text is ignored, even an S3 piece that would be a format error.
    EXPECT_EQ(srec::LoadText(joined + "S9030000FC" + "S3junk", srec::TextForm::Pieces, img.Options()),
              Status::Ok);
    // An unsupported type is still refused in this form.
    EXPECT_EQ(srec::LoadText("S5030001FB", srec::TextForm::Pieces, img.Options()), Status::FormatError);
}

TEST(SRecordLoader, RemapAppliesToTheRecordStart) {
    Images img;
    srec::LoadOptions o = img.Options();
    // The remap takes the record's first address and every byte follows it: 0x0800 + 0x1000 =
    // 0x1800.
    o.remap = [](uint32_t a) { return a + 0x1000; };
    ASSERT_EQ(srec::LoadText(Line(1, 0x0800, {0x5A}) + "\nS9030000FC\n", srec::TextForm::Lines, o),
              Status::Ok);
    EXPECT_EQ(img.code[0x1800], 0x5A);
    // The address written in the file stays erased.
    EXPECT_EQ(img.code[0x0800], 0xFF);
}

TEST(SRecordFiles, NameListsAndFileKinds) {
    // Empty names from a trailing or doubled comma are dropped.
    EXPECT_EQ(srec::SplitNames("a.mot,b.mot,"), (std::vector<std::string>{"a.mot", "b.mot"}));
    EXPECT_EQ(srec::SplitNames("a,,b"), (std::vector<std::string>{"a", "b"}));
    // Eleven names give ten, the most the list keeps.
    EXPECT_EQ(srec::SplitNames("1,2,3,4,5,6,7,8,9,10,11").size(), 10u);
    EXPECT_TRUE(srec::SplitNames("").empty());

    platform::TempFolder dir;
    Images img;
    srec::LoadOptions o = img.Options();
    int deciphered = 0;
    // The callback counts its calls, so the test can tell which files took the decipher path.
    o.decipher = [&](const std::string& cipher, std::string& plain) {
        ++deciphered;
        if (cipher == "BROKEN") return false;
        plain = cipher;  // the test's "cipher" is the plain text with its lines joined
        return true;
    };
    const std::string body = Line(1, 0x10, {9});  // no S9
    // A plain file without an end record is refused, while the same body under a .vqf name loads,
    // since deciphered text may end without S8 or S9.
    EXPECT_EQ(srec::LoadFile(dir.Write("plain.mot", body + "\n"), o), Status::NoEndRecord);
    EXPECT_EQ(srec::LoadFile(dir.Write("image.vqf", body + "\r\n"), o), Status::Ok);
    // Only image.vqf has called the decipher callback so far.
    EXPECT_EQ(deciphered, 1);
    EXPECT_EQ(img.code[0x10], 9);
    // The extension of the file name only: a folder called x.vqf holds a plain file.
    EXPECT_EQ(srec::LoadFile(dir.Write("x.vqf/plain", body + "\n"), o), Status::NoEndRecord);
    // The extension match is case sensitive: VQF is read as plain text and fails for its missing
    // end record.
    EXPECT_EQ(srec::LoadFile(dir.Write("upper.VQF", body + "\n"), o), Status::NoEndRecord);
    // A false return from the callback becomes a read error.
    EXPECT_EQ(srec::LoadFile(dir.Write("broken.vqf", "BROKEN"), o), Status::ReadError);
    EXPECT_EQ(srec::LoadFile(dir.PathOf("missing.mot"), o), Status::OpenError);
    // A folder named x.vqf cannot be opened as a file.
    EXPECT_EQ(srec::LoadFile(dir.PathOf("x.vqf"), o), Status::OpenError);  // a folder
}

// Write records.
struct Cut {
    // Start address and byte count of one write record, the two fields the tests compare.
    int address;
    int length;
};

// Cuts the image at base into write records, checks that each record's bytes equal the image at
// address - base, and returns the address and length pairs.
std::vector<Cut> Cuts(const std::vector<uint8_t>& image, uint32_t base) {
    // Static, so the table is reused across calls; only the first count entries are read each
    // time.
    static srec::ST_WRITE_RECORD records[srec::WRITE_RECORD_MAX];
    int count = 0;
    EXPECT_TRUE(
        srec::BuildWriteRecords(image.data(), image.size(), base, records, srec::WRITE_RECORD_MAX, count));
    std::vector<Cut> out;
    for (int i = 0; i < count; ++i) {
        out.push_back({records[i].address, records[i].length});
        EXPECT_EQ(std::memcmp(records[i].data, image.data() + (records[i].address - base), records[i].length),
                  0);
    }
    return out;
}

// Equality and printing let EXPECT_EQ compare vectors of Cut and show a failing cut as a hex
// address and a decimal length.
bool operator==(const Cut& a, const Cut& b) { return a.address == b.address && a.length == b.length; }
void PrintTo(const Cut& c, std::ostream* os) {
    *os << "{0x" << std::hex << c.address << ", " << std::dec << c.length << "}";
}

TEST(WriteRecords, Cuts) {
    struct Case {
        const char* name;
        std::vector<std::pair<int, int>> set;  // [from, to) set to 0x00
        std::vector<Cut> cuts;
    } cases[] = {
        {"168 bytes", {{0x0000, 0x00A8}}, {{0x0000, 160}, {0x00A0, 8}}},
        {"1 KB boundary", {{0x03FC, 0x0404}}, {{0x03FC, 4}, {0x0400, 4}}},
        {"erased word splits", {{0x0000, 0x0008}, {0x000C, 0x0010}}, {{0x0000, 8}, {0x000C, 4}}},
        {"partial word kept whole", {{0x0101, 0x0102}}, {{0x0100, 4}}},
        {"nothing", {}, {}},
        {"last word of the image", {{0x1FFC, 0x2000}}, {{0x1FFC, 4}}},
    };
    // Every byte outside the set ranges stays 0xFF. The cases show that a record holds at most 160
    // bytes, splits at a 1 KB boundary, ends at an erased word, and that a word with any data byte
    // is written whole from its 4-byte aligned start.
    for (const Case& c : cases) {
        std::vector<uint8_t> image(0x2000, 0xFF);
        for (auto [from, to] : c.set)
            for (int i = from; i < to; ++i) image[size_t(i)] = 0;
        EXPECT_EQ(Cuts(image, 0), c.cuts) << c.name;
    }
}

TEST(WriteRecords, DataFlashAddressesAndWordWithSomeFF) {
    std::vector<uint8_t> image(0x1000, 0xFF);
    image[0x400] = 0xFF;
    image[0x401] = 0x00;  // a word that is not all 0xFF is data
    // Base 0xF1000 puts offset 0x400 at 0xF1400; that word is not all 0xFF, so it is written as
    // one 4-byte record.
    EXPECT_EQ(Cuts(image, 0xF1000), (std::vector<Cut>{{0xF1400, 4}}));
}

TEST(WriteRecords, TooManyRecordsIsRefusedWithinTheTable) {
    // Every other word set: one record per set word.
    std::vector<uint8_t> image(8 * 6000, 0xFF);
    // 6000 separate words would need 6000 records, far more than the 100-entry table given.
    for (size_t i = 0; i < image.size(); i += 8) image[i] = 0;
    std::vector<srec::ST_WRITE_RECORD> records(100);
    int count = 3;
    EXPECT_FALSE(srec::BuildWriteRecords(image.data(), image.size(), 0, records.data(), 100, count));
    // On refusal count keeps the caller's value.
    EXPECT_EQ(count, 3);
    int none = 0;
    // A 6-byte image is refused as well.
    EXPECT_FALSE(srec::BuildWriteRecords(image.data(), 6, 0, records.data(), 100, none));
}

}  // namespace

namespace {

// A reader that takes only the characters a record's count covers reads past whatever follows its
// checksum; every other rule stays.
TEST(SRecordReader, TailAnythingReadsOnlyTheCountedCharacters) {
    const struct {
        const char* text;
        Status blanks, anything;
    } cases[] = {
        {"S1041234AB0AXX", Status::FormatError, Status::Ok},
        {"S1041234AB0A;note", Status::FormatError, Status::Ok},
        {"S1041234AB0A  ", Status::Ok, Status::Ok},
        {"S1041234AB0", Status::FormatError, Status::FormatError},  // the checksum cut
        {"S1041234AG0AXX", Status::FormatError, Status::FormatError},
    };
    for (const auto& c : cases) {
        srec::Record r;
        // By default only blanks may follow the checksum; Tail::Anything ignores what follows the
        // counted characters, but a checksum cut short or a non-hex digit inside the count still
        // fails.
        EXPECT_EQ(srec::ParseRecord(c.text, r), c.blanks) << c.text;
        EXPECT_EQ(srec::ParseRecord(c.text, r, srec::Tail::Anything), c.anything) << c.text;
        // Whatever the tail, the counted fields give address 0x1234 and one data byte 0xAB with a
        // matching checksum.
        if (c.anything == Status::Ok) {
            EXPECT_EQ(r.address, 0x1234u);
            ASSERT_EQ(r.length, 1);
            EXPECT_EQ(r.data[0], 0xAB);
            EXPECT_TRUE(r.checksumOk);
        }
    }
}

}  // namespace
