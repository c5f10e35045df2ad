#pragma once
// Which addresses an update file holds, and whether they suit the area being programmed. The scan reads a
// file's S1/S2 records (plain by lines, ".vqf" deciphered and cut before each 'S') as far as the file goes;
// the rules come from the memory definition's geometry.
#include <cstdint>
#include <string>
#include <vector>

#include "definitions/XmlFile.h"
#include "link/Flash.h"

namespace update {

// One data record of a scanned file: its address and data length.
struct SPAN {
    uint32_t address = 0;
    int length = 0;
};

enum class ScanResult {
    Ok,
    OpenFailed,
    NoEnd,      // a plain file (or, where asked, a deciphered text) without its S8/S9 record
    BadRecord,  // a record that cannot be read
};

// Reads the data records of a file. encrypted: decipher first (key variant 1). A deciphered text must
// reach its S8/S9 record only when endRequired.
ScanResult ScanFile(const std::string& path, bool encrypted, bool endRequired, std::vector<SPAN>& spans);

// Every record lies inside [lo, hi + 1) in the sense of the area checks: lo <= address and
// address + length <= hi + 1. An absent range (lo < 0 or hi < lo - 1) holds nothing.
bool AllInside(const std::vector<SPAN>& spans, long lo, long hi);
// No record overlaps [lo, hi] (a record straddling the range fails too). An empty range (hi < lo) passes.
bool NoneOverlaps(const std::vector<SPAN>& spans, long lo, long hi);

struct RANGE {
    long lo = 0, hi = -1;
};

// The memory definition's addresses the checks use.
struct UPDATE_GEOMETRY {
    int dest = 0;
    bool q7v = false;
    bool userCsv = false;
    ST_FW_INFO fw{};
    ST_FW_UPDATE fwUpdate{};
    ST_ADR_INFO adr{};
    int indexNum = 0;
    ST_MEM_AREA_INFO fixed{}, flexible{}, own{}, q7vArea{}, extra{}, extra2{};
    bool SecondRange() const { return fw.start_2 != -1; }
};
UPDATE_GEOMETRY GeometryFromStore();

// The area check of the update by area: the range the records must lie inside and up to two ranges they
// must leave empty.
struct AREA_RULE {
    RANGE inside;
    RANGE empty[2];
};
AREA_RULE RuleFor(TARGET_AREA area, const UPDATE_GEOMETRY& g);
bool PassesRule(const std::vector<SPAN>& spans, const AREA_RULE& rule);

// The check of the folder update and the factory default: a file that may hold firmware, Fixed, Q7V
// and Own data but nothing in the gaps between them.
bool PassesImageRule(const std::vector<SPAN>& spans, const UPDATE_GEOMETRY& g);

}  // namespace update
