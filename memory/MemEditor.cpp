// The editor's own part: what the view does around a transfer or a file (the buttons that start them and
// the grids, marks and buttons afterwards), and the thread procedures.
#include "memory/MemEditor.h"

#include <string>
#include <vector>

#include "app/TVK_RAZA2App.h"
#include "link/Flash.h"
#include "memory/MemFileKinds.h"
#include "platform/AppFolder.h"
#include "platform/Files.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

// One compare-mark set and one import-mark set per area, indexed like the document's areas.
CMemEditor::CMemEditor(CMemDoc& document) : CMemFiles(document) {
    compareMarks.assign(size_t(AreaCount()), {});
    importMarks.assign(size_t(AreaCount()), {});
}

// The worker runs the editor's transfer: it ends before anything of the editor goes.
CMemEditor::~CMemEditor() { worker.Join(); }

// Thread procedures: each only forwards to the editor's run method.
int ReadProcess(CMemEditor* view) { return view->RunReadProcess(); }
int ReadProcessNormal(CMemEditor* view) { return view->RunReadProcessNormal(); }
int WriteProcess(CMemEditor* view) { return view->RunWriteProcess(); }

// ---------------------------------------------------------------------------------------------------------
// Reading

void CMemEditor::OnBnClickedButtonReadMcu() {
    RemoveGridFocus();
    // Each check can refuse, and a refusal returns before the transfer counters are reset.
    if (!RunStopLoggingGuard(false)) return;
    const int mask = TargetMask();
    if (mask == 0) {
        platform::Message(kTargetNotSelected);
        return;
    }
    transfer.totalSize = 0;
    transfer.read.bytesDone = 0;
    const std::string option = platform::GetProfileString(theApp.iniPath, "OPTIONS", "FLASH_NORMAL", "0", 1);
    // The read mode comes from FLASH_NORMAL in the profile: "1" gives 1, "2" gives 2, anything
    // else 0. A variant without normalRead always reads in mode 0.
    readMode = !doc.variant->normalRead ? 0 : option == "1" ? 1 : option == "2" ? 2 : 0;
    // Mode 2 on a calibration area needs a Yes and then falls back to the ordinary read (mode 0);
    // any other answer cancels the read.
    if (readMode == 2 && Area(shownArea).desc->calibration) {
        if (platform::Ask(kFlashNormalOwnQuestion, "Confirmation", platform::Buttons::YesNo,
                          platform::Icon::Warning) != platform::Answer::Yes) {
            MemLinkBox(kProcessingCancelled, platform::Icon::Information);
            return;
        }
        readMode = 0;
    }
    transferMask = mask;
    // Mode 0 runs RunReadProcess, the others RunReadProcessNormal. A negative result returns
    // without the finishing steps; otherwise FinishRead gets lastExitCode.
    if (RunTransfer(MEM_TIMER_READ,
                    readMode == 0 ? &CMemEditor::RunReadProcess : &CMemEditor::RunReadProcessNormal) < 0)
        return;
    FinishRead(lastExitCode);
}

void CMemEditor::FinishRead(int exitCode) {
    const bool ok = exitCode == THREAD_EXIT_SUCCESS;
    // The Flexible records are reloaded only after a successful read whose target mask includes
    // the Flexible area's bit.
    if (ok && flexArea_ >= 0 && (transferMask & (1 << flexArea_)) != 0) FlexibleReloaded();
    // Keeps curTab inside the tab list before the grids are rebuilt.
    if (curTab >= int(tabNames.size())) curTab = 0;
    RebuildGrids();
    Ctrl(IDC_BTN_COMPARE).enabled = false;
    EndCompare();
    if (ok) {
        // A failed read leaves the area as it was; it enables nothing that would write stale bytes.
        Ctrl(IDC_BTN_ANOTHER).enabled = true;
        firstTransfer = 0;
        Ctrl(IDC_BTN_WRITE_MCU).enabled = Ctrl(IDC_BTN_WRITE_MOT).enabled = true;
    }
    EndImportResult();
    RedoMarks();
}

// ---------------------------------------------------------------------------------------------------------
// Writing

void CMemEditor::OnBnClickedButtonWriteMcu() {
    RemoveGridFocus();
    if (!RunStopLoggingGuard(false)) return;
    if (!StoreShownInput()) return;
    const int mask = TargetMask();
    if (mask == 0) {
        platform::Message(kTargetNotSelected);
        return;
    }
    const MEM_DOC_AREA& a = Area(shownArea);
    const std::string question = MemFormat(doc.variant->writeQuestion, AreaListText(mask).c_str());
    if (platform::Ask(question) != platform::Answer::Yes) return;
    if (a.desc->calibration && platform::Ask(kCalibrationQuestion, "Confirmation 2") != platform::Answer::Yes)
        return;
    if (!NeverReadAccepted()) return;
    if (doc.variant->reservedBitCheck && !ReservedBitsAccepted()) return;
    // Variants that ask about empty areas do so at export; the others check emptiness here before
    // writing.
    if (!doc.variant->emptyAreaQuestions) EmptyCheck(shownArea);
    // The reserved values are changed before the plan is made, so the plan is built from the
    // changed image.
    ChangeReservedValue(mask);
    transfer.totalSize = 0;
    transfer.write.bytesWritten = 0;
    std::string problem;
    // A plan that cannot be made shows its problem text and starts nothing.
    if (!MakeWritePlan(shownArea, writePlan, problem)) {
        platform::Message(problem);
        return;
    }
    if (!UnitAccepted()) return;
    transferMask = mask;
    if (RunTransfer(MEM_TIMER_WRITE, &CMemEditor::RunWriteProcess) < 0) return;
    FinishWrite(lastExitCode);
}

void CMemEditor::FinishWrite(int exitCode) {
    // The image keeps the user's data and Write stays enabled, so writing again restores the area.
    if (exitCode != THREAD_EXIT_SUCCESS) platform::Message(WriteFailureText());
    SaveToInternalStruct(shownArea);
    ShowValues();
    Ctrl(IDC_BTN_COMPARE).enabled = false;
    EndCompare();
    EndImportResult();
    RedoMarks();
}

// ---------------------------------------------------------------------------------------------------------
// Files

void CMemEditor::OnBnClickedButtonWriteMot() {
    RemoveGridFocus();
    if (!StoreShownInput()) return;
    if (TargetMask() == 0) {
        platform::Message(kTargetNotSelected);
        return;
    }
    // The Flexible area is refreshed first; with no effective records there is nothing to export.
    if (shownArea == flexArea_) {
        UpdateFlexible();
        if (flexEffective <= 0) {
            platform::Message(kFlexNothingToExport);
            return;
        }
    }
    if (doc.variant->emptyAreaQuestions) {
        EmptyCheck(shownArea);
        // Exporting an area found empty needs a Yes to a question naming the area's title.
        if (emptyFlag[size_t(shownArea)] &&
            platform::Ask(MemFormat(kNeverReadExportQuestion, Area(shownArea).desc->title)) !=
                platform::Answer::Yes)
            return;
    }
    if (doc.variant->reservedBitCheck && !ReservedBitsAccepted()) return;
    // filter receives the chosen file type; the dialog preselects 3 unless the one-area editor
    // presets another.
    int filter = 3;
    const int preselected = doc.variant->single != nullptr ? doc.variant->single->exportFilter : 3;
    const std::string path = ChooseFile(true, FileFilters(true), preselected, filter);
    if (path.empty()) return;
    ExportTo(path, filter);
    ShowValues();  // the reserved fill may have changed bytes
    RedoMarks();
}

void CMemEditor::AfterImport(int area, bool paramFile) {
    // Importing marks the area as read.
    readFlag[size_t(area)] = 1;
    // An S-record file gave the whole area (what it lacks is erased): no byte of a unit read is left.
    if (!paramFile) unitSource[size_t(area)].reset();
    if (area == flexArea_) FlexibleReloaded();
    // Every area is checked, not only the imported one.
    for (int a = 0; a < AreaCount(); ++a) EmptyCheck(a);
    SaveToInternalStruct(area);
    EndCompare();
    Ctrl(IDC_BTN_COMPARE).enabled = true;
    // New-parameter checks run only after a parameter file that left the area non-empty.
    if (paramFile && !emptyFlag[size_t(area)]) {
        CheckNewParamByImport(area);
    }
    // Tabs are rebuilt only in category display mode.
    if (dispMode == DISP_MODE_GENRE) RebuildTabs();
    RebuildGrids();
    RedoMarks();
}

int CMemEditor::ImportFrom(const std::string& chosen) {
    const int area = shownArea;
    ClearImportResult(area);
    EndImportResult();
    std::string text;
    if (!platform::ReadWholeFile(chosen, text)) {
        platform::Message(platform::FileReadFailureText(kFileCantOpen, chosen));
        return 0;
    }
    const std::string kind =
        platform::ExtensionOf(chosen).empty() ? "mot" : MemFileKind(chosen, doc.variant->single != nullptr);
    // The image, flags and bookkeeping as they were: a failed import gives them back.
    const std::vector<uint8_t> imageBefore = image;
    const std::vector<int> readBefore = readFlag;
    // txt, csv and df count as parameter files; any other kind does not.
    const bool paramFile = kind == "txt" || kind == "csv" || kind == "df";
    if (paramFile && area == flexArea_ && flexSwapped) {
        // Parameter files name the records in the gauge's order.
        flexSwapped = 0;
    }
    int ok;
    // Kinds other than txt, csv, df and vqf fall through to the S-record reader.
    if (kind == "txt")
        ok = ReadTextFile_Convert(text);
    else if (kind == "csv")
        ok = ReadCsvFileWithDefault(text);
    else if (kind == "df")
        ok = ReadDfFile(text);
    else if (kind == "vqf")
        ok = ReadEncFile(text);
    else
        ok = ReadMotFile(text);
    // On failure the saved image and read flags come back, the Flexible records are reloaded from
    // them and the import result is cleared.
    if (!ok) {
        image = imageBefore;
        readFlag = readBefore;
        ClearImportResult(area);
        if (area == flexArea_) FlexibleReloaded();
        platform::Message(kReadFileError);
        ShowValues();
        RedoMarks();
        return 0;
    }
    AfterImport(area, paramFile);
    // A successful import enables both writes, as a successful read does.
    firstTransfer = 0;
    Ctrl(IDC_BTN_WRITE_MCU).enabled = Ctrl(IDC_BTN_WRITE_MOT).enabled = true;
    return 1;
}

void CMemEditor::OnBnClickedButtonReadMot() {
    RemoveGridFocus();
    if (TargetMask() == 0) {
        platform::Message(kTargetNotSelected);
        return;
    }
    if (!StoreShownInput()) return;
    int filter = 3;
    const int preselected = doc.variant->single != nullptr ? doc.variant->single->exportFilter : 3;
    const std::string path = ChooseFile(false, FileFilters(false), preselected, filter);
    if (path.empty()) return;
    // ImportFrom's result is not needed here: it reports its own failures.
    ImportFrom(path);
}
