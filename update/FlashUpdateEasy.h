#pragma once
// Folder update: every S-record file (.mot, .srec, .vqf) of one folder (EASY_FU_DIR) is checked, merged
// into one image without overlaps, and the areas the image touches are erased, written and verified in
// one run of CImageUpdateEngine; the firmware version and the two checksums are read back after it. No
// stop-logging question is asked; the link lease keeps a logger tick out of the run.
#include <cstdint>
#include <string>
#include <vector>

#include "update/AreaCheck.h"
#include "update/ImageUpdate.h"

class CFlashUpdateEasyDoc {};

// The areas a merged image touches (the erase bits).
enum ERASE_BIT : int {
    ERASE_BIT_FW = 0x01,
    ERASE_BIT_FIXED = 0x02,
    ERASE_BIT_OWN = 0x04,
    ERASE_BIT_Q7V = 0x10,
    ERASE_BIT_FLEXIBLE = 0x20,
    ERASE_BIT_EXTRA = 0x40,
    ERASE_BIT_EXTRA2 = 0x80,
};
// The erase bits of one image byte (0: the byte lies in no area the update erases).
int EraseBitsOf(uint32_t address, const update::UPDATE_GEOMETRY& g);

// EASY_FU_DIR of section OPTIONS; a relative folder is taken from the application folder.
std::string EasyUpdateFolder();

class CFlashUpdateEasyEngine : public CImageUpdateEngine {
  public:
    static constexpr size_t kFileMax = 16;

    explicit CFlashUpdateEasyEngine(IImageUpdateSink* sink = nullptr);

    // "Update": find, check and merge the files, then the run.
    void OnBnClickedButtonExec();
    // The update files of the folder: *.mot, then *.srec, then *.vqf. false: told.
    bool FindFiles();
    int PreAddressCheck(const std::string& path, bool encrypted);
    // Merges the found files into the images, sets the erase bits and builds the write records.
    int ReadMot();

    std::string folder;  // read once when the view opens; bare names resolve against it
    std::string instruction;
    std::vector<std::string> paths, names;
    int eraseBits = 0;

  private:
    bool CheckFiles();
    bool MergeFile(const std::string& path, const std::string& name);
    int Erase() override;
    std::string AreaNames() const override;

    update::UPDATE_GEOMETRY geometry_;
};
