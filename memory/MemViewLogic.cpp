// The view's handlers: start, area and display-mode switches, radix, tabs, search, compare, import marks,
// clipboard keys and the bit detail.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "app/TVK_RAZA2App.h"
#include "definitions/ParamLayout.h"
#include "link/Flash.h"
#include "link/PortSession.h"
#include "memory/BitDetail.h"
#include "memory/MemEditor.h"
#include "platform/Numbers.h"
#include "platform/Ui.h"

namespace {

bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Start

void CMemEditor::BuildSearchList() {
    searchList.clear();
    for (int area = 0; area < AreaCount(); ++area) {
        for (const ST_MEM_PARAM_INFO& p : Area(area).params) {
            if (std::strcmp(p.name, "Reserved") == 0) continue;
            const std::string name = p.name;
            const bool listed = std::any_of(searchList.begin(), searchList.end(),
                                            [&](const std::string& e) { return StartsWithNoCase(e, name); });
            if (listed) continue;
            searchList.insert(std::upper_bound(searchList.begin(), searchList.end(), name, LessNoCase), name);
        }
    }
    searchSel = -1;
}

void CMemEditor::OnInitialUpdate() {
    for (int area = 0; area < AreaCount(); ++area) {
        MEM_CTRL& b = Ctrl(Area(area).desc->buttonId);
        b.caption = Area(area).desc->caption;
        b.enabled = area != DISP_VIEW_FIXED;
    }
    shownArea = DISP_VIEW_FIXED;
    radix = RADIX_DEC;
    Ctrl(IDC_COMBO_DISP_BASE).checked = RADIX_DEC;
    BuildGenreTables();
    BuildSearchList();
    for (int id : std::initializer_list<int>{IDC_BTN_NEXT, IDC_BTN_PREV, IDC_BTN_CLR, IDC_BTN_COMPARE,
                                             IDC_BTN_ANOTHER, IDC_BTN_WRITE_MCU, IDC_BTN_WRITE_MOT})
        Ctrl(id).enabled = false;
    std::fill(readFlag.begin(), readFlag.end(), 0);
    std::fill(unitSource.begin(), unitSource.end(), std::nullopt);
    std::fill(emptyFlag.begin(), emptyFlag.end(), 1);
    std::fill(blockEmpty.begin(), blockEmpty.end(), 1);
    for (int id : std::initializer_list<int>{
             IDC_GROUP_FF, IDC_GROUP_FF + 1, IDC_GROUP_FF + 2, IDC_GROUP_FF + 3, IDC_BTN_FF, IDC_BTN_FF_PREV,
             IDC_CHECK_AREA_FIRST, IDC_CHECK_AREA_FIRST + 1, IDC_CHECK_AREA_FIRST + 2})
        Ctrl(id).visible = false;
    // Category view first.
    dispMode = DISP_MODE_ADDRESS;
    Ctrl(IDC_BTN_GENRE).enabled = false;
    Ctrl(IDC_BTN_ADDRESS).enabled = true;
    CreateGrid(shownArea);
    SwitchToGenre();
    if (flexArea_ >= 0 && Area(flexArea_).params.size() <= 1) {
        Ctrl(Area(flexArea_).desc->buttonId).visible = false;
        Ctrl(Area(DISP_VIEW_FIXED).desc->buttonId).dx = 30;
        if (AreaCount() > DISP_VIEW_OWN) Ctrl(Area(DISP_VIEW_OWN).desc->buttonId).dx = -30;
    }
    Ctrl(IDC_BTN_READ_MCU).dx = Ctrl(IDC_BTN_READ_MOT).dx = -50;
    Ctrl(IDC_BTN_WRITE_MCU).dx = Ctrl(IDC_BTN_WRITE_MOT).dx = -20;
    if (const MEM_SINGLE_AREA* single = doc.variant->single) {
        // One area, no compare, and the radix stays Dec behind its hidden box.
        for (int id :
             {Area(0).desc->buttonId, int(IDC_BTN_COMPARE), int(IDC_BTN_ANOTHER), int(IDC_CHECK_COMPARE_BASE),
              int(IDC_CHECK_EXPORT_EMPTY), int(IDC_COMBO_DISP_BASE), int(IDC_STATIC_DISP_BASE)})
            Ctrl(id).visible = false;
        const int search[] = {IDC_BTN_TOP, IDC_BTN_PREV, IDC_BTN_NEXT, IDC_BTN_CLR};
        for (int i = 0; i < 4; ++i) Ctrl(search[i]).caption = single->searchCaptions[i];
    }
}

// ---------------------------------------------------------------------------------------------------------
// Tabs

void CMemEditor::RebuildTabs() {
    tabNames.clear();
    if (dispMode == DISP_MODE_ADDRESS) {
        tabNames.push_back("Address");
    } else if (shownArea == flexArea_) {
        const auto& names = genreNames[size_t(flexArea_)];
        for (int t = 0; t < flexEffective; ++t) {
            const int g = FlexTabGenre(t);
            std::string name = g >= 0 && g < int(names.size()) ? names[size_t(g)] : std::to_string(g + 1);
            if (t == flexEffective - 1) name += "(Latest)";
            tabNames.push_back(name);
        }
        if (tabNames.empty()) tabNames.push_back("Flexible Data");
    } else {
        const auto& names = genreNames[size_t(shownArea)];
        // An area without categories has no tab (an unnamed one would promise a category).
        tabNames.assign(names.begin(), names.end());
    }
    if (curTab >= int(tabNames.size())) curTab = 0;
    SetTabTexts();
}

void CMemEditor::SetTabTexts() {
    tabTexts = tabNames;
    if (dispMode != DISP_MODE_GENRE) return;
    for (size_t t = 0; t < tabTexts.size(); ++t) {
        const int g = GenreOfTab(shownArea, int(t));
        if (g < 0) continue;
        const auto& imp = importMarks[size_t(shownArea)];
        const auto& cmp = compareMarks[size_t(shownArea)];
        if (importActive && g < int(imp.size()) && imp[size_t(g)]) tabTexts[t] = "**" + tabTexts[t];
        if (compareActive && g < int(cmp.size()) && cmp[size_t(g)]) tabTexts[t] += "*";
    }
}

// The common part of both display-mode switches: coming from the other mode, store its input and map the
// Flexible banks for the new one; then the mode, its tabs and the two buttons. false: the input was refused.
bool CMemEditor::EnterMode(int mode) {
    if (dispMode != mode) {
        if (!StoreShownInput(true)) return false;
        SetFlexData(mode == DISP_MODE_GENRE ? DISP_TYPE_GENRE : DISP_TYPE_ADDRESS);
        if (shownArea != flexArea_) SaveToInternalStruct(shownArea);
    }
    dispMode = mode;
    curTab = 0;
    RebuildTabs();
    Ctrl(IDC_BTN_GENRE).enabled = mode != DISP_MODE_GENRE;
    Ctrl(IDC_BTN_ADDRESS).enabled = mode != DISP_MODE_ADDRESS;
    return true;
}

bool CMemEditor::SwitchToGenre() {
    if (!EnterMode(DISP_MODE_GENRE)) return false;
    if (shownArea == flexArea_ && flexEffective > 0)
        curTab = std::min(doc.flexibleNew ? flexEffective - 1 : flexCurIndex, int(tabNames.size()) - 1);
    if (!CreateGrid_Genre(shownArea, curTab)) {
        platform::Message(kCreateGridErrorMode);
        return false;
    }
    RedoMarks();
    SetTabTexts();
    return true;
}

bool CMemEditor::SwitchToAddress() {
    if (!EnterMode(DISP_MODE_ADDRESS)) return false;
    if (!CreateGrid(shownArea)) {
        platform::Message(kCreateGridErrorMode);
        return false;
    }
    RedoMarks();
    return true;
}

void CMemEditor::OnBnClickedButtonGenre() {
    if (dispMode != DISP_MODE_GENRE) SwitchToGenre();
}

void CMemEditor::OnBnClickedButtonAddress() {
    if (dispMode != DISP_MODE_ADDRESS) SwitchToAddress();
}

void CMemEditor::OnAreaButton(int area) {
    if (area < 0 || area >= AreaCount() || area == shownArea) return;
    RemoveGridFocus();
    if (Area(area).size <= 0 && Area(area).desc->undefinedMessage != nullptr) {
        platform::Message(Area(area).desc->undefinedMessage);
        return;
    }
    if (!StoreShownInput()) return;
    ClrFocusTarget();
    for (int a = 0; a < AreaCount(); ++a) Ctrl(Area(a).desc->buttonId).enabled = a != area;
    shownArea = area;
    if (dispMode == DISP_MODE_ADDRESS) {
        RebuildTabs();
        if (!CreateGrid(area)) {
            platform::Message(kCreateGridErrorArea);
            return;
        }
        RedoMarks();
    } else {
        SwitchToGenre();
    }
}

void CMemEditor::OnSelChangeDispBase(int newRadix) {
    if (newRadix == radix || doc.variant->single != nullptr) return;
    if (!StoreShownInput(true)) {
        Ctrl(IDC_COMBO_DISP_BASE).checked = radix;  // the previous selection comes back
        return;
    }
    radix = newRadix;
    Ctrl(IDC_COMBO_DISP_BASE).checked = radix;
    ShowValues();
    RedoMarks();
}

bool CMemEditor::OnSelChangingTab() {
    EndEdit();
    if (dispMode != DISP_MODE_GENRE) return true;
    if (!SaveInputData_Genre(shownArea, 0, curTab)) {
        ChangeErrParamsBkClr();
        platform::Message(
            InputErrorText(doc.variant->single != nullptr ? doc.variant->single->tabRefused : kInputError));
        return false;
    }
    RemoveGridFocus();
    return true;
}

void CMemEditor::OnSelChangeTab(int tab) {
    if (dispMode != DISP_MODE_GENRE || tab < 0 || tab >= int(tabNames.size())) return;
    ClrFocusTarget();
    curTab = tab;
    if (!CreateGrid_Genre(shownArea, curTab)) {
        platform::Message(kCreateGridErrorTab);
        return;
    }
    RedoMarks();
}

// Cell colours of an active compare and import result, and the search highlight, after a redraw.
void CMemEditor::RedoMarks() {
    if (dispMode == DISP_MODE_ADDRESS) {
        if (compareActive) CompareParam();
        if (importActive) DispNewParamByImport();
    } else {
        if (compareActive) CompareParam_Genre();
        if (importActive) DispNewParamByImport_Genre();
    }
    SetTabTexts();
    if (MEM_CELL* cell = highlightGrid >= 0 ? grid[highlightGrid].Cell(highlightRow, highlightCol) : nullptr)
        cell->back = MEM_CLR_SEARCH;
}

// ---------------------------------------------------------------------------------------------------------
// Search

std::string CMemEditor::GetSearchParam() const {
    if (searchSel >= 0 && searchSel < int(searchList.size())) return searchList[size_t(searchSel)];
    return searchText;
}

int CMemEditor::CreateSearchList(const std::string& key) {
    ClrSearchList();
    for (int area = 0; area < AreaCount(); ++area) {
        const auto& params = Area(area).params;
        for (size_t i = 0; i < params.size(); ++i) {
            const ST_MEM_PARAM_INFO& p = params[i];
            if (std::strcmp(p.name, "Reserved") == 0) continue;
            if (NormalisedName(p.name).find(key) == std::string::npos) continue;
            if (area == flexArea_) {
                const int record = platform::ParseInt(p.category);
                if (flexEffective > 0 ? record > flexEffective : record != 1) continue;
            }
            if (int(hits.size()) >= MEM_SEARCH_MAX) return int(hits.size());
            hits.push_back({area, int(i), p.category, p.name, p.addressPos, p.genrePos});
        }
    }
    return int(hits.size());
}

void CMemEditor::ClrSearchList() {
    hits.clear();
    curHit = -1;
}

void CMemEditor::ClrFocusTarget() {
    if (MEM_CELL* cell = highlightGrid >= 0 ? grid[highlightGrid].Cell(highlightRow, highlightCol) : nullptr)
        cell->back = highlightBack;
    highlightGrid = highlightRow = highlightCol = -1;
}

// Colours the name cell of a hit that the grids show now.
static bool Highlight(CMemEditor& e, const ST_GRID_CELL_POS& pos) {
    MEM_CELL* cell = pos.grid >= 0 ? e.grid[pos.grid].Cell(pos.row, pos.col) : nullptr;
    if (cell == nullptr) return false;
    e.highlightBack = cell->back;
    cell->back = MEM_CLR_SEARCH;
    e.highlightGrid = pos.grid;
    e.highlightRow = pos.row;
    e.highlightCol = pos.col;
    e.ensureGrid = pos.grid;
    e.ensureRow = pos.row;
    return true;
}

int CMemEditor::SetFocusTarget(int hit) {
    if (hit < 0 || hit >= int(hits.size())) return 0;
    const MEM_SEARCH_HIT& h = hits[size_t(hit)];
    return Highlight(*this, Area(h.area).params[size_t(h.param)].addressPos) ? 1 : 0;
}

int CMemEditor::SetFocusTarget_Genre(int hit) {
    if (hit < 0 || hit >= int(hits.size())) return 0;
    const MEM_SEARCH_HIT& h = hits[size_t(hit)];
    return Highlight(*this, Area(h.area).params[size_t(h.param)].genrePos) ? 1 : 0;
}

bool CMemEditor::ShowHit(int hit) {
    if (hit < 0 || hit >= int(hits.size())) return false;
    const MEM_SEARCH_HIT h = hits[size_t(hit)];
    ClrFocusTarget();
    if (h.area != shownArea) {
        OnAreaButton(h.area);
        if (shownArea != h.area) return false;
    }
    if (dispMode == DISP_MODE_ADDRESS) return SetFocusTarget(hit) != 0;
    const auto& names = genreNames[size_t(h.area)];
    const int genre = int(std::find(names.begin(), names.end(), h.category) - names.begin());
    int tab = -1;
    for (int t = 0; t < int(tabNames.size()); ++t)
        if (GenreOfTab(h.area, t) == genre) tab = t;
    if (tab < 0) return false;
    if (tab != curTab) {
        if (!SaveInputData_Genre(shownArea, 0, curTab)) {
            ChangeErrParamsBkClr();
            RemoveGridFocus();
            platform::Message(InputErrorText(kInputError));
            return false;
        }
        curTab = tab;
        if (!CreateGrid_Genre(shownArea, curTab)) return false;
        RedoMarks();
    }
    return SetFocusTarget_Genre(hit) != 0;
}

void CMemEditor::OnBnClickedButtonTop() {
    RemoveGridFocus();
    Ctrl(IDC_BTN_CLR).enabled = Ctrl(IDC_BTN_NEXT).enabled = Ctrl(IDC_BTN_PREV).enabled = false;
    if (!StoreShownInput()) return;
    const std::string key = NormalisedName(GetSearchParam());
    if (key.empty()) return;
    ClrFocusTarget();
    if (CreateSearchList(key) == 0) {
        platform::Message(doc.variant->searchNotFound);
        return;
    }
    curHit = 0;
    ShowHit(0);
    Ctrl(IDC_BTN_CLR).enabled = true;
    Ctrl(IDC_BTN_NEXT).enabled = hits.size() > 1;
}

void CMemEditor::OnBnClickedButtonNext() {
    if (curHit + 1 >= int(hits.size())) return;
    ClrFocusTarget();
    ShowHit(++curHit);
    Ctrl(IDC_BTN_NEXT).enabled = curHit + 1 < int(hits.size());
    Ctrl(IDC_BTN_PREV).enabled = true;
}

void CMemEditor::OnBnClickedButtonPrev() {
    if (curHit <= 0) return;
    ClrFocusTarget();
    ShowHit(--curHit);
    Ctrl(IDC_BTN_PREV).enabled = curHit > 0;
    Ctrl(IDC_BTN_NEXT).enabled = true;
}

void CMemEditor::OnBnClickedButtonClr() {
    ClrFocusTarget();
    ClrSearchList();
    searchText.clear();
    searchSel = -1;
    Ctrl(IDC_BTN_NEXT).enabled = Ctrl(IDC_BTN_PREV).enabled = Ctrl(IDC_BTN_CLR).enabled = false;
}

// ---------------------------------------------------------------------------------------------------------
// Compare

const uint8_t* CMemEditor::CompBytes(int area, const ST_MEM_PARAM_INFO& p,
                                     const std::vector<uint8_t>& comp) const {
    const MEM_DOC_AREA& a = Area(area);
    int off = a.OffsetOf(p);
    if (area == flexArea_ && dispMode == DISP_MODE_GENRE && compBankOrder) {
        const int half = a.size / 2;
        off = off < half ? off + half : off - half;
    }
    return comp.data() + a.offset + off;
}

std::string CMemEditor::CompareText(int area, const ST_MEM_PARAM_INFO& p, const std::vector<uint8_t>& comp,
                                    int row) const {
    const MEM_CONV conv = ConvOf(area, p);
    const uint8_t* bytes = CompBytes(area, p, comp);
    if (dispMode == DISP_MODE_ADDRESS && conv.index) return MemIndexByteText(bytes[row], radix);
    return MemDisplayText(p, bytes, conv);
}

void CMemEditor::CompareParam() {
    if (!compareActive || compareSource < 1) return;
    const std::vector<uint8_t>& comp = compImage[compareSource - 1];
    for (const ST_MEM_PARAM_INFO& p : Area(shownArea).params) {
        const ST_GRID_CELL_POS& pos = p.addressPos;
        if (pos.grid < 0) continue;
        const int rows = IsFlexIndex(shownArea, p) ? p.size : 1;
        for (int r = 0; r < rows; ++r) {
            MEM_CELL* cell = grid[pos.grid].Cell(pos.row + r, pos.col + 1);
            if (cell == nullptr || cell->text.empty()) continue;
            if (CompareText(shownArea, p, comp, r) != cell->text) cell->back = MEM_CLR_COMPARE;
        }
    }
}

void CMemEditor::CompareParam_Genre() {
    if (!compareActive || compareSource < 1) return;
    const std::vector<uint8_t>& comp = compImage[compareSource - 1];
    for (int idx : TabParams(shownArea, curTab)) {
        const ST_MEM_PARAM_INFO& p = Area(shownArea).params[size_t(idx)];
        MEM_CELL* cell =
            p.genrePos.grid >= 0 ? grid[p.genrePos.grid].Cell(p.genrePos.row, p.genrePos.col + 1) : nullptr;
        if (cell == nullptr || cell->text.empty()) continue;
        if (CompareText(shownArea, p, comp, 0) != cell->text) cell->back = MEM_CLR_COMPARE;
    }
}

void CMemEditor::CheckCompareParamForTab() {
    for (auto& marks : compareMarks) std::fill(marks.begin(), marks.end(), 0);
    if (compareSource < 1) return;
    const std::vector<uint8_t>& comp = compImage[compareSource - 1];
    for (int area = 0; area < AreaCount(); ++area) {
        if (area == flexArea_) continue;  // Fixed and Own only
        const MEM_DOC_AREA& a = Area(area);
        for (const ST_MEM_PARAM_INFO& p : a.params) {
            if (IsReservedName(p.name) || IsFlexIndex(area, p) || p.genreIndex < 1) continue;
            const int off = a.offset + a.OffsetOf(p);
            if (std::memcmp(image.data() + off, comp.data() + off, size_t(p.size)) == 0) continue;
            const auto& names = genreNames[size_t(area)];
            const auto it = std::find(names.begin(), names.end(), std::string(p.category));
            if (it != names.end()) compareMarks[size_t(area)][size_t(it - names.begin())] = 1;
        }
    }
}

void CMemEditor::DispCompareResultToTab() { SetTabTexts(); }

void CMemEditor::ClearCompareResultToTab() {
    for (auto& marks : compareMarks) std::fill(marks.begin(), marks.end(), 0);
    SetTabTexts();
}

void CMemEditor::EndCompare() {
    compareActive = 0;
    ClearCompareResultToTab();
}

// Reads the masked areas for a compare on the port the caller opened: into the comparison image, or (base)
// into the memory image after copying it to the comparison image. 1 when the read was complete.
int CMemEditor::CompareRead(int mask, bool base) {
    // A failed read leaves both the comparison image and the user's image as they were.
    std::vector<uint8_t>& comp = compImage[compareSource - 1];
    if (!base) {
        std::vector<uint8_t> fresh(comp.size(), 0x00);
        if (!ReadFromMCU(mask, fresh.data())) return 0;
        comp = std::move(fresh);
        return 1;
    }
    const std::vector<uint8_t> before = image;
    if (!ReadFromMCU(mask, image.data())) return 0;
    comp = before;
    if (shownArea == flexArea_) FlexibleReloaded();
    EmptyCheck(shownArea);
    SaveToInternalStruct(shownArea);
    return 1;
}

static void RunCompare(CMemEditor& e, int source, int buttonId) {
    if (source == 1) e.RemoveGridFocus();
    if (!e.StoreShownInput()) return;
    CPortSession session;
    if (session.Busy()) return;
    const bool base = e.Ctrl(IDC_CHECK_COMPARE_BASE).checked != 0;
    if (session && base) e.LookAtUnit(session);  // the gauge's bytes become the image
    // This thread holds the link until the end: every box goes through MemLinkBox.
    if (const int step = session ? e.EnterBootBracket() : 1) {
        MemLinkBox(step == 1 ? kComPortCantOpen : step == 2 ? kPecDisableFailed : kBootEntryFailed);
        return;
    }
    const int previousSource = e.compareSource;
    e.compareSource = source;
    if (e.CompareRead(e.TargetMask(), base)) {
        e.compareActive = 1;
        e.UpdateFlexibleComp();
        e.ShowValues();
        e.CheckCompareParamForTab();
        e.RedoMarks();
    } else {
        if (e.compareActive) e.compareSource = previousSource;
        MemLinkBox(kCompareReadFailure);
    }
    if (theApp.autoEscape == 1 && !Flash.EscapeFlashUpdateMode()) MemLinkBox(kEscapeFailed);
    MemLinkBox(kCompareFinish, platform::Icon::Information);
    e.Ctrl(buttonId).enabled = false;
}

void CMemEditor::OnBnClickedButtonCompare() { RunCompare(*this, 1, IDC_BTN_COMPARE); }

void CMemEditor::OnBnClickedButtonAnother() { RunCompare(*this, 2, IDC_BTN_ANOTHER); }

// ---------------------------------------------------------------------------------------------------------
// Import marks

void CMemEditor::ClearImportResult(int area) {
    if (area < 0 || area >= AreaCount()) return;
    for (ST_MEM_PARAM_INFO& p : Area(area).params) p.importMatched = 0;
}

void CMemEditor::CheckNewParamByImport(int area) {
    importMissing.clear();
    if (area < 0 || area >= AreaCount()) return;
    const auto& params = Area(area).params;
    for (size_t i = 0; i < params.size(); ++i) {
        const ST_MEM_PARAM_INFO& p = params[i];
        if (p.importMatched || std::strcmp(p.name, "Reserved") == 0) continue;
        importMissing.push_back({area, int(i), p.category, p.name, p.addressPos, p.genrePos});
    }
    importActive = importMissing.empty() ? 0 : 1;
    CheckNewParamCategoryByImport(area);
}

void CMemEditor::CheckNewParamCategoryByImport(int area) {
    for (auto& marks : importMarks) std::fill(marks.begin(), marks.end(), 0);
    const auto& names = genreNames[size_t(area)];
    for (const MEM_SEARCH_HIT& m : importMissing) {
        const auto it = std::find(names.begin(), names.end(), m.category);
        if (it != names.end()) importMarks[size_t(area)][size_t(it - names.begin())] = 1;
    }
}

static void PaintRows(MEM_GRID& g, int row, int rows) {
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < g.cols; ++c)
            if (MEM_CELL* cell = g.Cell(row + r, c)) cell->back = MEM_CLR_IMPORT_MISSING;
}

void CMemEditor::DispNewParamByImport() {
    if (!importActive) return;
    for (const MEM_SEARCH_HIT& m : importMissing) {
        if (m.area != shownArea) continue;
        const ST_MEM_PARAM_INFO& p = Area(m.area).params[size_t(m.param)];
        if (p.addressPos.grid >= 0) PaintRows(grid[p.addressPos.grid], p.addressPos.row, p.size);
    }
}

void CMemEditor::DispNewParamByImport_Genre() {
    if (!importActive) return;
    const std::vector<int> shown = TabParams(shownArea, curTab);
    for (const MEM_SEARCH_HIT& m : importMissing) {
        if (m.area != shownArea || std::find(shown.begin(), shown.end(), m.param) == shown.end()) continue;
        const ST_MEM_PARAM_INFO& p = Area(m.area).params[size_t(m.param)];
        if (p.genrePos.grid >= 0) PaintRows(grid[p.genrePos.grid], p.genrePos.row, 1);
    }
}

void CMemEditor::DispNewParamInfoToTab() { SetTabTexts(); }

void CMemEditor::ClearNewParamInfoFromTab() {
    for (auto& marks : importMarks) std::fill(marks.begin(), marks.end(), 0);
    SetTabTexts();
}

void CMemEditor::EndImportResult() {
    importActive = 0;
    importMissing.clear();
    ClearNewParamInfoFromTab();
}

// ---------------------------------------------------------------------------------------------------------
// Clipboard keys

bool CMemEditor::ClipboardKey(char key) {
    key = char(std::toupper(static_cast<unsigned char>(key)));
    if (key != 'C' && key != 'V' && key != 'X') return false;
    platform::Ui& ui = platform::CurrentUi();
    MEM_CELL* cell = focusGrid >= 0 ? grid[focusGrid].Cell(focusRow, focusCol) : nullptr;
    if (cell != nullptr) {
        if (cell->readOnly || cell->header) return false;
        if (key == 'C' || key == 'X') ui.SetClipboardText(cell->text);
        if (key == 'X') cell->text.clear();
        if (key == 'V') cell->text = ui.ClipboardText().substr(0, 511);
        RemoveGridFocus();
        return true;
    }
    if (key == 'C' || key == 'X') ui.SetClipboardText(GetSearchParam());
    if (key == 'X') {
        if (searchSel >= 0)
            searchSel = -1;
        else
            searchText.clear();
    }
    if (key == 'V') {
        searchText = ui.ClipboardText().substr(0, 511);
        searchSel = -1;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Bit detail

// The bit model edits a 16-bit text; it is exact only where the cell shows the raw number.
static bool BitDetailExact(const ST_MEM_PARAM_INFO& p, const MEM_CONV& c) {
    if (!p.bitNamesFlag || c.index || p.size < 1 || p.size > 4) return false;
    if (p.disp == DISP_HEX || p.disp == DISP_S_NUMBER) return true;
    return p.disp == DISP_U_NUMBER && (c.empty || !MemIsMah(p));
}

void CMemEditor::MemoryDetail() {
    if (focusGrid < 0) return;
    const bool addressView = dispMode == DISP_MODE_ADDRESS;
    MEM_DOC_AREA& a = Area(shownArea);
    ST_MEM_PARAM_INFO* found = nullptr;
    std::vector<int> candidates;
    if (addressView) {
        for (size_t i = 0; i < a.params.size(); ++i) candidates.push_back(int(i));
    } else {
        candidates = TabParams(shownArea, curTab);
    }
    for (int idx : candidates) {
        ST_MEM_PARAM_INFO& p = a.params[size_t(idx)];
        const ST_GRID_CELL_POS& pos = addressView ? p.addressPos : p.genrePos;
        if (pos.grid == focusGrid && pos.row == focusRow && pos.col + 1 == focusCol) {
            found = &p;
            break;
        }
    }
    if (found == nullptr) return;
    ST_MEM_PARAM_INFO& p = *found;
    const MEM_CONV conv = ConvOf(shownArea, p);
    if (!BitDetailExact(p, conv)) return;
    const ST_GRID_CELL_POS& pos = addressView ? p.addressPos : p.genrePos;
    MEM_CELL* cell = grid[pos.grid].Cell(pos.row, pos.col + 1);
    if (cell == nullptr || cell->readOnly) return;

    // The number the cell stands for: the image's while unedited, else the typed text.
    std::vector<uint8_t> bytes(ParamBytes(shownArea, p), ParamBytes(shownArea, p) + p.size);
    if (cell->Edited() && !cell->text.empty()) {
        const ENTRY_RESULT r = MemEnterCell(p, cell->text, conv, bytes.data());
        if (r.outcome != ENTRY_OUTCOME::Stored) {
            refusedInput = {RefusedEntry(shownArea, p, p.name, cell->text, r)};
            platform::Message(InputErrorText(kInputError));
            return;
        }
    }
    const uint32_t raw = MemValue(bytes.data(), p.size);
    const uint32_t mask = p.size == 1 ? 0xFF : 0xFFFF;
    char value[32];
    std::snprintf(value, sizeof value, p.size == 1 ? "%02X" : "%04X", raw & mask);
    ST_BIT_INFO info;
    info.wide = p.size == 1 ? 0 : 1;
    info.value = value;
    info.name = p.name;
    std::memcpy(info.bitNames, p.bitNames, sizeof info.bitNames);
    if (RunBitDetail(info) == 1) {
        const uint32_t bits = uint32_t(platform::ParseInt(value, 16)) & mask;
        // Bits above the dialog's 16 keep their state.
        MemStoreValue(bytes.data(), p.size, int64_t((raw & ~mask) | bits));
        cell->text = MemDisplayText(p, bytes.data(), conv);
    }
    RemoveGridFocus();
}

int CMemEditor::RunBitDetail(ST_BIT_INFO& info) {
    if (bitDetailAnswer == 0) return 0;
    CBitDetailModel model(info);
    model.OnInitDialog();
    return model.OnBnClickedSave() ? 1 : 0;
}
