/*
 * Turns the memory definition's RMA category into an RMA_LIST and the read bytes into grid texts.
 * BuildRmaList makes every entry part of a group: a repeat of entry 0's name starts the next
 * group. BuildRmaNewList first takes entries below kRmaSnapshotEnd as the Snapshot and then groups
 * the rest in the same way. The list's members derive the group length k (the count of Before
 * entries), the start of each group and the buffer sizes. RmaValues walks the entries in the same
 * order as BmaRows and SnapRows and skips "Reserved" ones, so value row r belongs to row index r.
 */
#include "history/rma/RmaDoc.h"

#include <cstdio>

#include "definitions/ParamLayout.h"
#include "definitions/ValueText.h"
#include "definitions/XmlFile.h"

namespace {

// The address is absolute: the category start plus the parameter's offset within it.
ST_RMA_PARAM_INFO EntryOf(const PARAM_PLACE& p, int kind, int start) {
    return {.kind = kind,
            .address = start + p.offset,
            .size = p.size,
            .name = p.param->Name,
            .disp = p.param->Disp,
            .unit = p.param->Unit};
}

// Before is followed by Moment and Moment by After. Any other kind gives Later, so every repeat
// after After stays Later.
int Advanced(int kind) {
    return kind == RMA_BEFORE ? RMA_MOMENT : kind == RMA_MOMENT ? RMA_AFTER : RMA_LATER;
}

// The category and where its parameters lie; no places when the definition has none.
PARAM_LAYOUT Category(const ST_XML_FILE_TABLES& t, RMA_LIST& list) {
    // Fills start and end of the list as a side effect. Entries past kRmaEntryMax (1025) are
    // dropped.
    const ST_MEM_AREA_INFO& area = t.MemArea[AREA_RMA];
    list.start = area.start;
    list.end = area.end;
    PARAM_LAYOUT layout = ParamLayout(t, AREA_RMA);
    if (layout.size() > size_t(kRmaEntryMax)) layout.resize(size_t(kRmaEntryMax));
    return layout;
}

}  // namespace

// Entry 0 is Before, and each later entry keeps the previous kind unless it repeats entry 0's
// name. For example, names A, B, A, B, A, B give Before, Before, Moment, Moment, After, After.
RMA_LIST BuildRmaList(const ST_XML_FILE_TABLES& t) {
    RMA_LIST list;
    const PARAM_LAYOUT layout = Category(t, list);
    if (layout.empty()) return list;
    list.entries.push_back(EntryOf(layout[0], RMA_BEFORE, list.start));
    for (size_t i = 1; i < layout.size(); ++i) {
        const int previous = list.entries.back().kind;
        const int kind = layout[i].name == list.entries[0].name ? Advanced(previous) : previous;
        list.entries.push_back(EntryOf(layout[i], kind, list.start));
        // paramNum and rsvdNum are counted from entry 1, so entry 0 is never included.
        ++list.paramNum;
        if (list.entries.back().Reserved()) ++list.rsvdNum;
    }
    return list;
}

// The Snapshot part is the leading entries whose absolute address is below 0xF1C40. It stops at
// the first entry at or past that address. Since every entry is pushed, the layout index i is also
// the entry index.
RMA_LIST BuildRmaNewList(const ST_XML_FILE_TABLES& t) {
    RMA_LIST list;
    list.format = RmaFormat::Second;
    const PARAM_LAYOUT layout = Category(t, list);
    size_t i = 0;
    for (; i < layout.size() && list.start + layout[i].offset < int(kRmaSnapshotEnd); ++i) {
        list.entries.push_back(EntryOf(layout[i], RMA_SNAPSHOT, list.start));
        ++list.snapNum;
        if (list.entries.back().Reserved()) ++list.snapRsvd;
    }
    std::string beforeName;
    for (; i < layout.size(); ++i) {
        int kind = list.entries.empty() ? RMA_SNAPSHOT : list.entries.back().kind;
        // The first entry after the Snapshot starts Before and sets the name whose repeats mark
        // Moment and then After. Entries with other names keep the kind before them.
        if (beforeName.empty()) {
            beforeName = layout[i].name;
            kind = RMA_BEFORE;
            list.beforeStart = int(i);
        } else if (layout[i].name == beforeName) {
            kind = kind == RMA_SNAPSHOT ? RMA_BEFORE : Advanced(kind);
            if (kind == RMA_MOMENT) list.momentStart = int(i);
            if (kind == RMA_AFTER) list.afterStart = int(i);
        }
        list.entries.push_back(EntryOf(layout[i], kind, list.start));
        ++list.bmaNum;
        // The entry at beforeStart is not counted in bmaRsvd, even when it is "Reserved".
        if (int(i) != list.beforeStart && list.entries.back().Reserved()) ++list.bmaRsvd;
    }
    return list;
}

// k counts the Before entries over the whole list, not only a contiguous run of them.
int RMA_LIST::GroupLength() const {
    int k = 0;
    for (const ST_RMA_PARAM_INFO& e : entries) k += e.kind == RMA_BEFORE ? 1 : 0;
    return k;
}

// Each of the three groups must begin at its GroupIndex with k consecutive entries of its own
// kind. For example, with k = 2 and five entries, After would need entries 4 and 5, so the check
// fails.
bool RMA_LIST::GroupsComplete() const {
    const int k = GroupLength();
    if (k <= 0) return false;
    for (int kind : {RMA_BEFORE, RMA_MOMENT, RMA_AFTER}) {
        const int from = GroupIndex(kind);
        if (from < 0 || from + k > int(entries.size())) return false;
        for (int j = 0; j < k; ++j)
            if (entries[size_t(from + j)].kind != kind) return false;
    }
    return true;
}

int RMA_LIST::GroupIndex(int kind) const {
    const int k = GroupLength();
    // In the first format the groups lie back to back from 0: Before at 0, Moment at k, After at
    // 2k.
    if (format == RmaFormat::First) return kind == RMA_BEFORE ? 0 : kind == RMA_MOMENT ? k : 2 * k;
    return kind == RMA_BEFORE ? beforeStart : kind == RMA_MOMENT ? momentStart : afterStart;
}

// In the first format each entry is one word whatever its size. In the second, the Before entries'
// sizes are summed, and each of the three group buffers has that size.
int RMA_LIST::GroupBytes() const {
    const int k = GroupLength();
    if (format == RmaFormat::First) return 2 * k;
    int bytes = 0;
    for (int j = 0; j < k && beforeStart + j < int(entries.size()); ++j)
        bytes += entries[size_t(beforeStart + j)].size;
    return bytes;
}

int RMA_LIST::SnapshotBytes() const {
    int bytes = 0;
    for (int j = 0; j < snapNum; ++j) bytes += entries[size_t(j)].size;
    return bytes;
}

// Rows come from the Before group only. Moment and After share its rows, so each value row lines
// up with one Before entry.
std::vector<int> RMA_LIST::BmaRows() const {
    std::vector<int> rows;
    const int from = format == RmaFormat::First ? 0 : beforeStart;
    for (int j = 0; j < GroupLength() && from + j < int(entries.size()); ++j)
        if (!entries[size_t(from + j)].Reserved()) rows.push_back(from + j);
    return rows;
}

std::vector<int> RMA_LIST::SnapRows() const {
    std::vector<int> rows;
    for (int j = 0; j < snapNum; ++j)
        if (!entries[size_t(j)].Reserved()) rows.push_back(j);
    return rows;
}

RMA_LIST BuildCurrentRmaList() { return XmlFile.RmaNew ? BuildRmaNewList(XmlFile) : BuildRmaList(XmlFile); }

// Bytes are taken high to low, so byte 0 ends up lowest, and missing bytes count as zero. For
// example, {0x34, 0x12} with n = 2 gives 0x1234, and with n = 3 gives 0x001234. n is capped at 4,
// and an n of 0 or less gives 0.
uint32_t LittleEndian(std::span<const uint8_t> bytes, int n) {
    uint32_t value = 0;
    for (int k = std::min(n, 4) - 1; k >= 0; --k)
        value = value << 8 | (size_t(k) < bytes.size() ? bytes[size_t(k)] : 0);
    return value;
}

std::string RmaValueText(const ST_RMA_PARAM_INFO& e, uint32_t v, RmaFormat format) {
    // A one-byte temperature of the second format counts from 128; the first keeps it signed.
    const VALUE_FORM form{
        .types = ValueTypes({DISP_HEX, DISP_U_NUMBER, DISP_S_NUMBER, DISP_TEMP}),
        .hex = HexText::Padded,
        .byteTemp = format == RmaFormat::Second ? ByteTempText::Offset128 : ByteTempText::Signed,
        .other = OtherText::Fixed};
    return ValueNumberText(e.disp, v, e.size, form);
}

// Entry j's value is read at the same offset in all three group buffers: two bytes per entry in
// the first format, its size in the second. "Reserved" entries still move the offset on. Bytes
// past a buffer's end read as 0.
RMA_VALUES RmaValues(const RMA_LIST& list, const RMA_BYTES& bytes) {
    RMA_VALUES values;
    const bool first = list.format == RmaFormat::First;
    const int from = first ? 0 : list.beforeStart;
    size_t offset = 0;
    for (int j = 0; j < list.GroupLength() && from + j < int(list.entries.size()); ++j) {
        const ST_RMA_PARAM_INFO& e = list.entries[size_t(from + j)];
        const int n = first ? 2 : e.size;
        if (!e.Reserved()) {
            std::array<std::string, 3> row;
            const std::vector<uint8_t>* groups[] = {&bytes.before, &bytes.moment, &bytes.after};
            for (size_t g = 0; g < 3; ++g) {
                const std::span<const uint8_t> all(*groups[g]);
                const uint32_t v = offset < all.size() ? LittleEndian(all.subspan(offset), n) : 0;
                row[g] = RmaValueText(e, v, list.format);
            }
            values.bma.push_back(row);
        }
        offset += size_t(n);
    }
    offset = 0;
    // The Snapshot offset runs over every entry, "Reserved" ones included, matching SnapshotBytes.
    for (int j = 0; j < list.snapNum; ++j) {
        const ST_RMA_PARAM_INFO& e = list.entries[size_t(j)];
        const std::span<const uint8_t> all(bytes.snapshot);
        if (!e.Reserved())
            values.snapshot.push_back(RmaValueText(
                e, offset < all.size() ? LittleEndian(all.subspan(offset), e.size) : 0, list.format));
        offset += size_t(e.size);
    }
    return values;
}
