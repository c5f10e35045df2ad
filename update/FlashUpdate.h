#pragma once
// Flash Update by area: the document (the file list or the read-back file name) and the engine behind
// CFlashUpdateView. The engine checks the files against the chosen area, then runs prepare (port, boot
// firmware, bank, image), erase, write and verify through the update sequencer with UPDATE_RETRY full
// retries; it also reads a data area back into an S-record file, erases the Flexible area, leaves the boot
// firmware and names the connected device. The view shows what the engine reports.
#include <atomic>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "link/Flash.h"
#include "update/AreaCheck.h"
#include "update/Checksum.h"
#include "update/UpdateSequencer.h"

class CFlashUpdateDoc {
  public:
    static constexpr size_t kTextMax = 1300;
    void SetText(const std::string& text) { text_ = text.substr(0, kTextMax - 1); }
    const std::string& Text() const { return text_; }

  private:
    std::string text_;
};

// What the engine tells its view.
class IFlashUpdateSink {
  public:
    virtual ~IFlashUpdateSink() = default;
    virtual void ProgressOpened() {}  // a device run started: show the progress dialog
    virtual void Changed() {}         // result line, progress text, bar or buttons changed
};

struct FLASH_AREA_ROW {
    TARGET_AREA area;
    const char* caption;
    int expectedEraseMs;
    const char* ownExtension;  // the extension the second filter gives a name without a dot
    const char* filters;       // Browse's filters before the encrypted and all-files ones, "|" form
};
const FLASH_AREA_ROW& AreaRow(TARGET_AREA area);

// What a read run is doing, for its progress text.
enum class RW_CTRL { None = 0, Read = 1, Write = 2 };

// The progress dialog's state.
struct UPDATE_PROGRESS {
    bool open = false;
    std::string text;
    int pos = 0;
    bool buttonShown = false;  // the run failed: the user closes the dialog
};

class CFlashUpdateEngine : private update::IUpdateSink {
  public:
    explicit CFlashUpdateEngine(CFlashUpdateDoc& doc, IFlashUpdateSink* sink = nullptr);

    // Radios shown when the view opens, by the memory definition.
    bool AreaShown(TARGET_AREA area) const;
    bool FlexibleButtonsShown() const;

    void OnBnClickedButtonWrite();
    void OnBnClickedButtonRead();
    void OnBnClickedButtonEraseDf();
    void OnBnClickedButtonEspaceUp();
    void OnBnClickedButtonCheckDevice();
    // The 100 ms timer of the view.
    void OnTimer();
    bool Busy() const { return sequencer_.Running(); }
    // Runs a started operation to its end (headless callers).
    void RunToEnd();
    void CloseProgress();

    // The Browse buttons of the update files, the checksum files and the files to encrypt.
    void OnBnClickedButtonBrowse();
    void OnBnClickedButtonChecksumBrowse();
    void OnBnClickedButtonEncFileBrowse();

    // Checksum calculator and encryption (no device).
    void LoadChecksumFiles(const std::string& list);
    void SetChecksumKind(int kind);
    void OnBnClickedButtonExecEncrypt();

    int PreAddressCheck(const std::string& path, bool encrypted);
    void OutputErrorLog(update::UPDATE_ERROR_TYPE cause);

    // Control state.
    TARGET_AREA checkedArea = TARGET_CODE_ROM;
    TARGET_AREA chosenArea = TARGET_CODE_ROM;
    bool pecChecked = false;
    std::string fileText;        // the update file box
    std::string folder;          // the folder the user browsed; bare names resolve against it
    std::string result;          // the result line
    std::string checksumFiles;   // the checksum file box
    std::string checksumResult;  // the checksum result box
    std::string encryptFiles;    // the encryption file box
    std::string encryptFolder;   // the folder of the files chosen for encryption
    UPDATE_PROGRESS progress;
    update::CChecksumCalc checksum;
    update::CFileEncryptor encryptor;

    int bank = 0;
    int retryMax = 0;
    int errorLogSwitch = 0;
    std::string lastErrorLog;  // path of the error log written last

  private:
    enum class Op { None, Write, Read, EraseFlexible, Escape, DeviceCheck };
    void OnStepFailed(update::Phase phase, int code, int retry) override;
    void OnFinished(update::Phase phase, int code, int retry) override;
    void NoteLeft(update::Phase phase, int code);
    void Changed();
    bool CheckFiles(std::vector<std::string>& paths);
    bool CheckImage(const std::string& names);
    std::optional<std::string> ChangedSinceChecked() const;
    bool ReadsBank() const;
    bool ChoosePec();
    void Show(const std::string& text, bool box);
    std::string RetryPrefix(int retry) const;
    void StartRun(Op op, update::UPDATE_PLAN plan);
    update::UPDATE_PLAN WritePlan(const std::string& names);
    void ProgressTick();
    int ReadAreas();
    bool WriteReadFile(const std::vector<int>& areas, const std::vector<uint8_t>& buffer);
    void FinishRead(int code);
    void FinishSingle(Op op);

    CFlashUpdateDoc& doc_;
    IFlashUpdateSink* sink_;
    update::CUpdateSequencer sequencer_;
    Op op_ = Op::None;
    bool pec_ = false;
    std::string readPath_;
    std::string errorLogStamped_;  // the time-stamped name lastErrorLog was created for
    // The update files as the checks before a write read them: the worker writes only what was checked.
    std::vector<std::pair<std::string, std::string>> checkedFiles_;
    bool readFileFailed_ = false;  // the read went through but its file did not take it (set by the worker)
    std::string singleText_;       // result of a single operation, set by its worker
    bool singleFailed_ = false;
    // What the failed cycles of a write left: the latest that changed the area.
    AreaLeft left_ = AreaLeft::Unchanged;
    bool rewritable_ = true;
    std::atomic<int> readArea_{0};
    std::atomic<RW_CTRL> rwCtrl_{RW_CTRL::None};
    READ_PROGRESS readProgress_;  // of the area being read
};
