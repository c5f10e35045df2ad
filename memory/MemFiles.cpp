// Export and import of the shown area: parameter lists (text, CSV with defaults, DF), the Flexible CSV,
// S-records and their enciphered form.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/AppNames.h"
#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/SRecord.h"
#include "memory/MemEditor.h"
#include "platform/AppFolder.h"
#include "platform/Numbers.h"
#include "platform/Ui.h"

namespace {

enum PARAM_FILE { FILE_TEXT = 0, FILE_CSV = 1, FILE_DF = 2 };

struct READER_TEXTS {
    const char* eof;
    const char* outputFormat;
    const char* index;
};
const READER_TEXTS kTextTexts{"Text File Error (EOF)", "Text file format error !(Output format)",
                              "Text File Error (Index)"};
const READER_TEXTS kCsvTexts{"csv file Error (EOF)", "Csv file format error !(Output format)",
                             "Csv File Error (Index)"};
constexpr const char* kCommaError = "Text File Error (format error(,))";
constexpr const char* kDateError = "Text file format error !(Output format)";
constexpr const char* kNothingImported =
    "No parameter of the %s was found in the file.\nNothing was imported.";
constexpr const char* kNoBytesImported = "The file holds no byte of the %s.\nNothing was imported.";

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string line = text.substr(pos, eol - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        pos = eol + 1;
    }
    return lines;
}

std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    size_t pos = 0;
    while (true) {
        const size_t comma = line.find(',', pos);
        fields.push_back(line.substr(pos, comma == std::string::npos ? std::string::npos : comma - pos));
        if (comma == std::string::npos) break;
        pos = comma + 1;
    }
    return fields;
}

std::string Trimmed(std::string_view t) {
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return std::string(t);
}

// "Text File(*.txt)|*.txt|" pieces into dialog filters.
std::vector<platform::FileFilter> ParseFilters(const std::string& text) {
    std::vector<platform::FileFilter> out;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t bar1 = text.find('|', pos);
        if (bar1 == std::string::npos) break;
        const size_t bar2 = text.find('|', bar1 + 1);
        if (bar2 == std::string::npos) break;
        platform::FileFilter f;
        f.description = text.substr(pos, bar1 - pos);
        f.patterns.push_back(text.substr(bar1 + 1, bar2 - bar1 - 1));
        out.push_back(std::move(f));
        pos = bar2 + 1;
        if (pos < text.size() && text[pos] == '|') break;
    }
    return out;
}

// The file's kind by its extension: its first three letters ("df": two), case ignored.
std::string KindOf(const std::string& path) {
    const std::string ext = Lower(platform::ExtensionOf(path));
    for (const char* kind : {"txt", "csv", "vqf"})
        if (ext.compare(0, 3, kind) == 0) return kind;
    if (ext.compare(0, 2, "df") == 0) return "df";
    return "mot";
}

// The stand-alone editor knows text and S-records only; text by the extension's exact "txt" or "TXT".
std::string KindOf(const std::string& path, bool single) {
    if (!single) return KindOf(path);
    const std::string ext(platform::ExtensionOf(path));
    return ext.compare(0, 3, "txt") == 0 || ext.compare(0, 3, "TXT") == 0 ? "txt" : "mot";
}

bool ReadWholeFile(const std::string& path, std::string& text) {
    // A folder opens as a stream but reading it throws.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return false;
    std::ifstream file(path, std::ios::binary);
    if (!file) return false;
    text.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return !file.bad();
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
    for (const std::string& line : SplitLines(std::string(text)))
        if (!line.empty() && (line.size() < 2 || !ok(line[1]))) return false;
    return true;
}

std::string AscTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buffer[64];
    asctime_r(&local, buffer);
    return buffer;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Dialog filters

std::vector<platform::FileFilter> CMemEditor::FileFilters(bool save) const {
    if (const MEM_SINGLE_AREA* single = doc.variant->single)
        return ParseFilters(save ? single->exportFilters : single->importFilters);
    const MEM_AREA_DESC& d = *Area(shownArea).desc;
    std::string areaFilters = d.areaFilters;
    if (!save && d.flexible) areaFilters = "Flexible data(*.flex)|*.flex|";
    const std::string encrypted = MemFormat("Encrypted File(*.%s)|*.%s|", "vqf", "vqf");
    const std::string text =
        doc.variant->userCsv ? "Text File(*.txt)|*.txt|mot File(*.mot)|*.mot|" + encrypted + areaFilters
                             : "Text File(*.txt)|*.txt|" + encrypted + "mot file(*.mot)|*.mot|" + areaFilters;
    return ParseFilters(text + "Parameter File(*.csv)|*.csv|DF File(*.df)|*.df|All File(*.*)|*.*||");
}

std::string CMemEditor::ChooseFile(bool save, const std::vector<platform::FileFilter>& filters,
                                   int preselected, int& filter) {
    // The name comes back as typed: ExportTo gives a bare name the chosen filter's extension.
    const platform::FileDialog dialog{
        .initial = "*.mot", .filters = filters, .preselected = size_t(std::max(preselected, 1) - 1)};
    platform::Ui& ui = platform::CurrentUi();
    const platform::FileChoice choice = save ? ui.SaveFile(dialog) : ui.OpenFile(dialog);
    filter = int(choice.filter) + 1;
    return choice.path;
}

// ---------------------------------------------------------------------------------------------------------
// Export

std::string CMemEditor::TitleLines(bool withFormat) const {
    const MEM_DOC_AREA& a = Area(shownArea);
    std::string title = a.desc->title;
    if (a.desc->flexible && !Checked(IDC_CHECK_EXPORT_EMPTY)) title += " (Latest Only)";
    std::string out = MemFormat("* %s %s File\n", app::kMakerName, title.c_str());
    out += "* File created " + AscTime();
    // The stand-alone editor's files have no tool line and are always decimal.
    const bool single = doc.variant->single != nullptr;
    out += single ? std::string("* \n") : MemFormat("* %s %s\n", app::kAppTitleName, app::kAppTitleVersion);
    withFormat = withFormat && !single;
    const ST_INFO& info = XmlFile.curInfo;
    out += MemFormat("* Device name : %s\n", info.Device);
    const std::string sub = info.sub_ver;
    if (!sub.empty() && sub != "0" && sub != "1")
        out += MemFormat("* Firmware version : Rev.%s_%s\n", info.ver, info.sub_ver);
    else
        out += MemFormat("* Firmware version : Rev.%s\n", info.ver);
    std::string config = theApp.memoryFileName;
    if (config.empty() && doc.variant->userCsv) {
        if (XmlFile.MemCsvCur >= 0 && XmlFile.MemCsvCur < XML_FILE_MAX)
            config = XmlFile.MemCsvList[XmlFile.MemCsvCur];
    } else if (config.empty() && XmlFile.MemBinCur >= 0 && XmlFile.MemBinCur < XML_FILE_MAX) {
        config = XmlFile.MemBinList[XmlFile.MemBinCur];
    }
    out += MemFormat("* Configuration(memory) : %s\n", config.c_str());
    if (withFormat) {
        out += radix == RADIX_DEC ? "* Output format : Dec" : "* Output format : Hex";
        if (theApp.customExportFormat == 1) out += "(Custom Output Format)";
        out += "\n";
    }
    out += "* \n";
    return out;
}

// Rows of the parameter lists. Bytes come in the gauge's order, except that a latest-only Flexible list
// takes the record the "(Latest)" tab shows.
void CMemEditor::ExportParamRows(std::string& out, int kind) {
    const int area = shownArea;
    const MEM_DOC_AREA& a = Area(area);
    const bool flexible = area == flexArea_;
    const bool latestOnly = flexible && !Checked(IDC_CHECK_EXPORT_EMPTY);
    const bool single = doc.variant->single != nullptr;
    const MEM_FILE_CONV fconv{.dec = radix == RADIX_DEC || single,
                              .custom = theApp.customExportFormat == 1 && !single,
                              .hexInOrder = single};
    // The stand-alone editor's rows leave the Class empty (a single space).
    const char* cls = single ? " " : a.desc->name;
    auto row = [&](const ST_MEM_PARAM_INFO& p, const std::string& category, const std::string& value) {
        const std::string unit = MemUnitText(p, true);
        if (kind == FILE_TEXT)
            out += MemFormat("%s,%s,%s,%s,%s,%x,0x%x,%s,%s\n", cls, category.c_str(), p.name, value.c_str(),
                             unit.c_str(), unsigned(p.size), unsigned(p.address), MemMinText(p).c_str(),
                             MemMaxText(p).c_str());
        else if (kind == FILE_CSV)
            out += MemFormat("%s,%s,%s,%s,%s,%x,%s,0x%x,%s,%s\n", a.desc->name, category.c_str(), p.name,
                             value.c_str(), unit.c_str(), unsigned(p.size), p.defaultText,
                             unsigned(p.address), MemMinText(p).c_str(), MemMaxText(p).c_str());
        else
            out += MemFormat("%s,%s,%s,%s,%s\n", a.desc->name, category.c_str(), p.name, value.c_str(),
                             unit.c_str());
    };
    auto valueOf = [&](const ST_MEM_PARAM_INFO& p, bool mapped) {
        MEM_CONV conv = ConvOf(area, p);
        conv.empty = ParamEmptyAt(area, p, mapped);
        int off = a.OffsetOf(p);
        if (mapped) off = off < a.size / 2 ? off + a.size / 2 : off - a.size / 2;
        return MemExportValue(p, MemValueText(p, image.data() + a.offset + off, conv), fconv, conv.index);
    };

    std::vector<int> order;
    if (latestOnly) {
        int record, offset, length;
        if (!LatestFlexRecord(record, offset, length)) return;
        // The record's own parameters; its bank's index goes first in a DF file only.
        const std::string category = std::to_string(record);
        for (size_t i = 0; i < a.params.size(); ++i)
            if (category == a.params[i].category && !IsIndexName(a.params[i].name)) order.push_back(int(i));
        if (order.empty()) return;
        if (kind == FILE_DF) {
            const int idx = FlexIndexParam(1);
            if (idx >= 0) {
                const ST_MEM_PARAM_INFO& index = a.params[size_t(idx)];
                std::string value = radix == RADIX_DEC ? "160" : "A0";
                for (int i = 1; i < index.size; ++i) value += radix == RADIX_DEC ? "255" : "FF";
                row(index, "PAGE1", value);
            }
        }
        // The latest record lies where the category view's mapping puts the "(Latest)" tab's parameters.
        const bool mapped = doc.flexibleNew && flexBankOrder == 1;
        for (int i : order) {
            const ST_MEM_PARAM_INFO& p = a.params[size_t(i)];
            if (kind != FILE_DF && p.genreIndex < 1) continue;
            row(p, "PAGE1", valueOf(p, mapped));
        }
        return;
    }
    if (kind == FILE_DF) {
        for (size_t i = 0; i < a.params.size(); ++i) order.push_back(int(i));
    } else {
        for (int g = 0; g < int(genreNames[size_t(area)].size()); ++g)
            for (int idx : ParamsOfGenre(area, g)) order.push_back(idx);
    }
    for (int idx : order) {
        const ST_MEM_PARAM_INFO& p = a.params[size_t(idx)];
        std::string category = p.category;
        if (flexible)
            category = "PAGE" + std::string(p.category);
        else if (category.empty())
            category = "Reserved";
        row(p, category, valueOf(p, false));
    }
}

int CMemEditor::SaveTextFile(std::string& out) {
    out = TitleLines(true) + "Class,Category,Parameter Name,Value,Unit,Size,Address,Min,Max\n";
    ExportParamRows(out, FILE_TEXT);
    return 1;
}

int CMemEditor::SaveCsvFileWithDefault(std::string& out) {
    out = TitleLines(true) + "Class,Category,Parameter Name,Value,Unit,Size,Default,Address,Min,Max\n";
    ExportParamRows(out, FILE_CSV);
    return 1;
}

int CMemEditor::SaveDfFile(std::string& out) {
    out = TitleLines(true) + "Class,Category,Parameter Name,Value,Unit\n";
    ExportParamRows(out, FILE_DF);
    return 1;
}

int CMemEditor::SaveCsvFile(std::string& out) {
    if (flexArea_ < 0) return 0;
    const MEM_DOC_AREA& a = Area(flexArea_);
    // The title of the Flexible CSV names the area without the latest-only remark and has no format line.
    std::string title = TitleLines(false);
    const size_t end = title.find('\n');
    out = MemFormat("* %s %s File", app::kMakerName, a.desc->title) + title.substr(end);
    out += ",";
    for (int n = flexEffective; n >= 1; --n)
        out += n == flexEffective ? MemFormat(",#%d(Latest)", n) : MemFormat(",#%d", n);
    out += "\n";
    if (a.params.size() < 2) return 1;
    const int length = FlexRecordLength();
    const int recordStart = a.OffsetOf(a.params[1]);
    for (size_t i = 1; i < a.params.size(); ++i) {
        const ST_MEM_PARAM_INFO& p = a.params[i];
        if (i > 1 && std::strcmp(p.name, a.params[1].name) == 0) break;
        if (std::strcmp(p.name, "Reserved") == 0) continue;
        out += p.name;
        out += MemFormat(",[%s]", MemUnitText(p, false).c_str());
        for (int n = flexEffective; n >= 1; --n) {
            const int record = FlexRecordOffset(n);
            const int off = record + (a.OffsetOf(p) - recordStart);
            if (record < 0 || off + p.size > a.size || a.OffsetOf(p) - recordStart >= length) {
                out += ",";
                continue;
            }
            const uint8_t* bytes = image.data() + a.offset + off;
            MEM_CONV conv;
            conv.empty = emptyFlag[size_t(flexArea_)] != 0;
            const uint32_t v = MemValue(bytes, p.size);
            std::string value;
            if (p.disp == DISP_U_NUMBER)
                value = MemFormat("%u", std::strcmp(p.unit, "mA250ms") == 0 && !conv.empty ? v / 14400 : v);
            else if (p.disp == DISP_S_NUMBER || p.disp == DISP_TEMP) {
                const uint32_t n32 =
                    p.disp == DISP_TEMP && p.size == 1 && !conv.empty ? (v - 0x80) & 0xFF : v;
                const long long s = p.size == 1 ? int8_t(n32) : p.size == 2 ? int16_t(n32) : int32_t(n32);
                value = MemFormat("%lld", s);
            } else {
                value = MemValueText(p, bytes, conv);
            }
            out += "," + value;
        }
        out += "\n";
    }
    return 1;
}

// The data lines of the shown area (gauge order), and the SUM line where the destination has one.
void CMemEditor::AppendSRecordData(std::string& out, std::string* problem) {
    const int area = shownArea;
    const MEM_DOC_AREA& a = Area(area);
    const bool withEmpty = Checked(IDC_CHECK_EXPORT_EMPTY) != 0;
    srec::LineOptions lines;
    lines.type = 2;
    lines.bytesPerLine = 16;
    lines.upperCase = true;
    lines.lineEnd = "\n";
    const uint8_t* bytes = image.data() + a.offset;
    if (area == flexArea_ && !withEmpty) {
        int record, offset, length;
        const int first = FlexIndexParam(1);
        const int indexSize = first >= 0 ? a.params[size_t(first)].size : 0;
        if (!LatestFlexRecord(record, offset, length)) return;
        // The record's last parameter is left out when it is reserved.
        const int recordStart = a.params.size() > 1 ? a.OffsetOf(a.params[1]) : 0;
        int lastOff = recordStart + length;
        for (size_t i = 1; i < a.params.size(); ++i) {
            const int o = a.OffsetOf(a.params[i]);
            if (o >= recordStart && o < recordStart + length &&
                o + a.params[i].size == recordStart + length &&
                std::strcmp(a.params[i].name, "Reserved") == 0)
                lastOff = o;
        }
        const int keep = lastOff - recordStart;
        std::vector<uint8_t> block(size_t(indexSize + keep), 0xFF);
        if (!block.empty()) block[0] = FLEX_INDEX_WRITTEN;
        std::memcpy(block.data() + indexSize, bytes + offset, size_t(keep));
        srec::AppendDataLines(out, uint32_t(a.start), block.data(), block.size(), lines);
        return;
    }
    int length = a.size;
    if (!withEmpty && area != flexArea_ && !a.params.empty() &&
        std::strcmp(a.params.back().name, "Reserved") == 0)
        length -= a.params.back().size;
    const bool sum = a.desc->sum != MEM_SUM_NONE && doc.dest == 1;
    if (sum) {
        std::string why;
        if (!CheckSumAddress(area, why)) {
            if (problem != nullptr) *problem = why;
            return;
        }
        length = std::min(length, doc.sumAddress[a.desc->sum] - a.start);
    }
    srec::AppendDataLines(out, uint32_t(a.start), bytes, size_t(length), lines);
    if (sum) {
        uint8_t words[8];
        const int n = SumWords(area, words);  // "S208", or "S20C" with the XOR word
        out += srec::FormatRecord(2, uint32_t(doc.sumAddress[a.desc->sum]), words, n) + "\n";
    }
}

int CMemEditor::SaveMotFile(std::string& out) {
    std::string problem;
    out = srec::FormatRecord(0, 0, nullptr, 0) + "\n";
    AppendSRecordData(out, &problem);
    if (!problem.empty()) {
        platform::Message(problem);
        return 0;
    }
    out += srec::FormatRecord(8, 0, nullptr, 0) + "\n";
    return 1;
}

int CMemEditor::SaveEncFile(std::string& out) {
    std::string plain;
    if (!SaveMotFile(plain)) return 0;
    return XmlFile.Encript(plain, out);
}

int CMemEditor::ExportTo(const std::string& chosen, int filter) {
    if (chosen.size() >= 260) {
        platform::Message(kPathTooLong);
        return 0;
    }
    const bool flexible = shownArea == flexArea_;
    std::string path = chosen;
    if (platform::FileNameOf(path).find('.') == std::string_view::npos) {
        // The user CSV editor offers "mot File" second and the encrypted filter third.
        static const char* const fixedExt[] = {"", ".txt", ".vqf", ".mot"};
        static const char* const csvExt[] = {"", ".txt", ".mot", ".vqf"};
        if (const MEM_SINGLE_AREA* single = doc.variant->single)
            path += single->exportExt[filter >= 1 && filter <= 4 ? filter - 1 : 1];
        else if (filter >= 1 && filter <= 3 && doc.variant->userCsv)
            path += csvExt[filter];
        else if (filter >= 1 && filter <= 3)
            path += fixedExt[filter];
        else if (filter == 4)
            path += std::string(".") + Area(shownArea).desc->areaExt;
        else if (filter == 5)
            path += ".csv";
        else if (filter == 6)
            path += flexible ? ".csv" : ".df";
        else if (filter == 7)
            path += flexible ? ".df" : ".mot";
        else
            path += ".mot";
    }
    ChangeReservedValue(TargetMask());
    const std::string kind = KindOf(path, doc.variant->single != nullptr);
    std::string out;
    int ok;
    if (kind == "txt")
        ok = SaveTextFile(out);
    else if (kind == "csv")
        ok = flexible && filter == 5 ? SaveCsvFile(out) : SaveCsvFileWithDefault(out);
    else if (kind == "df")
        ok = SaveDfFile(out);
    else if (kind == "vqf")
        ok = SaveEncFile(out);
    else
        ok = SaveMotFile(out);
    // The whole content is made before the file is opened, so a refused export leaves the user's
    // previous file as it was.
    if (!ok) {
        platform::Message(doc.variant->exportError);
        return 0;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        platform::Message(kFileCantOpen);
        return 0;
    }
    if (std::fwrite(out.data(), 1, out.size(), file) != out.size()) ok = 0;
    if (std::fclose(file) != 0) ok = 0;
    if (!ok) platform::Message(doc.variant->exportError);
    return ok;
}

void CMemEditor::OnBnClickedButtonWriteMot() {
    RemoveGridFocus();
    if (!StoreShownInput()) return;
    if (TargetMask() == 0) {
        platform::Message(kTargetNotSelected);
        return;
    }
    if (shownArea == flexArea_) {
        UpdateFlexible();
        if (flexEffective <= 0) {
            platform::Message(kFlexNothingToExport);
            return;
        }
    }
    if (doc.variant->emptyExportQuestion) {
        EmptyCheck(shownArea);
        if (emptyFlag[size_t(shownArea)] &&
            platform::Ask(MemFormat(kNeverReadExportQuestion, Area(shownArea).desc->title)) !=
                platform::Answer::Yes)
            return;
    }
    if (doc.variant->reservedBitCheck && !ReservedBitsAccepted()) return;
    int filter = 3;
    const int preselected = doc.variant->single != nullptr ? doc.variant->single->exportFilter : 3;
    const std::string path = ChooseFile(true, FileFilters(true), preselected, filter);
    if (path.empty()) return;
    ExportTo(path, filter);
    ShowValues();  // the reserved fill may have changed bytes
    RedoMarks();
}

// ---------------------------------------------------------------------------------------------------------
// Import

int CMemEditor::AreaOfClass(const std::string& cls) const {
    for (int a = 0; a < AreaCount(); ++a) {
        const MEM_AREA_DESC& d = *Area(a).desc;
        if (cls == d.name || (d.altName != nullptr && cls == d.altName)) return a;
    }
    return -1;
}

void CMemEditor::CheckEachParamNum(const std::vector<std::string>& lines, std::vector<int>& counts) const {
    counts.assign(size_t(AreaCount()), 0);
    size_t i = !lines.empty() && !lines[0].empty() && lines[0][0] == '*' ? 8 : 0;
    if (i >= lines.size() || lines[i].find("Class") == std::string::npos) return;
    for (++i; i < lines.size(); ++i) {
        const int area = AreaOfClass(SplitFields(lines[i])[0]);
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

static bool ReadFileTitle(const CMemEditor& e, const std::vector<std::string>& lines, const READER_TEXTS& t,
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

int CMemEditor::ImportParamFile(const std::string& text, int kind) {
    const READER_TEXTS& t = kind == FILE_TEXT ? kTextTexts : kCsvTexts;
    const int area = shownArea;
    MEM_DOC_AREA& a = Area(area);
    const std::vector<std::string> lines = SplitLines(text);
    if (lines.empty()) {
        platform::Message(t.eof);
        return 0;
    }
    std::vector<int> counts;
    CheckEachParamNum(lines, counts);
    FILE_TITLE title;
    title.fconv.custom = theApp.customExportFormat == 1;
    if (!ReadFileTitle(*this, lines, t, title)) return 0;
    if (doc.variant->single != nullptr) title.fconv = MEM_FILE_CONV{.dec = true, .hexInOrder = true};
    size_t next = title.next;
    const bool latest = title.latest;
    const MEM_FILE_CONV fconv = title.fconv;
    // A user CSV file is read into the shown area whatever its title names (without title lines, as Hex);
    // so is a file of the one-area editor.
    if (!doc.variant->userCsv && doc.variant->single == nullptr && !title.areas[size_t(area)]) {
        // A file that names no area (no title lines) or not this one imports nothing: say so.
        platform::Message(MemFormat(kNothingImported, a.desc->title));
        return 0;
    }
    if (next >= lines.size()) {
        platform::Message(t.index);
        return 0;
    }
    const bool hasClass = lines[next].find("Class") != std::string::npos;
    if (!hasClass && kind != FILE_TEXT) {
        platform::Message(kind == FILE_CSV ? "Csv File Error (Other .csv format)" : "Csv File Error (Class)");
        return 0;
    }
    const size_t nameField = hasClass ? 2 : 1;
    ++next;

    const bool flexible = area == flexArea_;
    const int paramCount = int(a.params.size());
    int toMatch = flexible ? paramCount - 1 : paramCount;
    if (flexible && latest) {
        toMatch = (doc.indexNum > 0 ? (paramCount - 2) / doc.indexNum : 0) + 1;
        std::fill(image.begin() + a.offset, image.begin() + a.offset + a.size, 0xFF);
    }
    // Rows of areas before this one that the file holds but that are not imported here.
    if (!doc.variant->userCsv)
        for (int before = 0; before < area; ++before)
            if (title.areas[size_t(before)]) next += size_t(counts[size_t(before)]);
    const int areaRows = counts[size_t(area)];

    int matched = 0;
    int rows = 0;
    bool indexSeen = false;
    for (; next < lines.size(); ++next) {
        const std::string& line = lines[next];
        if (line.empty()) continue;
        if (areaRows > 0 && rows >= areaRows) break;
        if (matched >= toMatch) break;
        const std::vector<std::string> fields = SplitFields(line);
        // A row of another area is never matched into this one, not even by a name it holds.
        if (hasClass && AreaOfClass(fields[0]) >= 0 && AreaOfClass(fields[0]) != area) continue;
        ++rows;
        if (kind != FILE_DF && fields.size() < (hasClass ? 6u : 5u)) {
            platform::Message(kCommaError);
            return 0;
        }
        if (fields.size() <= nameField + 1) continue;
        const std::string& name = fields[nameField];
        // The exact name first; a name found elsewhere in the row only when none matches exactly.
        size_t fromName = 0;
        for (size_t f = 0; f < nameField; ++f) fromName += fields[f].size() + 1;
        const std::string rest = line.substr(std::min(fromName, line.size()));
        int hit = -1;
        for (int pass = 0; pass < 2 && hit < 0; ++pass) {
            for (int i = 0; i < paramCount; ++i) {
                const ST_MEM_PARAM_INFO& p = a.params[size_t(i)];
                if (p.importMatched) continue;
                if (kind != FILE_CSV && std::strcmp(p.name, "Reserved") == 0) continue;
                if (pass == 0 ? name == p.name : rest.find(p.name) != std::string::npos) {
                    hit = i;
                    break;
                }
            }
        }
        if (hit < 0) continue;
        ST_MEM_PARAM_INFO& p = a.params[size_t(hit)];
        const bool index = IsFlexIndex(area, p);
        const std::string value = Trimmed(fields[nameField + 1]);
        uint8_t* bytes = image.data() + a.offset + a.OffsetOf(p);
        // A value the file gives as the image already has it keeps its bytes exactly.
        MEM_CONV conv = ConvOf(area, p);
        conv.radix = fconv.dec ? RADIX_DEC : RADIX_HEX;
        conv.empty = ParamEmptyAt(area, p, false);
        if (MemExportValue(p, MemValueText(p, bytes, conv), fconv, index) == value) {
            p.importMatched = 1;
            ++matched;
            indexSeen = indexSeen || index;
            continue;
        }
        const int offset = a.OffsetOf(p);
        bool keepErased = offset == 0 || offset % 0x400 == 0;
        if (!keepErased)
            keepErased = std::all_of(image.begin() + a.offset, image.begin() + a.offset + offset,
                                     [](uint8_t b) { return b == 0xFF; });
        const MEM_IMPORT result = MemImportValue(p, value, fconv, index, keepErased, bytes);
        if (result == MEM_IMPORT_DATE_ERROR) {
            platform::Message(kDateError);
            return 0;
        }
        if (result == MEM_IMPORT_REFUSED) continue;  // stays unmatched: its row is marked
        p.importMatched = 1;
        ++matched;
        indexSeen = indexSeen || index;
    }
    if (matched == 0) {
        platform::Message(MemFormat(kNothingImported, a.desc->title));
        return 0;
    }
    if (flexible && !indexSeen) {
        const int first = FlexIndexParam(1);
        if (latest && first >= 0)
            image[size_t(a.offset + a.OffsetOf(a.params[size_t(first)]))] = FLEX_INDEX_WRITTEN;
        else
            SetValidDataFlexIndex();
    }
    return 1;
}

int CMemEditor::ImportSRecord(const std::string& text, bool enciphered) {
    const int area = shownArea;
    const MEM_DOC_AREA& target = Area(area);
    std::fill(readBuffer.begin(), readBuffer.end(), 0xFF);
    std::vector<uint8_t> discard(readBuffer.size(), 0xFF);
    srec::LoadOptions options;
    for (int i = 0; i < AreaCount(); ++i) {
        const MEM_DOC_AREA& a = Area(i);
        if (a.size <= 0) continue;
        uint8_t* base = (i == area ? readBuffer.data() : discard.data()) + a.offset;
        options.regions.push_back({uint32_t(a.start), base, size_t(a.size)});
    }
    uint32_t lastAddress = 0;
    bool received = false;
    options.remap = [&](uint32_t address) {
        lastAddress = address;
        if (int(address) >= target.start && int(address) <= target.end) received = true;
        return address;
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

void CMemEditor::AfterImport(int area, bool paramFile) {
    readFlag[size_t(area)] = 1;
    if (area == flexArea_) FlexibleReloaded();
    for (int a = 0; a < AreaCount(); ++a) EmptyCheck(a);
    SaveToInternalStruct(area);
    EndCompare();
    Ctrl(IDC_BTN_COMPARE).enabled = true;
    if (paramFile && !emptyFlag[size_t(area)]) {
        CheckNewParamByImport(area);
    }
    if (dispMode == DISP_MODE_GENRE) RebuildTabs();
    RebuildGrids();
    RedoMarks();
}

int CMemEditor::ReadTextFile_Convert(const std::string& text) { return ImportParamFile(text, FILE_TEXT); }
int CMemEditor::ReadCsvFileWithDefault(const std::string& text) { return ImportParamFile(text, FILE_CSV); }
int CMemEditor::ReadDfFile(const std::string& text) { return ImportParamFile(text, FILE_DF); }
int CMemEditor::ReadMotFile(const std::string& text) { return ImportSRecord(text, false); }
int CMemEditor::ReadEncFile(const std::string& text) { return ImportSRecord(text, true); }

int CMemEditor::ImportFrom(const std::string& chosen) {
    const int area = shownArea;
    ClearImportResult(area);
    EndImportResult();
    std::string text;
    if (!ReadWholeFile(chosen, text)) {
        platform::Message(kFileCantOpen);
        return 0;
    }
    const std::string kind =
        platform::ExtensionOf(chosen).empty() ? "mot" : KindOf(chosen, doc.variant->single != nullptr);
    // The image, flags and bookkeeping as they were: a failed import gives them back.
    const std::vector<uint8_t> imageBefore = image;
    const std::vector<int> readBefore = readFlag;
    const bool paramFile = kind == "txt" || kind == "csv" || kind == "df";
    if (paramFile && area == flexArea_ && flexSwapped) {
        // Parameter files name the records in the gauge's order.
        flexSwapped = 0;
    }
    int ok;
    if (kind == "txt")
        ok = ReadTextFile_Convert(text);
    else if (kind == "csv")
        ok = ReadCsvFileWithDefault(text);
    else if (kind == "df")
        ok = ReadDfFile(text);
    else if (kind == "vqf")
        ok = ReadEncFile(text);
    else
        ok = ReadMotFile(text);
    if (!ok) {
        image = imageBefore;
        readFlag = readBefore;
        ClearImportResult(area);
        if (area == flexArea_) FlexibleReloaded();
        platform::Message(kReadFileError);
        ShowValues();
        RedoMarks();
        return 0;
    }
    AfterImport(area, paramFile);
    firstTransfer = 0;
    Ctrl(IDC_BTN_WRITE_MCU).enabled = Ctrl(IDC_BTN_WRITE_MOT).enabled = true;
    return 1;
}

void CMemEditor::OnBnClickedButtonReadMot() {
    RemoveGridFocus();
    if (TargetMask() == 0) {
        platform::Message(kTargetNotSelected);
        return;
    }
    if (!StoreShownInput()) return;
    int filter = 3;
    const int preselected = doc.variant->single != nullptr ? doc.variant->single->exportFilter : 3;
    const std::string path = ChooseFile(false, FileFilters(false), preselected, filter);
    if (path.empty()) return;
    ImportFrom(path);
}
