#pragma once
// CFwUpdateDoc: the "FW Update" function without its window: the package (CFwPackage), the release and
// many-files runs (one worker per file, chained by the view's timer through Poll), the SUM tool, the check
// of a package and the sender with its log. The view (qt/FwUpdateView.h) only shows it.
#include <memory>
#include <string>
#include <vector>

#include "platform/Worker.h"
#include "update/fwupdate/FwFiles.h"
#include "update/fwupdate/FwPackage.h"
#include "update/fwupdate/FwSender.h"

inline constexpr const char* kFwUpdateTitle = "FW Update";

// The entered values of the build buttons, as typed.
struct FW_ENTRY {
    std::string files;     // "File : " box: names relative to the package folder, blank-separated
    std::string key;       // "Key No ( 0 - 15 )"
    std::string version;   // "Package version"
    bool makeTen = false;  // "Make 10 files"
    std::string count = {};  // "Create num"
};

// A release or many-files run.
struct FILES_RUN {
    enum class Kind { None, Release, Many };
    Kind kind = Kind::None;
    bool running = false;
    int count = 0;
    int made = 0;
    fwpkg::NamePattern pattern;
    std::string label;        // the many-files progress label
    bool labelShown = false;  // hidden until the first file is done
    std::vector<std::string> written;
};

class CFwUpdateDoc {
  public:
    CFwUpdateDoc();  // reads the options and the layout of the current configuration
    ~CFwUpdateDoc();
    const char* Title() const { return kFwUpdateTitle; }

    // Browse: the chosen path's folder becomes the package folder and its name the file box text.
    // false (told) for a path of 260 characters or more.
    bool TakeBrowsed(const std::string& path, std::string& fileBox);
    const std::string& Folder() const { return folder_; }

    // The build buttons. Each returns false when it stopped with a message.
    bool OnBtnAddSum(const FW_ENTRY& entry);
    bool OnBtnMakeRelease(const FW_ENTRY& entry);
    bool OnBtnMake10000Files(const FW_ENTRY& entry);
    bool OnBtnVerification(const FW_ENTRY& entry);

    // The view's 100 ms timer: ends a finished file worker and starts the next one. true while a run goes
    // on. RunFiles waits for the whole run (tests, benchmarks).
    bool Poll();
    void RunFiles();
    const FILES_RUN& Run() const { return run_; }

    // The sender. OnBtnUpdateFw builds or reads the records and starts the send; PollSend ends it.
    bool OnBtnUpdateFw(const FW_ENTRY& entry);
    bool PollSend();  // true while the send goes on
    SendExit LastSendExit() const { return sendExit_; }
    void WaitSend();  // tests

    // The manual commands with the stop-logging guard.
    int OnBtnReady();
    int OnBtnEndOfUpdate();
    std::string OnBtnStatusRead(uint8_t command);
    std::string OnBtnBatteryInfo();

    bool Busy() const { return run_.running || sending_; }

    fwpkg::CFwPackage& Package() { return *package_; }
    CFwUpdateLog& Log() { return log_; }
    const fwpkg::FW_OPTIONS& Options() const { return options_; }

    // Names of the file box, resolved against the package folder.
    std::vector<std::string> Names(const std::string& fileBox) const;

  private:
    bool TakeKey(const FW_ENTRY& entry, bool strict);
    bool TakeVersion(const FW_ENTRY& entry);
    bool LoadNames(const std::string& fileBox);
    bool ReadOnePackage(const std::string& fileBox);
    void StartFile();
    void FileDone(int exit);
    std::string Resolve(const std::string& name) const;

    fwpkg::FW_OPTIONS options_;
    std::unique_ptr<fwpkg::CFwPackage> package_;
    std::string folder_;
    FILES_RUN run_;
    platform::Worker fileWorker_;
    CFwUpdateLog log_;
    CFwSender sender_;
    platform::Worker sendWorker_;
    bool sending_ = false;
    SendExit sendExit_ = SendExit::Completed;
};

bool IsPackageBox(const std::string& fileBox);  // ".bin" or ".BIN" in it
