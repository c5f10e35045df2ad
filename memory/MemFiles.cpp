// Export of the shown area: parameter lists (text, CSV with defaults, DF), the Flexible CSV, S-records and
// their enciphered form; the dialogs' filters.
#include "memory/MemFiles.h"

#include <algorithm>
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
#include "memory/MemFileKinds.h"
#include "platform/AppFolder.h"
#include "platform/Csv.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace {

// The file's kind by its extension: its first three letters ("df": two), case ignored.
std::string KindOf(const std::string& path) {
    // The extension is lowered before the prefix test, so "PARAM.CSV" and "x.Csv2" both give "csv"
    // and "x.DFX" gives "df"; an empty or unknown extension falls through to "mot".
    const std::string ext = platform::LowerText(platform::ExtensionOf(path));
    for (const char* kind : {"txt", "csv", "vqf"})
        if (ext.compare(0, 3, kind) == 0) return kind;
    if (ext.compare(0, 2, "df") == 0) return "df";
    return "mot";
}

}  // namespace

std::string MemFileKind(const std::string& path, bool single) {
    if (!single) return KindOf(path);
    const std::string ext(platform::ExtensionOf(path));
    // Unlike KindOf, this test keeps case, so "Txt" or "tXT" gives "mot"; only the first three
    // letters count, so "txt2" still gives "txt".
    return ext.compare(0, 3, "txt") == 0 || ext.compare(0, 3, "TXT") == 0 ? "txt" : "mot";
}

namespace {

// asctime_r writes a text that ends in a newline, and that newline ends the "File created" line
// TitleLines adds; 64 bytes is more than the 26 the format needs.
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

std::vector<platform::FileFilter> CMemFiles::FileFilters(bool save) const {
    // The stand-alone editor has its own filter strings for each dialog and skips the area's.
    if (const MEM_SINGLE_AREA* single = doc.variant->single)
        return platform::ParseFilters(save ? single->exportFilters : single->importFilters);
    const MEM_AREA_DESC& d = *Area(shownArea).desc;
    std::string areaFilters = d.areaFilters;
    // Importing into a flexible area offers only the .flex filter in place of the area's own
    // export filters.
    if (!save && d.flexible) areaFilters = "Flexible data(*.flex)|*.flex|";
    const std::string encrypted = MemFormat("Encrypted File(*.%s)|*.%s|", "vqf", "vqf");
    // The two variants order the first three filters differently (user CSV: text, mot, encrypted;
    // otherwise text, encrypted, mot); ExportTo's csvExt and fixedExt tables follow this order to
    // pick the extension for a typed bare name.
    const std::string text =
        doc.variant->userCsv ? "Text File(*.txt)|*.txt|mot File(*.mot)|*.mot|" + encrypted + areaFilters
                             : "Text File(*.txt)|*.txt|" + encrypted + "mot file(*.mot)|*.mot|" + areaFilters;
    return platform::ParseFilters(text +
                                  "Parameter File(*.csv)|*.csv|DF File(*.df)|*.df|All File(*.*)|*.*||");
}

std::string CMemFiles::ChooseFile(bool save, const std::vector<platform::FileFilter>& filters,
                                  int preselected, int& filter) {
    // The name comes back as typed: ExportTo gives a bare name the chosen filter's extension.
    const platform::FileDialog dialog{
        .initial = "*.mot", .filters = filters, .preselected = size_t(std::max(preselected, 1) - 1)};
    platform::Ui& ui = platform::CurrentUi();
    const platform::FileChoice choice = save ? ui.SaveFile(dialog) : ui.OpenFile(dialog);
    // The chosen index goes back to the caller 1-based, as ExportTo expects.
    filter = int(choice.filter) + 1;
    return choice.path;
}

// ---------------------------------------------------------------------------------------------------------
// Export

std::string CMemFiles::TitleLines(bool withFormat) const {
    const MEM_DOC_AREA& a = Area(shownArea);
    std::string title = a.desc->title;
    // The remark names a latest-only export, which is what the export-empty box left unchecked
    // gives for a flexible area.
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
    // The sub version is shown only when it says something: with ver "3" and sub_ver "2" the line
    // reads "Rev.3_2"; an empty sub_ver, "0" or "1" gives "Rev.3".
    if (!sub.empty() && sub != "0" && sub != "1")
        out += MemFormat("* Firmware version : Rev.%s_%s\n", info.ver, info.sub_ver);
    else
        out += MemFormat("* Firmware version : Rev.%s\n", info.ver);
    // The app's memory file name wins; otherwise the user CSV variant names its current CSV entry
    // and the others their current binary entry, each only if its index is within XML_FILE_MAX,
    // else the line stays empty.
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
        // The custom-format remark goes on the same line as the radix, before its newline.
        if (theApp.customExportFormat == 1) out += "(Custom Output Format)";
        out += "\n";
    }
    out += "* \n";
    return out;
}

// Rows of the parameter lists. Bytes come in the gauge's order, except that a latest-only Flexible list
// takes the record the "(Latest)" tab shows.
void CMemFiles::ExportParamRows(std::string& out, int kind) {
    const int area = shownArea;
    const MEM_DOC_AREA& a = Area(area);
    const bool flexible = area == flexArea_;
    // Latest-only applies to the flexible area alone, when the export-empty box is unchecked.
    const bool latestOnly = flexible && !Checked(IDC_CHECK_EXPORT_EMPTY);
    const bool single = doc.variant->single != nullptr;
    // The stand-alone editor always writes decimal with hex bytes in order and never the custom
    // format, whatever the view's radix.
    const MEM_FILE_CONV fconv{.dec = radix == RADIX_DEC || single,
                              .custom = theApp.customExportFormat == 1 && !single,
                              .hexInOrder = single,
                              .singleArea = single};
    // The stand-alone editor's rows leave the Class empty (a single space).
    const char* cls = single ? " " : a.desc->name;
    // Texts are quoted where a field needs it (a comma, a quote, a blank at either end), so every row
    // keeps its columns and every value its blanks.
    auto row = [&](const ST_MEM_PARAM_INFO& p, const std::string& categoryText,
                   const std::string& valueText) {
        const std::string category = platform::CsvTextField(categoryText);
        const std::string name = platform::CsvTextField(p.name);
        const std::string value = platform::CsvTextField(valueText);
        const std::string unit = platform::CsvTextField(MemUnitText(p, true));
        // Text rows give Size as bare lowercase hex and Address with 0x, so a 2-byte parameter at
        // 0x1A reads "2,0x1a"; CSV rows add the quoted default between Size and Address; DF rows
        // stop after Unit.
        if (kind == FILE_TEXT)
            out += MemFormat("%s,%s,%s,%s,%s,%x,0x%x,%s,%s\n", cls, category.c_str(), name.c_str(),
                             value.c_str(), unit.c_str(), unsigned(p.size), unsigned(p.address),
                             MemMinText(p).c_str(), MemMaxText(p).c_str());
        else if (kind == FILE_CSV)
            out += MemFormat("%s,%s,%s,%s,%s,%x,%s,0x%x,%s,%s\n", a.desc->name, category.c_str(),
                             name.c_str(), value.c_str(), unit.c_str(), unsigned(p.size),
                             platform::CsvTextField(p.defaultText).c_str(), unsigned(p.address),
                             MemMinText(p).c_str(), MemMaxText(p).c_str());
        else
            out += MemFormat("%s,%s,%s,%s,%s\n", a.desc->name, category.c_str(), name.c_str(), value.c_str(),
                             unit.c_str());
    };
    auto valueOf = [&](const ST_MEM_PARAM_INFO& p, bool mapped) {
        MEM_CONV conv = ConvOf(area, p);
        conv.empty = ParamEmptyAt(area, p, mapped);
        int off = a.OffsetOf(p);
        // The mapped offset swaps the area's halves: in a 0x100-byte area, offset 0x10 reads from
        // 0x90 and 0x90 from 0x10.
        if (mapped) off = off < a.size / 2 ? off + a.size / 2 : off - a.size / 2;
        return MemExportValue(p, MemValueText(p, image.data() + a.offset + off, conv), fconv, conv.index);
    };

    std::vector<int> order;
    if (latestOnly) {
        int record, offset, length;
        // Without a latest record nothing follows the header lines, yet the export still counts as
        // made.
        if (!LatestFlexRecord(record, offset, length)) return;
        // The record's own parameters; its bank's index goes first in a DF file only.
        const std::string category = std::to_string(record);
        // A flexible record's parameters carry the record number as their category, so record 3
        // takes those whose category is "3", index parameters left out.
        for (size_t i = 0; i < a.params.size(); ++i)
            if (category == a.params[i].category && !IsIndexName(a.params[i].name)) order.push_back(int(i));
        if (order.empty()) return;
        if (kind == FILE_DF) {
            const int idx = FlexIndexParam(1);
            if (idx >= 0) {
                const ST_MEM_PARAM_INFO& index = a.params[size_t(idx)];
                // The first bank index's row is built, not read: 160 (A0 in hex) followed by 255
                // (FF) for each further byte, so a 2-byte index in hex reads "A0FF".
                std::string value = radix == RADIX_DEC ? "160" : "A0";
                for (int i = 1; i < index.size; ++i) value += radix == RADIX_DEC ? "255" : "FF";
                row(index, "PAGE1", value);
            }
        }
        // The latest record lies where the category view's mapping puts the "(Latest)" tab's parameters.
        const bool mapped = doc.flexibleNew && flexBankOrder == 1;
        for (int i : order) {
            const ST_MEM_PARAM_INFO& p = a.params[size_t(i)];
            // Text and CSV lists leave out the record's parameters whose genreIndex is below 1; DF
            // keeps them all.
            if (kind != FILE_DF && p.genreIndex < 1) continue;
            row(p, "PAGE1", valueOf(p, mapped));
        }
        return;
    }
    // The stand-alone editor lists every parameter as the definition orders them, reserved ones included.
    if (kind == FILE_DF || single) {
        for (size_t i = 0; i < a.params.size(); ++i) order.push_back(int(i));
    } else {
        // The other lists follow the category view: genre by genre in the order ParamsOfGenre
        // gives.
        for (int g = 0; g < int(genreNames[size_t(area)].size()); ++g)
            for (int idx : ParamsOfGenre(area, g)) order.push_back(idx);
    }
    for (int idx : order) {
        const ST_MEM_PARAM_INFO& p = a.params[size_t(idx)];
        std::string category = p.category;
        // Flexible categories are written as pages, so category "3" becomes "PAGE3".
        if (flexible)
            category = "PAGE" + std::string(p.category);
        else if (category.empty() && !single)
            category = "Reserved";
        row(p, category, valueOf(p, false));
    }
}

int CMemFiles::SaveTextFile(std::string& out) {
    // The column heads match the field order of the row lambda for each kind.
    out = TitleLines(true) + "Class,Category,Parameter Name,Value,Unit,Size,Address,Min,Max\n";
    ExportParamRows(out, FILE_TEXT);
    return 1;
}

int CMemFiles::SaveCsvFileWithDefault(std::string& out) {
    out = TitleLines(true) + "Class,Category,Parameter Name,Value,Unit,Size,Default,Address,Min,Max\n";
    ExportParamRows(out, FILE_CSV);
    return 1;
}

int CMemFiles::SaveDfFile(std::string& out) {
    out = TitleLines(true) + "Class,Category,Parameter Name,Value,Unit\n";
    ExportParamRows(out, FILE_DF);
    return 1;
}

int CMemFiles::SaveCsvFile(std::string& out) {
    // Without a flexible area there is no Flexible CSV and the export is refused.
    if (flexArea_ < 0) return 0;
    const MEM_DOC_AREA& a = Area(flexArea_);
    // The title of the Flexible CSV names the area without the latest-only remark and has no format line.
    std::string title = TitleLines(false);
    const size_t end = title.find('\n');
    // The first title line is rebuilt without the latest-only remark; the rest is kept from the
    // first newline on.
    out = MemFormat("* %s %s File", app::kMakerName, a.desc->title) + title.substr(end);
    // The head row begins with two empty columns for the name and the unit, then one per record
    // newest first: with flexEffective 3 it reads ",,#3(Latest),#2,#1".
    out += ",";
    for (int n = flexEffective; n >= 1; --n)
        out += n == flexEffective ? MemFormat(",#%d(Latest)", n) : MemFormat(",#%d", n);
    out += "\n";
    // With no record parameter after the first entry only the head rows are written.
    if (a.params.size() < 2) return 1;
    const int length = FlexRecordLength();
    const int recordStart = a.OffsetOf(a.params[1]);
    for (size_t i = 1; i < a.params.size(); ++i) {
        const ST_MEM_PARAM_INFO& p = a.params[i];
        // Rows come from the first record's layout: the loop stops when its first name comes round
        // again, so later records' entries are reached only through their offsets.
        if (i > 1 && std::strcmp(p.name, a.params[1].name) == 0) break;
        if (std::strcmp(p.name, "Reserved") == 0) continue;
        out += platform::CsvTextField(p.name);
        out += "," + platform::CsvTextField("[" + MemUnitText(p, false) + "]");
        for (int n = flexEffective; n >= 1; --n) {
            const int record = FlexRecordOffset(n);
            // A parameter keeps its place within each record: with recordStart 4, a parameter at
            // 10 and record 3 at 40, the value is read at 46.
            const int off = record + (a.OffsetOf(p) - recordStart);
            // A record whose offset is negative, a value running past the area's end, or a
            // parameter outside the record's length leaves an empty column, so every row keeps its
            // column count.
            if (record < 0 || off + p.size > a.size || a.OffsetOf(p) - recordStart >= length) {
                out += ",";
                continue;
            }
            const uint8_t* bytes = image.data() + a.offset + off;
            MEM_CONV conv;
            conv.empty = emptyFlag[size_t(flexArea_)] != 0;
            const std::string value = MemCsvValueText(p, bytes, conv);
            out += "," + platform::CsvTextField(value);
        }
        out += "\n";
    }
    return 1;
}

// The data lines of the shown area (gauge order), and the SUM line where the destination has one.
void CMemFiles::AppendSRecordData(std::string& out, std::string* problem) {
    const int area = shownArea;
    const MEM_DOC_AREA& a = Area(area);
    const bool withEmpty = Checked(IDC_CHECK_EXPORT_EMPTY) != 0;
    srec::LineOptions lines;
    // Type 2 gives S2 records with 3-byte addresses, 16 data bytes each, in capitals.
    lines.type = 2;
    lines.bytesPerLine = 16;
    lines.upperCase = true;
    lines.lineEnd = "\n";
    const uint8_t* bytes = image.data() + a.offset;
    if (area == flexArea_ && !withEmpty) {
        int record, offset, length;
        const int first = FlexIndexParam(1);
        const int indexSize = first >= 0 ? a.params[size_t(first)].size : 0;
        // Without a latest record no data lines are added; SaveMotFile still writes its header and
        // end records.
        if (!LatestFlexRecord(record, offset, length)) return;
        // The record's last parameter is left out when it is reserved.
        const int recordStart = a.params.size() > 1 ? a.OffsetOf(a.params[1]) : 0;
        // A reserved parameter that ends exactly at the record's end is left out: with recordStart
        // 4, length 20 and a 4-byte reserved parameter at 20, lastOff becomes 20 and 16 bytes are
        // kept.
        int lastOff = recordStart + length;
        for (size_t i = 1; i < a.params.size(); ++i) {
            const int o = a.OffsetOf(a.params[i]);
            if (o >= recordStart && o < recordStart + length &&
                o + a.params[i].size == recordStart + length &&
                std::strcmp(a.params[i].name, "Reserved") == 0)
                lastOff = o;
        }
        const int keep = lastOff - recordStart;
        // The block begins with the bank index, its first byte FLEX_INDEX_WRITTEN and the rest
        // 0xFF, followed by the record's bytes, and it is written at the area's start address.
        std::vector<uint8_t> block(size_t(indexSize + keep), 0xFF);
        if (!block.empty()) block[0] = FLEX_INDEX_WRITTEN;
        std::memcpy(block.data() + indexSize, bytes + offset, size_t(keep));
        srec::AppendDataLines(out, uint32_t(a.start), block.data(), block.size(), lines);
        return;
    }
    // The other areas are written whole, except that a trailing reserved parameter is dropped when
    // the export-empty box is unchecked.
    int length = a.size;
    if (!withEmpty && area != flexArea_ && !a.params.empty() &&
        std::strcmp(a.params.back().name, "Reserved") == 0)
        length -= a.params.back().size;
    // The SUM line is written only for areas with a sum kind and only when the document's
    // destination is 1.
    const bool sum = a.desc->sum != MEM_SUM_NONE && doc.dest == 1;
    if (sum) {
        std::string why;
        // An unusable sum address hands its text back through problem and adds no data lines at
        // all.
        if (!CheckSumAddress(area, why)) {
            if (problem != nullptr) *problem = why;
            return;
        }
        // Data stops at the sum address: with start 0x1000, sum address 0x10F0 and 0x100 bytes,
        // 0xF0 bytes are written.
        length = std::min(length, doc.sumAddress[a.desc->sum] - a.start);
    }
    srec::AppendDataLines(out, uint32_t(a.start), bytes, size_t(length), lines);
    if (sum) {
        uint8_t words[8];
        const int n = SumWords(area, words);  // "S208", or "S20C" with the XOR word
        out += srec::FormatRecord(2, uint32_t(doc.sumAddress[a.desc->sum]), words, n) + "\n";
    }
}

int CMemFiles::SaveMotFile(std::string& out) {
    std::string problem;
    // An S0 header opens the file and an S8 record, the end record that goes with S2 data, closes
    // it.
    out = srec::FormatRecord(0, 0, nullptr, 0) + "\n";
    AppendSRecordData(out, &problem);
    // A sum problem is shown here and the half-built text is refused.
    if (!problem.empty()) {
        platform::Message(problem);
        return 0;
    }
    out += srec::FormatRecord(8, 0, nullptr, 0) + "\n";
    return 1;
}

int CMemFiles::SaveEncFile(std::string& out) {
    std::string plain;
    if (!SaveMotFile(plain)) return 0;
    // The enciphered file is the finished S-record text passed through Encript, whose result is
    // the export's result.
    return XmlFile.Encript(plain, out);
}

int CMemFiles::ExportTo(const std::string& chosen, int filter) {
    if (platform::PathTooLong(chosen)) {
        platform::Message(kPathTooLong);
        return 0;
    }
    const bool flexible = shownArea == flexArea_;
    std::string path = chosen;
    // An extension is added only when the typed name has no dot; a name the user gave an extension
    // keeps it, and that extension alone picks the kind.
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
    const std::string kind = MemFileKind(path, doc.variant->single != nullptr);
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
    // The content is written in one step once it is complete.
    const platform::FileWrite written = platform::WriteWholeFile(path, out);
    if (written == platform::FileWrite::Written) return 1;
    // A file that could not be opened is reported with the cannot-open text; any other write
    // failure uses the variant's export error.
    platform::Message(platform::FileFailureText(
        written == platform::FileWrite::NotOpened ? kFileCantOpen : doc.variant->exportError, path));
    return 0;
}
