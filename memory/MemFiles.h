#pragma once
// CMemFiles: the shown area's files: the parameter lists (text, CSV with defaults, DF), the Flexible CSV,
// S-records and their enciphered form, written from the image and read into it, and the dialogs' filters.
// What the view shows after an import is the editor's.
#include <string>
#include <vector>

#include "memory/MemTransfer.h"
#include "platform/Csv.h"
#include "platform/Ui.h"

// A text of a parameter file longer than its parameter: its beginning was stored.
struct MEM_CUT_VALUE {
    int param = -1;        // record of the imported area
    std::string name;      // the parameter
    std::string text;      // the file's value field
    std::string storedAs;  // what was stored of it
};

// A parameter file's import in progress (MemImport.cpp).
struct MEM_PARAM_IMPORT;

class CMemFiles : public CMemTransfers {
  public:
    using CMemTransfers::CMemTransfers;

    // Export without the file dialog: filter is the 1-based filter index of the dialog.
    int ExportTo(const std::string& path, int filter);
    // The dialogs' filters for the shown area.
    std::vector<platform::FileFilter> FileFilters(bool save) const;
    int SaveTextFile(std::string& out);
    int SaveCsvFileWithDefault(std::string& out);
    int SaveDfFile(std::string& out);
    int SaveCsvFile(std::string& out);
    int SaveMotFile(std::string& out);
    int SaveEncFile(std::string& out);
    int ReadTextFile_Convert(const std::string& text);
    int ReadCsvFileWithDefault(const std::string& text);
    int ReadDfFile(const std::string& text);
    int ReadMotFile(const std::string& text);
    int ReadEncFile(const std::string& text);
    // S-records over the shown area as the image holds it: each record's bytes are stored, every other byte
    // keeps its value; held marks the area's bytes the file gave. 1 on success, 0 after the reader's message.
    int MergeSRecord(const std::string& text, std::vector<bool>& held);
    // The box that lists the refused values of the last parameter-file import ("" when none was refused).
    std::string RefusedValuesText() const;
    // Data rows per area by their Class (counts: one per area).
    void CheckEachParamNum(const std::vector<std::string>& lines,
                           const std::vector<platform::CsvRecord>& records, std::vector<int>& counts) const;

    // A file choice: path ("" cancelled) and the 1-based filter chosen.
    virtual std::string ChooseFile(bool save, const std::vector<platform::FileFilter>& filters,
                                   int preselected, int& filter);

    std::vector<MEM_REFUSED_VALUE> importRefused;  // of the last parameter-file import
    std::vector<MEM_CUT_VALUE> importCut;          // its texts stored cut to their parameters' size

  protected:
    int AreaOfAddress(int address) const;
    int AreaOfClass(const std::string& cls) const;  // area a Class field names, -1 none
    int ImportParamFile(const std::string& text, int kind);
    bool ReadParamFileHead(const std::string& text, MEM_PARAM_IMPORT& in);
    void RefuseUnannouncedRows(const MEM_PARAM_IMPORT& in);
    void StartParamRows(MEM_PARAM_IMPORT& in);
    int MatchParamRow(const MEM_PARAM_IMPORT& in) const;
    bool ImportParamRow(MEM_PARAM_IMPORT& in);
    bool StoreParamValue(MEM_PARAM_IMPORT& in, int hit, const std::string& value);
    int FinishParamImport(const MEM_PARAM_IMPORT& in);
    // held: merge over the image (MergeSRecord) instead of filling the area's other bytes with 0xFF.
    int ImportSRecord(const std::string& text, bool enciphered, std::vector<bool>* held = nullptr);
    // A parameter-file row whose Class names an area other than the shown one (of any editor).
    bool OfOtherArea(const std::string& cls) const;
    // Such a row that the file does not announce: its title does not name that area of this editor.
    bool RowOfOtherArea(const std::string& cls, const std::vector<bool>& titleAreas) const;
    std::string TitleLines(bool csv) const;
    void ExportParamRows(std::string& out, int kind);
    void AppendSRecordData(std::string& out, std::string* problem);
};
