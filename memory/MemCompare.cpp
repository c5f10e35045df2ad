// The compare with the gauge's bytes and the marks of an import: which cells and tabs differ, and which
// parameters a parameter file did not hold.
#include <algorithm>
#include <cstring>

#include "app/TVK_RAZA2App.h"
#include "link/Flash.h"
#include "link/PortSession.h"
#include "memory/MemEditor.h"
#include "platform/Ui.h"

// ---------------------------------------------------------------------------------------------------------
// Compare

const uint8_t* CMemEditor::CompBytes(int area, const ST_MEM_PARAM_INFO& p,
                                     const std::vector<uint8_t>& comp) const {
    // A parameter's comparison bytes sit at the area's offset plus the parameter's offset within
    // the area. For the Flexible area in genre display with compBankOrder set, the two halves
    // swap. With size 2048, offset 100 reads from 1124, and 1124 reads from 100.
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
    // In address display an index record shows one byte per grid row, so row picks the byte.
    // Otherwise the whole text is built exactly as a cell shows it, so that a plain string compare
    // finds differences.
    if (dispMode == DISP_MODE_ADDRESS && conv.index) return MemIndexByteText(bytes[row], radix);
    return MemDisplayText(p, bytes, conv);
}

void CMemEditor::CompareParam() {
    // A compareSource of 1 or 2 picks compImage[0] or compImage[1]; below 1, nothing is marked.
    if (!compareActive || compareSource < 1) return;
    const std::vector<uint8_t>& comp = compImage[compareSource - 1];
    for (const ST_MEM_PARAM_INFO& p : Area(shownArea).params) {
        const ST_GRID_CELL_POS& pos = p.addressPos;
        if (pos.grid < 0) continue;
        // A Flexible index record spans p.size rows of one byte each, and each row is compared on
        // its own. Empty cells and missing cells are skipped.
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
    // Marks are cleared first so that the tabs show none when no source is set.
    for (auto& marks : compareMarks) std::fill(marks.begin(), marks.end(), 0);
    if (compareSource < 1) return;
    const std::vector<uint8_t>& comp = compImage[compareSource - 1];
    for (int area = 0; area < AreaCount(); ++area) {
        if (area == flexArea_) continue;  // Fixed and Own only
        const MEM_DOC_AREA& a = Area(area);
        for (const ST_MEM_PARAM_INFO& p : a.params) {
            // Reserved records, Flexible index records and records without a genre (genreIndex
            // below 1) never mark a tab. A record differing in any byte marks the tab whose name
            // equals its category; a category that has no tab marks nothing.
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
    // For a base compare, the image from before the read becomes the comparison, so the user's
    // edits are compared against the gauge's bytes now in the image. The shown area is then
    // rechecked and stored from the new image.
    const std::vector<uint8_t> before = image;
    if (!ReadFromMCU(mask, image.data())) return 0;
    comp = before;
    if (shownArea == flexArea_) FlexibleReloaded();
    EmptyCheck(shownArea);
    SaveToInternalStruct(shownArea);
    return 1;
}

// Both compare buttons share this routine: source 1 fills compImage[0] and source 2 fills
// compImage[1]. The shown tab's input is stored first; if it is refused, or the port is busy,
// nothing happens. A nonzero EnterBootBracket step picks the message: 1 means the port did not
// open, 2 means PEC disable failed, anything else is a boot-entry failure. Without an open session
// the step is taken as 1.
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
        // On a failed read, an active compare gets its previous source back so its marks still
        // match; with no compare active, the new source is kept.
        if (e.compareActive) e.compareSource = previousSource;
        MemLinkBox(kCompareReadFailure);
    }
    if (theApp.autoEscape == 1 && !Flash.EscapeFlashUpdateMode()) MemLinkBox(kEscapeFailed);
    MemLinkBox(kCompareFinish, platform::Icon::Information);
    // The button is disabled after any run that got this far, whatever the outcome.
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
        // Each non-Reserved parameter the import did not match is listed with its grid positions.
        // importActive is set only when the list is not empty, and the tab marks are then derived
        // from that list.
        if (p.importMatched || std::strcmp(p.name, "Reserved") == 0) continue;
        importMissing.push_back({area, int(i), p.category, p.name, p.addressPos, p.genrePos});
    }
    importActive = importMissing.empty() ? 0 : 1;
    CheckNewParamCategoryByImport(area);
}

void CMemEditor::CheckNewParamCategoryByImport(int area) {
    // Marks of every area are cleared, but only the given area's tabs are set, since importMissing
    // holds that area's records only.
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
        // In address display, a missing record's whole block of p.size rows is painted across
        // every column of its grid.
        if (p.addressPos.grid >= 0) PaintRows(grid[p.addressPos.grid], p.addressPos.row, p.size);
    }
}

void CMemEditor::DispNewParamByImport_Genre() {
    if (!importActive) return;
    const std::vector<int> shown = TabParams(shownArea, curTab);
    for (const MEM_SEARCH_HIT& m : importMissing) {
        // Only records that TabParams lists for the current tab are painted, each on its single
        // genre row.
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
