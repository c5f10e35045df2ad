#pragma once
// CMemDoc: the parameter model of a memory editor, built once from the definition store when the
// function's window opens. Which areas it holds, and how each is read from the store, comes from the
// editor's area-descriptor table.
#include <string>
#include <vector>

#include "memory/MemAreas.h"
#include "memory/MemTypes.h"

struct MEM_DOC_AREA {
    const MEM_AREA_DESC* desc = nullptr;
    int start = 0;                          // first address (store)
    int end = -1;                           // last address (store)
    int size = 0;                           // bytes; 0 when the definition has no such area
    int offset = 0;                         // place in the memory image
    std::vector<int> address;               // address of each byte of the area
    std::vector<ST_MEM_PARAM_INFO> params;  // in definition order
    int left = 0;                           // address view: rows (bytes) of the left grid
    int right = 0;                          // and of the right grid
    int startBlock = 0;                     // first and last 1 KB block of the area in its flash
    int endBlock = 0;
    int genreNum = 0;        // category count (Flexible: records)
    bool dataFlash = false;  // the area lies in data flash

    // Byte offset of a parameter inside the area.
    int OffsetOf(const ST_MEM_PARAM_INFO& p) const { return p.address - start; }
};

class CMemDoc {
  public:
    // Builds the model of the variant's areas from the process-wide definition store.
    explicit CMemDoc(const MEM_VARIANT& variant = MemVariant3());
    CMemDoc(const CMemDoc&) = delete;
    CMemDoc& operator=(const CMemDoc&) = delete;

    // The framework's new-document step: sets the title. Returns 1.
    int OnNewDocument();
    // The document is never stored.
    void Serialize() {}

    int AreaCount() const { return int(areas.size()); }
    MEM_DOC_AREA& Area(int area) { return areas[size_t(area)]; }
    const MEM_DOC_AREA& Area(int area) const { return areas[size_t(area)]; }
    // The area of a Flexible kind, -1 when the table has none.
    int FlexibleArea() const;

    const MEM_VARIANT* variant;
    std::vector<MEM_DOC_AREA> areas;
    int imageCapacity = 0;             // bytes of the memory image (the areas' capacities together)
    int indexNum = 0;                  // index bytes of both Flexible banks together
    int flexibleNew = 0;               // 1: two-bank Flexible layout
    int dest = 0;                      // current destination
    int sumAddress[3] = {-1, -1, -1};  // SUM word address by MEM_SUM_RULE
    std::string title;
};

// The address-view split of an area of size bytes whose parameters are params (Algorithms of the model):
// left and right row counts such that no parameter straddles the two grids.
void SplitArea(const std::vector<ST_MEM_PARAM_INFO>& params, const std::vector<int>& address, int size,
               int& left, int& right);

// True for the names the conversions treat as reserved: "Reserved", "reserved", "[Reserved]".
bool IsReservedName(const char* name);
// True for the Flexible index parameter's name.
inline bool IsIndexName(const char* name) { return std::string_view(name) == "Index"; }
