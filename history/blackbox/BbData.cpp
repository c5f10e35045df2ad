/*
 * Decodes a black box held as packets, each a byte array whose second byte gives its payload
 * length and whose payload starts at the third byte. MakeLayout decides from a layout version and
 * an optional definition table which lifetime items exist and where they stand. Without a
 * definition, items come from the fixed record table and are read by kind from the record that
 * LifetimeRecord joins. With a definition, items are packed into per-packet groups through the
 * parameter layout and read with ReadValue by their display type. Events are decoded per packet by
 * DecodeEvent and turned into table cells, with fault codes named through FaultNames; the item
 * readers need the Layout that MakeLayout filled.
 */
#include "history/blackbox/BbData.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <utility>

#include "definitions/ParamLayout.h"
#include "definitions/ValueText.h"
#include "definitions/XmlFile.h"
#include "platform/Units.h"

namespace bb {

namespace {

// Formats one long with a printf pattern; the only patterns used here, "%ld" and "%04lX", fit the
// 32-byte buffer for any long.
std::string Fmt(const char* format, long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

using Kind = LtItem::Kind;

// The fixed lifetime record's items; the last eight exist from layout 1.08.
struct FixedItem {
    const char* name;
    const char* unit;
    // Byte offset of the item in the record that LifetimeRecord joins from the lifetime packets.
    int offset;
    // Decides how ItemValueText reads the bytes at the offset and which range ItemRange gives.
    Kind kind;
};
// Offsets run without gaps: each item takes two bytes except Total life time (four, at 48) and the
// two single-byte temperatures at 62 and 63, so all 33 items end at byte 66.
constexpr FixedItem kFixedItems[] = {
    {.name = "Cell 1 max voltage", .unit = "mV", .offset = 0, .kind = Kind::U16},
    {.name = "Cell 2 max voltage", .unit = "mV", .offset = 2, .kind = Kind::U16},
    {.name = "Cell 3 max voltage", .unit = "mV", .offset = 4, .kind = Kind::U16},
    {.name = "Cell 4 max voltage", .unit = "mV", .offset = 6, .kind = Kind::U16},
    {.name = "Cell 1 min voltage", .unit = "mV", .offset = 8, .kind = Kind::U16},
    {.name = "Cell 2 min voltage", .unit = "mV", .offset = 10, .kind = Kind::U16},
    {.name = "Cell 3 min voltage", .unit = "mV", .offset = 12, .kind = Kind::U16},
    {.name = "Cell 4 min voltage", .unit = "mV", .offset = 14, .kind = Kind::U16},
    {.name = "Max delta cell voltage", .unit = "mV", .offset = 16, .kind = Kind::U16},
    {.name = "Max FET temperature", .unit = "0.1K", .offset = 18, .kind = Kind::U16},
    {.name = "Number of COV event", .unit = "events", .offset = 20, .kind = Kind::U16},
    {.name = "Last COV event", .unit = "cycle", .offset = 22, .kind = Kind::U16},
    {.name = "Number of CUV event", .unit = "events", .offset = 24, .kind = Kind::U16},
    {.name = "Last CUV event", .unit = "cycle", .offset = 26, .kind = Kind::U16},
    {.name = "Number of shut down", .unit = "events", .offset = 28, .kind = Kind::U16},
    {.name = "Number of Strage mode step 1", .unit = "events", .offset = 30, .kind = Kind::U16},
    {.name = "Number of Strage mode shutdown", .unit = "events", .offset = 32, .kind = Kind::U16},
    {.name = "Time spent in UT", .unit = "hour", .offset = 34, .kind = Kind::U16},
    {.name = "Time spent in LT", .unit = "hour", .offset = 36, .kind = Kind::U16},
    {.name = "Time spent in STL", .unit = "hour", .offset = 38, .kind = Kind::U16},
    {.name = "Time spent in RT", .unit = "hour", .offset = 40, .kind = Kind::U16},
    {.name = "Time spent in STH", .unit = "hour", .offset = 42, .kind = Kind::U16},
    {.name = "Time spent in HT", .unit = "hour", .offset = 44, .kind = Kind::U16},
    {.name = "Time spent in OT", .unit = "hour", .offset = 46, .kind = Kind::U16},
    {.name = "Total life time", .unit = "hour", .offset = 48, .kind = Kind::U32AsSigned},
    {.name = "Storage time of maxV >= HV", .unit = "Hour", .offset = 52, .kind = Kind::U16},
    {.name = "Storage time of T >= HT", .unit = "Hour", .offset = 54, .kind = Kind::U16},
    {.name = "Storage time of maxV >= HV and T >= HT", .unit = "Hour", .offset = 56, .kind = Kind::U16},
    {.name = "Experience of max chg current", .unit = "mA", .offset = 58, .kind = Kind::U16},
    {.name = "Experience of max dsg current", .unit = "mA", .offset = 60, .kind = Kind::S16},
    {.name = "Experience of max T", .unit = "degC", .offset = 62, .kind = Kind::ByteMinus128},
    {.name = "Experience of min T", .unit = "degC", .offset = 63, .kind = Kind::ByteMinus128},
    {.name = "Mirrot TD time", .unit = "Hour", .offset = 64, .kind = Kind::U16},
};
// The first 25 items, up to Total life time, are those a layout from 1.05 up to 1.08 shows; from
// 1.08 MakeLayout takes all 33.
constexpr int kItems105 = 25;

// The built-in fault names by code; codes without an entry are "Reserved_<code>".
struct NamedFault {
    int code;
    const char* name;
};
// FaultNames writes each entry over its "Reserved_<code>" slot, so every code here must stay below
// kBuiltInFaults.
constexpr NamedFault kFaults[] = {
    {0, "No error"},
    {1, "PChgOverTempL1"},
    {2, "PChgOverCurrent"},
    {3, "PChgTimeOut"},
    {4, "PChgDepletion"},
    {10, "ChgAfeFail"},
    {11, "ChgCccvTurnOffVoltage"},
    {12, "ChgOverTempL1"},
    {13, "ChgOverTempL2"},
    {14, "ChgFetOverTemp"},
    {15, "ChgTimeout"},
    {16, "ChgCccvOverVoltageReset"},
    {17, "ChgOverTerminateCurrent"},
    {30, "Depletion"},
    {31, "DsgOverTemp"},
    {32, "DsgFetOverTemp"},
    {33, "DsgAfeFail"},
    {34, "DsgDepletion"},
    {35, "DsgOverload"},
    {36, "CrossConduction"},
    {37, "Cvuv1"},
    {38, "Cvuv2"},
    {39, "Cvov"},
    {40, "DsgOverload2"},
    {50, "PFCellReplacement"},
    {51, "PFUnbalance"},
    {52, "PFTempSafety"},
    // 53 has no name of its own in the firmware's list: shown as reserved like the other gaps.
    {54, "PFChgFetFail"},
    {55, "PFDsgFetFail"},
    {56, "PFVoltageSafety"},
    {57, "PFProtectionIC"},
    {58, "PFAfeFail"},
    {59, "PFCuDeposition"},
    {70, "BBTimeEvent"},
    {90, "PDOverDsgVoltage"},
    {91, "PDStorage"},
    {92, "PDShip"},
    {93, "PDTemp"},
    {94, "PDCOC limit"},
    {95, "Shutdown wakeup"},
    {96, "COC timeout"},
    {97, "COCC CHG OC"},
    {98, "RTC UV"},
    {99, "LDO OCP"},
    {100, "LDO OCP Latch"},
};
// Codes 0 to 100, one name slot each.
constexpr int kBuiltInFaults = 101;

// Reserved definition items may take any positive size and are left out of ShownItems.
bool IsReserved(const std::string& name) { return name == "Reserved" || name == "[Reserved]"; }

// Signed numbers and temperatures in degrees; every other type as its unsigned number.
constexpr VALUE_FORM kDefinitionForm{.types = ValueTypes({DISP_S_NUMBER, DISP_TEMP}),
                                     .temp = TempText::DegreesWide,
                                     .byteTemp = ByteTempText::Offset128,
                                     .other = OtherText::Unsigned};

// The raw number is formatted by the item's display type and byte size under kDefinitionForm.
std::string DefinitionValueText(uint32_t value, const LtItem& item) {
    return ValueNumberText(item.disp, value, item.size, kDefinitionForm);
}

}  // namespace

// A length byte above kPayloadMax yields kPayloadMax bytes, so the span never extends past that
// many payload bytes.
std::span<const uint8_t> Packets::Payload(int k) const {
    const Packet& packet = p[size_t(k)];
    return std::span<const uint8_t>(packet).subspan(2, std::min<size_t>(packet[1], kPayloadMax));
}

// Sets the length byte and the payload together, leaving byte 0 alone; bytes over kPayloadMax are
// dropped, and old bytes beyond the new length stay as they were.
void Packets::SetPayload(int k, std::span<const uint8_t> bytes) {
    const size_t n = std::min<size_t>(bytes.size(), kPayloadMax);
    Packet& packet = p[size_t(k)];
    packet[1] = uint8_t(n);
    std::copy_n(bytes.begin(), n, packet.begin() + 2);
}

// Packet 0's payload read as text up to its first zero byte, or whole when it holds none.
std::string Packets::Ppid() const {
    std::string text;
    for (uint8_t b : Payload(0)) {
        if (b == 0) break;
        text += char(b);
    }
    return text;
}

// Sums the payloads of packets 2 up to kFixedPackets as one byte string read as little-endian
// 16-bit words, wrapping at 16 bits; an odd length gets a zero high byte. Example: bytes 01 02 03
// give 0x0201 + 0x0003 = 0x0204.
uint16_t CheckWord(const Packets& packets) {
    std::vector<uint8_t> joined;
    for (int k = 2; k < kFixedPackets; ++k) {
        auto payload = packets.Payload(k);
        joined.insert(joined.end(), payload.begin(), payload.end());
    }
    if (joined.size() % 2) joined.push_back(0);
    uint16_t sum = 0;
    for (size_t i = 0; i < joined.size(); i += 2) sum = uint16_t(sum + (joined[i] | joined[i + 1] << 8));
    return sum;
}

// A definition adds one packet per group; without one, a layout with the lifetime record counts 13
// packets, or 14 from 1.08, matching the extra packet LifetimeRecord reads then.
int Layout::PacketCount() const {
    if (byDefinition) return kFixedPackets + int(groupBytes.size());
    if (!lifetime) return kFixedPackets;
    return v108 ? 14 : 13;
}

int Layout::ShownItems() const {
    return int(std::count_if(items.begin(), items.end(), [](const LtItem& i) { return !i.reserved; }));
}

namespace {

// The definition's packets in order of first appearance, and where each item stands among its packet's.
struct Groups {
    std::vector<int> numbers;                  // packet numbers
    std::vector<std::vector<int>> sizes;       // per group, the sizes of its items in table order
    std::vector<std::pair<int, size_t>> slot;  // per item, its group and its place in the group
};

// Groups follow the order in which packets first appear in the table, not packet number. Example:
// packet numbers 5, 3, 5 give numbers [5, 3], slots (0,0), (1,0), (0,1) and sizes [[a, c], [b]].
Groups GroupsOf(const std::vector<DefItem>& defItems) {
    Groups g;
    for (const DefItem& d : defItems) {
        const int group = int(std::find(g.numbers.begin(), g.numbers.end(), d.packetNum) - g.numbers.begin());
        if (group == int(g.numbers.size())) {
            g.numbers.push_back(d.packetNum);
            g.sizes.emplace_back();
        }
        g.slot.emplace_back(group, g.sizes[size_t(group)].size());
        g.sizes[size_t(group)].push_back(d.size);
    }
    return g;
}

// Each definition item goes to its group's packet, after the items of the same group before it, where the
// parameter layout places it in the payload. Any size the layout would have to mend refuses the definition,
// in table order, so the first problem is the one told.
bool PlaceDefinitionItems(const std::vector<DefItem>& defItems, Layout& layout, std::string& problem) {
    // Each group's sizes are laid out into one payload of kPayloadMax bytes; the lambda hands the
    // layout each size in turn and nullopt after the last.
    const Groups groups = GroupsOf(defItems);
    std::vector<PARAM_LAYOUT> payloads;
    for (const std::vector<int>& sizes : groups.sizes)
        payloads.push_back(LayOutSizes(
            [&](int k) { return size_t(k) < sizes.size() ? std::optional(sizes[size_t(k)]) : std::nullopt; },
            kPayloadMax));
    for (size_t i = 0; i < defItems.size(); ++i) {
        const DefItem& d = defItems[i];
        const auto [group, k] = groups.slot[i];
        // Checked per item, so the first item of the first group past the limit refuses the
        // definition.
        if (group == kGroupMax) {
            problem = "The black box definition has more than 255 packets.";
            return false;
        }
        // Groups are numbered by first appearance in this same table order, so a new group always
        // equals the current count and one push keeps one entry per group seen.
        if (size_t(group) == layout.groupBytes.size()) layout.groupBytes.push_back(0);
        const bool reserved = IsReserved(d.name);
        if (d.size <= 0 || (!reserved && d.size != 1 && d.size != 2 && d.size != 4)) {
            problem = "The black box item [" + d.name + "] has an unusable size (" + std::to_string(d.size) +
                      "); an item takes 1, 2 or 4 bytes.";
            return false;
        }
        const PARAM_LAYOUT& payload = payloads[size_t(group)];
        // An entry the layout did not reach or could not place whole means the group's items
        // overflow the payload.
        if (k >= payload.size() || !payload[k].whole) {
            problem = "The black box packet " + std::to_string(d.packetNum) + " holds more than 62 bytes.";
            return false;
        }
        layout.items.push_back({.name = d.name,
                                .unit = d.unit,
                                .size = d.size,
                                .disp = d.disp,
                                .packet = kFirstLifetime + group,
                                .offset = payload[k].offset,
                                .reserved = reserved});
        // Items of a group arrive in slot order, so after the loop this holds where the group's
        // last item ends.
        layout.groupBytes[size_t(group)] = payload[k].offset + payload[k].size;
    }
    return true;
}

}  // namespace

// Versions are compared with a small tolerance, so a value such as 1.08 read as 1.0799999999 still
// counts as 1.08. Before 1.05 and without a definition there is no lifetime record and the layout
// has only the fixed packets.
bool MakeLayout(double version, const std::vector<DefItem>& defItems, Layout& layout, std::string& problem) {
    // Cleared first, so no items of an earlier call remain; a refused definition still leaves the
    // items placed before its problem.
    layout = Layout{};
    layout.event400 = version >= 4.00 - 1e-9;
    if (!defItems.empty()) {
        layout.lifetime = layout.byDefinition = true;
        layout.v108 = version >= 1.08 - 1e-9;
        return PlaceDefinitionItems(defItems, layout, problem);
    }
    if (version < 1.05 - 1e-9) return true;
    layout.lifetime = true;
    layout.v108 = version >= 1.08 - 1e-9;
    const int count = layout.v108 ? int(std::size(kFixedItems)) : kItems105;
    for (int i = 0; i < count; ++i) {
        const FixedItem& f = kFixedItems[i];
        layout.items.push_back({.name = f.name, .unit = f.unit, .kind = f.kind, .recordOffset = f.offset});
    }
    return true;
}

// A definition's list is used when its first name is not empty; it ends at the first empty name
// and holds at most 256 names. Otherwise codes 0 to 100 get the built-in names, gaps reading like
// "Reserved_53".
std::vector<std::string> FaultNames(const std::vector<std::string>& definitionNames) {
    std::vector<std::string> names;
    if (!definitionNames.empty() && !definitionNames.front().empty()) {
        for (const std::string& n : definitionNames) {
            if (n.empty() || names.size() == 256) break;
            names.push_back(n);
        }
        return names;
    }
    for (int code = 0; code < kBuiltInFaults; ++code) names.push_back("Reserved_" + std::to_string(code));
    for (const NamedFault& f : kFaults) names[size_t(f.code)] = f.name;
    return names;
}

// Any code outside the list, negative ones included, reads "Undefined".
std::string FaultName(const std::vector<std::string>& names, int code) {
    return code >= 0 && code < int(names.size()) ? names[size_t(code)] : "Undefined";
}

// Byte 0 packs the fault code in its low seven bits and a unit flag in bit 7. With the flag clear
// the current byte counts 100 mA steps, so 0xFE becomes -2 × 100 = -200; with it set -2 stays -2
// mA.
Event DecodeEvent(const Packets& packets, int e) {
    const int k = kFirstEvent + e;
    Event ev;
    const uint8_t type = packets.At(k, 0);
    ev.code = type & 0x7F;
    ev.currentInMa = (type & 0x80) != 0;
    ev.trt = packets.Word(k, 1);
    ev.macData = packets.Word(k, 3);
    for (int c = 0; c < 4; ++c) ev.cellMv[c] = packets.Word(k, 5 + 2 * c);
    // Current, temperature and FET temperature bytes are signed; RSOC, pack voltage, cycle count
    // and FCC are unsigned single bytes.
    const int current = int8_t(packets.At(k, 13));
    ev.current = ev.currentInMa ? current : current * 100;
    ev.temperature = int8_t(packets.At(k, 14));
    ev.rsoc = packets.At(k, 15);
    ev.packVoltage = packets.At(k, 16);
    ev.cycleCount = packets.At(k, 17);
    ev.fcc = packets.At(k, 18);
    ev.fetTemperature = int8_t(packets.At(k, 19));
    ev.chargingVoltage = packets.Word(k, 20);
    ev.chargingCurrent = packets.Word(k, 22);
    return ev;
}

// Joins the payloads of the lifetime packets, two or three from 1.08; bytes beyond kLifetimeRecord
// are dropped, and a record the packets don't fill stays zero, so items past the delivered bytes
// read 0.
std::array<uint8_t, kLifetimeRecord> LifetimeRecord(const Packets& packets, const Layout& layout) {
    std::array<uint8_t, kLifetimeRecord> record{};
    size_t at = 0;
    for (int k = kFirstLifetime; k < kFirstLifetime + (layout.v108 ? 3 : 2); ++k)
        for (uint8_t b : packets.Payload(k))
            if (at < record.size()) record[at++] = b;
    return record;
}

// Little-endian: the loop shifts bytes in from the top one down. Bytes past the payload end are
// skipped, which reads them as zero since they are always the higher ones. Example: bytes 34 12,
// size 2, give 0x1234.
uint32_t ReadValue(const Packets& packets, int k, int offset, int size) {
    uint32_t value = 0;
    for (int i = std::min(size, 4) - 1; i >= 0; --i)
        if (offset + i < kPayloadMax) value = value << 8 | packets.At(k, offset + i);
    return value;
}

// Little-endian, stopping at the payload end; for a size above 4, every byte after the fourth
// repeats value >> 24.
void WriteValue(Packets& packets, int k, int offset, int size, uint32_t value) {
    for (int i = 0; i < size && offset + i < kPayloadMax; ++i)
        packets.Put(k, offset + i, uint8_t(value >> (8 * std::min(i, 3))));
}

// Definition items read raw bytes from their own packet; fixed items decode little-endian from the
// joined record at recordOffset. Example: ByteMinus128 byte 150 gives "22"; U32AsSigned bytes FF
// FF FF FF give "-1".
std::string ItemValueText(const Packets& packets, const LtItem& item, const Layout& layout) {
    if (layout.byDefinition)
        return DefinitionValueText(ReadValue(packets, item.packet, item.offset, item.size), item);
    const auto r = LifetimeRecord(packets, layout);
    const int o = item.recordOffset;
    const uint32_t u16 = uint32_t(r[size_t(o)] | r[size_t(o) + 1] << 8);
    switch (item.kind) {
        case Kind::U32AsSigned:
            return Fmt("%ld", long(int32_t(u16 | uint32_t(r[size_t(o) + 2]) << 16 |
                                           uint32_t(r[size_t(o) + 3]) << 24)));
        case Kind::S16:
            return Fmt("%ld", long(int16_t(u16)));
        case Kind::ByteMinus128:
            return Fmt("%ld", long(r[size_t(o)]) - 128);
        default:
            return Fmt("%ld", long(u16));
    }
}

// Fixed items get exactly the range their kind can show in ItemValueText; definition items get the
// range of their byte width, e.g. size 2 signed -32768..32767, size 1 unsigned 0..255.
ValueRange ItemRange(const LtItem& item, const Layout& layout) {
    if (!layout.byDefinition) {
        switch (item.kind) {
            case Kind::U32AsSigned:
                return {INT32_MIN, INT32_MAX};
            case Kind::S16:
                return {INT16_MIN, INT16_MAX};
            case Kind::ByteMinus128:
                return {-128, 127};
            default:
                return {0, UINT16_MAX};
        }
    }
    // The 1LL shifts keep the bounds in 64 bits, so a four-byte unsigned item's 2^32 - 1 fits.
    const int bits = 8 * item.size;
    switch (item.disp) {
        case DISP_S_NUMBER:
            return {-(1LL << (bits - 1)), (1LL << (bits - 1)) - 1};
        case DISP_TEMP:
            // One byte: offset by 128; wider: stored as (value + 273) x 10 in 16 bits.
            if (item.size == 1) return {-128, 127};
            return {-units::kZeroCelsiusWholeKelvin, (UINT16_MAX - units::kZeroCelsiusDeciKelvin) / 10};
        default:
            return {0, (1LL << bits) - 1};
    }
}

// Thirteen rows always, sixteen from layout 4.00, when FET temperature and the charging pair are
// added.
std::vector<std::string> EventRowNames(bool event400) {
    std::vector<std::string> names = {
        "PackFaultType", "TRT",          "MacData", "CellVoltage1", "CellVoltage2",
        "CellVoltage3",  "CellVoltage4", "Current", "Temperature",  "RSOC",
        "PackVoltage",   "CycleCount",   "FCC"};
    if (event400) names.insert(names.end(), {"FET Temperature", "Charging Voltage", "Charging Current"});
    return names;
}

// One unit per name of EventRowNames, in the same order and count.
std::vector<std::string> EventRowUnits(bool event400) {
    std::vector<std::string> units = {"-",  "hour", "-", "mV",    "mV",    "mV",    "mV",
                                      "mA", "degC", "%", "100mV", "cycle", "100mAh"};
    if (event400) units.insert(units.end(), {"degC", "mV", "mA"});
    return units;
}

// Rows count from 1, so row r shows the event field named names[r - 1] in EventRowNames; row 1
// puts the code and its fault name on two lines, MacData shows as four hex digits, and rows
// outside 1 to 16 give empty text.
std::string EventCellText(const Event& ev, const std::vector<std::string>& names, int row) {
    switch (row) {
        case 1:
            return std::to_string(ev.code) + "\n" + FaultName(names, ev.code);
        case 2:
            return Fmt("%ld", ev.trt);
        case 3:
            return Fmt("%04lX", ev.macData);
        case 4:
        case 5:
        case 6:
        case 7:
            return Fmt("%ld", ev.cellMv[row - 4]);
        case 8:
            return Fmt("%ld", ev.current);
        case 9:
            return Fmt("%ld", ev.temperature);
        case 10:
            return Fmt("%ld", ev.rsoc);
        case 11:
            return Fmt("%ld", ev.packVoltage);
        case 12:
            return Fmt("%ld", ev.cycleCount);
        case 13:
            return Fmt("%ld", ev.fcc);
        case 14:
            return Fmt("%ld", ev.fetTemperature);
        case 15:
            return Fmt("%ld", ev.chargingVoltage);
        case 16:
            return Fmt("%ld", ev.chargingCurrent);
        default:
            return "";
    }
}

}  // namespace bb
