/*
 * Places memory parameters one after another in an area. LayOutSizes does the arithmetic on
 * declared sizes. LayOutParams feeds it each record's parsed Byte field, then fills in the record,
 * name and key. The ParamLayout variants choose which records to lay out and turn the zero-based
 * indices into table indices. FindParam searches a finished layout by normalised name, and
 * DefaultAt by absolute address.
 */
#include "definitions/ParamLayout.h"

#include <cctype>
#include <cstring>

#include "platform/Numbers.h"

std::string NormalisedName(std::string_view name) {
    std::string out;
    for (char c : name)
        if (!std::isspace(static_cast<unsigned char>(c)))
            out += (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    return out;
}

PARAM_LAYOUT LayOutSizes(const std::function<std::optional<int>(int)>& declared, int areaSize) {
    PARAM_LAYOUT layout;
    int offset = 0;
    for (int i = 0; offset < areaSize; ++i) {
        const std::optional<int> given = declared(i);
        // When declared gives nothing, the layout ends there even if bytes of the area remain.
        if (!given) break;
        // Example: in a 10-byte area with 8 bytes taken, a declared 4 becomes 2 and whole is
        // false; a declared 0 or -3 becomes 1.
        const int size = *given < 1 ? 1 : *given > areaSize - offset ? areaSize - offset : *given;
        layout.push_back({.param = nullptr,
                          .index = i,
                          .name = {},
                          .key = {},
                          .offset = offset,
                          .size = size,
                          .whole = size == *given,
                          .declared = *given});
        offset += size;
    }
    return layout;
}

PARAM_LAYOUT LayOutParams(const std::function<const ST_MEM_XML_TBL*(int)>& record, int areaSize) {
    PARAM_LAYOUT layout = LayOutSizes(
        [&](int i) -> std::optional<int> {
            const ST_MEM_XML_TBL* p = record(i);
            if (p == nullptr) return std::nullopt;
            return platform::ParseInt(p->Byte);
        },
        areaSize);
    for (PARAM_PLACE& place : layout) {
        // record is asked again for the same index; only indices it answered with a record reached
        // the layout, so param is not null here.
        place.param = record(place.index);
        place.name = place.param->Name;
        place.key = NormalisedName(place.name);
    }
    return layout;
}

PARAM_LAYOUT ParamLayout(const ST_XML_FILE_TABLES& store, MEM_AREA area) {
    const ST_MEM_AREA_INFO& a = store.MemArea[area];
    if (!a.present || a.firstParam < 0) return {};
    PARAM_LAYOUT layout = LayOutParams(
        [&](int i) { return i < a.paramNum ? &store.MemParam[a.firstParam + i] : nullptr; }, a.size);
    // LayOutParams counts indices from zero, so firstParam is added to make them indices into
    // store.MemParam.
    for (PARAM_PLACE& p : layout) p.index += a.firstParam;
    return layout;
}

PARAM_LAYOUT ParamLayoutFrom(const ST_XML_FILE_TABLES& store, int first, int areaSize) {
    if (first < 0) return {};
    PARAM_LAYOUT layout = LayOutParams(
        [&](int i) { return first + i < store.MemParamNum ? &store.MemParam[first + i] : nullptr; },
        areaSize);
    for (PARAM_PLACE& p : layout) p.index += first;
    return layout;
}

PARAM_LAYOUT ParamLayout(const std::vector<ST_MEM_XML_TBL>& records, int areaSize) {
    return LayOutParams([&](int i) { return size_t(i) < records.size() ? &records[size_t(i)] : nullptr; },
                        areaSize);
}

const PARAM_PLACE* FindParam(const PARAM_LAYOUT& layout, std::string_view name) {
    const std::string key = NormalisedName(name);
    for (const PARAM_PLACE& p : layout)
        if (p.key == key) return &p;
    return nullptr;
}

const char* DefaultAt(const ST_XML_FILE_TABLES& store, MEM_AREA area, int address) {
    for (const PARAM_PLACE& place : ParamLayout(store, area)) {
        // Offsets are relative, so the area's start is added before comparing with the absolute
        // address; each call rebuilds the whole layout.
        if (store.MemArea[area].start + place.offset != address) continue;
        const char* text = place.param->Default_v;
        // Empty text and a lone dash both mean the definition gives no default.
        return text[0] != '\0' && std::strcmp(text, "-") != 0 ? text : nullptr;
    }
    return nullptr;
}
