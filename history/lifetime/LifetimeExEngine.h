#pragma once
// CLifetimeExView's logic: the RAM and data-flash reads, the text export and import, and the periodic CSV
// log. The view shows the list and the image and drives the log's timer.
#include <string>

#include "history/lifetime/LifetimeEx.h"

// 4: another operation held the link (a user was told, a tick skips).
enum EN_RAM_RESULT {
    RAM_RESULT_OK = 0,
    RAM_RESULT_PORT = 1,
    RAM_RESULT_SELECT = 2,
    RAM_RESULT_READ = 3,
    RAM_RESULT_BUSY = 4
};

class ILfexSink {
  public:
    virtual ~ILfexSink() = default;
    virtual void ShowData() = 0;                 // the image or its flag changed: redraw the current tab
    virtual void ShowLogging(bool logging) = 0;  // the periodic log started or stopped
};

class CLifetimeExEngine {
  public:
    CLifetimeExEngine(LFEX_LIST list, ILfexSink& sink) : list_(std::move(list)), sink_(sink) {}
    const LFEX_LIST& List() const { return list_; }
    const LFEX_IMAGE& Image() const { return image_; }
    // The value cell of an item: its text while the image holds data, else nothing.
    std::string Shown(int item) const;

    int OnBtnClickedRAM();
    int OnBtnClickedDF();
    int OnBtnClickedExport();
    int OnBtnClickedImport();
    // Start: the interval text (1..86400 s); creates the log. The interval in ms, 0 when not started.
    int OnBtnClickedStart(const std::string& intervalText);
    void OnBtnClickedStop();
    // One tick of the log's timer: a RAM read and one line appended.
    void OnTimer();
    bool Logging() const { return logging_; }
    const std::string& LogPath() const { return logPath_; }

    EN_RAM_RESULT GetDataFromRAM(bool quietWhenBusy);

  private:
    bool ReadFlashStream();
    bool CreateExportFile_Conti(int seconds);
    void ExportData_Conti(bool read);

    LFEX_LIST list_;
    ILfexSink& sink_;
    LFEX_IMAGE image_;
    bool logging_ = false;
    std::string logPath_;
    std::string logPort_;  // the port whose unit the log's lines are read from
};
