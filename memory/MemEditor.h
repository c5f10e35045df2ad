#pragma once
// CMemEditor: the memory editor without widgets. It holds everything the memory view shows and does (the
// byte images, the per-area flags, the categories, the Flexible record bookkeeping, the two grids and the
// tabs as cell models, the controls' states, search, compare and import marks) and runs the view's
// handlers, the transfers and the file formats. The Qt view renders the models and forwards the user's
// actions; tests drive the handlers directly.
//
// Conventions of the models:
// - A cell remembers the text the editor put there (shown); a cell whose text differs was edited by the
//   user. Only edited cells are parsed back into the image, so an unedited parameter keeps its bytes
//   exactly, whatever its display loses.
// - The image always holds the gauge's byte order. The category view of a two-bank Flexible area whose
//   second bank holds the latest record shows the banks exchanged: the exchange is a mapping of the
//   parameters onto the image (SetFlexData), never a move of bytes, so writes, S-records and compares
//   always see the gauge's order.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "link/Flash.h"
#include "link/Serial.h"
#include "link/UnitIdentity.h"
#include "memory/MemConvert.h"
#include "memory/MemDoc.h"
#include "platform/Csv.h"
#include "platform/Ui.h"
#include "platform/Worker.h"

// Controls of the memory view (dialog 328). The area buttons' ids come from the area table.
enum MEM_CTRL_ID {
    IDC_BTN_READ_MCU = 1032,
    IDC_BTN_WRITE_MCU = 1033,
    IDC_BTN_ANOTHER = 1034,
    IDC_BTN_READ_MOT = 1035,
    IDC_BTN_WRITE_MOT = 1036,
    IDC_BTN_GENRE = 1040,
    IDC_BTN_ADDRESS = 1041,
    IDC_COMBO_DISP_BASE = 1042,
    IDC_STATIC_DISP_BASE = 1043,
    IDC_COMBO_SEARCH = 1045,
    IDC_BTN_TOP = 1046,
    IDC_BTN_PREV = 1051,
    IDC_BTN_NEXT = 1052,
    IDC_BTN_CLR = 1053,
    IDC_TAB = 1056,
    IDC_GRID_LEFT = 1057,
    IDC_GRID_RIGHT = 1058,
    IDC_BTN_COMPARE = 1237,
    IDC_CHECK_COMPARE_BASE = 1740,
    IDC_CHECK_EXPORT_EMPTY = 2144,
    IDC_GROUP_FF = 1310,  // 1310..1313 with the buttons 1247, 1248: hidden for the view's whole life
    IDC_BTN_FF = 1247,
    IDC_BTN_FF_PREV = 1248,
    IDC_CHECK_AREA_FIRST = 2364,  // 2364..2366: hidden for the view's whole life
};

// Context-menu commands of menu 119.
constexpr int ID_MEM_DISP_BIT = 32855;

// Progress dialog timers.
enum MEM_TIMER { MEM_TIMER_READ = 0, MEM_TIMER_WRITE = 1 };

// Progress of the editor's transfer, written by the worker and polled by the progress dialog every 100 ms.
// The counters keep their last values between transfers.
struct MEM_TRANSFER_PROGRESS {
    std::atomic<int> readArea{DISP_MEM_NONE};  // DISP_MEM of the running read
    std::atomic<int> writeArea{0};             // DISP_MEM of the running write
    std::atomic<int> totalSize{0};             // bytes of the current area
    READ_PROGRESS read;                        // the area reader's: bytesDone is the bytes read so far
    WRITE_PROGRESS write;                      // the page writer's: bytesWritten is the bytes written so far
};

// What a finished transfer leaves for the report beside its exit code.
struct MEM_TRANSFER_REPORT {
    AreaLeft left = AreaLeft::Unchanged;  // what a write left in its area
    std::string eraseWhy;                 // why the erase failed
    bool escapeFailed = false;            // leaving the boot firmware failed (after an earlier failure too)
};

struct MEM_CELL {
    std::string text;   // what the cell holds (the user's edit lands here)
    std::string shown;  // what the editor put there
    bool readOnly = true;
    uint32_t back = MEM_CLR_BAND_1;
    uint32_t fore = MEM_CLR_TEXT;
    bool header = false;
    bool centred = false;
    bool Edited() const { return text != shown; }
};

struct MEM_GRID {
    int rows = 0;
    int cols = 0;
    bool visible = true;
    std::vector<MEM_CELL> cells;

    void Resize(int r, int c);
    MEM_CELL* Cell(int r, int c);  // nullptr outside the grid
    const MEM_CELL* Cell(int r, int c) const;
    // Puts text as the editor's text of the cell.
    void Put(int r, int c, const std::string& text);
};

struct MEM_CTRL {
    bool enabled = true;
    bool visible = true;
    int checked = 0;
    int dx = 0;  // horizontal move from the dialog's place, in pixels
    std::string caption;
};

// One search hit.
struct MEM_SEARCH_HIT {
    int area = 0;
    int param = 0;  // index in the area's records
    std::string category;
    std::string name;
    ST_GRID_CELL_POS addressPos, genrePos;
};

// Progress dialog state.
struct MEM_PROGRESS {
    std::string text;
    int pos = 0;
    bool buttonShown = false;  // the user closes the dialog with it (after a failure)
    bool closed = false;
    int timer = -1;  // running timer, -1 none
};

// A transfer's plan, made on the interface thread before the worker starts.
struct MEM_WRITE_PLAN {
    int area = 0;
    int first = 0;               // first flash address
    int length = 0;              // bytes written and verified
    std::vector<uint8_t> bytes;  // the area's bytes (gauge order), length of the area
    bool sum = false;            // write the SUM word afterwards
    int sumAddress = 0;
    uint32_t sumValue = 0;
    // The pages as the flash engine writes them: a last page of a length that is no multiple of 4 is
    // padded with 0xFF to whole words.
    std::vector<ST_WRITE_RECORD> pages;
    ST_WRITE_RECORD sumPage{};
    int pauseBeforeLastMs = 0;  // a last page shorter than 64 bytes waits 20 ms
};

// A value of a parameter file that an import refused, or a typed cell that the entry refused (nothing of
// it was stored).
struct MEM_REFUSED_VALUE {
    int param = -1;    // record of the imported area; -1 for a row of another area
    std::string name;  // the parameter (or the row's name field)
    std::string text;  // the file's value field, or the cell's text
    MemRefusal why = MemRefusal::None;
    std::string reason = {};  // as the box names it; "" for the reason's own text
};

// A text of a parameter file longer than its parameter: its beginning was stored.
struct MEM_CUT_VALUE {
    int param = -1;        // record of the imported area
    std::string name;      // the parameter
    std::string text;      // the file's value field
    std::string storedAs;  // what was stored of it
};

// Written Flexible records as an index counts them.
struct FLEX_COUNT {
    int effective = 0;  // written records
    int block = 1;      // current block (bank) number
    int bankOrder = 0;  // the second bank holds the latest record (two-bank layout)
};

class CMemEditor {
  public:
    explicit CMemEditor(CMemDoc& doc);
    virtual ~CMemEditor();
    CMemEditor(const CMemEditor&) = delete;
    CMemEditor& operator=(const CMemEditor&) = delete;

    // ---- Model -------------------------------------------------------------------------------------------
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

    // ---- Grids and values --------------------------------------------------------------------------------
    int CreateGrid(int area);
    int CreateGrid_Genre(int area, int tab);
    int Fill_Grid_Mem_Form(int area);
    int Fill_Grid_Mem_Form_Genre(int area, int tab);
    int DispGridValue(int area);
    int DispGridValue_Genre(int area, int tab);
    int SaveInputData(int area, int radixChanged);
    int SaveInputData_Genre(int area, int radixChanged, int tab);
    void ChangeErrParamsBkClr();
    void RemoveGridFocus();
    virtual void EndEdit() {}
    // Stores the shown input (address view, or the shown tab); on refusal colours the cells and tells the
    // user. removeFocus: remove the grid focus before the message.
    bool StoreShownInput(bool removeFocus = false);
    // Redraws the shown area's values in the shown display mode.
    void ShowValues();
    // Builds the grids of the shown area (or tab) afresh.
    int RebuildGrids();

    // ---- View handlers -----------------------------------------------------------------------------------
    void OnInitialUpdate();
    void OnAreaButton(int area);  // the area buttons
    void OnBnClickedButtonFixedData() { OnAreaButton(DISP_VIEW_FIXED); }
    void OnBnClickedButtonFlexibleData() { OnAreaButton(DISP_VIEW_FLEXIBLE); }
    void OnBnClickedButtonOwnData() { OnAreaButton(DISP_VIEW_OWN); }
    void OnBnClickedButtonGenre();
    void OnBnClickedButtonAddress();
    void OnSelChangeDispBase(int radix);
    bool OnSelChangingTab();  // false: the change is cancelled
    void OnSelChangeTab(int tab);
    void OnBnClickedButtonTop();
    void OnBnClickedButtonPrev();
    void OnBnClickedButtonNext();
    void OnBnClickedButtonClr();
    void OnBnClickedButtonCompare();
    void OnBnClickedButtonAnother();
    // Ctrl+key (C, V, X) on the focused cell or the search box; false: the key goes on to the framework.
    bool ClipboardKey(char key);
    void MemoryDetail();

    // Search.
    std::string GetSearchParam() const;
    int CreateSearchList(const std::string& key);
    void ClrSearchList();
    int SetFocusTarget(int hit);
    int SetFocusTarget_Genre(int hit);
    void ClrFocusTarget();

    // Compare.
    void CompareParam();
    void CompareParam_Genre();
    void CheckCompareParamForTab();
    void DispCompareResultToTab();
    void ClearCompareResultToTab();
    void EndCompare();
    // Reads the masked areas for a compare on the open port (base: into the image, the old image becoming
    // the comparison); 1 when complete. A failed read changes neither image.
    int CompareRead(int mask, bool base);
    // Cell colours of an active compare and import result and the search highlight, after a redraw.
    void RedoMarks();

    // Import marks.
    void ClearImportResult(int area);
    void CheckNewParamByImport(int area);
    void CheckNewParamCategoryByImport(int area);
    void DispNewParamByImport();
    void DispNewParamByImport_Genre();
    void DispNewParamInfoToTab();
    void ClearNewParamInfoFromTab();
    void EndImportResult();

    // ---- Transfers ---------------------------------------------------------------------------------------
    void OnBnClickedButtonReadMcu();
    void OnBnClickedButtonWriteMcu();
    int ReadFromMCU(int mask, uint8_t* dest);
    // On a read's open port, before the boot firmware: the unit the bytes read next come from.
    void LookAtUnit(CPortSession& session);
    // An area's bytes in the image are the gauge's now: read, from the unit of the last look.
    void MarkReadFromGauge(int area);
    int ReadFixedData(int offset);
    int ReadFlexibleData(int offset);
    int ReadOwnData(int offset);
    long MakeSum();     // the Fixed area's SUM word
    long MakeSumQ7V();  // the Q7V area's
    long MakeSumOf(int area) const;
    // XOR of the area's words through its SUM word (the SUM word as written); 0xFFFFFFFF for an area
    // without one.
    long MakeXorAdjustmentValue(int area) const;
    // The SUM line carries the XOR word (the variant's device rule).
    bool XorSumLine() const;
    // The SUM word, and the XOR word where the line carries it, little-endian into out; their byte count.
    int SumWords(int area, uint8_t out[8]) const;
    int CheckBitParameter();
    // The reserved-bit question of a write or an export; false when the user declines.
    bool ReservedBitsAccepted();
    void OnTimer(int id);
    // The worker bodies (the thread procedures call them).
    int RunReadProcess();
    int RunReadProcessNormal();
    int RunWriteProcess();
    // The SUM word of the dual-bank destination lies inside the area (writes and S-record exports).
    bool CheckSumAddress(int area, std::string& problem) const;
    // Checks made before anything is erased: the SUM word's place and the flash blocks the erase takes.
    bool CheckWritePlan(int area, std::string& problem) const;
    bool MakeWritePlan(int area, MEM_WRITE_PLAN& plan, std::string& problem);
    int TargetMask() const;
    // On the port session's open port: switches PEC off and enters the boot firmware. 0 on success, else
    // the failing step: 2 PEC, 3 boot firmware (1, the port, is the session's).
    int EnterBootBracket();
    // Normal-firmware word reads of one area's command into dest.
    int ReadWordsNormal(int area, int command, int start, uint8_t* dest, int length);

    // ---- Files -------------------------------------------------------------------------------------------
    void OnBnClickedButtonWriteMot();
    void OnBnClickedButtonReadMot();
    // Export and import without the file dialog: filter is the 1-based filter index of the dialog.
    int ExportTo(const std::string& path, int filter);
    int ImportFrom(const std::string& path);
    // The dialogs' filters for the shown area.
    std::vector<platform::FileFilter> FileFilters(bool save) const;
    int SaveTextFile(std::string& out);
    int SaveCsvFileWithDefault(std::string& out);
    int SaveDfFile(std::string& out);
    int SaveCsvFile(std::string& out);
    int SaveMotFile(std::string& out);
    int SaveEncFile(std::string& out);
    int ReadTextFile_Convert(const std::string& text);
    int ReadCsvFileWithDefault(const std::string& text);
    int ReadDfFile(const std::string& text);
    int ReadMotFile(const std::string& text);
    int ReadEncFile(const std::string& text);
    // S-records over the shown area as the image holds it: each record's bytes are stored, every other byte
    // keeps its value; held marks the area's bytes the file gave. 1 on success, 0 after the reader's message.
    int MergeSRecord(const std::string& text, std::vector<bool>& held);
    // The box that lists the refused values of the last parameter-file import ("" when none was refused).
    std::string RefusedValuesText() const;
    // The box of refused typed input: head, then each refused cell's value and why.
    std::string InputErrorText(const char* head) const;
    MEM_REFUSED_VALUE RefusedEntry(int area, const ST_MEM_PARAM_INFO& p, const std::string& name,
                                   const std::string& text, const ENTRY_RESULT& result) const;
    // Remembers a refused cell for its colour and its line in that box.
    void RefuseInput(int area, const ST_MEM_PARAM_INFO& p, int grid, int row, const std::string& name,
                     const std::string& text, const ENTRY_RESULT& result);
    // Data rows per area by their Class (counts: one per area).
    void CheckEachParamNum(const std::vector<std::string>& lines,
                           const std::vector<platform::CsvRecord>& records, std::vector<int>& counts) const;

    // ---- Hooks for the view ------------------------------------------------------------------------------
    // Runs the progress dialog modally until progress.closed; the default polls with platform::Sleep.
    virtual void RunProgress();
    // Runs the bit-detail dialog; 1 when the user saved. The default answers with bitDetailAnswer.
    virtual int RunBitDetail(ST_BIT_INFO& info);
    // A file choice: path ("" cancelled) and the 1-based filter chosen.
    virtual std::string ChooseFile(bool save, const std::vector<platform::FileFilter>& filters,
                                   int preselected, int& filter);

    // ---- State -------------------------------------------------------------------------------------------
    CMemDoc& doc;
    std::vector<uint8_t> image, readBuffer;
    std::vector<uint8_t> compImage[2];  // A (Compare) and B (Read from another MCU and Compare)
    std::vector<int> readFlag, emptyFlag;
    std::vector<int> blockEmpty;  // per Flexible record, bank 1 first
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

    // View state.
    int shownArea = DISP_VIEW_FIXED;
    int dispMode = DISP_MODE_GENRE;
    int radix = RADIX_DEC;
    int curTab = 0;
    int firstTransfer = 1;  // Write and Export stay disabled until a read or an import
    MEM_GRID grid[2];
    std::vector<std::string> tabNames;  // without marks
    std::vector<std::string> tabTexts;  // as shown (marks included)
    std::map<int, MEM_CTRL> ctrls;
    int focusGrid = -1, focusRow = -1, focusCol = -1;
    int ensureGrid = -1, ensureRow = -1;  // a row to scroll into view
    std::vector<std::string> searchList;  // sorted names of the search box
    std::string searchText;               // typed text of the search box
    int searchSel = -1;                   // selected list item
    std::vector<MEM_SEARCH_HIT> hits;
    int curHit = -1;
    int highlightGrid = -1, highlightRow = -1, highlightCol = -1;
    uint32_t highlightBack = 0;
    std::vector<std::pair<int, int>> refused;     // (grid, row) of the last refused cells
    std::vector<MEM_REFUSED_VALUE> refusedInput;  // their texts and reasons
    // Compare.
    int compareActive = 0;
    int compareSource = 0;                       // 1: image A, 2: image B
    std::vector<std::vector<int>> compareMarks;  // per area and category
    // Import result.
    int importActive = 0;
    std::vector<MEM_SEARCH_HIT> importMissing;
    std::vector<std::vector<int>> importMarks;     // per area and category
    std::vector<MEM_REFUSED_VALUE> importRefused;  // of the last parameter-file import
    std::vector<MEM_CUT_VALUE> importCut;          // its texts stored cut to their parameters' size
    std::vector<std::string> reservedBitNames;
    // Transfers.
    int readMode = 0;
    int transferMask = 0;
    platform::Worker worker;
    CLinkLease transferLease;
    MEM_PROGRESS progress;
    MEM_TRANSFER_PROGRESS transfer;
    MEM_TRANSFER_REPORT report;
    MEM_WRITE_PLAN writePlan;
    int lastExitCode = -1;
    int bitDetailAnswer = 0;  // RunBitDetail's default answer
    // Per area: the unit its bytes were read from; none when they came from no gauge (never read, or an
    // S-record file that gave the whole area). A parameter-file import keeps it: what the file lacks is
    // still that unit's.
    std::vector<std::optional<UNIT_LOOK>> unitSource;
    UNIT_LOOK unitSeen;  // the last look at the gauge (a read's, a write's check)

    MEM_CTRL& Ctrl(int id) { return ctrls[id]; }
    int Checked(int id) const {
        const auto it = ctrls.find(id);
        return it == ctrls.end() ? 0 : it->second.checked;
    }
    int AreaCount() const { return doc.AreaCount(); }
    MEM_DOC_AREA& Area(int a) { return doc.Area(a); }
    const MEM_DOC_AREA& Area(int a) const { return doc.Area(a); }
    int FlexArea() const { return flexArea_; }

  protected:
    void BuildGenreTables();
    void BuildSearchList();
    void RebuildTabs();
    void ShowCurrentFlexTab();
    void SetTabTexts();
    // Rows of a category-view tab: records in index order.
    std::vector<int> TabParams(int area, int tab) const;
    void PutValueCells(int area, const ST_MEM_PARAM_INFO& p, bool fromImage);
    void BandRows(int area);
    void ShowCategorySwitch();
    bool EnterMode(int mode);
    bool SwitchToGenre();
    bool SwitchToAddress();
    bool ShowHit(int hit);
    std::string CompareText(int area, const ST_MEM_PARAM_INFO& p, const std::vector<uint8_t>& comp,
                            int row) const;
    const uint8_t* CompBytes(int area, const ST_MEM_PARAM_INFO& p, const std::vector<uint8_t>& comp) const;
    void FinishRead(int exitCode);
    void FinishWrite(int exitCode);
    // Leaves the boot firmware when AUTO_ESCAPE asks for it; a failed escape is the exit code only when
    // nothing failed before it, else it is added to the report.
    int LeaveBoot(int code);
    int EraseArea(const MEM_DOC_AREA& a);
    const char* ReadProgressFormat() const;                   // "Read data at %s area !" or the variant's
    const char* FailCause(int exitCode, bool reading) const;  // MemFailCause, or the variant's own words
    bool NeverReadAccepted();  // asks before an area that holds nothing read is written; false: stop
    // Looks at the gauge before the shown area is written: asks when it is not the unit the area was read
    // from, refuses when it cannot be told; false: stop.
    bool UnitAccepted();
    // The box after a failed write: the cause and what the area was left holding.
    std::string WriteFailureText() const;
    // Takes the link lease, runs body in the worker behind the progress dialog and returns its exit code;
    // -1 when the link was busy or the worker did not start.
    int RunTransfer(int timer, int (CMemEditor::*body)());
    int AreaOfAddress(int address) const;
    int SumArea(int rule) const;                    // the area of a MEM_SUM_RULE, -1 without
    int SumLength(int area) const;                  // bytes from the area start to its SUM word
    int AreaOfClass(const std::string& cls) const;  // area a Class field names, -1 none
    std::string AreaListText(int mask) const;
    int ImportParamFile(const std::string& text, int kind);
    // held: merge over the image (MergeSRecord) instead of filling the area's other bytes with 0xFF.
    int ImportSRecord(const std::string& text, bool enciphered, std::vector<bool>* held = nullptr);
    // A parameter-file row whose Class names an area other than the shown one (of any editor).
    bool OfOtherArea(const std::string& cls) const;
    // Such a row that the file does not announce: its title does not name that area of this editor.
    bool RowOfOtherArea(const std::string& cls, const std::vector<bool>& titleAreas) const;
    void AfterImport(int area, bool paramFile);
    std::string TitleLines(bool csv) const;
    void ExportParamRows(std::string& out, int kind);
    void AppendSRecordData(std::string& out, std::string* problem);

    // After a write that reached the area of the unit it was read from: the unit as it tells itself now.
    int LookAfterWrite(CPortSession& session, int code);

    int flexArea_ = -1;
    UNIT_LOOK transferLook_;  // the unit of the running read
    UNIT_CHECK writeCheck_;   // the look before the running write
};

// The thread procedures of the memory view (argument: the editor; result: the THREAD_EXIT code).
int ReadProcess(CMemEditor* view);
int ReadProcessNormal(CMemEditor* view);
int WriteProcess(CMemEditor* view);

// A plain box shown while the calling thread may hold the link lease (a logger tick inside it is skipped).
void MemLinkBox(const std::string& text, platform::Icon icon = platform::Icon::None);

// The failure cause of a THREAD_EXIT code in the progress dialog.
const char* MemFailCause(int exitCode);
