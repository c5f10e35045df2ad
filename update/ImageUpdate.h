#pragma once
// The one-button image updates (the folder update and the factory default): an image of code and data
// flash cut into write records, then one run through the update sequencer under the link lease: enter the
// boot firmware, erase what the function's plan names, write, verify, always leave the boot firmware, and
// after WAIT_TIME_AFTER_FU read back the firmware version and the two checksums. The functions differ in
// how they build the image and what they erase.
#include <atomic>
#include <string>
#include <vector>

#include "link/Flash.h"
#include "update/UpdateSequencer.h"

class IImageUpdateSink {
  public:
    virtual ~IImageUpdateSink() = default;
    virtual void Changed() {}
};

class CImageUpdateEngine : private update::IUpdateSink {
  public:
    explicit CImageUpdateEngine(IImageUpdateSink* sink);
    virtual ~CImageUpdateEngine() = default;

    // The 100 ms timer of the view.
    void OnTimer();
    bool Busy() const { return sequencer_.Running(); }
    // Runs a started run to its end (headless callers).
    void RunToEnd();

    bool pecChecked = false;
    std::string status = "Wait operation...";
    int bar = 0;
    bool barRed = false;
    std::string version, fwChecksum, fixedChecksum;  // the three read-only boxes
    std::vector<uint8_t> code, data;                 // code flash from 0, data flash from 0xF1000
    std::vector<ST_WRITE_RECORD> records;
    WRITE_PROGRESS progress;

  protected:
    // Both images erased (0xFF), records cleared.
    void ClearImages();
    // Cuts both images into write records, code flash first. false (told, records cleared): more than
    // the 5000 the engine holds.
    bool SetBinaryData(const std::string& tooManyText);
    // The PEC choice and the start of the run; false when the link is held by another operation.
    bool StartRun();
    // The erase of the run, on its worker: a THREAD_EXIT code. Sets eraseBar as it goes.
    virtual int Erase() = 0;
    // What the run writes, as the report of an incomplete write names it ("the firmware and Fixed data").
    virtual std::string AreaNames() const = 0;
    void Changed();

    std::atomic<int> eraseBar{0};

  private:
    void OnStepFailed(update::Phase, int, int) override {}
    void OnFinished(update::Phase phase, int code, int retry) override;
    int ReadBack();
    WRITE_PLAN Plan() const;

    IImageUpdateSink* sink_;
    update::CUpdateSequencer sequencer_;
    bool pec_ = false;
    std::string readBackText_;
};
