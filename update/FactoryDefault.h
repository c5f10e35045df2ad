#pragma once
// Reset to the factory default: the default image of the device and destination (DefaultFile/), the
// series cell count written into its Fixed data, then erase of the firmware, Fixed (and Q7V) and Own
// blocks, write, verify, leaving the boot firmware, and the read-back of the firmware version and the two
// checksums (the run of CImageUpdateEngine).
#include <string>
#include <vector>

#include "link/Flash.h"
#include "update/ImageUpdate.h"

class CFactoryDefaultDoc {};

using IFactoryDefaultSink = IImageUpdateSink;

struct CELL_CHOICE {
    int first = 3, last = 10;  // cell counts offered; the last is checked at start
};
CELL_CHOICE CellChoiceFor(const std::string& device);
std::string InstructionTextFor(const std::string& device);
// DefaultFile/<Device>_<destination>_default.mot, found in any letter case; the expected path when
// there is none.
std::string FindDefaultFile(const std::string& appFolder, const std::string& device,
                            const std::string& destination);

class CFactoryDefaultEngine : public CImageUpdateEngine {
  public:
    explicit CFactoryDefaultEngine(IFactoryDefaultSink* sink = nullptr);

    void OnBnClickedButtonExec();
    // Loads, checks and patches the image; builds the write records. false: told, nothing sent.
    bool PrepareImage();

    std::string defaultPath;
    std::string instruction;
    CELL_CHOICE cells;
    int cellCount = 10;  // the checked radio

  private:
    int Erase() override;
    std::string AreaNames() const override { return "the firmware, Fixed and Calibration data"; }
};
