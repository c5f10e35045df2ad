/*
 * Finds which addresses an update file's records cover and tests them against address ranges taken
 * from the memory definition. ScanFile turns a file into a list of spans (start address and
 * length). Plain files are read line by line; enciphered files are joined, deciphered and cut
 * before each 'S'. GeometryFromStore copies the store's current addresses into one value. RuleFor
 * and PassesImageRule build ranges from that value, and AllInside and NoneOverlaps test the spans
 * against those ranges. The geometry must be taken from the store before any rule is built.
 */
#include "update/AreaCheck.h"

#include "definitions/XmlFile.h"
#include "link/SRecord.h"
#include "platform/Files.h"

namespace update {

namespace {

// Handles one record text of a scan; sets ended at an S8/S9 record. Types the checks do not know are
// skipped, as the area checks always did; an unreadable S1/S2 record is refused.
bool ScanRecord(std::string_view text, std::vector<SPAN>& spans, bool& ended) {
    // A piece too short to hold a type character, such as an empty line, is passed over rather
    // than refused.
    if (text.size() < 2) return true;
    const char type = text[1];
    if (type == '8' || type == '9') {
        ended = true;
        return true;
    }
    if (type != '1' && type != '2') return true;
    srec::Record record;
    // Only an S1 or S2 record that fails to parse makes the scan fail; a good one adds its address
    // and data length as one span.
    if (srec::ParseRecord(text, record) != srec::Status::Ok) return false;
    spans.push_back({record.address, record.length});
    return true;
}

// Removes every trailing '\n' and '\r', so LF lines, CRLF lines and the deciphered pieces all
// reach ParseRecord without line ends.
std::string_view TrimLineEnd(std::string_view line) {
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    return line;
}

}  // namespace

ScanResult ScanFile(const std::string& path, bool encrypted, bool endRequired, std::vector<SPAN>& spans) {
    spans.clear();
    std::string text;
    if (!platform::ReadWholeFile(path, text)) return ScanResult::OpenFailed;
    bool ended = false;
    if (!encrypted) {
        // Bounded by the file, not by a record count: a whole 128 KB image at 16 bytes a line is legal.
        size_t pos = 0;
        // Stops at the end of the file or at the first S8/S9 record; anything after the end record
        // is never read.
        while (pos < text.size() && !ended) {
            size_t eol = text.find('\n', pos);
            // When the last line has no newline, next becomes the file size, so that final line is
            // still scanned.
            size_t next = eol == std::string::npos ? text.size() : eol + 1;
            if (!ScanRecord(TrimLineEnd(std::string_view(text).substr(pos, next - pos)), spans, ended))
                return ScanResult::BadRecord;
            pos = next;
        }
        // A plain file always needs its end record, whatever endRequired says.
        return ended ? ScanResult::Ok : ScanResult::NoEnd;
    }
    std::string joined, plain;
    // Line breaks are dropped so that enciphered text wrapped over several lines is deciphered as
    // one string.
    for (char c : text)
        if (c != '\r' && c != '\n') joined += c;
    // A zero result from deciphering counts as an unreadable record, not as an open failure.
    if (XmlFile.Decript(joined, EN_DECRYPT_DATA, plain) == 0) return ScanResult::BadRecord;
    std::string_view view(plain);
    size_t pos = view.find('S');
    // Each piece runs from one 'S' up to the next 'S', or to the end of the text; any text before
    // the first 'S' is ignored.
    while (pos != std::string_view::npos && !ended) {
        size_t next = view.find('S', pos + 1);
        std::string_view piece = view.substr(pos, next == std::string_view::npos ? view.npos : next - pos);
        if (!ScanRecord(TrimLineEnd(piece), spans, ended)) return ScanResult::BadRecord;
        pos = next;
    }
    return ended || !endRequired ? ScanResult::Ok : ScanResult::NoEnd;
}

bool AllInside(const std::vector<SPAN>& spans, long lo, long hi) {
    // With an absent range, only an empty span list passes. When hi == lo - 1, the range is empty
    // but present: a span then needs address + length <= lo, so only zero-length spans pass.
    if (lo < 0 || hi < lo - 1) return spans.empty();
    for (const SPAN& s : spans)
        if (long(s.address) < lo || long(s.address) + s.length > hi + 1) return false;
    return true;
}

bool NoneOverlaps(const std::vector<SPAN>& spans, long lo, long hi) {
    if (hi < lo) return true;
    for (const SPAN& s : spans) {
        // A span of zero or negative length never counts as overlapping.
        if (s.length <= 0) continue;
        const long first = long(s.address), last = long(s.address) + s.length - 1;
        // Inclusive test. Example: range [0x2000, 0x2FFF] and a record at 0x1FF8 with 16 bytes.
        // Its last byte is 0x2007, so it overlaps and fails.
        if (first <= hi && last >= lo) return false;
    }
    return true;
}

UPDATE_GEOMETRY GeometryFromStore() {
    UPDATE_GEOMETRY g;
    g.dest = XmlFile.curDest;
    // These flags count as set only when the stored value is exactly 1.
    g.q7v = XmlFile.curInfo.Q7V == 1;
    g.userCsv = XmlFile.userCsvFlag == 1;
    g.fw = XmlFile.FW;
    g.fwUpdate = XmlFile.FW_Update;
    g.adr = XmlFile.Adr_Info;
    g.indexNum = XmlFile.indexNum;
    g.fixed = XmlFile.MemArea[AREA_FIXED];
    g.flexible = XmlFile.MemArea[AREA_FLEXIBLE];
    g.own = XmlFile.MemArea[AREA_OWN];
    g.q7vArea = XmlFile.MemArea[AREA_Q7V];
    g.extra = XmlFile.MemArea[AREA_EXTRA];
    g.extra2 = XmlFile.MemArea[AREA_EXTRA2];
    return g;
}

namespace {
// An area's own range with the one byte past its end the area checks have always allowed.
RANGE AreaPlusOne(const ST_MEM_AREA_INFO& a) {
    // The range {0, -2} meets AllInside's absent test (hi < lo - 1), so the area passes only when
    // there are no records.
    if (!a.present || a.start < 0) return {0, -2};  // holds nothing
    // With hi = end + 1, AllInside accepts records up to address + length <= end + 2. Example: end
    // 0x1FFF gives hi 0x2000, so a record may cover 0x2000.
    return {a.start, long(a.end) + 1};
}
}  // namespace

AREA_RULE RuleFor(TARGET_AREA area, const UPDATE_GEOMETRY& g) {
    const ST_FW_UPDATE& fu = g.fwUpdate;
    AREA_RULE rule;
    switch (area) {
        case TARGET_ALL:
            rule.inside = {0, 0xF1BFF};
            if (g.SecondRange()) {
                rule.empty[0] = {long(g.fixed.end) + 1, long(g.fw.start_2) - 1};
                rule.empty[1] = {long(g.fw.end_2) + 1, 0xF0FFF};
            } else {
                // Without a second firmware range, everything from the byte after Q7V's end (or
                // Fixed's end when Q7V is off) up to 0xF0FFF must stay empty.
                rule.empty[0] = {long(g.q7v ? g.q7vArea.end : g.fixed.end) + 1, 0xF0FFF};
            }
            break;
        case TARGET_CODE_ROM:
            // Unlike the data areas, this range does not allow the byte past its end. With two
            // ranges, the gap between them must stay empty.
            rule.inside = {g.fw.start, g.SecondRange() ? g.fw.end_2 : g.fw.end};
            if (g.SecondRange()) rule.empty[0] = {long(g.fw.end) + 1, long(g.fw.start_2) - 1};
            break;
        case TARGET_FIXED:
            rule.inside = AreaPlusOne(g.fixed);
            break;
        case TARGET_FLEXIBLE:
            rule.inside = AreaPlusOne(g.flexible);
            break;
        case TARGET_OWN:
            rule.inside = AreaPlusOne(g.own);
            break;
        case TARGET_Q7V:
            rule.inside = AreaPlusOne(g.q7vArea);
            break;
        case TARGET_EXTRA:
            rule.inside = AreaPlusOne(g.extra);
            break;
        case TARGET_EXTRA2:
            rule.inside = AreaPlusOne(g.extra2);
            break;
        case TARGET_ALL_DATA:
            rule.inside = {g.fixed.start, long(g.own.end) + 1};
            // The gap starts at fixed.end + 2, so the single byte after Fixed may hold data.
            rule.empty[0] = {long(g.fixed.end) + 2, long(g.flexible.start) - 1};
            break;
        case TARGET_FW_NO_LIMIT:
            rule.inside = {0, long(fu.end_2) + 1};
            break;
        case TARGET_FW_DUAL_BANK:
            rule.inside = {0, long(g.fw.end) + 1};
            // Among the first totalBlockNo_1 blocks starting at fw.start, only the byte at
            // fw.start itself may hold data.
            rule.empty[0] = {long(g.fw.start) + 1, long(g.fw.start) + long(fu.totalBlockNo_1) * FLASH_BLOCK_SIZE - 1};
            break;
        case TARGET_FWUP_FW:
            rule.inside = {fu.start_1, long(fu.end_2) + 1};
            rule.empty[0] = {long(fu.end_1) + 2, long(fu.start_2) - 1};
            break;
    }
    // Any empty range not set keeps its default {0, -1}, which NoneOverlaps passes. An area not
    // handled by the switch keeps inside {0, -1}, which passes only zero-length spans.
    return rule;
}

bool PassesRule(const std::vector<SPAN>& spans, const AREA_RULE& rule) {
    if (!AllInside(spans, rule.inside.lo, rule.inside.hi)) return false;
    for (const RANGE& r : rule.empty)
        if (!NoneOverlaps(spans, r.lo, r.hi)) return false;
    return true;
}

bool PassesImageRule(const std::vector<SPAN>& spans, const UPDATE_GEOMETRY& g) {
    if (g.userCsv) {
        const RANGE ranges[] = {{g.fw.start, long(g.fw.end) + 1},
                                {g.fw.start_2, long(g.fw.end_2) + 1},
                                AreaPlusOne(g.fixed),
                                AreaPlusOne(g.extra),
                                AreaPlusOne(g.extra2)};
        for (const RANGE& r : ranges)
            if (r.lo >= 0 && r.hi >= r.lo && AllInside(spans, r.lo, r.hi)) return true;
        return false;
    }
    if (!AllInside(spans, g.fw.start, long(g.own.end) + 1)) return false;
    // The gaps end just before x: the Own area when indexNum is 0, otherwise Flexible.
    const long x = g.indexNum == 0 ? g.own.start : g.flexible.start;
    std::vector<RANGE> gaps;
    if (g.SecondRange()) {
        gaps.push_back({long(g.q7v ? g.q7vArea.end : g.fw.end) + 1, long(g.fixed.start) - 1});
        gaps.push_back({long(g.fixed.end) + 1, long(g.fw.start_2) - 1});
        gaps.push_back({long(g.fw.end_2) + 1, x - 1});
    } else {
        gaps.push_back({long(g.fixed.end) + 1, long(g.fw.end) - 0x3FF});
        gaps.push_back({long(g.fixed.end) + 1, x - 1});
    }
    // AllInside above lets a record reach own.end + 1, but this gap starts at that byte, so the
    // byte past Own is refused after all.
    gaps.push_back({long(g.own.end) + 1, long(g.own.end) + 0x401});
    for (const RANGE& r : gaps)
        if (!NoneOverlaps(spans, r.lo, r.hi)) return false;
    return true;
}

}  // namespace update
