// simimage: the initial flash image of the simulated gauge, built from a memory definition. The Fixed,
// Flexible (the records the gauge's banks hold after the pack's history, indexed as the memory editor
// indexes records) and Own areas hold every parameter's default value (so do the Q7V/K-Tide area of a
// definition that has one, with its SUM and XOR words as its editor writes them, and the Extra areas of a
// user CSV definition), the firmware ranges hold non-erased bytes, the RMA and LifeTime records and the
// Flexible records' values without a default hold what the pack recorded (the simulated gauge's pack
// history, the one every reader of the gauge shows), and the SUM words sit where the definition's Adr_Info
// places them. The result is one S-record file of code and data flash.
//   simimage [--key-file FILE] [--factory-default] DEFINITION OUT
// --factory-default leaves the Flexible area erased: the factory default reset programs firmware, Fixed
// and Own data only and refuses an image with bytes between the Fixed and the Own area.
// DEFINITION is an enciphered memory definition (.bin, key variant 0 of FILE; without --key-file the
// configuration's key file of the current folder), its XML source (.xml) or a user CSV definition (.csv).
//
// The bytes come from the memory editor itself: its document lays out the areas, its import conversion
// turns each default text into bytes (as a Dec parameter file would be read), and its own routines set
// the Flexible index bytes, the reserved fill and the Fixed SUM, so the editor reads back exactly the
// defaults from a gauge that holds this image.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "definitions/ParamLayout.h"
#include "definitions/XmlFile.h"
#include "link/Flash.h"
#include "link/SRecord.h"
#include "memory/MemEditor.h"
#include "platform/AppFolder.h"
#include "platform/Files.h"
#include "platform/Text.h"
#include "platform/Units.h"
#include "sim/SimFlexibleBanks.h"
#include "sim/SimPackHistory.h"

namespace {

constexpr uint32_t kDataFlashStart = DATA_FLASH_START;
constexpr int kLineBytes =
    32;  // S-record data bytes per line; also the unit in which erased bytes are left out

int Usage() {
    std::fprintf(stderr,
                 "usage: simimage [--key-file FILE] [--factory-default] DEFINITION OUT\n"
                 "  DEFINITION: memory definition (.bin enciphered with FILE, .xml source or user .csv)\n"
                 "  OUT: S-record file of the simulated gauge's code and data flash\n"
                 "  --factory-default: the Flexible area stays erased (a factory default image)\n");
    return 2;
}

void Warn(const std::string& text) { std::fprintf(stderr, "simimage: %s\n", text.c_str()); }

// Loads the definition into the store; the store reports a refusal itself (on stderr without a window).
bool LoadDefinition(const std::string& path) {
    const std::string ext = platform::LowerText(platform::ExtensionOf(path));
    if (ext == "bin") return XmlFile.ParseXmlFile_MEM(path) == 1;
    if (ext == "csv") return XmlFile.ParseCsvFile_MEM(path) == 1;
    if (ext == "xml") {
        std::string xml;
        if (!platform::ReadWholeFile(path, xml)) {
            Warn("cannot read " + path);
            return false;
        }
        return XmlFile.ParseMemXmlText(xml) == 1;
    }
    Warn("a memory definition is a .bin, .xml or .csv file: " + path);
    return false;
}

bool HasDefault(const ST_MEM_PARAM_INFO& p) {
    return p.defaultText[0] != '\0' && std::strcmp(p.defaultText, "-") != 0;
}

// The Flexible records that hold data, each with the number of the record it holds (1 = the first the
// gauge wrote), by category: the slots the gauge's two banks hold after the pack's records were written
// one by one (sim/SimFlexibleBanks.h). A definition without two Index parameters keeps its first record.
std::map<std::string, int> WrittenRecords(const CMemEditor& editor, const MEM_DOC_AREA& a,
                                          const sim::PackHistory& h) {
    std::map<std::string, int> records;
    const int perBank = editor.doc.indexNum / 2;
    const bool twoBanks = std::count_if(a.params.begin(), a.params.end(),
                                        [](const auto& p) { return IsIndexName(p.name); }) >= 2;
    if (!twoBanks || perBank < 1) {
        for (const ST_MEM_PARAM_INFO& p : a.params)
            if (!IsIndexName(p.name)) return {{p.category, h.flexibleRecords}};
        return records;
    }
    const auto banks = sim::FlexibleSlotsAfter(h.flexibleRecords, perBank);
    for (int b = 0; b < 2; ++b)
        for (int s = 0; s < perBank; ++s)
            if (const int record = banks[size_t(b)][size_t(s)])
                records[std::to_string(b * perBank + s + 1)] = record;
    return records;
}

// The default of a Fixed parameter; nullptr when the definition has none.
const char* FixedDefault(const char* name) {
    const ST_MEM_AREA_INFO& a = XmlFile.MemArea[AREA_FIXED];
    for (int i = 0; a.present && i < a.paramNum; ++i)
        if (std::strcmp(XmlFile.MemParam[a.firstParam + i].Name, name) == 0) {
            const char* text = XmlFile.MemParam[a.firstParam + i].Default_v;
            return text[0] != '\0' && std::strcmp(text, "-") != 0 ? text : nullptr;
        }
    return nullptr;
}

// The default of a Fixed parameter as a number; fallback when the definition has none.
int FixedNumber(const char* name, int fallback) {
    const char* text = FixedDefault(name);
    const int v = text ? std::atoi(text) : 0;
    return v > 0 ? v : fallback;
}

// What the pack has lived through: the simulated gauge's pack history, for the cells and the design
// capacity of the definition, its hours counted from the day it was made.
sim::PackHistory History() {
    sim::Pack pack;
    pack.cells = std::clamp(FixedNumber("Series Number of Cell", pack.cells), 1, sim::Pack::kMaxCells);
    pack.designMah = FixedNumber("Design Capacity", pack.designMah);
    sim::PackHistory h = sim::HistoryOf(pack);
    if (const char* made = FixedDefault("Manufacture Date")) {
        int year = 0, month = 0, day = 0;
        if (std::sscanf(made, "%d/%d/%d", &year, &month, &day) == 3 && year >= 2000)
            h.made = {year, month, day};
    }
    return h;
}

// The number in a name ("Cell Voltage 3": 3), 0 when it has none.
int NumberIn(const std::string& name) {
    const size_t at = name.find_first_of("0123456789");
    return at == std::string::npos ? 0 : std::atoi(name.c_str() + at);
}

// What a record written at moment m holds for a history parameter (the RMA and LifeTime categories, which
// carry no defaults, and the Flexible records the gauge wrote), chosen by unit and name: the pack's lifetime
// extremes where the name says max or min, else the moment's values; event counts of the pack's history;
// status words are clear.
long RecordValue(const sim::PackHistory& h, const sim::PackMoment& m, const char* paramName,
                 const char* paramUnit, int disp, int index) {
    const std::string name = platform::LowerText(paramName), unit = platform::LowerText(paramUnit);
    const auto has = [&name](const char* part) { return name.find(part) != std::string::npos; };
    const bool max = has("max"), min = has("min"), fet = has("fet");
    const int cell = std::clamp(NumberIn(name), 1, h.cells) - 1;
    if (unit == "mv") {
        if (!has("cell")) {
            int pack = 0;
            for (int c = 0; c < h.cells; ++c) pack += m.cellMv[c];
            return max ? h.PackMaxMv() : pack;
        }
        return max ? h.cellMaxMv : min ? h.cellMinMv : m.cellMv[cell];
    }
    if (unit == "ma") {
        if (!max) return m.currentMa;
        return has("discharge") ? h.dischargeMaxMa : h.chargeMaxMa;
    }
    if (unit == "0.1k" || disp == DISP_TEMP) {
        if (fet) return max ? sim::DeciKelvin(h.fetMaxC) : m.fet01K;
        return max ? sim::DeciKelvin(h.tempMaxC) : min ? sim::DeciKelvin(h.tempMinC) : m.cell01K;
    }
    if (unit == "degc") {
        if (fet) return h.fetMaxC;
        return max ? h.tempMaxC : min ? h.tempMinC : (m.cell01K - sim::DeciKelvin(0)) / 10;
    }
    if (unit == "mah") return m.fccMah;
    if (unit == "ma250ms") return long(m.fccMah) * m.rsoc / 100 * units::kMa250msPerMah;
    if (unit == "cycle") return m.cycles;
    if (unit == "%") return has("charge") ? m.rsoc : h.HealthOf(m.fccMah);
    if (unit == "hour" || unit == "h") return m.hour;
    if (unit == "events") return has("shut") ? h.shutdowns : 0;
    if (disp == DISP_DATE) return sim::DateWord(m.date, 1980);
    if (disp == DISP_DATE_PLUS) return sim::DateWord(m.date, 2000);
    if (disp == DISP_U_NUMBER || disp == DISP_S_NUMBER) return 10 + index;
    return 0;
}

void StoreLittleEndian(uint8_t* bytes, int size, long v) {
    for (int b = 0; b < size; ++b) bytes[b] = b < 4 ? uint8_t(uint32_t(v) >> (8 * b)) : 0;
}

// Every parameter of the area that holds data gets its default value; one without a default is 0, but in
// the Flexible records the gauge wrote what the pack had when it wrote them. Index and reserved bytes are
// left to the editor's own rules. Each default the parameter cannot hold is named; their count comes back.
int FillDefaults(CMemEditor& editor, int area, const sim::PackHistory& h) {
    int unfit = 0;
    const MEM_DOC_AREA& a = editor.Area(area);
    const bool flexible = area == editor.FlexArea();
    const std::map<std::string, int> records =
        flexible ? WrittenRecords(editor, a, h) : std::map<std::string, int>{};
    const MEM_FILE_CONV decimal{true, false};
    for (const ST_MEM_PARAM_INFO& p : a.params) {
        if (IsReservedName(p.name) || editor.IsFlexIndex(area, p)) continue;
        const auto record = records.find(p.category);
        if (flexible && record == records.end()) continue;
        uint8_t* bytes = editor.image.data() + a.offset + a.OffsetOf(p);
        std::memset(bytes, 0, size_t(p.size));
        // The editor keeps the Q7V/K-Tide area without defaults: the definition's, found by its place.
        const char* text = HasDefault(p) ? p.defaultText : DefaultAt(XmlFile, a.desc->storeArea, p.address);
        if (text == nullptr && flexible && p.disp != DISP_STRING && p.disp != DISP_STRING_PLUS) {
            const sim::PackMoment when = h.At(h.FlexibleRecordHour(record->second));
            StoreLittleEndian(bytes, p.size,
                              RecordValue(h, when, p.name, p.unit, p.disp, std::max(0, p.genreIndex)));
        }
        if (text == nullptr) continue;
        const MEM_IMPORT result = MemImportValue(p, text, decimal, false, false, bytes);
        if (result == MEM_IMPORT_REFUSED || result == MEM_IMPORT_DATE_ERROR) {
            Warn(MemFormat("%s data, parameter \"%s\" at 0x%X: the default \"%s\" does not fit", a.desc->name,
                           p.name, unsigned(p.address), text));
            ++unfit;
        }
    }
    return unfit;
}

// The Fixed SUM word as the memory editor writes it.
void PlaceFixedSum(CMemEditor& editor) {
    for (int area = 0; area < editor.AreaCount(); ++area) {
        const MEM_DOC_AREA& a = editor.Area(area);
        if (a.desc->sum == MEM_SUM_NONE || a.size <= 0) continue;
        const int s = editor.doc.sumAddress[a.desc->sum];
        if (s < 0) return;
        if (s < a.start || s + 3 > a.end) {
            Warn(
                MemFormat("the SUM address 0x%X lies outside the %s data (0x%X-0x%X); no SUM word is written",
                          unsigned(s), a.desc->name, unsigned(a.start), unsigned(a.end)));
            return;
        }
        MemStoreValue(editor.image.data() + a.offset + (s - a.start), 4, uint32_t(editor.MakeSum()));
        return;
    }
}

struct Images {
    std::vector<uint8_t> code = std::vector<uint8_t>(CODEROM_SIZE, 0xFF);
    std::vector<uint8_t> data = std::vector<uint8_t>(DATAFLASH_SIZE, 0xFF);

    // The bytes at address, nullptr unless all count of them lie in one flash.
    uint8_t* At(int address, int count) {
        if (address >= 0 && count >= 0 && address + count <= CODEROM_SIZE) return code.data() + address;
        const int d = address - int(kDataFlashStart);
        if (d >= 0 && count >= 0 && d + count <= DATAFLASH_SIZE) return data.data() + d;
        return nullptr;
    }
};

// Firmware: bytes that are never 0xFF, so no word of it looks erased.
void FillFirmware(Images& flash) {
    const ST_FW_INFO& fw = XmlFile.FW;
    const int ranges[2][2] = {{fw.start, fw.end}, {fw.start_2, fw.end_2}};
    for (const auto& r : ranges) {
        if (r[0] < 0 || r[1] < r[0]) continue;
        uint8_t* bytes = flash.At(r[0], r[1] - r[0] + 1);
        if (bytes == nullptr) {
            Warn(MemFormat("the firmware range 0x%X-0x%X lies outside the code flash; it stays erased",
                           unsigned(r[0]), unsigned(r[1])));
            continue;
        }
        for (int i = 0; i <= r[1] - r[0]; ++i) bytes[i] = uint8_t((r[0] + i) % 251);
    }
}

// The moment of the permanent failure each RMA entry keeps. The groups begin with the first name that
// repeats: the Before group keeps the pack shortly before the failure, the Moment group its detection, the
// After group (and any later one) the pack after it; the entries before the first group (the second
// format's snapshot) keep the detection too.
std::vector<int> RmaMoments(const PARAM_LAYOUT& layout) {
    std::string key;  // the name every group begins with
    for (size_t i = 0; i < layout.size() && key.empty(); ++i)
        for (size_t j = i + 1; j < layout.size() && key.empty(); ++j)
            if (layout[i].name == layout[j].name && !IsReservedName(layout[i].param->Name))
                key = std::string(layout[i].name);
    std::vector<int> moments;
    int group = -1;  // the snapshot
    for (const PARAM_PLACE& place : layout) {
        if (place.name == key) ++group;
        moments.push_back(group < 0 ? sim::PackHistory::kAtFailure : std::min(group, 2));
    }
    return moments;
}

// The RMA and LifeTime records hold what the pack recorded, so their readers show a used pack: the RMA record
// its permanent failure, the LifeTime record the pack as the gauge last saved it, when it started.
void FillHistory(Images& flash, const sim::PackHistory& h) {
    for (MEM_AREA area : {AREA_RMA, AREA_LIFETIME}) {
        const ST_MEM_AREA_INFO& a = XmlFile.MemArea[area];
        if (!a.present || a.size <= 0 || a.firstParam < 0) continue;
        uint8_t* bytes = flash.At(a.start, a.size);
        if (bytes == nullptr) continue;
        const PARAM_LAYOUT layout = ParamLayout(XmlFile, area);
        const std::vector<int> moments = area == AREA_RMA ? RmaMoments(layout) : std::vector<int>{};
        for (size_t i = 0; i < layout.size(); ++i) {
            const PARAM_PLACE& place = layout[i];
            const ST_MEM_XML_TBL& p = *place.param;
            if (!place.whole) break;
            if (p.Disp == DISP_STRING || p.Disp == DISP_STRING_PLUS || IsReservedName(p.Name)) continue;
            const sim::PackMoment m = area == AREA_RMA ? h.Failure(moments[i]) : h.At(h.ageHours);
            StoreLittleEndian(bytes + place.offset, place.size,
                              RecordValue(h, m, p.Name, p.Unit, p.Disp, place.index - a.firstParam));
        }
    }
}

// The Q7V area's SUM line (the SUM word, and the XOR word where the device's editor writes one).
void PlaceQ7VSum(CMemEditor& editor) {
    for (int area = 0; area < editor.AreaCount(); ++area) {
        const MEM_DOC_AREA& a = editor.Area(area);
        if (a.desc->sum != MEM_SUM_Q7V || a.size <= 0) continue;
        const int s = editor.doc.sumAddress[MEM_SUM_Q7V];
        uint8_t words[8];
        const int n = editor.SumWords(area, words);
        if (s < a.start || s + n - 1 > a.end) {
            Warn(
                MemFormat("the Q7V SUM address 0x%X lies outside the Q7V data (0x%X-0x%X); no SUM is written",
                          unsigned(s), unsigned(a.start), unsigned(a.end)));
            return;
        }
        std::memcpy(editor.image.data() + a.offset + (s - a.start), words, size_t(n));
    }
}

// The firmware SUM word: the two's complement of the 32-bit sum of the little-endian words from the
// firmware start up to it, so the words up to and including it add up to 0, the rule of the Fixed SUM.
void PlaceFirmwareSum(Images& flash) {
    const int s = XmlFile.Adr_Info.FW_SUM;
    const int start = XmlFile.FW.start;
    if (s < 0) return;
    uint8_t* bytes = flash.At(start, s + 4 - start);
    if (s < start || (s - start) % 4 != 0 || bytes == nullptr) {
        Warn(
            MemFormat("the firmware SUM address 0x%X is not a word of the code flash from the firmware start "
                      "0x%X; no SUM word is written",
                      unsigned(s), unsigned(start)));
        return;
    }
    uint32_t sum = 0;
    for (int w = 0; w < (s - start) / 4; ++w) sum += MemValue(bytes + 4 * w, 4);
    MemStoreValue(bytes + (s - start), 4, uint32_t(0u - sum));
}

// Data lines of one flash, leaving out the lines that are wholly erased (a fresh gauge has them).
void AppendFlash(std::string& out, uint32_t base, const std::vector<uint8_t>& bytes) {
    srec::LineOptions lines;
    lines.type = 2;
    lines.bytesPerLine = kLineBytes;
    const auto erased = [&](size_t at) {
        const size_t end = std::min(bytes.size(), at + kLineBytes);
        return std::all_of(bytes.begin() + long(at), bytes.begin() + long(end),
                           [](uint8_t b) { return b == 0xFF; });
    };
    for (size_t at = 0; at < bytes.size();) {
        if (erased(at)) {
            at += kLineBytes;
            continue;
        }
        size_t end = at;
        while (end < bytes.size() && !erased(end)) end += kLineBytes;
        end = std::min(end, bytes.size());
        srec::AppendDataLines(out, base + uint32_t(at), bytes.data() + at, end - at, lines);
        at = end;
    }
}

}  // namespace

int main(int argc, char** argv) {
    std::string keyFile, definition, out;
    bool factoryDefault = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--key-file" && i + 1 < argc)
            keyFile = argv[++i];
        else if (arg == "--factory-default")
            factoryDefault = true;
        else if (!arg.empty() && arg[0] == '-')
            return Usage();
        else if (definition.empty())
            definition = arg;
        else if (out.empty())
            out = arg;
        else
            return Usage();
    }
    if (definition.empty() || out.empty()) return Usage();

    CreateXmlFileObject();
    if (!keyFile.empty()) XmlFile.SetKeyFile(keyFile);
    if (!LoadDefinition(definition)) {
        Warn("the memory definition " + definition + " was not loaded; no image is written");
        DestroyXmlFileObject();
        return 1;
    }

    Images flash;
    FillFirmware(flash);
    const sim::PackHistory history = History();
    // A user CSV definition is edited with its Extra areas.
    const bool userCsv = platform::LowerText(platform::ExtensionOf(definition)) == "csv";
    int unfit = 0;  // defaults their parameters cannot hold
    {
        // The Q7V editor's areas are the three others and the Q7V area.
        CMemDoc doc(userCsv                             ? MemVariantExt()
                    : XmlFile.MemArea[AREA_Q7V].present ? MemVariantQ7V()
                                                        : MemVariant3());
        CMemEditor editor(doc);
        int all = 0;
        for (int area = 0; area < editor.AreaCount(); ++area) {
            if (editor.Area(area).size <= 0) continue;
            all |= 1 << area;
            unfit += FillDefaults(editor, area, history);
        }
        editor.SetValidDataFlexIndex();
        editor.ChangeReservedValue(all);
        for (int area = 0; area < editor.AreaCount(); ++area) editor.EmptyCheck(area);
        PlaceFixedSum(editor);
        PlaceQ7VSum(editor);
        for (int area = 0; area < editor.AreaCount(); ++area) {
            const MEM_DOC_AREA& a = editor.Area(area);
            if (a.size <= 0 || (factoryDefault && area == editor.FlexArea())) continue;
            uint8_t* bytes = flash.At(a.start, a.size);
            if (bytes == nullptr) {
                Warn(MemFormat("the %s data 0x%X-0x%X lies outside the flash; it is left out", a.desc->name,
                               unsigned(a.start), unsigned(a.end)));
                continue;
            }
            std::memcpy(bytes, editor.image.data() + a.offset, size_t(a.size));
        }
    }
    // A gauge that does not start from its definition's defaults would show values nobody shipped.
    if (unfit > 0) {
        Warn(MemFormat("%d default%s of %s do%s not fit; no image is written", unfit, unfit == 1 ? "" : "s",
                       definition.c_str(), unfit == 1 ? "es" : ""));
        DestroyXmlFileObject();
        return 1;
    }
    if (!factoryDefault) FillHistory(flash, history);
    PlaceFirmwareSum(flash);
    DestroyXmlFileObject();

    const std::string title = "simimage " + std::string(platform::FileNameOf(definition)).substr(0, 64);
    std::string text =
        srec::FormatRecord(0, 0, reinterpret_cast<const uint8_t*>(title.data()), int(title.size())) + "\n";
    AppendFlash(text, 0, flash.code);
    AppendFlash(text, kDataFlashStart, flash.data);
    text += srec::FormatRecord(8, 0, nullptr, 0) + "\n";
    // Renamed over the target once whole, so a failed run never leaves half a file behind.
    if (!platform::ReplaceWholeFile(out, text)) {
        Warn("cannot write " + out);
        return 1;
    }
    return 0;
}
