// The view's handlers: start, area and display-mode switches, radix, tabs, search, clipboard keys and the
// bit detail.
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

// Case-insensitive prefix test. A prefix longer than the text never matches, and an empty prefix
// always does.
bool StartsWithNoCase(const std::string& text, const std::string& prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(text[i])) !=
            std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

// Strict case-insensitive ordering, so names that differ only in case compare as equal. It keeps
// the search list sorted for upper_bound.
bool LessNoCase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) < std::tolower(static_cast<unsigned char>(y));
    });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Start

void CMemEditor::BuildSearchList() {
    // Rebuilds the sorted name list from every area. It skips "Reserved" and any name that a
    // listed entry already begins with, case ignored. With "SpeedLimit" listed, "speed" is
    // skipped, but "SpeedLimitMax" is still added after it, so the result depends on parameter
    // order.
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
    // Indices into the old list no longer apply, so no entry stays picked.
    searchSel = -1;
}

// Each area button gets its caption. Only the fixed area, which is shown first, starts with its
// button disabled.
void CMemEditor::OnInitialUpdate() {
    for (int area = 0; area < AreaCount(); ++area) {
        MEM_CTRL& b = Ctrl(Area(area).desc->buttonId);
        b.caption = Area(area).desc->caption;
        b.enabled = area != DISP_VIEW_FIXED;
    }
    shownArea = DISP_VIEW_FIXED;
    radix = RADIX_DEC;
    Ctrl(IDC_COMBO_DISP_BASE).checked = RADIX_DEC;
    // The category tables come first because the compare and import marks get one zeroed flag per
    // category name of each area.
    BuildGenreTables();
    for (int area = 0; area < AreaCount(); ++area) {
        compareMarks[size_t(area)].assign(genreNames[size_t(area)].size(), 0);
        importMarks[size_t(area)].assign(genreNames[size_t(area)].size(), 0);
    }
    BuildSearchList();
    // Search navigation, compare and both write buttons stay off until a search or a read enables
    // them.
    for (int id : std::initializer_list<int>{IDC_BTN_NEXT, IDC_BTN_PREV, IDC_BTN_CLR, IDC_BTN_COMPARE,
                                             IDC_BTN_ANOTHER, IDC_BTN_WRITE_MCU, IDC_BTN_WRITE_MOT})
        Ctrl(id).enabled = false;
    // Nothing is read yet: every unit has no source, and every unit and block counts as empty.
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
    // Starting in address mode with its grid built sends SwitchToGenre through EnterMode's
    // mode-change path. That path stores the shown input and maps the Flexible banks for the
    // category view.
    CreateGrid(shownArea);
    SwitchToGenre();
    // A flexible area with at most one parameter loses its button, and the fixed and own area
    // buttons are moved by 30 in opposite directions.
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
        // The four search buttons take the variant's captions in the order TOP, PREV, NEXT, CLR.
        const int search[] = {IDC_BTN_TOP, IDC_BTN_PREV, IDC_BTN_NEXT, IDC_BTN_CLR};
        for (int i = 0; i < 4; ++i) Ctrl(search[i]).caption = single->searchCaptions[i];
    }
}

// ---------------------------------------------------------------------------------------------------------
// Tabs

// The Flexible tabs of the category view, the current record's tab selected.
void CMemEditor::ShowCurrentFlexTab() {
    // Only the category view of the flexible area has record tabs.
    if (dispMode != DISP_MODE_GENRE || shownArea != flexArea_) return;
    RebuildTabs();
    // Selects the current record's tab, clamped to the last one. With 3 tabs and flexCurIndex 5
    // this gives tab 2; with no effective records it gives tab 0.
    curTab = flexEffective > 0 ? std::min(flexCurIndex, int(tabNames.size()) - 1) : 0;
}

void CMemEditor::RebuildTabs() {
    // Tab names depend on the mode: one "Address" tab, one tab per effective Flexible record, or
    // the shown area's category names.
    tabNames.clear();
    if (dispMode == DISP_MODE_ADDRESS) {
        tabNames.push_back("Address");
    } else if (shownArea == flexArea_) {
        const auto& names = genreNames[size_t(flexArea_)];
        for (int t = 0; t < flexEffective; ++t) {
            const int g = FlexTabGenre(t);
            // A record whose category index falls outside the name table shows its 1-based number:
            // index 4 with three names gives "5".
            std::string name = g >= 0 && g < int(names.size()) ? names[size_t(g)] : std::to_string(g + 1);
            // The last effective record is marked as the latest.
            if (t == flexEffective - 1) name += "(Latest)";
            tabNames.push_back(name);
        }
        // With no effective record, a single placeholder tab is shown.
        if (tabNames.empty()) tabNames.push_back("Flexible Data");
    } else {
        const auto& names = genreNames[size_t(shownArea)];
        // An area without categories has no tab (an unnamed one would promise a category).
        tabNames.assign(names.begin(), names.end());
    }
    // A tab index beyond the new list falls back to 0; this also happens when the list is empty.
    if (curTab >= int(tabNames.size())) curTab = 0;
    SetTabTexts();
}

void CMemEditor::SetTabTexts() {
    // Display texts start as the plain names; only the category view adds marks.
    tabTexts = tabNames;
    if (dispMode != DISP_MODE_GENRE) return;
    for (size_t t = 0; t < tabTexts.size(); ++t) {
        const int g = GenreOfTab(shownArea, int(t));
        // Tabs that map to no category get no mark.
        if (g < 0) continue;
        const auto& imp = importMarks[size_t(shownArea)];
        const auto& cmp = compareMarks[size_t(shownArea)];
        // An import difference prefixes "**" and a compare difference appends "*". A tab "Motor"
        // with both reads "**Motor*".
        if (importActive && g < int(imp.size()) && imp[size_t(g)]) tabTexts[t] = "**" + tabTexts[t];
        if (compareActive && g < int(cmp.size()) && cmp[size_t(g)]) tabTexts[t] += "*";
    }
}

// The common part of both display-mode switches: coming from the other mode, store its input and map the
// Flexible banks for the new one; then the mode, its tabs and the two buttons. false: the input was refused.
bool CMemEditor::EnterMode(int mode) {
    if (dispMode != mode) {
        // A refused store leaves the mode, the tabs and the grid as they were.
        if (!StoreShownInput(true)) return false;
        SetFlexData(mode == DISP_MODE_GENRE ? DISP_TYPE_GENRE : DISP_TYPE_ADDRESS);
        // The input of a non-flexible area is saved into its internal structure before the mode
        // changes.
        if (shownArea != flexArea_) SaveToInternalStruct(shownArea);
    }
    dispMode = mode;
    // The first tab is selected even when the mode does not change; callers pick another tab
    // afterwards.
    curTab = 0;
    RebuildTabs();
    Ctrl(IDC_BTN_GENRE).enabled = mode != DISP_MODE_GENRE;
    Ctrl(IDC_BTN_ADDRESS).enabled = mode != DISP_MODE_ADDRESS;
    return true;
}

bool CMemEditor::SwitchToGenre() {
    if (!EnterMode(DISP_MODE_GENRE)) return false;
    // In the Flexible area, a new document opens on its latest record and otherwise on the current
    // record, clamped to the tab count.
    if (shownArea == flexArea_ && flexEffective > 0)
        curTab = std::min(doc.flexibleNew ? flexEffective - 1 : flexCurIndex, int(tabNames.size()) - 1);
    if (!CreateGrid_Genre(shownArea, curTab)) {
        platform::Message(kCreateGridErrorMode);
        return false;
    }
    // A rebuilt grid loses its colours, so the compare, import and search marks are applied again.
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
    // A click on the mode already shown does nothing, so the grid is not rebuilt and the tab is
    // kept.
    if (dispMode != DISP_MODE_GENRE) SwitchToGenre();
}

void CMemEditor::OnBnClickedButtonAddress() {
    if (dispMode != DISP_MODE_ADDRESS) SwitchToAddress();
}

void CMemEditor::OnAreaButton(int area) {
    // Out-of-range areas and the area already shown are ignored.
    if (area < 0 || area >= AreaCount() || area == shownArea) return;
    RemoveGridFocus();
    // An area with no size whose descriptor carries a message only shows that message; the view
    // stays on the current area.
    if (Area(area).size <= 0 && Area(area).desc->undefinedMessage != nullptr) {
        platform::Message(Area(area).desc->undefinedMessage);
        return;
    }
    // The current area's input must be accepted before leaving it.
    if (!StoreShownInput()) return;
    // The search highlight refers to cells of grids about to be replaced, so its colour is
    // restored first.
    ClrFocusTarget();
    // Every area button except the new one is enabled.
    for (int a = 0; a < AreaCount(); ++a) Ctrl(Area(a).desc->buttonId).enabled = a != area;
    shownArea = area;
    // In the address view only the tabs and grid change. In the category view SwitchToGenre
    // rebuilds the grid and picks the Flexible record tab, and it stores no input again because
    // the mode is unchanged.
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
    // The same radix, or a single-area variant, needs nothing.
    if (newRadix == radix || doc.variant->single != nullptr) return;
    // Input typed under the old radix must be parsed with it before the values are shown in the
    // new one.
    if (!StoreShownInput(true)) {
        Ctrl(IDC_COMBO_DISP_BASE).checked = radix;  // the previous selection comes back
        return;
    }
    radix = newRadix;
    Ctrl(IDC_COMBO_DISP_BASE).checked = radix;
    // Values are redrawn in the new radix, then the marks are restored.
    ShowValues();
    RedoMarks();
}

bool CMemEditor::OnSelChangingTab() {
    // An open cell editor is committed first so its text is part of what gets saved.
    EndEdit();
    if (dispMode != DISP_MODE_GENRE) return true;
    // Leaving a category tab saves its input. On refusal the offending cells are coloured, and
    // returning false keeps the tab.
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
    // Only the category view switches grids by tab; out-of-range indices are ignored.
    if (dispMode != DISP_MODE_GENRE || tab < 0 || tab >= int(tabNames.size())) return;
    // The highlight's saved colour belongs to the old grid, so it is restored before the rebuild.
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
    // The search cell is painted again at its stored position. highlightBack still holds the
    // colour saved when the cell was first highlighted.
    if (MEM_CELL* cell = highlightGrid >= 0 ? grid[highlightGrid].Cell(highlightRow, highlightCol) : nullptr)
        cell->back = MEM_CLR_SEARCH;
}

// ---------------------------------------------------------------------------------------------------------
// Search

std::string CMemEditor::GetSearchParam() const {
    // A picked list entry wins over the typed text; an invalid selection falls back to the text.
    if (searchSel >= 0 && searchSel < int(searchList.size())) return searchList[size_t(searchSel)];
    return searchText;
}

int CMemEditor::CreateSearchList(const std::string& key) {
    // Previous hits and the current hit index are dropped.
    ClrSearchList();
    for (int area = 0; area < AreaCount(); ++area) {
        const auto& params = Area(area).params;
        for (size_t i = 0; i < params.size(); ++i) {
            const ST_MEM_PARAM_INFO& p = params[i];
            if (std::strcmp(p.name, "Reserved") == 0) continue;
            // key must already be normalised: it is matched as a substring of each parameter's
            // normalised name.
            if (NormalisedName(p.name).find(key) == std::string::npos) continue;
            if (area == flexArea_) {
                // In the Flexible area the category is a record number. With 2 effective records,
                // categories "1" and "2" match and "3" does not; with none, only record 1 matches.
                const int record = platform::ParseInt(p.category);
                if (flexEffective > 0 ? record > flexEffective : record != 1) continue;
            }
            // At MEM_SEARCH_MAX hits the scan stops and returns the capped count.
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
    // Restores the colour saved by Highlight. The -1 indices make the next clear and RedoMarks
    // leave cells alone.
    if (MEM_CELL* cell = highlightGrid >= 0 ? grid[highlightGrid].Cell(highlightRow, highlightCol) : nullptr)
        cell->back = highlightBack;
    highlightGrid = highlightRow = highlightCol = -1;
}

// Colours the name cell of a hit that the grids show now.
static bool Highlight(CMemEditor& e, const ST_GRID_CELL_POS& pos) {
    // Grid -1 means the parameter has no cell in the current grids; then nothing changes and false
    // is returned.
    MEM_CELL* cell = pos.grid >= 0 ? e.grid[pos.grid].Cell(pos.row, pos.col) : nullptr;
    if (cell == nullptr) return false;
    // The original colour is kept so ClrFocusTarget can restore it.
    e.highlightBack = cell->back;
    cell->back = MEM_CLR_SEARCH;
    e.highlightGrid = pos.grid;
    e.highlightRow = pos.row;
    e.highlightCol = pos.col;
    // The view scrolls to this row on its next refresh.
    e.ensureGrid = pos.grid;
    e.ensureRow = pos.row;
    return true;
}

int CMemEditor::SetFocusTarget(int hit) {
    if (hit < 0 || hit >= int(hits.size())) return 0;
    const MEM_SEARCH_HIT& h = hits[size_t(hit)];
    // Uses the address-view position of the hit's parameter and returns 1 when a cell was
    // highlighted.
    return Highlight(*this, Area(h.area).params[size_t(h.param)].addressPos) ? 1 : 0;
}

int CMemEditor::SetFocusTarget_Genre(int hit) {
    if (hit < 0 || hit >= int(hits.size())) return 0;
    const MEM_SEARCH_HIT& h = hits[size_t(hit)];
    // Same as SetFocusTarget, but uses the parameter's category-view position.
    return Highlight(*this, Area(h.area).params[size_t(h.param)].genrePos) ? 1 : 0;
}

bool CMemEditor::ShowHit(int hit) {
    if (hit < 0 || hit >= int(hits.size())) return false;
    const MEM_SEARCH_HIT h = hits[size_t(hit)];
    ClrFocusTarget();
    // A hit in another area goes through the area button path. If that is refused, the view stays
    // and the hit is not shown.
    if (h.area != shownArea) {
        OnAreaButton(h.area);
        if (shownArea != h.area) return false;
    }
    if (dispMode == DISP_MODE_ADDRESS) return SetFocusTarget(hit) != 0;
    const auto& names = genreNames[size_t(h.area)];
    // Finds the category index by name. A name that is not found gives names.size(), which matches
    // no tab.
    const int genre = int(std::find(names.begin(), names.end(), h.category) - names.begin());
    int tab = -1;
    // The loop keeps the last tab that maps to the category.
    for (int t = 0; t < int(tabNames.size()); ++t)
        if (GenreOfTab(h.area, t) == genre) tab = t;
    if (tab < 0) return false;
    if (tab != curTab) {
        // Changing tab to reach a hit needs the same input save as a tab click.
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
    // Navigation goes off first, so a refused store, an empty key or a failed search leaves it
    // disabled.
    Ctrl(IDC_BTN_CLR).enabled = Ctrl(IDC_BTN_NEXT).enabled = Ctrl(IDC_BTN_PREV).enabled = false;
    if (!StoreShownInput()) return;
    // An empty normalised key ends the search without a message.
    const std::string key = NormalisedName(GetSearchParam());
    if (key.empty()) return;
    ClrFocusTarget();
    if (CreateSearchList(key) == 0) {
        platform::Message(doc.variant->searchNotFound);
        return;
    }
    // The first hit is shown. NEXT is enabled only when there is a second hit, and PREV stays off.
    curHit = 0;
    ShowHit(0);
    Ctrl(IDC_BTN_CLR).enabled = true;
    Ctrl(IDC_BTN_NEXT).enabled = hits.size() > 1;
}

void CMemEditor::OnBnClickedButtonNext() {
    // At the last hit nothing happens.
    if (curHit + 1 >= int(hits.size())) return;
    ClrFocusTarget();
    ShowHit(++curHit);
    // NEXT goes off on reaching the last hit; PREV is on because a hit now lies behind.
    Ctrl(IDC_BTN_NEXT).enabled = curHit + 1 < int(hits.size());
    Ctrl(IDC_BTN_PREV).enabled = true;
}

void CMemEditor::OnBnClickedButtonPrev() {
    // At the first hit nothing happens.
    if (curHit <= 0) return;
    ClrFocusTarget();
    ShowHit(--curHit);
    Ctrl(IDC_BTN_PREV).enabled = curHit > 0;
    Ctrl(IDC_BTN_NEXT).enabled = true;
}

void CMemEditor::OnBnClickedButtonClr() {
    // Clears the highlight, the hits, the typed text and the selection, and disables all three
    // navigation buttons.
    ClrFocusTarget();
    ClrSearchList();
    searchText.clear();
    searchSel = -1;
    Ctrl(IDC_BTN_NEXT).enabled = Ctrl(IDC_BTN_PREV).enabled = Ctrl(IDC_BTN_CLR).enabled = false;
}

// ---------------------------------------------------------------------------------------------------------
// Clipboard keys

bool CMemEditor::ClipboardKey(char key) {
    // Keys are compared case-insensitively. Anything but C, V or X returns false so the caller
    // lets the key through.
    key = char(std::toupper(static_cast<unsigned char>(key)));
    if (key != 'C' && key != 'V' && key != 'X') return false;
    platform::Ui& ui = platform::CurrentUi();
    MEM_CELL* cell = focusGrid >= 0 ? grid[focusGrid].Cell(focusRow, focusCol) : nullptr;
    if (cell != nullptr) {
        // Read-only and header cells refuse clipboard keys.
        if (cell->readOnly || cell->header) return false;
        // C copies the cell text, X copies it and then empties it, and V replaces it with the text
        // from PastedText(511).
        if (key == 'C' || key == 'X') ui.SetClipboardText(cell->text);
        if (key == 'X') cell->text.clear();
        if (key == 'V') cell->text = platform::PastedText(511);
        RemoveGridFocus();
        return true;
    }
    // With no focused cell the search box is used, and C or X copies the picked or typed name.
    if (key == 'C' || key == 'X') ui.SetClipboardText(GetSearchParam());
    if (key == 'X') {
        // X clears the picked entry if there is one, otherwise the typed text.
        if (searchSel >= 0)
            searchSel = -1;
        else
            searchText.clear();
    }
    if (key == 'V') {
        // A paste always becomes typed text and drops any picked entry.
        searchText = platform::PastedText(511);
        searchSel = -1;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------------
// Bit detail

// The bit model edits a 16-bit text; it is exact only where the cell shows the raw number.
static bool BitDetailExact(const ST_MEM_PARAM_INFO& p, const MEM_CONV& c) {
    // Requires bit names, a non-indexed conversion and 1 to 4 bytes. Hex and signed cells qualify;
    // unsigned ones qualify only when the conversion is empty or MemIsMah is false.
    if (!p.bitNamesFlag || c.index || p.size < 1 || p.size > 4) return false;
    if (p.disp == DISP_HEX || p.disp == DISP_S_NUMBER) return true;
    return p.disp == DISP_U_NUMBER && (c.empty || !MemIsMah(p));
}

void CMemEditor::MemoryDetail() {
    // Needs a focused cell.
    if (focusGrid < 0) return;
    const bool addressView = dispMode == DISP_MODE_ADDRESS;
    MEM_DOC_AREA& a = Area(shownArea);
    ST_MEM_PARAM_INFO* found = nullptr;
    // The address view searches all parameters of the area, the category view only those of the
    // current tab.
    std::vector<int> candidates;
    if (addressView) {
        for (size_t i = 0; i < a.params.size(); ++i) candidates.push_back(int(i));
    } else {
        candidates = TabParams(shownArea, curTab);
    }
    for (int idx : candidates) {
        ST_MEM_PARAM_INFO& p = a.params[size_t(idx)];
        const ST_GRID_CELL_POS& pos = addressView ? p.addressPos : p.genrePos;
        // The recorded position is the name cell and the value sits one column to its right, so
        // the focused column must be pos.col + 1.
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
    // Edited text is parsed into the copy first. A refusal records the entry in refusedInput,
    // shows the error and opens no dialog.
    if (cell->Edited() && !cell->text.empty()) {
        const ENTRY_RESULT r = MemEnterCell(p, cell->text, conv, bytes.data());
        if (r.outcome != ENTRY_OUTCOME::Stored) {
            refusedInput = {RefusedEntry(shownArea, p, p.name, cell->text, r)};
            platform::Message(InputErrorText(kInputError));
            return;
        }
    }
    const uint32_t raw = MemValue(bytes.data(), p.size);
    // The dialog covers 8 bits for a one-byte parameter and 16 bits for larger sizes.
    const uint32_t mask = p.size == 1 ? 0xFF : 0xFFFF;
    char value[32];
    // The value text is 2 or 4 hex digits: 4 bytes holding 0x12345678 give "5678".
    std::snprintf(value, sizeof value, p.size == 1 ? "%02X" : "%04X", raw & mask);
    ST_BIT_INFO info;
    info.wide = p.size == 1 ? 0 : 1;
    info.value = value;
    info.name = p.name;
    std::memcpy(info.bitNames, p.bitNames, sizeof info.bitNames);
    if (RunBitDetail(info) == 1) {
        // A saved value is parsed back as hex. With raw 0x12345678 and "00FF", the store receives
        // 0x123400FF.
        const uint32_t bits = uint32_t(platform::ParseInt(value, 16)) & mask;
        // Bits above the dialog's 16 keep their state.
        MemStoreValue(bytes.data(), p.size, int64_t((raw & ~mask) | bits));
        // Only the copied bytes change, not the image; the cell text is regenerated from them.
        cell->text = MemDisplayText(p, bytes.data(), conv);
    }
    RemoveGridFocus();
}

int CMemEditor::RunBitDetail(ST_BIT_INFO& info) {
    // When bitDetailAnswer is 0, this returns 0 without running the model. Otherwise the model is
    // initialised and saved, and 1 means the save succeeded. CMemView has its own RunBitDetail
    // that shows the dialog.
    if (bitDetailAnswer == 0) return 0;
    CBitDetailModel model(info);
    model.OnInitDialog();
    return model.OnBnClickedSave() ? 1 : 0;
}
