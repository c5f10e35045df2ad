/*
 * Builds the two ring definitions from the definition file's tables and holds the functions that
 * work on ring bytes: checking info words, finding a read's start address, putting a whole-area
 * buffer in oldest-first order, counting written blocks and records, locating and formatting field
 * values, building CSV text and parsing an S-record dump. Records are packed perBlock to a
 * kBmrBlock-byte block followed by padding, and a record whose first four bytes are all 0xFF
 * counts as empty. After a whole-area read, BmrRearrange must come before BmrWrittenBlocks and
 * BmrRecordCount, since the count assumes oldest-first blocks.
 */
#include "history/bmr/BmrRing.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "definitions/ParamLayout.h"
#include "definitions/ValueEntry.h"
#include "definitions/ValueText.h"
#include "definitions/XmlFile.h"
#include "link/SRecord.h"
#include "platform/Csv.h"

namespace {

// The fields of a record in table order up to the first empty name, where the parameter layout places them
// in the record. A field beyond a full record keeps its row but owns no bytes: the next record's are not its
// value.
template <class Table>
std::vector<ST_BMR_FIELD> Fields(const Table& table, int count, int recordSize) {
    // Yields nullptr past count or at the first empty name, so the loop below stops at whichever
    // comes first.
    auto entry = [&](int i) -> const ST_MEM_XML_TBL* {
        return i < count && table[i].Name[0] != '\0' ? &table[i] : nullptr;
    };
    const PARAM_LAYOUT layout = LayOutParams(entry, recordSize);
    std::vector<ST_BMR_FIELD> fields;
    for (int i = 0; entry(i) != nullptr; ++i) {
        // The layout may place fewer fields than the table holds; the rest keep their row with
        // size and offset 0.
        const bool placed = size_t(i) < layout.size();
        fields.push_back({.name = table[i].Name,
                          .size = placed ? layout[size_t(i)].size : 0,
                          .disp = table[i].Disp,
                          .unit = table[i].Unit,
                          .offset = placed ? layout[size_t(i)].offset : 0});
    }
    return fields;
}

// Builds the value from at most four bytes, last byte highest; missing bytes count as 0. Bytes
// {0x34, 0x12} with size 2 give 0x1234.
uint32_t LittleEndian(std::span<const uint8_t> bytes, int size) {
    uint32_t v = 0;
    for (int k = std::min(size, 4) - 1; k >= 0; --k)
        v = v << 8 | (size_t(k) < bytes.size() ? bytes[size_t(k)] : 0);
    return v;
}

}  // namespace

bool BMR_RING_DEF::Valid() const {
    // The ring must hold whole blocks, at least one, and its records plus padding must fill
    // exactly one block; records need at least the four bytes that BmrRecordEmpty checks.
    return start > 0 && end >= start + kBmrBlock - 1 && Size() % kBmrBlock == 0 && perBlock > 0 &&
           recordSize >= 4 && padding >= 0 && perBlock * recordSize + padding == kBmrBlock;
}

BMR_DEF BuildBmrDef(const ST_XML_FILE_TABLES& t) {
    const ST_KZF_INFO& k = t.KZF;
    BMR_DEF def;
    def.ring[BMR_ITEM1] = {.start = k.mid_start,
                           .end = k.mid_end,
                           .perBlock = k.mid_data_num_1_blk,
                           .recordSize = k.mid_data_size_of_1_blk,
                           .padding = k.mid_padding_size,
                           .fields = Fields(t.MidTbl, t.MidNum, k.mid_data_size_of_1_blk)};
    def.ring[BMR_ITEM2] = {.start = k.long_start,
                           .end = k.long_end,
                           .perBlock = k.long_data_num_1_blk,
                           .recordSize = k.long_data_size_of_1_blk,
                           .padding = k.long_padding_size,
                           .fields = Fields(t.LongTbl, t.LongNum, k.long_data_size_of_1_blk)};
    // kzf_type 2 selects command set 1; any other type selects set 0.
    def.commandSet = k.kzf_type == 2 ? 1 : 0;
    return def;
}

bool BmrInfoValid(const BMR_INFO& info, int c) {
    // n may be 0 through c; with n above 0 the write block w must be a 1-based block of the ring,
    // while n 0 accepts any w.
    if (info.n < 0 || info.n > c) return false;
    return info.n == 0 || (info.w >= 1 && info.w <= c);
}

int BmrStartAddress(const BMR_RING_DEF& def, const BMR_INFO& info) {
    // w is 1-based. With c 8 and w 3: n 1 starts at block 3 (S + 2 blocks); n 8 at block 4 (S + 3
    // blocks); n 7 at block 5, past the erased block 4. n 8 with w 8 wraps to S. Any other n
    // starts at S, since writing has not wrapped.
    const int s = def.start, c = def.Blocks(), w = info.w, n = info.n;
    if (n == 0) return kBmrNothing;
    if (n == 1) return s + (w - 1) * kBmrBlock;            // the write block itself
    if (n == c) return w == c ? s : s + w * kBmrBlock;     // the block after the write block
    if (n == c - 1) return s + ((w + 1) % c) * kBmrBlock;  // past the erased block after the write block
    return s;
}

int BmrRecordOffset(const BMR_RING_DEF& def, int record) {
    // Records are 1-based. With perBlock 3 and recordSize 10, record 5 is in block 1 at 10 bytes
    // in; a record that does not fit in the ring gives -1.
    if (record < 1 || def.perBlock <= 0) return -1;
    const int offset = (record - 1) / def.perBlock * kBmrBlock + (record - 1) % def.perBlock * def.recordSize;
    return offset + def.recordSize <= def.Size() ? offset : -1;
}

bool BmrRecordEmpty(std::span<const uint8_t> buffer, int offset) {
    // An offset outside the buffer counts as empty, so callers may probe past its end.
    if (offset < 0 || size_t(offset) + 4 > buffer.size()) return true;
    return std::all_of(buffer.begin() + offset, buffer.begin() + offset + 4,
                       [](uint8_t b) { return b == 0xFF; });
}

int BmrWrittenBlocks(const BMR_RING_DEF& def, std::span<const uint8_t> buffer) {
    int n = 0;
    // A block counts as written when its first record is not empty.
    for (int b = 0; b < def.Blocks(); ++b) n += BmrRecordEmpty(buffer, b * kBmrBlock) ? 0 : 1;
    return n;
}

void BmrRearrange(const BMR_RING_DEF& def, std::vector<uint8_t>& buffer) {
    // Only a ring of at least two blocks with every block or all but one written has wrapped; any
    // other buffer is already in order from the ring's start and stays as it is.
    const int c = def.Blocks(), n = BmrWrittenBlocks(def, buffer);
    if (c < 2 || buffer.size() < size_t(c * kBmrBlock) || (n != c && n != c - 1)) return;
    int oldest = 0;
    if (n == c - 1) {
        // One block is erased ahead of the write block: the oldest follows it, full write block or not.
        int erased = 0;
        while (erased < c && !BmrRecordEmpty(buffer, erased * kBmrBlock)) ++erased;
        // With 4 blocks and block 1 erased, oldest is 2 and the order becomes 2, 3, 0, 1, putting
        // the erased block last.
        oldest = (erased + 1) % c;
    } else {
        // Every block written: the write block is the first with an empty record; the oldest follows it.
        int write = 0;
        auto hasEmpty = [&](int b) {
            for (int r = 0; r < def.perBlock; ++r)
                if (BmrRecordEmpty(buffer, b * kBmrBlock + r * def.recordSize)) return true;
            return false;
        };
        while (write < c && !hasEmpty(write)) ++write;
        // With no block holding an empty record, the buffer stays as it is.
        oldest = write >= c ? 0 : (write + 1) % c;
    }
    std::rotate(buffer.begin(), buffer.begin() + oldest * kBmrBlock, buffer.begin() + c * kBmrBlock);
}

int BmrRecordCount(const BMR_RING_DEF& def, std::span<const uint8_t> buffer, int n) {
    // Assumes the first n - 1 blocks are full and counts the used records of block n: perBlock 3
    // with 2 records in the second block gives 3 + 2, so 5.
    if (n <= 0 || def.perBlock <= 0) return 0;
    const int base = (n - 1) * kBmrBlock;
    int used = 0;
    // Never past the block's records: the padding after them is no record.
    while (used < def.perBlock && !BmrRecordEmpty(buffer, base + used * def.recordSize)) ++used;
    return (n - 1) * def.perBlock + used;
}

std::string BmrValueText(const ST_BMR_FIELD& f, std::span<const uint8_t> bytes) {
    // A temperature is one byte counted from 128, whatever the field's size.
    constexpr VALUE_FORM kBmrForm{.types = ValueTypes({DISP_HEX, DISP_U_NUMBER, DISP_S_NUMBER, DISP_TEMP,
                                                       DISP_DATE, DISP_DATE_PLUS, DISP_STRING, DISP_BINARY}),
                                  .hex = HexText::PrefixedWord,
                                  .temp = TempText::LowByteOffset128,
                                  .byteTemp = ByteTempText::Offset128,
                                  .other = OtherText::Fixed,
                                  .otherText = "Radix error"};
    return ValueText(f.disp, bytes, f.size, kBmrForm);
}

int64_t BmrGraphValue(const ST_BMR_FIELD& f, std::span<const uint8_t> bytes) {
    // Signed fields are sign-extended from their size. A temperature takes the low byte minus 128:
    // 0x9E gives 30 and 0x70 gives -16. Everything else is unsigned.
    const uint32_t v = LittleEndian(bytes, f.size);
    if (f.disp == DISP_S_NUMBER) return f.size == 1 ? int8_t(v) : f.size == 2 ? int16_t(v) : int32_t(v);
    if (f.disp == DISP_TEMP) return int8_t(uint8_t(v & 0xFF) - 0x80);
    return int64_t(v);
}

std::span<const uint8_t> BmrFieldBytes(const BMR_RING_DEF& def, std::span<const uint8_t> buffer, int record,
                                       const ST_BMR_FIELD& f) {
    const int offset = BmrRecordOffset(def, record);
    // Empty when the field owns no bytes, the record lies outside the ring, or the field's bytes
    // run past the buffer.
    if (f.size <= 0 || offset < 0 || size_t(offset + f.offset + f.size) > buffer.size()) return {};
    return buffer.subspan(size_t(offset + f.offset), size_t(f.size));
}

std::vector<std::string> BmrRecordTexts(const BMR_RING_DEF& def, std::span<const uint8_t> buffer,
                                        int record) {
    std::vector<std::string> texts;
    for (const ST_BMR_FIELD& f : def.fields) {
        if (f.Reserved()) continue;
        const std::span<const uint8_t> bytes = BmrFieldBytes(def, buffer, record, f);
        // A field without bytes shows "-", so each non-reserved field keeps a text at its
        // position.
        texts.push_back(bytes.empty() ? "-" : BmrValueText(f, bytes));
    }
    return texts;
}

std::string BmrCsvText(const BMR_RING_DEF& def, std::span<const uint8_t> buffer, int count, const char* item,
                       const std::string& created) {
    // The creation text must end in a newline, since "* " follows it straight away.
    std::string text = std::string("* Corvane Electronics Corp. BMR ") + item +
                       " Data File\n* File created " + created + "* \n\n";
    std::vector<std::string> titles;
    for (const ST_BMR_FIELD& f : def.fields)
        if (!f.Reserved()) titles.push_back(f.name + "[" + f.unit + "]");
    text += platform::CsvRecordLine(titles);
    for (int r = 1; r <= count; ++r) {
        const std::vector<std::string> texts = BmrRecordTexts(def, buffer, r);
        std::vector<std::string> fields;
        for (const ST_BMR_FIELD& f : def.fields) {
            // Reserved fields are skipped here as in BmrRecordTexts, so fields.size() stays the
            // index of the matching text.
            if (f.Reserved() || fields.size() >= texts.size()) continue;
            // A gauge's text may hold a comma or blanks at its ends: quoted, so the columns stay.
            const std::string& v = texts[fields.size()];
            fields.push_back(f.disp == DISP_STRING ? platform::CsvTextField(v) : v);
        }
        text += platform::CsvRecordLine(fields);
    }
    return text;
}

EN_BMR_ANALYZE_RESULT BmrAnalyzeDump(const BMR_DEF& def, const std::string& text,
                                     std::vector<uint8_t> buffers[2]) {
    std::istringstream in(text);
    srec::Record record;
    // Lines are cut to 1023 characters after dropping a trailing carriage return. S0 is skipped
    // and S8 or S9 ends the dump with success; a data record must pass its checksum and start
    // inside a ring, where Item2 wins when both rings hold the address. Bytes past that ring's end
    // or the buffer are dropped.
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        line = line.substr(0, 1023);
        if (line.size() < 2 || line[0] != 'S') return BMR_ANALYZE_FORMAT;
        if (srec::ParseRecord(line, record, srec::Tail::Anything) != srec::Status::Ok)
            return BMR_ANALYZE_FORMAT;
        if (record.type == '0') continue;
        if (record.type == '8' || record.type == '9') return BMR_ANALYZE_OK;
        if (!record.checksumOk) return BMR_ANALYZE_CHECKSUM;
        const int address = int(record.address);
        int item = -1;
        for (int i = 0; i < 2; ++i)
            if (address >= def.ring[i].start && address <= def.ring[i].end) item = i;
        if (item < 0) return BMR_ANALYZE_ADDRESS;
        const BMR_RING_DEF& ring = def.ring[item];
        for (int k = 0; k < record.length; ++k) {
            const int at = address + k - ring.start;
            if (at >= 0 && at < ring.Size() && size_t(at) < buffers[item].size())
                buffers[item][size_t(at)] = record.data[k];
        }
    }
    return BMR_ANALYZE_READ;  // the file ended before its end record
}
