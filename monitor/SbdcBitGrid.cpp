/*
 * Builds the logger's bit grid in three steps. SetDefaultBitInfo chooses the status registers and
 * their bit names from the definition tables: either the built-in name tables or names from the
 * definition's own commands. LayoutBitGrid splits each register into rows of 8 or 16 bits, highest
 * bit first, and records where each register's rows start. On each tick, BitCell maps a register
 * bit to its cell through that layout, and PaintRegister gives the colours for a register's cells
 * in the same order. Register indexes in the layout follow the order of BIT_REGISTERS::regs.
 */
#include "monitor/SbdcBitGrid.h"

#include <array>
#include <cstdio>
#include <cstring>

#include "definitions/XmlFile.h"
#include "platform/Numbers.h"

namespace sbdc {

namespace {

using NameTable = std::array<const char*, 32>;

// BatteryStatus; bit 10 depends on the destination.
constexpr NameTable kBatteryStatus{"EC0", "EC1", "EC2", "EC3", "FD",  "FC", "D", "INI", "RTA", "RCA", "-",
                                   "TDA", "OTA", "-",   "TCA", "OCA", "-",  "-", "-",   "-",   "-",   "-",
                                   "-",   "-",   "-",   "-",   "-",   "-",  "-", "-",   "-",   "-"};
// In each name table, index b names bit b; "-" marks a bit without a name, which PaintRegister
// paints in the reserved colour.
constexpr NameTable kGaugeAlert{"ACOH", "ADOH", "AOV", "AOCC1", "AOCC2", "APOC",  "AODC1", "AODC2",
                                "ACIM", "AFET", "POV", "P2ND",  "POT",   "P2OT",  "PCU",   "AUV",
                                "APD",  "AADP", "ACD", "ARHT",  "AOCCL", "AODCL", "ASCL",  "AISF",
                                "-",    "-",    "-",   "-",     "-",     "-",     "-",     "-"};
constexpr NameTable kSafetyStatus{"UV",   "OV",    "OCC1", "OCC2",  "ODC1", "ODC2", "HODC", "AOLDL",
                                  "HOCC", "ASCCL", "SC",   "ASCDL", "OTC",  "OTD",  "-",    "-",
                                  "FOH",  "CSOH",  "PCTO", "PSV",   "CTO",  "-",    "-",    "-",
                                  "-",    "POCC",  "UTC",  "UTD",   "-",    "-",    "-",    "ADP"};
constexpr NameTable kPfStatus{"SUV",  "SOV",  "-",     "-",   "SOT", "RHT",   "SOTF",  "-",    "-", "-", "CD",
                              "VIMR", "VIMA", "VIMRX", "OPC", "-",   "CFETF", "DFETF", "CISF", "-", "-", "-",
                              "2LVL", "-",    "-",     "-",   "-",   "-",     "-",     "-",    "-", "-"};

// These values are compared with the tables' curDest.
constexpr int kDestTamber = 1;
constexpr int kDestNolt = 3;

// Names longer than 63 characters are cut; the result is always terminated.
void SetName(char (&dest)[64], const char* src) { std::snprintf(dest, sizeof dest, "%s", src); }

// Every bit starts as "-", so bits that no source names stay in the reserved colour.
ST_SBDC_BIT_INFO MakeRegister(int code, const char* name, int bytes) {
    ST_SBDC_BIT_INFO reg{};
    reg.code = code;
    SetName(reg.name, name);
    reg.bytes = bytes;
    for (auto& n : reg.bitName) SetName(n, "-");
    return reg;
}

// Registers past SBDC_BIT_REG_MAX are dropped without notice.
void Add(BIT_REGISTERS& out, const ST_SBDC_BIT_INFO& reg) {
    if (out.regs.size() < size_t(SBDC_BIT_REG_MAX)) out.regs.push_back(reg);
}

ST_SBDC_BIT_INFO FromTable(int code, const char* name, int bytes, const NameTable& names) {
    ST_SBDC_BIT_INFO reg = MakeRegister(code, name, bytes);
    for (int b = 0; b < 32; ++b) SetName(reg.bitName[b], names[size_t(b)]);
    return reg;
}

// The code text is read as hexadecimal.
int CodeOf(const ST_SBS_XML_TBL& cmd) { return platform::ParseInt(cmd.Code, 16); }
bool IsWordAccess(int access) { return access == ACCESS_READ_WORD || access == ACCESS_RW_WORD; }
bool IsBlockAccess(int access) { return access == ACCESS_READ_BLOCK || access == ACCESS_RW_BLOCK; }
bool Contains(const char* text, const char* part) { return std::strstr(text, part) != nullptr; }

bool HasBitNames(const ST_SBS_XML_TBL& cmd) {
    for (const auto& n : cmd.do_)
        if (n[0] != '\0') return true;
    return false;
}

}  // namespace

BIT_REGISTERS SetDefaultBitInfo(const BIT_SOURCE& source) {
    BIT_REGISTERS out;
    if (source.tables == nullptr) return out;
    const ST_XML_FILE_TABLES& t = *source.tables;
    // A negative SbsCmdNum counts as 0, and values above SBS_CMD_MAX are capped.
    const int count = t.SbsCmdNum < 0 ? 0 : (t.SbsCmdNum > SBS_CMD_MAX ? SBS_CMD_MAX : t.SbsCmdNum);

    // A single extension command with any bit name switches the whole grid to the definition's own
    // names and skips the built-in registers.
    for (int i = 0; i < count; ++i)
        if (t.SbsCmd[i].Extension == 1 && HasBitNames(t.SbsCmd[i])) out.useDefinitionBitNames = 1;

    if (source.unsetDefaultBitDisplay == 0 && out.useDefinitionBitNames == 0) {
        ST_SBDC_BIT_INFO battery = FromTable(0x16, "BatteryStatus", 2, kBatteryStatus);
        SetName(battery.bitName[10], t.curDest == kDestTamber ? "CIB" : "-");
        Add(out, battery);
        if (t.Alert == 1) {
            // The version text must parse to exactly 3.0 for the fixed tables to apply.
            if (t.curDest == kDestNolt && platform::ParseDouble(t.curInfo.ver) == 3.0) {
                Add(out, FromTable(0x37, "GaugeAlert", 4, kGaugeAlert));
                Add(out, FromTable(0x51, "SafetyStatus", 4, kSafetyStatus));
                Add(out, FromTable(0x53, "PFStatus", 4, kPfStatus));
            } else {
                // Every command whose name contains the part is added: 4 bytes for block access,
                // otherwise 2. Only non-empty names replace the "-".
                auto addAlert = [&](const char* part, const char(*names)[32]) {
                    for (int i = 0; i < count; ++i) {
                        const ST_SBS_XML_TBL& cmd = t.SbsCmd[i];
                        if (!Contains(cmd.Name, part)) continue;
                        ST_SBDC_BIT_INFO reg =
                            MakeRegister(CodeOf(cmd), cmd.Name, IsBlockAccess(cmd.Access) ? 4 : 2);
                        for (int b = 0; b < 32; ++b)
                            if (names[b][0] != '\0') SetName(reg.bitName[b], names[b]);
                        Add(out, reg);
                    }
                };
                addAlert("GaugeAlert", t.GaugeBit);
                addAlert("SafetyStatus", t.SafetyBit);
            }
        }
    }

    for (int i = 0; i < count; ++i) {
        const ST_SBS_XML_TBL& cmd = t.SbsCmd[i];
        if (cmd.Extension != 1) continue;
        if (out.useDefinitionBitNames == 1) {
            // The text after the first colon becomes the name, so "A:Foo" becomes "Foo".
            const char* colon = std::strchr(cmd.Name, ':');
            // Access other than word or block gives 0 bytes, which LayoutBitGrid turns into zero
            // rows.
            const int bytes = IsWordAccess(cmd.Access) ? 2 : (IsBlockAccess(cmd.Access) ? 4 : 0);
            ST_SBDC_BIT_INFO reg = MakeRegister(CodeOf(cmd), colon ? colon + 1 : cmd.Name, bytes);
            for (int b = 0; b < 32; ++b)
                if (cmd.do_[b][0] != '\0') SetName(reg.bitName[b], cmd.do_[b]);
            Add(out, reg);
        } else {
            // Names containing these parts are left out of this pass.
            if (Contains(cmd.Name, "GaugeAlert") || Contains(cmd.Name, "SafetyStatus") ||
                Contains(cmd.Name, "BatteryMode") || Contains(cmd.Name, "BatteryStatus") ||
                Contains(cmd.Name, "PFStatus"))
                continue;
            ST_SBDC_BIT_INFO reg = MakeRegister(CodeOf(cmd), cmd.Name, 2);
            // Detail entry b names bit b; "Reserved" keeps its "-".
            for (int b = 0; b < SBS_DETAIL_MAX; ++b) {
                const char* n = cmd.Detail[b].param_name;
                if (n[0] != '\0' && std::strcmp(n, "Reserved") != 0) SetName(reg.bitName[b], n);
            }
            Add(out, reg);
        }
    }
    return out;
}

BIT_GRID_LAYOUT LayoutBitGrid(const std::vector<ST_SBDC_BIT_INFO>& regs, bool wideRows) {
    BIT_GRID_LAYOUT layout;
    layout.bitsPerRow = wideRows ? 16 : 8;
    layout.columns = layout.bitsPerRow + 1;
    layout.header.push_back("Name");
    for (int b = layout.bitsPerRow - 1; b >= 0; --b) layout.header.push_back("Bit" + std::to_string(b));

    for (const ST_SBDC_BIT_INFO& reg : regs) {
        // A register of neither 2 nor 4 bytes gets no rows, yet it still gets entries in firstRow
        // and rowCount, so the indexes stay aligned with regs.
        const int bytes = reg.bytes == 2 || reg.bytes == 4 ? reg.bytes : 0;
        // Four bytes give 4 rows at 8 bits per row or 2 rows at 16; two bytes at 16 bits per row
        // give a single row without a suffix.
        const int rows = bytes * 8 / layout.bitsPerRow;
        layout.firstRow.push_back(layout.Rows());
        layout.rowCount.push_back(rows);
        static const char* const kFour8[] = {" (HH)", " (HL)", " (LH)", " (LL)"};
        static const char* const kTwo[] = {" (H)", " (L)"};
        for (int r = 0; r < rows; ++r) {
            std::string title = reg.name;
            if (rows == 4)
                title += kFour8[r];
            else if (rows == 2)
                title += kTwo[r];
            layout.titles.push_back(title);
            std::vector<std::string> names;
            for (int c = 0; c < layout.bitsPerRow; ++c) {
                // Columns run from the high bit down: for 2 bytes at 8 bits per row, row 0 column
                // 0 is bit 15 and row 1 column 7 is bit 0.
                const int bit = bytes * 8 - 1 - (r * layout.bitsPerRow + c);
                names.push_back(reg.bitName[bit]);
            }
            layout.names.push_back(std::move(names));
        }
    }
    return layout;
}

// Inverse of the layout order; reg must index a registered entry. With 2 rows of 8 bits, bit 15
// lies in the first row at column 1, and bit 0 lies in the second row at column 8.
BIT_CELL BitCell(const BIT_GRID_LAYOUT& layout, int reg, int bit) {
    const int rows = layout.rowCount[size_t(reg)];
    const int fromTop = rows * layout.bitsPerRow - 1 - bit;
    return {layout.firstRow[size_t(reg)] + fromTop / layout.bitsPerRow, 1 + fromTop % layout.bitsPerRow};
}

std::vector<uint32_t> PaintRegister(const ST_SBDC_BIT_INFO& reg, bool ticked, bool readOk, uint32_t value,
                                    const BIT_COLORS& colors) {
    // Registers of other sizes return an empty vector.
    const int bits = (reg.bytes == 2 || reg.bytes == 4) ? reg.bytes * 8 : 0;
    std::vector<uint32_t> out;
    out.reserve(size_t(bits));
    for (int bit = bits - 1; bit >= 0; --bit) {
        const char* name = reg.bitName[bit];
        // Precedence: an unread command or an unnamed bit ("-" or "RSVD") takes the reserved
        // colour, then a failed read takes the error colour, and only then does the bit value
        // choose on or off.
        if (!ticked || std::strcmp(name, "-") == 0 || std::strcmp(name, "RSVD") == 0)
            out.push_back(colors.reserved);
        else if (!readOk)
            out.push_back(colors.error);
        else
            out.push_back((value >> bit) & 1 ? colors.on : colors.off);
    }
    return out;
}

}  // namespace sbdc
