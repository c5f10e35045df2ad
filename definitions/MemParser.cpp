// Memory definitions, XML and user CSV, read into a stage and checked; the shared XML and CSV readers.
#include <algorithm>
#include <cstdint>

#include "definitions/Stage.h"

namespace definitions {
namespace {

using MemStage = CXmlFile::MemStage;

// Where an area may lie: the editors erase its blocks in that flash.
enum class AreaFlash { Code, Data, Either };

// Per-area rule row, indexed by MEM_AREA value through kAreaRules; CheckMemStage reads every
// field, AreaName and AreaOfElement read only the name.
struct AreaRule {
    const char* name;       // element name and name in messages
    const char* genreName;  // in the category-count message (lower case where the name is a word)
    int limit;              // largest area each editor and image can hold
    AreaFlash flash;
    bool genreChecked;  // the category count must stay below MEM_GENRE_MAX
};

// In MEM_AREA order.
constexpr AreaRule kAreaRules[MEM_AREA_NUM] = {
    {.name = "Fixed", .genreName = "fixed", .limit = 0x1000, .flash = AreaFlash::Code, .genreChecked = true},
    {.name = "Flexible",
     .genreName = "flexible",
     .limit = 0x800,
     .flash = AreaFlash::Data,
     .genreChecked = true},
    {.name = "Own", .genreName = "own", .limit = 0x400, .flash = AreaFlash::Data, .genreChecked = true},
    {.name = "RMA", .genreName = "RMA", .limit = 0x400, .flash = AreaFlash::Data, .genreChecked = false},
    {.name = "LifeTime",
     .genreName = "LifeTime",
     .limit = 0x1000,
     .flash = AreaFlash::Data,
     .genreChecked = false},
    {.name = "Q7V", .genreName = "Q7V", .limit = 0x800, .flash = AreaFlash::Code, .genreChecked = true},
    {.name = "Extra", .genreName = "extra", .limit = 0x800, .flash = AreaFlash::Either, .genreChecked = true},
    {.name = "Extra 2",
     .genreName = "extra 2",
     .limit = 0x800,
     .flash = AreaFlash::Either,
     .genreChecked = true},
};
constexpr int CODE_FLASH_END = 0x20000;   // code flash 0x00000-0x1FFFF
constexpr int DATA_FLASH_LAST = 0xF1FFF;  // data flash 0xF1000-0xF1FFF
constexpr int kMaxDecimalText = 9999999;  // decimal texts are stored in char[8]

// Inverted sense: returns true when the shared paramTotal has already reached MEM_PARAM_MAX, and
// otherwise counts the parameter about to be added. The count spans all areas, so the cap is on
// the whole definition, not per area.
bool TooManyParams(MemStage& st, std::string& err) {
    if (st.paramTotal < MEM_PARAM_MAX) {
        ++st.paramTotal;
        return false;
    }
    err = ConfigError("More than 10240 parameters");
    return true;
}

// A decimal size stored as text of at most 7 digits.
bool ReadSize(std::string_view text, std::string_view field, std::string_view record, int& value, bool zeroOk,
              std::string& err) {
    // Range is checked on the parsed number, so "12345678" (8 digits) fails here even though
    // ReadDec accepted it, because it could not be written back into a char[8] text.
    if (!ReadDec(text, field, record, value, err)) return false;
    // zeroOk separates parameter sizes, where a zero-byte entry is refused, from LFEX/BB sizes,
    // where 0 is accepted.
    if (value > kMaxDecimalText || (!zeroOk && value == 0)) {
        err = ConfigError(std::string(field) + " = " + std::string(text) + " is out of range", record);
        return false;
    }
    return true;
}

// Number of an optional attribute (base 16 or 10): def when absent or empty.
bool ReadNumberOr(pugi::xml_node n, const char* name, int def, int base, int& value, std::string& err) {
    // A missing attribute reads as empty text, so absent, empty and blanks-only all take def
    // instead of failing as ReadHex/ReadDec would.
    std::string_view text = n.attribute(name).value();
    if (Trim(text).empty()) {
        value = def;
        return true;
    }
    // Any base other than 16 is read as decimal; the attribute and element names go into the
    // failure message.
    return base == 16 ? ReadHex(text, name, n.name(), value, err) : ReadDec(text, name, n.name(), value, err);
}

bool ReadHexOr(pugi::xml_node n, const char* name, int def, int& value, std::string& err) {
    return ReadNumberOr(n, name, def, 16, value, err);
}

bool ReadDecOr(pugi::xml_node n, const char* name, int def, int& value, std::string& err) {
    return ReadNumberOr(n, name, def, 10, value, err);
}

// Shared by XML attributes and CSV fields, so both formats apply the same length limits, size rule
// and display rule. Texts are checked before anything is stored; on failure p keeps whatever was
// written so far.
bool ParamFields(MemStage::Param& p, int area, std::string_view name, std::string_view byte,
                 std::string_view disp, std::string_view unit, std::string_view def, std::string_view genre,
                 std::string& err) {
    if (!CheckText(name, 128, "Name", name, err) || !CheckText(unit, 16, "Unit", name, err) ||
        !CheckText(def, 256, "Default_v", name, err) || !CheckText(genre, 64, "Genre", name, err) ||
        !ReadSize(byte, "Byte", name, p.byteSize, false, err) || !ReadDisp(disp, name, p.Disp, err))
        return false;
    // In Flexible the Genre text must itself be a decimal record number of 1 or more, e.g. "3";
    // "0" or "abc" is refused. Other areas take Genre as free text.
    if (area == AREA_FLEXIBLE) {
        int record = 0;
        if (!ReadDec(genre, "Genre", name, record, err)) return false;
        if (record < 1) {
            err = ConfigError("Genre of a Flexible parameter is a record number from 1", name);
            return false;
        }
    }
    p.Name = name;
    p.Unit = unit;
    // An empty default is stored as "-", so later code never sees an empty Default_v.
    p.Default_v = def.empty() ? std::string_view("-") : def;
    p.Genre = genre;
    return true;
}

bool ParamBit(MemStage::Param& p, int bit, std::string_view text, std::string& err) {
    // The field name is rebuilt from the index, so "Bit007" and "Bit7" both report as Bit7.
    std::string field = "Bit" + std::to_string(bit);
    // IndexedName allows up to three digits, so indices up to 999 reach here; any index at or
    // beyond MEM_BIT_NAME_MAX is refused before p.Bit is indexed.
    if (bit >= MEM_BIT_NAME_MAX) {
        err = ConfigError(field + " is beyond the 16 bit names", p.Name);
        return false;
    }
    if (!CheckText(text, 256, field, p.Name, err)) return false;
    // An empty bit text is accepted but does not mark the parameter as having bit names.
    if (!text.empty()) {
        p.Bit[bit] = text;
        p.Extension = 1;
    }
    return true;
}

// Bits not named by a parameter with bit names are reserved.
void FinishBits(MemStage::Param& p) {
    // Parameters with no named bit keep all bit texts empty; once any bit is named, every unnamed
    // one becomes "-". This must run after all ParamBit calls, since a later bit can set
    // Extension.
    if (!p.Extension) return;
    for (std::string& b : p.Bit)
        if (b.empty()) b = "-";
}

// ---- XML ----

bool StageParamXml(pugi::xml_node n, int area, MemStage::Param& p, std::string& err) {
    if (!ParamFields(p, area, n.attribute("Name").value(), n.attribute("Byte").value(),
                     n.attribute("Disp").value(), n.attribute("Unit").value(),
                     n.attribute("Default_v").value(), n.attribute("Genre").value(), err))
        return false;
    // Bit attributes are found by scanning all attributes, so they may appear in any order and any
    // position; other attribute names are ignored here.
    for (pugi::xml_attribute a : n.attributes()) {
        int i = 0;
        if (IndexedName(a.name(), "Bit", i) && !ParamBit(p, i, a.value(), err)) return false;
    }
    FinishBits(p);
    // An absent Q23_9 reads as 0, so only an explicit true value triggers the area check below.
    if (!ReadFlag(n.attribute("Q23_9").value(), "Q23_9", p.Name, p.Q23_9, err)) return false;
    if (p.Q23_9 && area != AREA_Q7V) {
        err = ConfigError("Q23_9 is only allowed in the Q7V area", p.Name);
        return false;
    }
    return true;
}

bool StageAreaXml(pugi::xml_node n, int area, MemStage& st, std::string& err) {
    MemStage::Area& a = st.areas[area];
    // present is set before any field is read, so a second element for the same area fails even
    // when the first one failed partway.
    if (a.present) {
        err = ConfigError(std::string(n.name()) + " is given twice");
        return false;
    }
    a.present = true;
    if (!ReadHex(n.attribute("start").value(), "start", n.name(), a.start, err) ||
        !ReadHex(n.attribute("end").value(), "end", n.name(), a.end, err))
        return false;
    // Only Flexible and RMA read a "new" flag; on other areas the attribute is ignored.
    if ((area == AREA_FLEXIBLE &&
         !ReadFlag(n.attribute("new").value(), "new", n.name(), st.FlexibleNew, err)) ||
        (area == AREA_RMA && !ReadFlag(n.attribute("new").value(), "new", n.name(), st.RmaNew, err)))
        return false;
    for (pugi::xml_node p = n.child("Param"); p; p = p.next_sibling("Param")) {
        // The counter is checked before the slot is added; the slot is added before parsing, so a
        // failing Param leaves a partial entry, but staging then stops.
        if (TooManyParams(st, err) || !StageParamXml(p, area, a.params.emplace_back(), err)) return false;
    }
    return true;
}

bool StageFwXml(pugi::xml_node n, MemStage& st, std::string& err) {
    ST_FW_INFO& fw = st.FW;
    // start_2/end_2 default to -1, meaning no second range; CheckMemStage requires both or
    // neither.
    if (!ReadHexOr(n, "start", 0, fw.start, err) || !ReadHexOr(n, "end", 0xD7FF, fw.end, err) ||
        !ReadHexOr(n, "start_2", -1, fw.start_2, err) || !ReadHexOr(n, "end_2", -1, fw.end_2, err))
        return false;
    return true;
}

// A new record of a history table: refused beyond the table's capacity and, in the tables that end at
// their first empty name (nameField given), without a name.
template <class T>
T* NewItem(std::vector<T>& list, size_t max, const std::string& what, const char* nameField,
           std::string_view name, std::string& err) {
    // The capacity check comes first, so a full table reports overflow even for a record with an
    // empty name.
    if (list.size() >= max) {
        err = ConfigError("More than " + std::to_string(max) + " " + what);
        return nullptr;
    }
    // nameField null (BB_PFT) accepts an empty name.
    if (nameField && name.empty()) {
        err = ConfigError(std::string(nameField) + " is empty");
        return nullptr;
    }
    // The pointer is into the vector and stays valid only until the next push on that list;
    // callers fill the record immediately.
    return &list.emplace_back();
}

bool StageItemXml(pugi::xml_node n, const char* nameAttr, std::vector<MemStage::Item>& list,
                  std::string& err) {
    std::string_view name = n.attribute(nameAttr).value();
    std::string_view unit = n.attribute("Unit").value();
    // The table name in the overflow message is the element name, e.g. "Mid items".
    MemStage::Item* it = NewItem(list, KZF_ITEM_MAX, std::string(n.name()) + " items", nameAttr, name, err);
    if (!it || !CheckText(name, 128, nameAttr, name, err) || !CheckText(unit, 16, "Unit", name, err) ||
        !ReadSize(n.attribute("Byte").value(), "Byte", name, it->byteSize, false, err) ||
        !ReadDisp(n.attribute("Disp").value(), name, it->Disp, err))
        return false;
    it->Name = name;
    it->Unit = unit;
    return true;
}

bool StageKzfXml(pugi::xml_node n, MemStage& st, std::string& err) {
    ST_KZF_INFO& k = st.KZF;
    // Every KZF number is an optional hexadecimal attribute defaulting to 0; the table keeps names
    // and targets paired for the loop.
    struct {
        const char* name;
        int* value;
    } const fields[] = {{"mid_start", &k.mid_start},
                        {"mid_end", &k.mid_end},
                        {"long_start", &k.long_start},
                        {"long_end", &k.long_end},
                        {"mid_data_num_1_blk", &k.mid_data_num_1_blk},
                        {"long_data_num_1_blk", &k.long_data_num_1_blk},
                        {"mid_data_size_of_1_blk", &k.mid_data_size_of_1_blk},
                        {"long_data_size_of_1_blk", &k.long_data_size_of_1_blk},
                        {"mid_padding_size", &k.mid_padding_size},
                        {"long_padding_size", &k.long_padding_size},
                        {"kzf_type", &k.kzf_type}};
    for (const auto& f : fields)
        if (!ReadHexOr(n, f.name, 0, *f.value, err)) return false;
    // Mid and Long children fill separate lists, each capped at KZF_ITEM_MAX and named by its own
    // attribute.
    for (pugi::xml_node i = n.child("Mid"); i; i = i.next_sibling("Mid"))
        if (!StageItemXml(i, "Mid-Name", st.mid, err)) return false;
    for (pugi::xml_node i = n.child("Long"); i; i = i.next_sibling("Long"))
        if (!StageItemXml(i, "Long-Name", st.lng, err)) return false;
    return true;
}

bool StageLfexXml(pugi::xml_node n, MemStage& st, std::string& err) {
    std::string_view name = n.attribute("LFEX_Name").value();
    ST_LFEX_TBL* e = NewItem(st.lfex, LFEX_ITEM_MAX, "LFEX items", "LFEX_Name", name, err);
    int block = 0, size = 0;
    // The record is already appended when a check fails; the whole staging fails then, so the
    // partial record is not used.
    if (!e || !CopyChecked(e->LFEX_Name, name, "LFEX_Name", name, err) ||
        !ReadSize(n.attribute("LFEX_Block").value(), "LFEX_Block", name, block, true, err) ||
        !ReadSize(n.attribute("LFEX_Size").value(), "LFEX_Size", name, size, true, err) ||
        !ReadDisp(n.attribute("LFEX_Radix").value(), name, e->LFEX_Radix, err) ||
        !CopyChecked(e->LFEX_Unit, n.attribute("LFEX_Unit").value(), "LFEX_Unit", name, err))
        return false;
    // The stored text is the parsed number printed back, not the original attribute, so blanks
    // around it are gone; ReadSize's 7-digit limit keeps it within the buffer.
    std::snprintf(e->LFEX_Block, sizeof e->LFEX_Block, "%d", block);
    std::snprintf(e->LFEX_Size, sizeof e->LFEX_Size, "%d", size);
    return true;
}

bool StageBbXml(pugi::xml_node n, MemStage& st, std::string& err) {
    std::string_view name = n.attribute("BB_Name").value();
    ST_BB_TBL* e = NewItem(st.bb, BB_ITEM_MAX, "BB items", "BB_Name", name, err);
    int bytes = 0;
    // BB_PacketNum is read with ReadDec, so it has no size limit or zero rule, unlike BB_Byte.
    if (!e || !CopyChecked(e->BB_Name, name, "BB_Name", name, err) ||
        !ReadDec(n.attribute("BB_PacketNum").value(), "BB_PacketNum", name, e->BB_PacketNum, err) ||
        !ReadSize(n.attribute("BB_Byte").value(), "BB_Byte", name, bytes, true, err) ||
        !ReadDisp(n.attribute("BB_Disp").value(), name, e->BB_Disp, err) ||
        !CopyChecked(e->BB_Unit, n.attribute("BB_Unit").value(), "BB_Unit", name, err))
        return false;
    // As for LFEX, the byte count is stored as freshly printed decimal text.
    std::snprintf(e->BB_Byte, sizeof e->BB_Byte, "%d", bytes);
    return true;
}

bool StagePftXml(pugi::xml_node n, MemStage& st, std::string& err) {
    std::string_view name = n.attribute("BB_PFT_Type").value();
    // Fault types pass no nameField, so an entry with an empty type is accepted.
    ST_BB_PFT_TBL* e = NewItem(st.pft, BB_PFT_MAX, "BB_PFT fault types", nullptr, name, err);
    return e && CopyChecked(e->BB_PFT_Type, name, "BB_PFT_Type", name, err) &&
           ReadDec(n.attribute("BB_PFT_Code").value(), "BB_PFT_Code", name, e->BB_PFT_Code, err);
}

// Comma list of decimal sizes or of display names.
bool ReadList(std::string_view text, bool names, int* out, int& count, std::string_view title,
              std::string& err) {
    // count is reset first so an empty list reports 0 entries rather than a stale count.
    count = 0;
    if (Trim(text).empty()) return true;
    size_t pos = 0;
    while (true) {
        size_t comma = text.find(',', pos);
        // For the last item comma is npos and is passed as the length, taking the rest of the
        // text; e.g. "4, 2,8" gives items "4", "2", "8".
        std::string_view item = Trim(text.substr(pos, comma == std::string_view::npos ? comma : comma - pos));
        // The limit is tested before writing out[count], so out must hold SENTRY3_DATA_MAX
        // entries; the 337th item fails.
        if (count >= SENTRY3_DATA_MAX) {
            err = ConfigError(std::string(names ? "DispRadix" : "DataSize") + " has more than 336 entries",
                              title);
            return false;
        }
        if (names) {
            int code = DispCode(item);
            // Unknown display names do not fail here: they become 13, the code ReadDisp uses for
            // reserved records.
            out[count] = code < 0 ? 13 : code;
        } else if (!ReadDec(item, "DataSize", title, out[count], err)) {
            return false;
        }
        ++count;
        if (comma == std::string_view::npos) return true;
        pos = comma + 1;
    }
}

bool StageSentryXml(pugi::xml_node n, MemStage& st, std::string& err) {
    // table_num and block_num default to 0 when absent.
    if (!ReadDecOr(n, "table_num", 0, st.table_num, err) || !ReadDecOr(n, "block_num", 0, st.block_num, err))
        return false;
    for (pugi::xml_node t = n.child("Table"); t; t = t.next_sibling("Table")) {
        // Checked before appending, so the error comes on the first Table beyond
        // SENTRY3_TABLE_MAX.
        if (st.sentryTables.size() >= SENTRY3_TABLE_MAX) {
            err = ConfigError("More than 20 SENTRY3_info tables");
            return false;
        }
        ST_SENTRY3_TABLE& tb = st.sentryTables.emplace_back();
        std::string_view title = t.attribute("Title").value();
        if (!CopyChecked(tb.Title, title, "Title", title, err) || !ReadDecOr(t, "Size", 0, tb.Size, err) ||
            !ReadDecOr(t, "RowNum", 0, tb.RowNum, err) || !ReadDecOr(t, "ColNum", 0, tb.ColNum, err) ||
            !ReadDecOr(t, "DataNum", 0, tb.DataNum, err) ||
            !ReadList(t.attribute("DataSize").value(), false, tb.DataSize, tb.DataSizeNum, title, err) ||
            !ReadList(t.attribute("DispRadix").value(), true, tb.DispRadix, tb.DispRadixNum, title, err))
            return false;
        // Checked after the lists are read, so a table is rejected only once all its attributes
        // parsed; RowNum may be one more than the number of row names.
        if (tb.DataNum > SENTRY3_DATA_MAX || tb.ColNum > 15 || tb.RowNum > SENTRY3_ROW_NAME_MAX + 1) {
            err = ConfigError("DataNum above 336, ColNum above 15 or RowNum above 26", title);
            return false;
        }
        for (pugi::xml_attribute a : t.attributes()) {
            int i = 0;
            // Only attributes named RowName_ plus digits are handled; all others on a Table are
            // ignored here.
            if (!IndexedName(a.name(), "RowName_", i)) continue;
            // RowName_N is stored at index N-1, so RowName_0 or an index beyond
            // SENTRY3_ROW_NAME_MAX would fall outside RowName and is refused.
            if (i < 1 || i > SENTRY3_ROW_NAME_MAX) {
                err = ConfigError(std::string(a.name()) + " is not one of RowName_1 to RowName_25", title);
                return false;
            }
            if (!CopyChecked(tb.RowName[i - 1], a.value(), a.name(), title, err)) return false;
        }
    }
    // Evaluated after all tables, so table_num may be smaller than the number of Table elements
    // but not larger.
    if (st.table_num > static_cast<int>(st.sentryTables.size())) {
        err = ConfigError("table_num is larger than the number of Table elements");
        return false;
    }
    return true;
}

// Extra and Extra 2 are skipped, so in XML those element names are not areas; only CSV Area lines
// can set them.
int AreaOfElement(std::string_view name) {
    for (int a = 0; a < MEM_AREA_NUM; ++a)
        if (a != AREA_EXTRA && a != AREA_EXTRA2 && name == kAreaRules[a].name) return a;
    return -1;
}

bool Once(pugi::xml_node n, std::string& err) {
    // Fails when any later sibling has the same name, so with two FW elements the first one
    // already reports "given twice".
    if (!n.next_sibling(n.name())) return true;
    err = ConfigError(std::string(n.name()) + " is given twice");
    return false;
}

// ---- CSV ----

bool StageMemCsvLine(const std::vector<std::string>& f, int line, int& area, MemStage& st, std::string& err) {
    // f[0] is the tag; CsvFieldCount counts it, so "needs N fields" means N after the tag.
    const std::string& tag = f[0];
    if (tag == "FW") {
        // Three to five fields; field 3 being empty means no second range.
        if (!CsvFieldCount(f, 3, 5, line, err)) return false;
        ST_FW_INFO& fw = st.FW;
        if (!ReadHex(f[1], "FW start", "FW", fw.start, err) || !ReadHex(f[2], "FW end", "FW", fw.end, err))
            return false;
        if (f.size() > 3 && !f[3].empty()) {
            // Once start_2 is given, exactly five fields are needed, so start_2 never comes
            // without end_2.
            return CsvFieldCount(f, 5, 5, line, err) && ReadHex(f[3], "FW start_2", "FW", fw.start_2, err) &&
                   ReadHex(f[4], "FW end_2", "FW", fw.end_2, err);
        }
        return true;
    }
    if (tag == "Area") {
        if (!CsvFieldCount(f, 4, 4, line, err)) return false;
        const std::string& name = f[1];
        // CSV accepts only four areas; Flexible, RMA, LifeTime and Q7V cannot be defined this way.
        area = name == "Fixed"     ? AREA_FIXED
               : name == "Own"     ? AREA_OWN
               : name == "Extra"   ? AREA_EXTRA
               : name == "Extra 2" ? AREA_EXTRA2
                                   : -1;
        // area is written before validation and is passed by reference, so an unknown name leaves
        // it at -1, but staging fails at once anyway.
        if (area < 0) {
            err = CsvError(line, "unknown area " + name + " (Fixed, Own, Extra or Extra 2)");
            return false;
        }
        MemStage::Area& a = st.areas[area];
        if (a.present) {
            err = CsvError(line, "area " + name + " is given twice");
            return false;
        }
        a.present = true;
        // No Param list exists yet; subsequent Param lines attach to this area through the area
        // variable kept by the caller.
        return ReadHex(f[2], "start", name, a.start, err) && ReadHex(f[3], "end", name, a.end, err);
    }
    if (tag == "Param") {
        // Fields 7 onward are bit names Bit0, Bit1 and so on; at most MEM_BIT_NAME_MAX of them may
        // be non-empty.
        if (!CsvFieldCount(f, 7, 7 + MEM_BIT_NAME_MAX, line, err)) return false;
        if (area < 0) {
            err = CsvError(line, "Param before any Area line");
            return false;
        }
        if (TooManyParams(st, err)) return false;
        MemStage::Param& p = st.areas[area].params.emplace_back();
        if (!ParamFields(p, area, f[1], f[2], f[3], f[4], f[5], f[6], err)) return false;
        // The upper bound repeats the field-count limit so ParamBit never sees an index at or
        // beyond MEM_BIT_NAME_MAX.
        for (size_t i = 7; i < f.size() && i < 7 + MEM_BIT_NAME_MAX; ++i)
            if (!ParamBit(p, static_cast<int>(i - 7), f[i], err)) return false;
        FinishBits(p);
        return true;
    }
    err = CsvError(line, "unknown line tag " + tag);
    return false;
}

}  // namespace

// Out-of-range areas give an empty name rather than indexing outside kAreaRules.
const char* AreaName(int area) { return area >= 0 && area < MEM_AREA_NUM ? kAreaRules[area].name : ""; }

// roots lists the accepted root names separated by '|', e.g. "A|B" accepts <A> or <B>; the parse
// error reports pugixml's description and byte offset.
bool LoadXml(pugi::xml_document& doc, std::string_view xml, std::string_view roots, std::string& err) {
    pugi::xml_parse_result r =
        doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
    if (!r) {
        err = ConfigError(std::string("XML: ") + r.description() + " at byte " + std::to_string(r.offset));
        return false;
    }
    std::string_view root = doc.document_element().name();
    size_t pos = 0;
    // The <= makes the last name (after the final '|') get a turn; e.g. for "A|B", pos goes 0 then
    // 2, and then 4 ends the loop.
    while (pos <= roots.size()) {
        size_t bar = roots.find('|', pos);
        if (bar == std::string_view::npos) bar = roots.size();
        // A document without a root element has an empty name and never matches, even if roots
        // contains an empty entry.
        if (!root.empty() && roots.substr(pos, bar - pos) == root) return true;
        pos = bar + 1;
    }
    std::string expected(roots);
    // The message shows the alternatives with '/' in place of '|'.
    std::replace(expected.begin(), expected.end(), '|', '/');
    err = ConfigError("the root element is not " + expected);
    return false;
}

bool FindInfo(pugi::xml_node root, pugi::xml_node& info, std::string& err) {
    info = root.child("Info");
    if (!info) {
        err = ConfigError("Info element is missing");
        return false;
    }
    // Info must be present and appear once.
    return Once(info, err);
}

bool CsvFieldCount(const std::vector<std::string>& fields, size_t min, size_t max, int line,
                   std::string& err) {
    // fields[0] is used in the message, so fields must not be empty.
    if (fields.size() < min) {
        err = CsvError(line, fields[0] + " needs " + std::to_string(min - 1) + " fields");
        return false;
    }
    // Fields beyond max are tolerated when empty, so trailing commas pass: "Area,Fixed,0,FFF,,"
    // has six fields, and fields 4 and 5 are empty, so it is accepted with max 4.
    for (size_t i = max; i < fields.size(); ++i) {
        if (!fields[i].empty()) {
            err = CsvError(line, fields[0] + " has more than " + std::to_string(max - 1) + " fields");
            return false;
        }
    }
    return true;
}

bool ReadCsvInfo(CsvLines& lines, ST_CSV_INFO& info, std::string& err) {
    // Tracks which header kinds were seen, so the three lines may come in any order but none
    // twice.
    bool seen[3] = {};
    std::vector<std::string> f;
    for (int k = 0; k < 3; ++k) {
        if (!lines.Next(f, err)) {
            // Next returns false both at the end and on error; an empty err means the input ended
            // before three records.
            if (err.empty()) err = ConfigError("Device, Version and SubVersion lines are missing");
            return false;
        }
        int line = lines.LineNumber();
        int which = f[0] == "Device" ? 0 : f[0] == "Version" ? 1 : f[0] == "SubVersion" ? 2 : -1;
        if (which < 0 || seen[which]) {
            err = CsvError(line, "the file must begin with one Device, one Version and one SubVersion line");
            return false;
        }
        seen[which] = true;
        // Exactly one value per header line.
        if (!CsvFieldCount(f, 2, 2, line, err)) return false;
        char* dst = which == 0 ? info.Device : which == 1 ? info.Version : info.SubVersion;
        // Capacity 16 allows 15 bytes; checking first is what lets CopyText copy without cutting.
        if (!CheckText(f[1], 16, f[0], f[0], err)) return false;
        // Device and Version must be non-empty; SubVersion may be empty.
        if (which < 2 && f[1].empty()) {
            err = CsvError(line, f[0] + " is empty");
            return false;
        }
        CopyText(dst, 16, f[1]);
    }
    return true;
}

bool StageMemXml(std::string_view xml, CXmlFile::MemStage& st, std::string& err) {
    pugi::xml_document doc;
    if (!LoadXml(doc, xml, "MEM", err)) return false;
    // Children are handled in document order; element names not listed below are ignored without
    // error.
    for (pugi::xml_node n : doc.document_element().children()) {
        std::string_view name = n.name();
        int area = AreaOfElement(name);
        bool ok = true;
        // Area elements may repeat in name only across areas; StageAreaXml rejects a second
        // element for the same area.
        if (area >= 0)
            ok = StageAreaXml(n, area, st, err);
        else if (name == "FW")
            ok = Once(n, err) && StageFwXml(n, st, err);
        else if (name == "FW_Update")
            ok = Once(n, err) && ReadHexOr(n, "start_1", 0, st.FW_Update.start_1, err) &&
                 ReadHexOr(n, "start_2", 0, st.FW_Update.start_2, err) &&
                 ReadHexOr(n, "end_1", 0, st.FW_Update.end_1, err) &&
                 ReadHexOr(n, "end_2", 0, st.FW_Update.end_2, err) &&
                 ReadHexOr(n, "startBlockNo_1", 0, st.FW_Update.startBlockNo_1, err) &&
                 ReadHexOr(n, "startBlockNo_2", 0, st.FW_Update.startBlockNo_2, err) &&
                 ReadHexOr(n, "totalBlockNo_1", 0, st.FW_Update.totalBlockNo_1, err) &&
                 ReadHexOr(n, "totalBlockNo_2", 0, st.FW_Update.totalBlockNo_2, err);
        else if (name == "Adr_Info")
            ok = Once(n, err) && ReadHexOr(n, "FW_SUM", -1, st.Adr_Info.FW_SUM, err) &&
                 ReadHexOr(n, "Fixed_SUM", -1, st.Adr_Info.Fixed_SUM, err) &&
                 ReadHexOr(n, "Q7V_SUM", -1, st.Adr_Info.Q7V_SUM, err) &&
                 ReadHexOr(n, "FW_Ver", -1, st.Adr_Info.FW_Ver, err) &&
                 ReadHexOr(n, "Data_Ver", -1, st.Adr_Info.Data_Ver, err) &&
                 ReadHexOr(n, "Calc_SUM_END_ADR_FW", -1, st.Adr_Info.Calc_SUM_END_ADR_FW, err) &&
                 ReadHexOr(n, "Calc_SUM_END_ADR_Fixed", -1, st.Adr_Info.Calc_SUM_END_ADR_Fixed, err) &&
                 ReadHexOr(n, "Calc_SUM_END_ADR_FWUP", -1, st.Adr_Info.Calc_SUM_END_ADR_FWUP, err);
        else if (name == "KZF")
            ok = Once(n, err) && StageKzfXml(n, st, err);
        else if (name == "LFEX")
            ok = StageLfexXml(n, st, err);
        else if (name == "BB")
            ok = StageBbXml(n, st, err);
        else if (name == "BB_PFT")
            ok = StagePftXml(n, st, err);
        else if (name == "SENTRY3_info")
            ok = Once(n, err) && StageSentryXml(n, st, err);
        else if (name == "Param") {
            err = ConfigError("Param outside any area", n.attribute("Name").value());
            ok = false;
        }
        if (!ok) return false;
    }
    // Cross-field rules run only after every element is staged, since they compare areas, FW and
    // params together.
    return CheckMemStage(st, err);
}

bool StageMemCsv(std::string_view csv, CXmlFile::MemStage& st, std::string& err) {
    CsvLines lines(csv);
    ST_CSV_INFO info{};
    // The three header records are read and checked before any FW, Area or Param line.
    if (!ReadCsvInfo(lines, info, err)) return false;
    std::vector<std::string> f;
    // -1 until the first Area line; Param lines before it are refused.
    int area = -1;
    while (lines.Next(f, err))
        if (!StageMemCsvLine(f, lines.LineNumber(), area, st, err)) return false;
    // The loop also stops on a CsvLines error, which leaves err set; only a clean end goes on to
    // the checks.
    return err.empty() && CheckMemStage(st, err);
}

bool CheckMemStage(CXmlFile::MemStage& st, std::string& err) {
    const ST_FW_INFO& fw = st.FW;
    // -1 in both second-range fields counts as absent; giving one but not the other, or an end_2
    // below start_2, fails.
    if (fw.end < fw.start || (fw.start_2 < 0) != (fw.end_2 < 0) || fw.end_2 < fw.start_2) {
        err = ConfigError("FW end below its start, or only one of start_2 and end_2 given");
        return false;
    }
    // Absent areas are skipped entirely and keep their previous genreNum.
    for (int a = 0; a < MEM_AREA_NUM; ++a) {
        const MemStage::Area& ar = st.areas[a];
        if (!ar.present) continue;
        const AreaRule& rule = kAreaRules[a];
        const std::string name = rule.name;
        // Start and end are both inclusive, so start == end is a one-byte area.
        if (ar.end < ar.start) {
            err = ConfigError(name + " end is below its start");
            return false;
        }
        // Addresses go up to 0x7FFFFFFF: the size is computed wide so no definition can overflow it.
        if (int64_t{ar.end} - ar.start + 1 > rule.limit) {
            // This message does not go through ConfigError, so it has no "Configuration File
            // Error!" heading.
            err = "Over memory size (" + name + " data) !";
            return false;
        }
        // User CSV definitions keep these rules for Fixed and Own too: the editors erase their blocks in
        // that flash. Only the Extra areas may lie in either.
        const bool data = rule.flash == AreaFlash::Data;
        // Data areas must start at or after DATA_FLASH_START; Code areas must end before it;
        // Either areas pass this test.
        if ((data && ar.start < DATA_FLASH_START) ||
            (rule.flash == AreaFlash::Code && ar.end >= DATA_FLASH_START)) {
            err = ConfigError(name + std::string(data ? " must lie in data flash (from F1000)"
                                                      : " must lie in code flash (below F1000)"));
            return false;
        }
        // Block numbers count from 0 in each flash: an area across the boundary has no block range.
        if (ar.start < DATA_FLASH_START && ar.end >= DATA_FLASH_START) {
            err = ConfigError(name + " must lie wholly in code flash or wholly in data flash");
            return false;
        }
        // The editors erase whole blocks of the flash the area lies in; beyond it there is none.
        if ((ar.end >= CODE_FLASH_END && ar.start < DATA_FLASH_START) || ar.end > DATA_FLASH_LAST) {
            err = ConfigError(name + " must lie in code flash (below 20000) or data flash (F1000-F1FFF)");
            return false;
        }
        // Fits in int because the size is already at most the area limit.
        int size = ar.end - ar.start + 1;
        int64_t sum = 0;  // up to 10240 sizes of up to 10^7 each
        for (const MemStage::Param& p : ar.params) sum += p.byteSize;
        // An area without params is accepted at any size; otherwise the params must fill it
        // exactly, e.g. sizes 2+2+4 for 0x100-0x107.
        if (!ar.params.empty() && sum != size) {
            err = ConfigError(name + " parameters give " + std::to_string(sum) + " bytes, the area has " +
                              std::to_string(size));
            return false;
        }
        // Distinct non-empty Genre texts, found by linear search; duplicates count once.
        std::vector<std::string_view> genres;
        int indexBytes = 0;
        for (const MemStage::Param& p : ar.params) {
            // indexBytes adds the byte sizes of all parameters named "Index", not their number.
            if (p.Name == "Index") indexBytes += p.byteSize;
            if (!p.Genre.empty() && std::find(genres.begin(), genres.end(), p.Genre) == genres.end())
                genres.push_back(p.Genre);
        }
        st.genreNum[a] = static_cast<int>(genres.size());
        if (a == AREA_FLEXIBLE) st.indexNum = indexBytes;
        // RMA and LifeTime are exempt; for Flexible the Index byte total is limited as well.
        if (rule.genreChecked &&
            (st.genreNum[a] >= MEM_GENRE_MAX || (a == AREA_FLEXIBLE && indexBytes >= MEM_GENRE_MAX))) {
            err = std::string("The ") + rule.genreName +
                  " data category number of definitions of data exceeded the maximum value !";
            return false;
        }
    }
    const MemStage::Area& flex = st.areas[AREA_FLEXIBLE];
    // Only checked when Flexible was given with new=1; the earlier sum check ensures the params
    // cover the whole area.
    if (flex.present && st.FlexibleNew) {
        // Two banks of equal size, each beginning with its Index parameter.
        int size = flex.end - flex.start + 1;
        // An odd size cannot be split into two equal banks.
        bool ok = size % 2 == 0 && !flex.params.empty() && flex.params[0].Name == "Index";
        int offset = 0;
        bool second = false;
        for (const MemStage::Param& p : flex.params) {
            // Byte sizes are never zero, so at most one parameter starts exactly at the half; e.g.
            // size 0x800 needs an Index starting at offset 0x400. If no parameter starts there,
            // second stays false.
            if (offset == size / 2) second = p.Name == "Index";
            offset += p.byteSize;
        }
        if (!ok || !second) {
            err = ConfigError("Flexible with new=1 needs an Index parameter at the start of each half");
            return false;
        }
    }
    return true;
}

}  // namespace definitions
