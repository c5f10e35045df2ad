#pragma once
// CMemModel: the model and layout of a memory editor, without grids or controls. It holds the byte images,
// the per-area flags, the categories and the Flexible record bookkeeping, and maps each parameter onto the
// image as the shown display type lays it out.
//
// The image always holds the gauge's byte order. The category view of a two-bank Flexible area whose
// second bank holds the latest record shows the banks exchanged: the exchange is a mapping of the
// parameters onto the image (SetFlexData), never a move of bytes, so writes, S-records and compares
// always see the gauge's order.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "link/UnitIdentity.h"
#include "memory/MemConvert.h"
#include "memory/MemDoc.h"

// Written Flexible records as an index counts them.
struct FLEX_COUNT {
    int effective = 0;  // written records
    int block = 1;      // current block (bank) number
    int bankOrder = 0;  // the second bank holds the latest record (two-bank layout)
};

class CMemModel {
  public:
    explicit CMemModel(CMemDoc& doc);
    virtual ~CMemModel();
    CMemModel(const CMemModel&) = delete;
    CMemModel& operator=(const CMemModel&) = delete;

    int EmptyCheck(int area);
    void ChangeReservedValue(int mask);  // bit n: area n
    void UpdateFlexibleInfo();           // old layout
    void UpdateFlexibleInfo_New();       // two-bank layout
    void UpdateFlexibleInfo_Comp();
    void UpdateFlexibleInfo_Comp_New();
    void UpdateFlexible();  // the layout's UpdateFlexibleInfo
    void UpdateFlexibleComp();
    FLEX_COUNT CountFlexible(const std::vector<uint8_t>& img) const;
    void SetFlexData(int type);  // DISP_TYPE
    void SetValidDataFlexIndex();
    int SaveToInternalStruct(int area);
    // After the Flexible image was replaced by the gauge's bytes: bookkeeping, empty check, and the bank
    // exchange of the category view.
    void FlexibleReloaded();

    // Bytes of a parameter as the shown display mode maps it; its place in the image.
    uint8_t* ParamBytes(int area, const ST_MEM_PARAM_INFO& p);
    int ParamImageOffset(int area, const ST_MEM_PARAM_INFO& p) const;
    bool ParamEmpty(int area, const ST_MEM_PARAM_INFO& p) const;
    bool ParamEmptyAt(int area, const ST_MEM_PARAM_INFO& p, bool swapped) const;
    bool IsFlexIndex(int area, const ST_MEM_PARAM_INFO& p) const;
    MEM_CONV ConvOf(int area, const ST_MEM_PARAM_INFO& p) const;
    // The Flexible category-table entry a tab of the category view stands for.
    int FlexTabGenre(int tab) const;
    // Category-table entry of a tab of any area (-1: none).
    int GenreOfTab(int area, int tab) const;
    // Records of a category in index order.
    std::vector<int> ParamsOfGenre(int area, int genre) const;
    // The latest Flexible record as the category view's "(Latest)" tab shows it: its record number (from 1)
    // and the offset of its first byte (after the index) in the Flexible area, gauge order; false when none
    // is written or the layout leaves it outside the area.
    bool LatestFlexRecord(int& record, int& offset, int& length) const;
    int FlexRecordLength() const;
    // Offset in the Flexible area (gauge order) of record n (1..effective, as the category view's tabs number
    // them) after its index; -1 when outside the area.
    int FlexRecordOffset(int n) const;
    int FlexIndexParam(int bank) const;  // record of bank 1 or 2's "Index" parameter, -1 without

    int AreaCount() const { return doc.AreaCount(); }
    MEM_DOC_AREA& Area(int a) { return doc.Area(a); }
    const MEM_DOC_AREA& Area(int a) const { return doc.Area(a); }
    int FlexArea() const { return flexArea_; }

    CMemDoc& doc;
    std::vector<uint8_t> image, readBuffer;
    std::vector<uint8_t> compImage[2];  // A (Compare) and B (Read from another MCU and Compare)
    int compareSource = 0;              // the comparison image in use: 1 image A, 2 image B
    std::vector<int> readFlag, emptyFlag;
    std::vector<int> blockEmpty;  // per Flexible record, bank 1 first
    // Per area: the unit its bytes were read from; none when they came from no gauge (never read, or an
    // S-record file that gave the whole area). A parameter-file import keeps it: what the file lacks is
    // still that unit's.
    std::vector<std::optional<UNIT_LOOK>> unitSource;
    // Categories per area.
    std::vector<std::vector<std::string>> genreNames;
    std::vector<std::vector<ST_GENRE_INFO>> genreInfo;
    std::vector<std::vector<int>> genreLeftRows;
    // Flexible record bookkeeping.
    int flexEffective = 0, flexCurBlock = 1, flexCurIndex = 0;
    int compEffective = 0, compCurBlock = 1, compCurIndex = 0;
    int flexSwapped = 0;    // the category view shows the banks exchanged
    int flexBankOrder = 0;  // the second bank holds the latest record
    int compBankOrder = 0;  // the same for the comparison image in use
    // The layout the values are shown in: the display mode maps the Flexible banks, the radix converts.
    int dispMode = DISP_MODE_GENRE;
    int radix = RADIX_DEC;

  protected:
    void BuildGenreTables();
    // Rows of a category-view tab: records in index order.
    std::vector<int> TabParams(int area, int tab) const;
    // The Flexible record count changed: the view selects the current record's tab.
    virtual void ShowCurrentFlexTab() {}

    int flexArea_ = -1;
};
