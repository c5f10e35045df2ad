/*
 * Builds the parameter model of a memory editor from the process-wide definition store XmlFile.
 * The constructor walks the variant's area table in order. For each area present in the store it
 * clamps the size to the capacity, lists each byte's address and finds its flash blocks. It then
 * fills one record per placed store entry through FillRecord and splits the address-view rows with
 * SplitArea.
 */
#include "memory/MemDoc.h"

#include <cstdio>
#include <cstring>
#include <string_view>

#include "definitions/ParamLayout.h"
#include "platform/Ui.h"

namespace {

template <size_t N>
void CopyText(char (&dst)[N], const char* src) {
    // snprintf cuts a longer source to N-1 characters and always terminates, so a record's fixed
    // arrays cannot overflow.
    std::snprintf(dst, N, "%s", src);
}

// Fills one record from a store entry.
void FillRecord(ST_MEM_PARAM_INFO& p, const ST_MEM_XML_TBL& e, const MEM_AREA_DESC& desc, int address,
                int size) {
    p.address = address;
    p.size = size;
    if (desc.renameReserved && std::string_view(e.Name) == "[Reserved]")
        CopyText(p.name, "Reserved");
    else
        CopyText(p.name, e.Name);
    p.disp = e.Disp;
    CopyText(p.unit, e.Unit);
    if (desc.copyDefault) CopyText(p.defaultText, e.Default_v);
    CopyText(p.category, e.Genre);
    p.bitNamesFlag = e.Extension;
    for (int b = 0; b < MEM_BITS; ++b) CopyText(p.bitNames[b], e.Bit[b]);
    // Q23_9 is kept only for the Q7V store area; every other area gets 0.
    p.q23_9 = desc.storeArea == AREA_Q7V ? e.Q23_9 : 0;
    p.value[0] = '\0';
    p.genreIndex = -1;
}

}  // namespace

bool IsReservedName(const char* name) {
    std::string_view n(name);
    return n == "Reserved" || n == "reserved" || n == "[Reserved]";
}

void SplitArea(const std::vector<ST_MEM_PARAM_INFO>& params, const std::vector<int>& address, int size,
               int& left, int& right) {
    // The left grid takes the larger half (size 7 gives 4 and 3); sizes under 2 or an address list
    // too short to read address[left] keep that split.
    left = (size + 1) / 2;
    right = size / 2;
    if (size < 2 || left < 1 || size_t(left) >= address.size()) return;
    const int last = address[size_t(left - 1)];  // last byte of the left grid
    // The scan stops at the first record at or past the left grid's last byte, so params must be
    // in ascending address order. With addresses 0x100..0x106, last is 0x103: a two-byte record at
    // 0x103 moves right (3 and 4); a first record at 0x106 means the one before it straddles, d =
    // 0x106 - 0x104 = 2, giving 6 and 1.
    for (const ST_MEM_PARAM_INFO& p : params) {
        if (p.address == last) {
            if (p.size != 1) {  // moves whole to the right grid
                left -= 1;
                right += 1;
            }
            return;
        }
        if (p.address > last) {  // the record before it straddles: the left grid takes its rest
            const int d = p.address - address[size_t(left)];
            left += d;
            right -= d;
            return;
        }
    }
    // The last record straddles and none follows it: the left grid takes it all.
    left = size;
    right = 0;
}

CMemDoc::CMemDoc(const MEM_VARIANT& v) : variant(&v) {
    const std::vector<MEM_AREA_DESC>& table = *v.areas;
    areas.resize(table.size());
    indexNum = XmlFile.indexNum;
    flexibleNew = XmlFile.FlexibleNew;
    dest = XmlFile.curDest;
    sumAddress[MEM_SUM_FIXED] = XmlFile.Adr_Info.Fixed_SUM;
    sumAddress[MEM_SUM_Q7V] = XmlFile.Adr_Info.Q7V_SUM;

    int nextSequential = 0;  // next store entry of the sequential areas
    int offset = 0;
    int capacity = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        MEM_DOC_AREA& a = areas[i];
        const MEM_AREA_DESC& desc = table[i];
        const ST_MEM_AREA_INFO& info = XmlFile.MemArea[desc.storeArea];
        a.desc = &desc;
        a.offset = offset;  // the areas stand back to back with their real sizes
        // capacity adds every descriptor's capacity, absent areas included, while offset grows
        // only by the sizes of present areas.
        capacity += desc.capacity;
        if (!info.present || info.size <= 0) continue;
        a.start = info.start;
        a.end = info.end;
        // The image holds at most the capacity; the store refuses larger areas, this keeps the promise.
        a.size = info.size < desc.capacity ? info.size : desc.capacity;
        a.genreNum = info.genreNum;
        a.address.resize(size_t(a.size));
        for (int b = 0; b < a.size; ++b) a.address[size_t(b)] = a.start + b;
        // A last byte below the store's end address means the image does not reach it, for
        // instance after the capacity cut above.
        if (a.address.back() < a.end) {
            char text[160];
            std::snprintf(text, sizeof text, desc.endMessage, unsigned(a.end));
            platform::Message(text);
        }
        a.dataFlash = desc.flash == MEM_FLASH_DATA ||
                      (desc.flash == MEM_FLASH_BY_ADDRESS && a.start >= int(DATA_FLASH_START));
        // A data-flash area counts 1 KB blocks from DATA_FLASH_START, others from address 0: a
        // code-flash start of 0x1234 is block 4.
        a.startBlock = a.dataFlash ? (a.start - int(DATA_FLASH_START)) / 0x400 : a.start / 0x400;
        a.endBlock = a.dataFlash ? (a.end - int(DATA_FLASH_START)) / 0x400 : a.end / 0x400;

        // A sequential area takes store entries right after those the previous sequential area
        // used; other areas start at their own first parameter.
        const int first = desc.source == MEM_SOURCE_SEQUENTIAL ? nextSequential : info.firstParam;
        for (const PARAM_PLACE& place : ParamLayoutFrom(XmlFile, first, a.size))
            FillRecord(a.params.emplace_back(), *place.param, desc, a.address[size_t(place.offset)],
                       place.size);
        if (desc.source == MEM_SOURCE_SEQUENTIAL) nextSequential = first + int(a.params.size());
        SplitArea(a.params, a.address, a.size, a.left, a.right);
        offset += a.size;
    }
    imageCapacity = capacity;
}

int CMemDoc::OnNewDocument() {
    title = variant->single != nullptr ? variant->single->title : kMemTitle;
    return 1;
}

int CMemDoc::FlexibleArea() const {
    for (size_t i = 0; i < areas.size(); ++i)
        if (areas[i].desc->flexible) return int(i);
    return -1;
}
