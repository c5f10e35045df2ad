#pragma once
// CMemEditor: the memory editor without widgets, the document-facing class the views and the tests use. It
// builds on its parts, each below the next: the model and layout (CMemModel, MemModel.h), the grids and
// controls (CMemGrids, MemGrid.h), the transfers (CMemTransfers, MemTransfer.h) and the files
// (CMemFiles, MemFiles.h). The editor itself is the view's logic: it runs the view's handlers (start,
// area and display-mode switches, radix, tabs, search, compare, import marks, clipboard keys, bit detail)
// and what the view shows after a transfer or an import. The Qt view renders the models and forwards the
// user's actions; tests drive the handlers directly.
#include <string>
#include <vector>

#include "memory/MemFiles.h"

// Context-menu commands of menu 119.
constexpr int ID_MEM_DISP_BIT = 32855;

// One search hit.
struct MEM_SEARCH_HIT {
    int area = 0;
    int param = 0;  // index in the area's records
    std::string category;
    std::string name;
    ST_GRID_CELL_POS addressPos, genrePos;
};

class CMemEditor : public CMemFiles {
  public:
    explicit CMemEditor(CMemDoc& doc);
    ~CMemEditor() override;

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
    void OnBnClickedButtonReadMcu();
    void OnBnClickedButtonWriteMcu();
    void OnBnClickedButtonWriteMot();
    void OnBnClickedButtonReadMot();
    // Import without the file dialog.
    int ImportFrom(const std::string& path);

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
    void RedoMarks() override;

    // Import marks.
    void ClearImportResult(int area);
    void CheckNewParamByImport(int area);
    void CheckNewParamCategoryByImport(int area);
    void DispNewParamByImport();
    void DispNewParamByImport_Genre();
    void DispNewParamInfoToTab();
    void ClearNewParamInfoFromTab();
    void EndImportResult();

    // Runs the bit-detail dialog; 1 when the user saved. The default answers with bitDetailAnswer.
    virtual int RunBitDetail(ST_BIT_INFO& info);

    // ---- View state --------------------------------------------------------------------------------------
    int firstTransfer = 1;                // Write and Export stay disabled until a read or an import
    std::vector<std::string> tabNames;    // without marks
    std::vector<std::string> tabTexts;    // as shown (marks included)
    int ensureGrid = -1, ensureRow = -1;  // a row to scroll into view
    std::vector<std::string> searchList;  // sorted names of the search box
    std::string searchText;               // typed text of the search box
    int searchSel = -1;                   // selected list item
    std::vector<MEM_SEARCH_HIT> hits;
    int curHit = -1;
    int highlightGrid = -1, highlightRow = -1, highlightCol = -1;
    uint32_t highlightBack = 0;
    // Compare.
    int compareActive = 0;
    std::vector<std::vector<int>> compareMarks;  // per area and category
    // Import result.
    int importActive = 0;
    std::vector<MEM_SEARCH_HIT> importMissing;
    std::vector<std::vector<int>> importMarks;  // per area and category
    int bitDetailAnswer = 0;                    // RunBitDetail's default answer

  protected:
    void BuildSearchList();
    void RebuildTabs();
    void ShowCurrentFlexTab() override;
    void SetTabTexts();
    bool EnterMode(int mode);
    bool SwitchToGenre();
    bool SwitchToAddress();
    bool ShowHit(int hit);
    std::string CompareText(int area, const ST_MEM_PARAM_INFO& p, const std::vector<uint8_t>& comp,
                            int row) const;
    const uint8_t* CompBytes(int area, const ST_MEM_PARAM_INFO& p, const std::vector<uint8_t>& comp) const;
    void FinishRead(int exitCode);
    void FinishWrite(int exitCode);
    void AfterImport(int area, bool paramFile);
};

// The thread procedures of the memory view (argument: the editor; result: the THREAD_EXIT code).
int ReadProcess(CMemEditor* view);
int ReadProcessNormal(CMemEditor* view);
int WriteProcess(CMemEditor* view);
