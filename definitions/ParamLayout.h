#pragma once
// Where the parameters of a memory area lie: each parameter's offset from the area's start and its size,
// the sizes adding up in table order. Every function that finds a parameter's bytes takes them from here,
// so all of them agree with the memory editor on where a parameter is.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "definitions/XmlFile.h"

struct PARAM_PLACE {
    const ST_MEM_XML_TBL* param = nullptr;  // the record laid out
    int index = 0;                          // its index in the table laid out
    std::string_view name;                  // as the definition spells it
    std::string key;                        // NormalisedName(name)
    int offset = 0;                         // from the area's start
    int size = 0;                           // bytes, at least 1, never beyond the area's end
    // false: its size was no positive number (one byte taken) or was cut at the area's end
    bool whole = true;
    // the size the record gives, before the rule: a caller that refuses bad sizes reads it here
    int declared = 0;
};
using PARAM_LAYOUT = std::vector<PARAM_PLACE>;

// A name as keys spell it: lower case, every blank removed.
std::string NormalisedName(std::string_view name);

// The records from record(0) on (record gives nullptr past the last) placed in an area of areaSize bytes:
// the layout ends where the area is full. A size that is no positive decimal number takes one byte, so
// every parameter has an address; one that runs past the area's end is cut there.
PARAM_LAYOUT LayOutParams(const std::function<const ST_MEM_XML_TBL*(int)>& record, int areaSize);
// The same rule for records that are no memory parameters (the black box's items): declared(i) gives the
// size of record i as the caller read it, nothing past the last. Their places have no param and no name.
PARAM_LAYOUT LayOutSizes(const std::function<std::optional<int>(int)>& declared, int areaSize);

// The parameters of an area of the store (its first parameter and count).
PARAM_LAYOUT ParamLayout(const ST_XML_FILE_TABLES& store, MEM_AREA area);
// The store's records from entry first to the table's end, placed in areaSize bytes.
PARAM_LAYOUT ParamLayoutFrom(const ST_XML_FILE_TABLES& store, int first, int areaSize);
// A list of records, for records that are not the store's.
PARAM_LAYOUT ParamLayout(const std::vector<ST_MEM_XML_TBL>& records, int areaSize);

// The first parameter whose normalised name is name's; nullptr when none.
const PARAM_PLACE* FindParam(const PARAM_LAYOUT& layout, std::string_view name);
// The default the definition gives the parameter of the store's area that starts at address; nullptr when
// it gives none ("-" or nothing) or no parameter starts there.
const char* DefaultAt(const ST_XML_FILE_TABLES& store, MEM_AREA area, int address);
