// Import of the shown area: parameter lists (text, CSV with defaults, DF) matched by name, S-records and
// their enciphered form placed byte by byte.
#include <algorithm>
#include <cstring>

#include "app/TVK_RAZA2App.h"
#include "definitions/ValueEntry.h"
#include "definitions/XmlFile.h"
#include "link/SRecord.h"
#include "memory/MemFileKinds.h"
#include "memory/MemFiles.h"
#include "platform/AppFolder.h"
#include "platform/Csv.h"
#include "platform/Files.h"
#include "platform/TextLines.h"
#include "platform/Ui.h"

namespace {

struct READER_TEXTS {
    const char* eof;
    const char* outputFormat;
    const char* index;
    const char* characterSet;  // before the reason a file in another form of Unicode is refused for
};
const READER_TEXTS kTextTexts{"Text File Error (EOF)", "Text file format error !(Output format)",
                              "Text File Error (Index)", "Text File Error"};
const READER_TEXTS kCsvTexts{"csv file Error (EOF)", "Csv file format error !(Output format)",
                             "Csv File Error (Index)", "Csv File Error"};
constexpr const char* kCommaError = "Text File Error (format error(,))";
constexpr const char* kDateError = "Text file format error !(Output format)";
constexpr const char* kNothingImported =
    "No parameter of the %s was found in the file.\nNothing was imported.";
constexpr const char* kNoBytesImported = "The file holds no byte of the %s.\nNothing was imported.";

// Fields of a DF row: Class, Category, Parameter Name, Value, Unit.
constexpr size_t kDfFields = 5;

std::string Trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return std::string(t);
}

// Record types of an S-record text are 0, 2 and 8 only (the user CSV editor's files). Plain text: the
// type is each line's second character; a deciphered text runs from one 'S' to the next.
bool OnlyTypes028(std::string_view text, bool pieces) {
    auto ok = [](char type) { return type == '0' || type == '2' || type == '8'; };
    if (pieces) {
        for (size_t i = 0; i < text.size(); ++i)
            if ((text[i] == 'S' || text[i] == 's') && (i + 1 >= text.size() || !ok(text[i + 1])))
                return false;
        return true;
    }
    for (const std::string& line : platform::SplitLines(text))
        if (!line.empty() && (line.size() < 2 || !ok(line[1]))) return false;
    return true;
}

// Class words of every editor's areas: a row naming one of them belongs to that area.
bool IsAreaWord(const std::string& cls) {
    for (const auto* table :
         {&MemAreaTable3(), &MemAreaTableQ7V(), &MemAreaTableExt(), &MemAreaTableQ7VOnly()})
        for (const MEM_AREA_DESC& d : *table)
            if (cls == d.name || (d.altName != nullptr && cls == d.altName)) return true;
    return false;
}

// A DF row cut inside: fewer fields than the format has, or the file's last line, without its line end,
// whose Unit is shorter than the one its parameter's rows carry (the cut may have taken the value's end).
bool DfRowCut(const platform::CsvRecord& row, const ST_MEM_PARAM_INFO* p) {
    if (row.fields.size() < kDfFields) return true;
    return !row.ended && p != nullptr &&
           Trimmed(row.fields[kDfFields - 1]).size() < MemUnitText(*p, true).size();
}

// A row wider than the file's column line (empty fields at its end aside, which a spreadsheet may add) may
// hold a value or a name cut at a comma outside quotes; wide then gives the row's text from the value's
// place to its end, as the file holds it.
bool WiderThanColumns(const std::vector<std::string>& fields, size_t columns, size_t valueField,
                      std::string& wide) {
    size_t used = fields.size();
    while (used > columns && fields[used - 1].empty()) --used;
    if (used <= columns) return false;
    wide.clear();
    for (size_t k = valueField; k < used; ++k) wide += (k > valueField ? "," : "") + fields[k];
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Import

int CMemFiles::AreaOfClass(const std::string& cls) const {
    for (int a = 0; a < AreaCount(); ++a) {
        const MEM_AREA_DESC& d = *Area(a).desc;
        if (cls == d.name || (d.altName != nullptr && cls == d.altName)) return a;
    }
    return -1;
}

void CMemFiles::CheckEachParamNum(const std::vector<std::string>& lines,
                                  const std::vector<platform::CsvRecord>& records,
                                  std::vector<int>& counts) const {
    counts.assign(size_t(AreaCount()), 0);
    size_t i = !lines.empty() && !lines[0].empty() && lines[0][0] == '*' ? 8 : 0;
    if (i >= lines.size() || lines[i].find("Class") == std::string::npos) return;
    for (++i; i < lines.size(); ++i) {
        const int area = AreaOfClass(records[i].fields[0]);
        if (area >= 0) ++counts[size_t(area)];
    }
}

// The title lines of a parameter file: the areas it names, "Latest", and the radix of its values.
struct FILE_TITLE {
    std::vector<bool> areas;
    bool latest = false;
    MEM_FILE_CONV fconv;
    size_t next = 0;  // the line after the title
};

static bool ReadFileTitle(const CMemFiles& e, const std::vector<std::string>& lines, const READER_TEXTS& t,
                          FILE_TITLE& out) {
    out.areas.assign(size_t(e.AreaCount()), false);
    if (lines[0].rfind("*", 0) != 0) return true;  // no title: Hex, from the first line
    const std::string& title = lines[0];
    const bool all = title.find("All") != std::string::npos;
    for (int a = 0; a < e.AreaCount(); ++a) {
        const MEM_AREA_DESC& d = *e.Area(a).desc;
        out.areas[size_t(a)] = all || title.find(d.name) != std::string::npos ||
                               (d.altName != nullptr && title.find(d.altName) != std::string::npos);
    }
    out.latest = title.find("Latest") != std::string::npos;
    out.next = 7;
    if (lines.size() > 6 && lines[6].size() > 2 && lines[6][2] == 'O') {
        const size_t colon = lines[6].find(':');
        if (colon == std::string::npos) {
            platform::Message(t.outputFormat);
            return false;
        }
        const std::string format = lines[6].substr(colon + 1);
        out.fconv.dec = format.find("Dec") != std::string::npos;
        out.fconv.custom = out.fconv.custom || format.find("Custom Output Format") != std::string::npos;
        out.next = 8;
    }
    return true;
}

// A parameter file on its way into the shown area: its records, where its rows are, what its title
// announces, and what the import took so far.
struct MEM_PARAM_IMPORT {
    int kind = FILE_TEXT;
    const READER_TEXTS* t = nullptr;
    std::vector<platform::CsvRecord> records;
    std::vector<std::string> lines;
    std::vector<int> counts;
    FILE_TITLE title;
    size_t next = 0;  // the row read next
    bool hasClass = false;
    size_t nameField = 1;
    size_t columns = 0;  // fields of the column line
    int toMatch = 0;
    int areaRows = 0;
    int matched = 0;  // parameters the file holds
    int stored = 0;   // of them, the values taken
    int rows = 0;
    bool indexSeen = false;
};

int CMemFiles::ImportParamFile(const std::string& text, int kind) {
    importRefused.clear();
    importCut.clear();
    MEM_PARAM_IMPORT in;
    in.kind = kind;
    in.t = kind == FILE_TEXT ? &kTextTexts : &kCsvTexts;
    if (!ReadParamFileHead(text, in)) return 0;
    RefuseUnannouncedRows(in);
    StartParamRows(in);
    for (; in.next < in.lines.size(); ++in.next) {
        const std::string& line = in.lines[in.next];
        if (line.empty()) continue;
        if (in.areaRows > 0 && in.rows >= in.areaRows) break;
        if (in.matched >= in.toMatch) break;
        const std::vector<std::string>& fields = in.records[in.next].fields;
        // A row of another area is never matched into this one, not even by a name it holds.
        if (in.hasClass && OfOtherArea(Trimmed(fields[0]))) continue;
        ++in.rows;
        if (!ImportParamRow(in)) return 0;
    }
    return FinishParamImport(in);
}

// The records, the title and the column line; false after the reader's message.
bool CMemFiles::ReadParamFileHead(const std::string& text, MEM_PARAM_IMPORT& in) {
    const READER_TEXTS& t = *in.t;
    const MEM_DOC_AREA& a = Area(shownArea);
    if (const ENTRY_RESULT why = EntryFileCharacterSet(text); why.outcome == ENTRY_OUTCOME::Refused) {
        platform::Message(std::string(t.characterSet) + "\n" + EntryReasonText(why, 0));
        return false;
    }
    // A spreadsheet quotes every field when it saves: a line is its record's fields as they read.
    in.records = platform::CsvRecords(text);
    for (const platform::CsvRecord& r : in.records) in.lines.push_back(platform::CsvJoined(r.fields));
    if (in.lines.empty()) {
        platform::Message(t.eof);
        return false;
    }
    CheckEachParamNum(in.lines, in.records, in.counts);
    in.title.fconv.custom = theApp.customExportFormat == 1;
    if (!ReadFileTitle(*this, in.lines, t, in.title)) return false;
    if (doc.variant->single != nullptr)
        in.title.fconv = MEM_FILE_CONV{.dec = true, .hexInOrder = true, .singleArea = true};
    in.next = in.title.next;
    // A user CSV file is read into the shown area whatever its title names (without title lines, as Hex);
    // so is a file of the one-area editor.
    if (!doc.variant->userCsv && doc.variant->single == nullptr && !in.title.areas[size_t(shownArea)]) {
        // A file that names no area (no title lines) or not this one imports nothing: say so.
        platform::Message(MemFormat(kNothingImported, a.desc->title));
        return false;
    }
    if (in.next >= in.lines.size()) {
        platform::Message(t.index);
        return false;
    }
    in.hasClass = in.lines[in.next].find("Class") != std::string::npos;
    if (!in.hasClass && in.kind != FILE_TEXT) {
        platform::Message(in.kind == FILE_CSV ? "Csv File Error (Other .csv format)"
                                              : "Csv File Error (Class)");
        return false;
    }
    in.nameField = in.hasClass ? 2 : 1;
    in.columns = in.records[in.next].fields.size();
    ++in.next;
    return true;
}

// Rows of an area the file does not announce in its title are named as refused, wherever they stand.
void CMemFiles::RefuseUnannouncedRows(const MEM_PARAM_IMPORT& in) {
    const size_t nameField = in.nameField;
    for (size_t i = in.next; in.hasClass && i < in.lines.size(); ++i) {
        const std::vector<std::string>& fields = in.records[i].fields;
        if (!RowOfOtherArea(Trimmed(fields[0]), in.title.areas)) continue;
        importRefused.push_back({.name = fields.size() > nameField ? fields[nameField] : "",
                                 .text = fields.size() > nameField + 1 ? fields[nameField + 1] : "",
                                 .why = MemRefusal::OtherArea});
    }
}

// How many parameters the rows may give, and the first row of the shown area.
void CMemFiles::StartParamRows(MEM_PARAM_IMPORT& in) {
    const int area = shownArea;
    const MEM_DOC_AREA& a = Area(area);
    const int paramCount = int(a.params.size());
    in.toMatch = area == flexArea_ ? paramCount - 1 : paramCount;
    if (area == flexArea_ && in.title.latest) {
        in.toMatch = (doc.indexNum > 0 ? (paramCount - 2) / doc.indexNum : 0) + 1;
        std::fill(image.begin() + a.offset, image.begin() + a.offset + a.size, 0xFF);
    }
    // Rows of areas before this one that the file holds but that are not imported here.
    if (!doc.variant->userCsv)
        for (int before = 0; before < area; ++before)
            if (in.title.areas[size_t(before)]) in.next += size_t(in.counts[size_t(before)]);
    in.areaRows = in.counts[size_t(area)];
}

// The parameter a row names: the exact name first; a name found elsewhere in the row only when none
// matches exactly. -1 when none.
int CMemFiles::MatchParamRow(const MEM_PARAM_IMPORT& in) const {
    const std::vector<ST_MEM_PARAM_INFO>& params = Area(shownArea).params;
    const std::vector<std::string>& fields = in.records[in.next].fields;
    const std::string& line = in.lines[in.next];
    const size_t nameField = in.nameField;
    const std::string& name = fields.size() > nameField ? fields[nameField] : line;
    size_t fromName = 0;
    for (size_t f = 0; f < nameField && f < fields.size(); ++f)
        fromName += fields[f].size() + 1;  // a cut row may end early
    const std::string rest = line.substr(std::min(fromName, line.size()));
    int hit = -1;
    for (int pass = 0; pass < 2 && hit < 0 && fields.size() > nameField; ++pass) {
        for (int i = 0; i < int(params.size()); ++i) {
            const ST_MEM_PARAM_INFO& p = params[size_t(i)];
            if (p.importMatched) continue;
            if (in.kind != FILE_CSV && std::strcmp(p.name, "Reserved") == 0) continue;
            if (pass == 0 ? name == p.name : rest.find(p.name) != std::string::npos) {
                hit = i;
                break;
            }
        }
    }
    return hit;
}

// One row of the shown area; false when the file is refused as a whole (after its message).
bool CMemFiles::ImportParamRow(MEM_PARAM_IMPORT& in) {
    MEM_DOC_AREA& a = Area(shownArea);
    const std::vector<std::string>& fields = in.records[in.next].fields;
    const size_t nameField = in.nameField;
    if (in.kind != FILE_DF && fields.size() < (in.hasClass ? 6u : 5u)) {
        platform::Message(kCommaError);
        return false;
    }
    const bool shortDf = in.kind == FILE_DF && fields.size() < kDfFields;
    if (fields.size() <= nameField + 1 && !shortDf) return true;
    const std::string& name = fields.size() > nameField ? fields[nameField] : in.lines[in.next];
    const int hit = MatchParamRow(in);
    // The field as the file holds it: blanks belong to a string, and a number's reading skips them.
    std::string value = fields.size() > nameField + 1 ? fields[nameField + 1] : "";
    if (in.kind == FILE_DF && DfRowCut(in.records[in.next], hit >= 0 ? &a.params[size_t(hit)] : nullptr)) {
        // The row lost its end: its value may be a part of the value, so nothing of it is stored.
        if (hit >= 0) a.params[size_t(hit)].importMatched = 1;
        in.matched += hit >= 0 ? 1 : 0;
        importRefused.push_back({.param = hit,
                                 .name = hit >= 0 ? a.params[size_t(hit)].name : name,
                                 .text = value,
                                 .why = MemRefusal::CutRow});
        return true;
    }
    if (hit < 0) return true;
    ST_MEM_PARAM_INFO& p = a.params[size_t(hit)];
    if (WiderThanColumns(fields, in.columns, nameField + 1, value)) {
        p.importMatched = 1;
        ++in.matched;
        importRefused.push_back(
            {.param = hit, .name = p.name, .text = value, .why = MemRefusal::ExtraFields});
        return true;
    }
    return StoreParamValue(in, hit, value);
}

// A matched row's value into its parameter's bytes; false when the file is refused as a whole.
bool CMemFiles::StoreParamValue(MEM_PARAM_IMPORT& in, int hit, const std::string& value) {
    const int area = shownArea;
    MEM_DOC_AREA& a = Area(area);
    ST_MEM_PARAM_INFO& p = a.params[size_t(hit)];
    const MEM_FILE_CONV& fconv = in.title.fconv;
    const bool index = IsFlexIndex(area, p);
    uint8_t* bytes = image.data() + a.offset + a.OffsetOf(p);
    // A value the file gives as the image already has it keeps its bytes exactly.
    MEM_CONV conv = ConvOf(area, p);
    conv.radix = fconv.dec ? RADIX_DEC : RADIX_HEX;
    conv.empty = ParamEmptyAt(area, p, false);
    if (MemExportValue(p, MemValueText(p, bytes, conv), fconv, index) == value) {
        p.importMatched = 1;
        ++in.matched;
        ++in.stored;
        in.indexSeen = in.indexSeen || index;
        return true;
    }
    const int offset = a.OffsetOf(p);
    bool keepErased = offset == 0 || offset % FLASH_BLOCK_SIZE == 0;
    if (!keepErased)
        keepErased = std::all_of(image.begin() + a.offset, image.begin() + a.offset + offset,
                                 [](uint8_t b) { return b == 0xFF; });
    const ENTRY_RESULT result = MemEnterFileValue(p, value, fconv, index, keepErased, bytes);
    if (result.outcome == ENTRY_OUTCOME::NoDate) {
        platform::Message(kDateError);
        return false;
    }
    // The file holds the parameter: a refused value is named, never taken for an absent one.
    p.importMatched = 1;
    ++in.matched;
    if (result.outcome == ENTRY_OUTCOME::Refused) {
        importRefused.push_back({.param = hit,
                                 .name = p.name,
                                 .text = value,
                                 .why = result.why,
                                 .reason = EntryReasonText(result, p.size)});
        return true;
    }
    if (result.outcome == ENTRY_OUTCOME::Cut)
        importCut.push_back({.param = hit, .name = p.name, .text = value, .storedAs = result.storedAs});
    ++in.stored;
    in.indexSeen = in.indexSeen || index;
    return true;
}

// The boxes of the refused and cut values, and the Flexible index of the records the file gave.
int CMemFiles::FinishParamImport(const MEM_PARAM_IMPORT& in) {
    const MEM_DOC_AREA& a = Area(shownArea);
    if (!importRefused.empty() || !importCut.empty()) platform::Message(RefusedValuesText());
    if (in.stored == 0) {
        if (importRefused.empty()) platform::Message(MemFormat(kNothingImported, a.desc->title));
        return 0;
    }
    if (shownArea == flexArea_ && !in.indexSeen) {
        const int first = FlexIndexParam(1);
        if (in.title.latest && first >= 0)
            image[size_t(a.offset + a.OffsetOf(a.params[size_t(first)]))] = FLEX_INDEX_WRITTEN;
        else
            SetValidDataFlexIndex();
    }
    return 1;
}

int CMemFiles::AreaOfAddress(int address) const {
    for (int i = 0; i < AreaCount(); ++i) {
        const MEM_DOC_AREA& a = Area(i);
        if (a.size > 0 && address >= a.start && address <= a.end && address - a.start < a.size) return i;
    }
    return -1;
}

int CMemFiles::ImportSRecord(const std::string& text, bool enciphered, std::vector<bool>* held) {
    const int area = shownArea;
    const MEM_DOC_AREA& target = Area(area);
    std::fill(readBuffer.begin(), readBuffer.end(), 0xFF);
    if (held != nullptr) {
        std::copy_n(image.begin() + target.offset, target.size, readBuffer.begin() + target.offset);
        held->assign(size_t(target.size), false);
    }
    // A record must start inside an area but may run past its end: each byte goes by its own address, and
    // only bytes of the target area are kept. The regions only check the start; the bytes are placed here.
    constexpr size_t kLongestRecord = 255;
    std::vector<const MEM_DOC_AREA*> areas;
    for (int i = 0; i < AreaCount(); ++i)
        if (Area(i).size > 0) areas.push_back(&Area(i));
    // The highest start first, so that a start address finds its own area before a lower area's overrun.
    std::sort(areas.begin(), areas.end(), [](const auto* x, const auto* y) { return x->start > y->start; });
    size_t largest = 0;
    for (const MEM_DOC_AREA* a : areas) largest = std::max(largest, size_t(a->size));
    std::vector<uint8_t> discard(largest + kLongestRecord, 0xFF);
    srec::LoadOptions options;
    for (const MEM_DOC_AREA* a : areas)
        options.regions.push_back({uint32_t(a->start), discard.data(), size_t(a->size) + kLongestRecord});
    uint32_t lastAddress = 0;
    bool received = false;
    options.remap = [&](uint32_t address) {
        lastAddress = address;
        return AreaOfAddress(int(address)) >= 0 ? address : uint32_t(0xFFFFFFFF);  // outside: refused
    };
    options.accept = [&](uint32_t address, const uint8_t* data, int length) {
        for (int i = 0; i < length; ++i) {
            const int at = int(address) + i;
            if (AreaOfAddress(at) != area) continue;
            readBuffer[size_t(target.offset + at - target.start)] = data[i];
            if (held != nullptr) (*held)[size_t(at - target.start)] = true;
            received = true;
        }
        return true;
    };
    const char* formatMessage =
        enciphered ? "Encrypted file error ! (format wrong)" : ".mot file error ! (format wrong)";
    srec::Status status;
    if (enciphered) {
        std::string joined;
        for (char c : text)
            if (c != '\r' && c != '\n') joined += c;
        std::string plain;
        if (!XmlFile.Decript(joined, EN_DECRYPT_DATA, plain)) {
            platform::Message(formatMessage);
            return 0;
        }
        status = doc.variant->userCsv && !OnlyTypes028(plain, true)
                     ? srec::Status::FormatError
                     : srec::LoadText(plain, srec::TextForm::Pieces, options);
    } else {
        status = doc.variant->userCsv && !OnlyTypes028(text, false)
                     ? srec::Status::FormatError
                     : srec::LoadText(text, srec::TextForm::Lines, options);
    }
    switch (status) {
        case srec::Status::Ok:
            break;
        case srec::Status::AddressError:
            platform::Message(MemFormat(
                enciphered ? doc.variant->encryptedAddressError : "Mot File Error (Address wrong[0x%04x])",
                unsigned(lastAddress)));
            return 0;
        case srec::Status::SumError:
            platform::Message(enciphered ? "Encrypted file error ! (sum error)"
                                         : ".mot file error ! (sum error)");
            return 0;
        case srec::Status::ReadError:
        case srec::Status::NoEndRecord:
            platform::Message("Mot file Error");
            return 0;
        default:
            platform::Message(formatMessage);
            return 0;
    }
    if (!received) {
        platform::Message(MemFormat(kNoBytesImported, target.desc->title));
        return 0;
    }
    std::memcpy(image.data() + target.offset, readBuffer.data() + target.offset, size_t(target.size));
    readFlag[size_t(area)] = 1;
    return 1;
}

bool CMemFiles::OfOtherArea(const std::string& cls) const {
    const int other = AreaOfClass(cls);
    return other >= 0 ? other != shownArea : IsAreaWord(cls);
}

bool CMemFiles::RowOfOtherArea(const std::string& cls, const std::vector<bool>& titleAreas) const {
    if (!OfOtherArea(cls)) return false;
    const int other = AreaOfClass(cls);
    if (other < 0) return true;
    // A file of several areas holds the rows of the others as well; they are not this import's.
    return !titleAreas[size_t(other)];
}

std::string CMemFiles::RefusedValuesText() const {
    std::string text;
    if (!importRefused.empty())
        text = "These values of the file were refused and not stored; the parameters keep their values:" +
               MemListedValues(importRefused);
    if (!importCut.empty()) {
        const std::vector<ST_MEM_PARAM_INFO>& params = Area(shownArea).params;
        std::vector<MEM_REFUSED_VALUE> cut;
        for (const MEM_CUT_VALUE& c : importCut) {
            const ENTRY_RESULT stored{ENTRY_OUTCOME::Cut, EntryRefusal::TooLong, c.storedAs};
            cut.push_back({.param = c.param,
                           .name = c.name,
                           .text = c.text,
                           .why = EntryRefusal::TooLong,
                           .reason = EntryReasonText(stored, params[size_t(c.param)].size)});
        }
        text +=
            std::string(text.empty() ? "" : "\n\n") +
            "These texts of the file were longer than their parameters; only their beginning was stored:" +
            MemListedValues(cut);
    }
    return text;
}

int CMemFiles::ReadTextFile_Convert(const std::string& text) { return ImportParamFile(text, FILE_TEXT); }
int CMemFiles::ReadCsvFileWithDefault(const std::string& text) { return ImportParamFile(text, FILE_CSV); }
int CMemFiles::ReadDfFile(const std::string& text) { return ImportParamFile(text, FILE_DF); }
int CMemFiles::ReadMotFile(const std::string& text) { return ImportSRecord(text, false); }
int CMemFiles::ReadEncFile(const std::string& text) { return ImportSRecord(text, true); }
int CMemFiles::MergeSRecord(const std::string& text, std::vector<bool>& held) {
    return ImportSRecord(text, false, &held);
}
