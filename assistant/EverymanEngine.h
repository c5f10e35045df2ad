#pragma once
// CEverymanEngine: the parameter configuration assistant without widgets. It keeps the byte image of the
// Fixed area, the key tables and the eleven page models; decodes the image into the pages and encodes them
// back; reads and writes the image through the boot firmware on a worker; imports and exports it in the
// memory editor's text and S-record forms (through a memory editor that shows no window, so both functions
// read each other's files). The Qt view shows the pages and polls OnTimer every 100 ms.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assistant/EguiKeys.h"
#include "assistant/EguiPages.h"
#include "link/Flash.h"
#include "link/Serial.h"
#include "link/UnitIdentity.h"
#include "platform/Ui.h"
#include "platform/Worker.h"

class CMemDoc;
class CMemEditor;

// Controls of the assistant view (dialog 433).
enum EGUI_CTRL_ID {
    IDC_EGUI_READ = 1992,
    IDC_EGUI_WRITE = 1993,
    IDC_EGUI_IMPORT = 1247,
    IDC_EGUI_EXPORT = 2097,
    IDC_EGUI_STATUS = 2084,
    IDC_EGUI_PROGRESS = 2083,
    IDC_EGUI_TAB = 1997,
};

enum EGUI_TIMER { EGUI_TIMER_READ = 0, EGUI_TIMER_WRITE = 1 };

// What the worker is doing, for the status text.
enum class EguiPhase { Idle, Reading, Erasing, Writing, Verifying };

constexpr uint32_t EGUI_BAR_BLUE = 0xFF0000;  // COLORREF
constexpr uint32_t EGUI_BAR_RED = 0x0000FF;

inline constexpr const char* kEguiTabCaptions[EGUI_PAGE_COUNT] = {
    "Chg Curr Prot",  "Dischg Curr Prot", "Temp",    "Temp Prot",    "2nd Temp",          "Capacity",
    "Op Change Curr", "Battery Chg",      "Voltage", "Cell balance", "Pack Specification"};
inline constexpr const char* kEguiNoParameters = "Did not detect any parameters !!";
inline constexpr const char* kEguiBusy =
    "The assistant is still reading or writing. Please wait until it ends.";

// The view's side of the engine: told when the pages or the status changed.
class IEverymanSink {
  public:
    virtual ~IEverymanSink() = default;
    virtual void PagesChanged() = 0;
    virtual void StatusChanged() = 0;
};

// A write plan of the Fixed image: pages of at most 160 bytes from start, each lengthened with 0xFF to
// whole words.
struct EGUI_WRITE_PLAN {
    std::vector<ST_WRITE_RECORD> pages;
    int pauseBeforeLastMs = 0;
};
EGUI_WRITE_PLAN EguiMakeWritePlan(const uint8_t* image, int size, int start);

// The cause text of a worker's exit code.
const char* EguiFailCause(int exitCode);

class CEverymanEngine {
  public:
    explicit CEverymanEngine(IEverymanSink* sink = nullptr);
    ~CEverymanEngine();
    CEverymanEngine(const CEverymanEngine&) = delete;
    CEverymanEngine& operator=(const CEverymanEngine&) = delete;

    // Opening: tells the configuration error when the keys are not complete.
    void OnInitialUpdate();

    void SetParamToChildDlg();
    // false when a page lacks a value (why: kEguiNoParameters) or a value does not fit (why says).
    bool GetParamFromChildDlg(std::string* why = nullptr);
    void CtrlReadOnlyOfChildDlg(bool lock);

    void OnBtnRead();
    void OnBtnWrite();
    void OnBtnImport();
    void OnBtnExport();
    void OnTimer(int id);
    // Polls OnTimer on platform time until the worker ended (headless callers).
    void WaitForWorker();
    bool Running() const { return timer_ >= 0; }
    int Timer() const { return timer_; }  // EGUI_TIMER of the running worker, -1 when none

    // Files without the dialogs. The filter gives a name typed without an extension its own.
    enum class Filter { Text, Mot, All };  // the file dialogs' filters, in their order
    bool ImportFrom(const std::string& path);
    bool ExportTo(const std::string& path, Filter filter);
    int ReadTextFile_Convert(const std::string& text);
    int ReadMotFile(const std::string& text);
    int SaveTextFile(std::string& out);
    int SaveMotFile(std::string& out);

    // The worker bodies.
    int RunReadProcess();
    int RunWriteProcess();

    // State.
    std::vector<uint8_t> image;  // EGUI_IMAGE_SIZE bytes; byte i is Fixed start + i
    std::vector<CEguiPage> pages;
    EGUI_KEY_TABLES keys;
    int fixedStart = 0;
    int fixedEnd = -1;
    int fixedSize = 0;
    bool writeEnabled = false;
    bool loaded = false;  // the image came from the gauge or a file
    // Per Fixed-area byte: it came from the gauge, a file or the pages. A write takes every other byte from
    // the gauge, so nothing reaches the gauge that nobody read, imported or edited.
    std::vector<bool> sourced;
    // The unit the image was read from; none when it came from no gauge (nothing read, or an S-record file
    // that gave every byte). A file that gives less keeps it: the rest is still that unit's.
    std::optional<UNIT_LOOK> unitSource;
    UNIT_LOOK unitSeen;  // the last look at the gauge (a read's, a write's check)
    std::string statusText = "Operation wait...";
    int progressPos = 0;
    uint32_t barColor = EGUI_BAR_BLUE;
    int lastExitCode = -1;
    AreaLeft writeLeft = AreaLeft::Unchanged;
    std::string failWhy;  // what the worker adds to the failure box

  private:
    bool StartWorker(int timer, int (CEverymanEngine::*body)());
    void FinishRead(int code);
    void FinishWrite(int code);
    bool CheckFixedBlocks(std::string& why) const;
    // Fills the bytes nobody gave from the gauge, in the write's boot session before its erase.
    bool KeepUnsourcedBytes();
    void MarkSourced(int offset, int size);
    // Loads the image into the hidden memory editor's Fixed area.
    void PrimeEditor();
    // The Fixed bytes of the hidden editor, after an import.
    std::vector<uint8_t> EditorBytes() const;
    // The names of the parameters behind the page and derived keys that pass test, "\n - " before each.
    std::string KeyParamsText(const std::function<bool(const ST_MEM_PARAM_INFO&)>& test) const;
    // The imported bytes into the image and the pages; the kept keys' page entries stay as they were.
    void CommitImport(const std::vector<uint8_t>& bytes, const std::vector<const ST_EGUI_KEY*>& kept);
    void Notify(bool pagesChanged);

    IEverymanSink* sink_;
    std::unique_ptr<CMemDoc> memDoc_;
    std::unique_ptr<CMemEditor> memEditor_;
    platform::Worker worker_;
    CLinkLease lease_;
    std::atomic<bool> adopted_{false};
    int timer_ = -1;
    std::atomic<int> phase_{int(EguiPhase::Idle)};
    READ_PROGRESS readProgress_;
    std::vector<uint8_t> readBuffer_;
    EGUI_WRITE_PLAN plan_;
    WRITE_PROGRESS writeProgress_;
    UNIT_LOOK readLook_;     // the unit of the running read
    bool fileBusy_ = false;  // an import or export dialog is open
};

// Thread procedures of the view: the worker bodies (THREAD_EXIT codes).
int EGUI_ReadProcess(CEverymanEngine* engine);
int EGUI_WriteProcess(CEverymanEngine* engine);
