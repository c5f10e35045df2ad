#pragma once
// Reset to the factory default: the default image of the device and destination (DefaultFile/), the
// series cell count written into its Fixed data, then erase of the firmware, Fixed (and Q7V) and Own
// blocks, write, verify, leaving the boot firmware, and the read-back of the firmware version and the two
// checksums. The device run goes through the update sequencer under the link lease.
#include <string>
#include <vector>

#include "link/Flash.h"
#include "update/UpdateSequencer.h"

class CFactoryDefaultDoc {};

class IFactoryDefaultSink {
  public:
    virtual ~IFactoryDefaultSink() = default;
    virtual void Changed() {}
};

struct CELL_CHOICE {
    int first = 3, last = 10;  // cell counts offered; the last is checked at start
};
CELL_CHOICE CellChoiceFor(const std::string& device);
std::string InstructionTextFor(const std::string& device);
// DefaultFile/<Device>_<destination>_default.mot, found in any letter case; the expected path when
// there is none.
std::string FindDefaultFile(const std::string& appFolder, const std::string& device,
                            const std::string& destination);

class CFactoryDefaultEngine : private update::IUpdateSink {
  public:
    explicit CFactoryDefaultEngine(IFactoryDefaultSink* sink = nullptr);

    void OnBnClickedButtonExec();
    void OnTimer();
    bool Busy() const { return sequencer_.Running(); }
    void RunToEnd();

    // Loads, checks and patches the image; builds the write records. false: told, nothing sent.
    bool PrepareImage();

    std::string defaultPath;
    std::string instruction;
    CELL_CHOICE cells;
    int cellCount = 10;  // the checked radio
    bool pecChecked = false;
    std::string status = "Wait operation...";
    int bar = 0;
    bool barRed = false;
    std::string version, fwChecksum, fixedChecksum;  // the three read-only boxes
    std::vector<uint8_t> code, data;
    std::vector<ST_WRITE_RECORD> records;
    WRITE_PROGRESS progress;

  private:
    void OnStepFailed(update::Phase, int, int) override {}
    void OnFinished(update::Phase phase, int code, int retry) override;
    int Erase();
    int ReadBack();
    void Changed();
    WRITE_PLAN Plan() const;

    IFactoryDefaultSink* sink_;
    update::CUpdateSequencer sequencer_;
    bool pec_ = false;
    std::string readBackText_;
};
