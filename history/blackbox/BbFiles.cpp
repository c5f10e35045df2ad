#include "history/blackbox/BbFiles.h"

#include <algorithm>
#include <cstdio>

#include "definitions/ValueEntry.h"
#include "link/GaugeProtocol.h"
#include "platform/Csv.h"
#include "platform/TextLines.h"
#include "platform/Units.h"

namespace bb {

namespace {

constexpr int kFirstPosition = 13;  // position of the first scrambled line; each later line one more
constexpr int kFixedLtRow = 3;      // row of the first fixed lifetime line
constexpr int kDefinitionLtRow = 9;
constexpr int kFixedPacketLength[] = {26, 26, 14};  // payload lengths of packets 11 to 13
const char* const kCsvMissing = ".csv file read error!";

std::string Fmt(const char* format, long value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

std::string Wrong(const std::string& what) { return "Import data is wrong ! (" + what + ")"; }

int Position(int line) { return (kFirstPosition + line) % gauge::kBbExportKeyColumns; }

int LifetimeRow(const Layout& layout, int k) {
    return ((layout.byDefinition ? kDefinitionLtRow : kFixedLtRow) + k) % gauge::kBbExportKeyRows;
}

bool BreaksLine(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

std::string Hex(std::span<const uint8_t> bytes) {
    std::string text;
    for (uint8_t b : bytes) text += Fmt("%02X", b);
    return text;
}

// digits hex digits at column; false when the line is short or holds another character there.
bool HexAt(const std::string& line, size_t column, int digits, uint32_t& value) {
    if (column + size_t(digits) > line.size()) return false;
    value = 0;
    for (int i = 0; i < digits; ++i) {
        const int d = EntryHexDigit(line[column + size_t(i)]);
        if (d < 0) return false;
        value = value << 4 | uint32_t(d);
    }
    return true;
}

std::string Scrambled(const std::string& plain, int row, int position, uint8_t e1, uint8_t e2) {
    std::string out;
    for (char c : plain) out += EncryptExportData(c, row, position, e1, e2);
    return out + "\n";
}

// A scrambled line decoded, up to its first line end.
std::string Unscrambled(const std::string& line, int row, int position, uint8_t i1, uint8_t i2) {
    std::string out;
    for (size_t i = 0; i + 1 < line.size(); i += 2) {
        const char c = DecryptExportData(line[i], line[i + 1], row, position, i1, i2);
        if (c == '\n') break;
        out += c;
    }
    return out;
}

std::string EventLine(const Event& ev, int e, const FileLayout& f) {
    std::vector<std::string> fields = {
        "Packet No." + std::to_string(e),
        std::to_string(ev.code) + " (" + FaultName(f.faultNames, ev.code) + ")", Fmt("%ld min", ev.trt),
        Fmt("%04lX", ev.macData)};
    for (int mv : ev.cellMv) fields.push_back(Fmt("%ld mV", mv));
    for (const std::string& v :
         {Fmt("%ld mA", ev.current), Fmt("%ld degC", ev.temperature), Fmt("%ld %%", ev.rsoc),
          Fmt("%ld mV", ev.packVoltage * 100), Fmt("%ld", ev.cycleCount), Fmt("%ld mAh", ev.fcc * 100)})
        fields.push_back(v);
    if (f.layout.event400)
        for (const std::string& v : {Fmt("%ld degC", ev.fetTemperature), Fmt("%ld mV", ev.chargingVoltage),
                                     Fmt("%ld mA", ev.chargingCurrent)})
            fields.push_back(v);
    return platform::CsvRecordLine(fields);
}

// The PPID as the decoded form writes it: its bytes by the string rule, each the character of its code, in
// UTF-8 as every text file of the tool. The raw form's bytes are the scrambled ones, which are no text: "0x"
// and two hex digits a byte, which any character set keeps.
std::string PpidText(const Packets& packets) {
    const std::string ppid = packets.Ppid();
    return EntryBytesText(reinterpret_cast<const uint8_t*>(ppid.data()), int(ppid.size()));
}

std::string PpidHex(const Packets& packets) {
    const std::string ppid = packets.Ppid();
    return ppid.empty() ? ""
                        : "0x" + Hex(std::span(reinterpret_cast<const uint8_t*>(ppid.data()), ppid.size()));
}

// The PPID's bytes as a file gives them: the raw form's hex digits, or (the decoded and legacy forms, and raw
// files written before) its characters by the string rule, where a field that is not UTF-8 gives its bytes
// as they stand. A text a spreadsheet saved again in another character set is refused, and so is one with a
// character no byte holds.
bool PpidBytes(const std::string& field, bool raw, std::vector<uint8_t>& bytes, std::string& message) {
    const size_t digits = field.size() - std::min<size_t>(field.size(), 2);
    if (raw && field.rfind("0x", 0) == 0 && digits > 0 && digits % 2 == 0) {
        uint32_t v = 0;
        for (size_t i = 2; i < field.size() && HexAt(field, i, 2, v); i += 2) bytes.push_back(uint8_t(v));
        if (bytes.size() == digits / 2) return true;
        bytes.clear();  // not hex digits after all: characters of a file written before
    }
    std::string codes;
    ENTRY_RESULT r = EntryFileCharacters(field);
    if (r.outcome != ENTRY_OUTCOME::Refused) r = EntryTextBytes(field, true, codes);
    if (r.outcome == ENTRY_OUTCOME::Refused) {
        message = Wrong("PPID: \"" + field + "\", " + EntryReasonText(r, 0));
        return false;
    }
    bytes.assign(codes.begin(), codes.end());
    return true;
}

// The records that open both CSV forms after the date line.
std::string HeaderRecords(const Packets& packets, const std::string& encrypted, const std::string& ppid,
                          const std::string& current) {
    return platform::CsvRecordLine({"*Encrypted", encrypted}) + platform::CsvRecordLine({"*PPID", ppid}) +
           platform::CsvRecordLine({"*ManufacturerData", Hex(packets.Payload(1))}) +
           platform::CsvRecordLine({"*Current Packet Number", current}) +
           platform::CsvRecordLine({"*BB interval time", std::to_string(packets.At(2, 1))});
}

// Reads lines one at a time; a missing line gives the reader's message. A CSV file's lines are its records
// (a spreadsheet that saved it may have quoted every field).
struct LineReader {
    std::vector<std::string> lines;
    size_t next = 0;
    bool Next(std::string& line) {
        if (next >= lines.size()) return false;
        line = lines[next++];
        return true;
    }
};

// A field's value the packets cannot hold: named with the text and the reason.
std::string WrongValue(const std::string& what, std::string_view text, EntryRefusal why) {
    return Wrong(what + ": \"" + std::string(text) + "\", " + EntryRefusalText(why));
}

// A number field of a readable line within min..max, read as every value entry reads one (its unit may
// follow after a blank); false with the message naming the field, the text and the reason.
bool FieldIn(std::string_view text, bool dec, long long min, long long max, const std::string& what,
             long long& value, std::string& message) {
    int64_t v = 0;
    const EntryRefusal why = EntryParseField(text, dec, min, max, v);
    if (why != EntryRefusal::None) {
        message = WrongValue(what, text, why);
        return false;
    }
    value = v;
    return true;
}

// The four header lines: PPID, ManufacturerData, current packet number, interval. With raw set every byte
// is de-scrambled with the codes. A value that the packets cannot hold is refused, never cut or wrapped.
bool ReadHeader(LineReader& r, bool raw, uint8_t i1, uint8_t i2, Packets& out, std::string& message) {
    const char* names[] = {"PPID", "ManufacturerData", "Current Packet Number", "BB interval time"};
    std::string values[4];
    for (int i = 0; i < 4; ++i) {
        std::string line;
        if (!r.Next(line)) {
            message = kCsvMissing;
            return false;
        }
        const size_t comma = line.find(',');
        if (comma == std::string::npos) {
            message = Wrong(names[i]);
            return false;
        }
        values[i] = line.substr(comma + 1);
    }
    auto clean = [&](uint8_t b) { return raw ? Descramble(b, i1, i2) : b; };
    std::vector<uint8_t> ppid;
    if (!PpidBytes(values[0], raw, ppid, message)) return false;
    if (ppid.size() > size_t(kPayloadMax)) {
        message = Wrong(names[0]);
        return false;
    }
    for (uint8_t& b : ppid) b = clean(b);
    out.SetPayload(0, ppid);
    std::vector<uint8_t> md;
    if (values[1].size() % 2 != 0) {  // half a byte: refused, not dropped
        message = Wrong(names[1]);
        return false;
    }
    for (size_t i = 0; i + 1 < values[1].size(); i += 2) {
        uint32_t v = 0;
        if (md.size() == size_t(kPayloadMax) || !HexAt(values[1], i, 2, v)) {
            message = Wrong(names[1]);
            return false;
        }
        md.push_back(clean(uint8_t(v)));
    }
    out.SetPayload(1, md);
    long long current = kNoPacket, interval = 0;
    const bool noData = !raw && values[2].find("No data") != std::string::npos;
    // The decoded form writes 0xFF as "No data": its number would not come back as written.
    const long long currentMax = raw ? UINT8_MAX : kNoPacket - 1;
    if (!noData && !FieldIn(values[2], true, 0, currentMax, names[2], current, message)) return false;
    if (!FieldIn(values[3], true, 0, UINT8_MAX, names[3], interval, message)) return false;
    const uint8_t state[2] = {noData ? kNoPacket : clean(uint8_t(current)), clean(uint8_t(interval))};
    out.SetPayload(2, state);
    return true;
}

// One field of an event line: its column in the file's header line, its place in the payload and the
// values it may hold as a readable line writes it; the payload keeps value / divisor, so a readable value
// between two of its steps is refused. The raw form gives it as 2 x bytes hex digits.
struct EventField {
    const char* name;
    int offset, bytes;
    long long min, max;
    int divisor = 1;
    int base = 10;
};
// Current: -99..99 is kept in mA (bit 7 of the fault byte), wider values in 100 mA.
constexpr int kCurrentField = 7;
constexpr int kFccField = 12;
constexpr int kLegacyFields =
    13;  // up to FCC: the fields before event layout 4.00, all the legacy text form reads
constexpr EventField kEventFields[] = {
    {.name = "Packet Fault Type", .offset = 0, .bytes = 1, .min = 0, .max = 0x7F},
    {.name = "Time", .offset = 1, .bytes = 2, .min = 0, .max = UINT16_MAX},
    {.name = "Mac Data", .offset = 3, .bytes = 2, .min = 0, .max = UINT16_MAX, .base = 16},
    {.name = "Cell Voltage 1", .offset = 5, .bytes = 2, .min = 0, .max = UINT16_MAX},
    {.name = "Cell Voltage 2", .offset = 7, .bytes = 2, .min = 0, .max = UINT16_MAX},
    {.name = "Cell Voltage 3", .offset = 9, .bytes = 2, .min = 0, .max = UINT16_MAX},
    {.name = "Cell Voltage 4", .offset = 11, .bytes = 2, .min = 0, .max = UINT16_MAX},
    {.name = "Current",
     .offset = 13,
     .bytes = 1,
     .min = INT8_MIN * 100,
     .max = INT8_MAX * 100,
     .divisor = 100},
    {.name = "Temperature", .offset = 14, .bytes = 1, .min = INT8_MIN, .max = INT8_MAX},
    {.name = "RSOC", .offset = 15, .bytes = 1, .min = 0, .max = UINT8_MAX},
    {.name = "PackVoltage", .offset = 16, .bytes = 1, .min = 0, .max = UINT8_MAX * 100, .divisor = 100},
    {.name = "CycleCount", .offset = 17, .bytes = 1, .min = 0, .max = UINT8_MAX},
    {.name = "FCC", .offset = 18, .bytes = 1, .min = 0, .max = UINT8_MAX * 100, .divisor = 100},
    {.name = "FET Temperature", .offset = 19, .bytes = 1, .min = INT8_MIN, .max = INT8_MAX},
    {.name = "Charging Voltage", .offset = 20, .bytes = 2, .min = 0, .max = UINT16_MAX},
    {.name = "Charging Current", .offset = 22, .bytes = 2, .min = 0, .max = UINT16_MAX},
};

size_t EventFieldCount(const Layout& layout) { return layout.event400 ? 16 : kLegacyFields; }

std::string WrongEvent(int e) { return "Import data is wrong ! (BB packet:Item" + std::to_string(e) + ")"; }

// The fields of a readable event line after its "Packet No.%d," or "Item%d,". The legacy text form keeps
// FCC as written.
bool ParseEventFields(const std::string& rest, int e, const Layout& layout, bool fccAsWritten, Packets& out,
                      std::string& message) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        const size_t comma = rest.find(',', start);
        fields.push_back(rest.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    const size_t needed = fccAsWritten ? kLegacyFields : EventFieldCount(layout);
    if (fields.size() < needed) {
        message = WrongEvent(e);
        return false;
    }
    const int k = kFirstEvent + e;
    out.SetPayload(k, std::vector<uint8_t>(size_t(layout.EventBytes()), 0));
    for (size_t i = 0; i < needed; ++i) {
        EventField f = kEventFields[i];
        if (fccAsWritten && i == kFccField) f.max = UINT8_MAX, f.divisor = 1;
        const std::string what = "BB packet:Item" + std::to_string(e) + ", " + f.name;
        long long v = 0;
        if (!FieldIn(fields[i], f.base == 10, f.min, f.max, what, v, message)) return false;
        const bool inMa = i == kCurrentField && v >= -99 && v <= 99;
        // A gauge's current of 100 mA or more kept in mA is written as it is and comes back in 100 mA
        // units; other values between two steps were never written by a gauge.
        const bool gaugeMa = i == kCurrentField && v >= INT8_MIN && v <= INT8_MAX;
        if (!inMa && !gaugeMa && v % f.divisor != 0) {
            message = WrongValue(what, fields[i], EntryRefusal::TooFine);
            return false;
        }
        if (inMa)
            out.Put(k, 0, out.At(k, 0) | 0x80);
        else
            v /= f.divisor;
        WriteValue(out, k, f.offset, f.bytes, uint32_t(v));
    }
    return true;
}

// Stores a fixed lifetime item's value into packets 11 to 13.
void PutFixedItem(Packets& out, const LtItem& item, long long value) {
    auto put = [&](int recordOffset, uint8_t b) {
        const int packet = kFirstLifetime + recordOffset / 26;
        out.Put(packet, recordOffset % 26, b);
    };
    const int bytes = item.kind == LtItem::Kind::U32AsSigned    ? 4
                      : item.kind == LtItem::Kind::ByteMinus128 ? 1
                                                                : 2;
    const uint32_t v = item.kind == LtItem::Kind::ByteMinus128 ? uint32_t(value + 128) : uint32_t(value);
    for (int i = 0; i < bytes; ++i) put(item.recordOffset + i, uint8_t(v >> (8 * i)));
}

void SetLifetimeLengths(const Layout& layout, Packets& out) {
    if (layout.byDefinition) {
        for (size_t g = 0; g < layout.groupBytes.size(); ++g)
            out.p[size_t(kFirstLifetime) + g][1] = uint8_t(layout.groupBytes[g]);
        return;
    }
    for (int i = 0; i < (layout.v108 ? 3 : 2); ++i)
        out.p[size_t(kFirstLifetime + i)][1] = uint8_t(kFixedPacketLength[i]);
}

// The readable lifetime lines: each holds its item's name, then one character, then the value.
bool ReadLifetimeLines(LineReader& r, const Layout& layout, bool decode, uint8_t i1, uint8_t i2,
                       int firstLine, const char* missing, Packets& out, std::string& message) {
    SetLifetimeLengths(layout, out);
    int k = 0;
    for (const LtItem& item : layout.items) {
        if (item.reserved) continue;
        std::string line;
        if (!r.Next(line)) {
            message = missing;
            return false;
        }
        if (decode) line = Unscrambled(line, LifetimeRow(layout, k), Position(firstLine + k), i1, i2);
        ++k;
        const size_t at = line.find(item.name);
        if (at == std::string::npos) {
            message = Wrong(item.name);
            return false;
        }
        const ValueRange range = ItemRange(item, layout);
        long long value = 0;
        const std::string_view field =
            std::string_view(line).substr(std::min(line.size(), at + item.name.size() + 1));
        if (!FieldIn(field, true, range.min, range.max, item.name, value, message)) return false;
        if (!layout.byDefinition) {
            PutFixedItem(out, item, value);
        } else if (item.disp == 3) {
            WriteValue(out, item.packet, item.offset, item.size,
                       item.size == 1 ? uint32_t(value + 128)
                                      : uint32_t(value * 10 + units::kZeroCelsiusDeciKelvin) & 0xFFFF);
        } else {
            WriteValue(out, item.packet, item.offset, item.size, uint32_t(value));
        }
    }
    return true;
}

}  // namespace

std::string EncryptExportData(char c, int row, int position, uint8_t e1, uint8_t e2) {
    const uint8_t v = uint8_t(((uint8_t(c) ^ e1) + e2) ^ gauge::BbExportKey(row, position));
    return Fmt("%02X", v);
}

char DecryptExportData(char high, char low, int row, int position, uint8_t i1, uint8_t i2) {
    const int h = EntryHexDigit(high), l = EntryHexDigit(low);
    if (h < 0 || l < 0) return '\0';
    const uint8_t v = uint8_t(h << 4 | l);
    return char(uint8_t(((v ^ gauge::BbExportKey(row, position)) - i2) ^ i1));
}

bool ExportCsvFile(const Packets& packets, const FileLayout& f, bool encrypt, uint8_t e1, uint8_t e2,
                   const std::string& date, std::string& text, std::string& problem) {
    const std::string ppid = packets.Ppid();
    if (BreaksLine(ppid)) {
        problem = "The PPID holds a line end; it cannot be exported.";
        return false;
    }
    const uint8_t current = packets.At(2, 0);
    text = "* Date," + date;  // the date brings its line end
    text += HeaderRecords(packets, encrypt ? "TRUE" : "FALSE", PpidText(packets),
                          current == kNoPacket ? std::string("No data") : std::to_string(current));
    text +=
        "Name,Packet Fault Type,Time,Mac Data,Cell Voltage 1,Cell Voltage 2,Cell Voltage 3,Cell Voltage 4,"
        "Current,Temperature,RSOC,PackVoltage,CycleCount,FCC";
    text += f.layout.event400 ? ",FET Temperature,Charging Voltage,Charging Current\n" : "\n";
    int line = 0;
    auto put = [&](const std::string& plain, int row) {
        text += encrypt ? Scrambled(plain, row, Position(line), e1, e2) : plain;
        ++line;
    };
    for (int e = 0; e < kEventCount; ++e) put(EventLine(DecodeEvent(packets, e), e, f), e);
    if (!f.layout.lifetime) return true;
    text += "*Lifetime data\n";
    int k = 0;
    for (const LtItem& item : f.layout.items) {
        if (item.reserved) continue;
        const std::string value = ItemValueText(packets, item, f.layout);
        put(platform::CsvRecordLine({item.name, value + " " + item.unit}), LifetimeRow(f.layout, k++));
    }
    return true;
}

bool ExportCsvFile_Original(const Packets& packets, const Layout& layout, const std::string& date,
                            std::string& text, std::string& problem) {
    const std::string ppid = packets.Ppid();
    if (BreaksLine(ppid)) {
        problem = "The PPID as read holds a line end byte; the raw file cannot keep it.";
        return false;
    }
    text = "* Date," + date +
           HeaderRecords(packets, "TRUE(Org)", PpidHex(packets), std::to_string(packets.At(2, 0)));
    for (int e = 0; e < kEventCount; ++e) {
        const int k = kFirstEvent + e;
        std::string s = Fmt("%02X", packets.At(k, 0));
        for (int w = 1; w <= 11; w += 2) s += Fmt("%04X", packets.Word(k, w));
        for (int b = 13; b <= 18; ++b) s += Fmt("%02X", packets.At(k, b));
        if (layout.event400)
            s += Fmt("%02X", packets.At(k, 19)) + Fmt("%04X", packets.Word(k, 20)) +
                 Fmt("%04X", packets.Word(k, 22));
        text += s + "\n";
    }
    if (!layout.lifetime) return true;
    if (!layout.byDefinition) {
        for (int k = kFirstLifetime; k < kFirstLifetime + (layout.v108 ? 3 : 2); ++k)
            text += Hex(packets.Payload(k));
        return true;
    }
    for (const LtItem& item : layout.items) {
        if (item.reserved) continue;
        const uint32_t v = ReadValue(packets, item.packet, item.offset, item.size);
        text += Fmt(item.size == 1 ? "%02lX" : item.size == 2 ? "%04lX" : "%08lX", long(v));
    }
    return true;
}

bool ImportCsvFile(const std::string& text, const FileLayout& f, uint8_t i1, uint8_t i2, Packets& out,
                   std::string& message) {
    LineReader r{platform::CsvLines(text)};
    std::string first, second, line;
    if (!r.Next(first) || !r.Next(second)) {
        message = ".csv file read error !";
        return false;
    }
    // Only scrambled files are decoded: a plain file reads the same whatever the Decrypt box says.
    const bool decode = second.find("TRUE") != std::string::npos;
    if (!ReadHeader(r, false, i1, i2, out, message)) return false;
    if (!r.Next(line)) {
        message = kCsvMissing;
        return false;
    }
    for (int e = 0; e < kEventCount; ++e) {
        if (!r.Next(line)) {
            message = kCsvMissing;
            return false;
        }
        if (decode) line = Unscrambled(line, e, Position(e), i1, i2);
        const std::string tag = "Packet No." + std::to_string(e) + ",";
        const size_t at = line.find(tag);
        if (at == std::string::npos) {
            message = "Import data is wrong ! (Packet:No" + std::to_string(e) + ")";
            return false;
        }
        if (!ParseEventFields(line.substr(at + tag.size()), e, f.layout, false, out, message)) return false;
    }
    if (!f.layout.lifetime) return true;
    if (!r.Next(line)) {
        message = kCsvMissing;
        return false;
    }
    return ReadLifetimeLines(r, f.layout, decode, i1, i2, kEventCount, kCsvMissing, out, message);
}

namespace {

bool ReadRawLifetime(const std::string& line, const Layout& layout, uint8_t i1, uint8_t i2, Packets& out,
                     std::string& message) {
    SetLifetimeLengths(layout, out);
    size_t column = 0;
    uint32_t v = 0;
    if (layout.byDefinition) {
        for (const LtItem& item : layout.items) {
            if (item.reserved) continue;
            if (!HexAt(line, column, 2 * item.size, v)) {
                message = Wrong(item.name);
                return false;
            }
            column += size_t(2 * item.size);
            for (int i = 0; i < item.size; ++i)
                out.Put(item.packet, item.offset + i, Descramble(uint8_t(v >> (8 * i)), i1, i2));
        }
    } else {
        for (int i = 0; i < (layout.v108 ? 3 : 2); ++i)
            for (int b = 0; b < kFixedPacketLength[i]; ++b, column += 2) {
                if (!HexAt(line, column, 2, v)) {
                    message = Wrong("Lifetime data");
                    return false;
                }
                out.Put(kFirstLifetime + i, b, Descramble(uint8_t(v), i1, i2));
            }
    }
    // Digits beyond the layout's would belong to items this layout does not have.
    if (column != line.size()) {
        message = Wrong("Lifetime data");
        return false;
    }
    return true;
}

bool ReadRawEvent(const std::string& line, int e, const Layout& layout, uint8_t i1, uint8_t i2, Packets& out,
                  std::string& message) {
    const int k = kFirstEvent + e;
    out.SetPayload(k, std::vector<uint8_t>(size_t(layout.EventBytes()), 0));
    size_t column = 0;
    for (size_t i = 0; i < EventFieldCount(layout); ++i) {
        const EventField& f = kEventFields[i];
        const int digits = 2 * f.bytes;
        uint32_t v = 0;
        if (column + size_t(digits) > line.size()) {
            message = WrongEvent(e);
            return false;
        }
        if (!HexAt(line, column, digits, v)) {
            message = WrongValue("BB packet:Item" + std::to_string(e) + ", " + f.name,
                                 line.substr(column, size_t(digits)), EntryRefusal::NotANumber);
            return false;
        }
        column += size_t(digits);
        for (int b = 0; b < f.bytes; ++b) out.Put(k, f.offset + b, Descramble(uint8_t(v >> (8 * b)), i1, i2));
    }
    if (column != line.size()) {  // a line of another event layout
        message = WrongEvent(e);
        return false;
    }
    return true;
}

}  // namespace

bool ImportCsvFile_Original(const std::string& text, const Layout& layout, uint8_t i1, uint8_t i2,
                            Packets& out, std::string& message) {
    LineReader r{platform::CsvLines(text)};
    std::string line;
    if (!r.Next(line) || !r.Next(line)) {
        message = ".csv file read error !";
        return false;
    }
    if (!ReadHeader(r, true, i1, i2, out, message)) return false;
    for (int e = 0; e < kEventCount; ++e) {
        if (!r.Next(line)) {
            message = kCsvMissing;
            return false;
        }
        if (!ReadRawEvent(line, e, layout, i1, i2, out, message)) return false;
    }
    if (!layout.lifetime) return true;
    if (!r.Next(line)) {
        message = kCsvMissing;
        return false;
    }
    return ReadRawLifetime(line, layout, i1, i2, out, message);
}

bool ImportTxtFile(const std::string& text, const Layout& layout, Packets& out, std::string& message) {
    const char* missing = ".txt file read error!";
    LineReader r{platform::SplitLines(text)};
    std::string line;
    struct Head {
        const char* tag;
        size_t maxLength;
    };
    const Head heads[] = {
        {"PPID", 29}, {"ManufacturerData", 62}, {"Current Packet Number", 1023}, {"BB interval time", 1023}};
    std::string lines[4];
    for (int i = 0; i < 4; ++i) {
        if (!r.Next(lines[i])) {
            message = missing;
            return false;
        }
        if (lines[i].find(heads[i].tag) == std::string::npos || lines[i].size() > heads[i].maxLength) {
            message = Wrong(heads[i].tag);
            return false;
        }
    }
    std::vector<uint8_t> ppid;
    if (!PpidBytes(lines[0].substr(std::min(lines[0].size(), lines[0].find("PPID") + 5)), false, ppid,
                   message))
        return false;
    out.SetPayload(0, ppid);
    std::vector<uint8_t> md;
    uint32_t v = 0;
    size_t c = 17;
    for (; HexAt(lines[1], c, 2, v); c += 2) md.push_back(uint8_t(v));
    // What follows the whole bytes (half a byte, another character) would be dropped: refused.
    if (c < lines[1].size() && lines[1].find_first_not_of(' ', c) != std::string::npos) {
        message = Wrong(heads[1].tag);
        return false;
    }
    out.SetPayload(1, md);
    long long current = kNoPacket, interval = 0;
    auto at = [](const std::string& l, size_t column) {
        return std::string_view(l).substr(std::min(column, l.size()));
    };
    if (lines[2].find("No data") == std::string::npos &&
        !FieldIn(at(lines[2], 22), true, 0, kNoPacket - 1, heads[2].tag, current, message))
        return false;
    if (!FieldIn(at(lines[3], 17), true, 0, UINT8_MAX, heads[3].tag, interval, message)) return false;
    const uint8_t state[2] = {uint8_t(current), uint8_t(interval)};
    out.SetPayload(2, state);
    for (int e = 0; e < kEventCount; ++e) {
        if (!r.Next(line)) {
            message = missing;
            return false;
        }
        const std::string tag = "Item" + std::to_string(e) + ",";
        const size_t at = line.find(tag);
        if (at == std::string::npos) {
            message = WrongEvent(e);
            return false;
        }
        if (!ParseEventFields(line.substr(at + tag.size()), e, layout, true, out, message)) return false;
    }
    if (!layout.lifetime || layout.byDefinition) return true;
    if (!r.Next(line)) {
        message = missing;
        return false;
    }
    return ReadLifetimeLines(r, layout, false, 0, 0, 0, missing, out, message);
}

bool ChooseImport(const std::string& fileName, const std::string& text, ImportKind& kind,
                  std::string& message) {
    const size_t slash = fileName.find_last_of('/');
    const std::string base = slash == std::string::npos ? fileName : fileName.substr(slash + 1);
    const size_t point = base.rfind('.');
    if (point == std::string::npos) {
        message = "File type error !";
        return false;
    }
    const std::string ext = base.substr(point + 1, 3);
    kind = ImportKind::Ignored;
    const bool txt = ext == "txt" || ext == "TXT", csv = ext == "csv" || ext == "CSV";
    if (const ENTRY_RESULT why = EntryFileCharacterSet(text);
        (txt || csv) && why.outcome == ENTRY_OUTCOME::Refused) {
        message = std::string(txt ? ".txt file read error!" : ".csv file read error !") + "\n" +
                  EntryReasonText(why, 0);
        return false;
    }
    if (txt) kind = ImportKind::Txt;
    if (!csv) return true;
    const std::vector<std::string> lines = platform::CsvLines(text);
    if (lines.size() < 2) {
        message = ".csv file read error !";
        return false;
    }
    kind = lines[1].find("TRUE(Org)") != std::string::npos ? ImportKind::Raw : ImportKind::Csv;
    return true;
}

}  // namespace bb
