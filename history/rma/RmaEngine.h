#pragma once
// The RMA function's device operations (both formats): the status word, the three read paths, the erase of
// the category, the text exports and the escape from permanent failure. The views only show what the sink
// is told.
#include <string>

#include "history/rma/RmaDoc.h"

struct ST_XML_FILE_TABLES;
struct RMA_EXPORT_FILE;
namespace platform {
class CsvFileWriter;
}

inline constexpr const char* kRmaBootModeText = "Now F/W is in Flash Update mode.";
inline constexpr const char* kRmaEscapeFailed = "[error] Fail to escape from FlashUpdate mode.";
inline constexpr const char* kRmaEraseQuestion = "Do you erase the RMA data ?";
inline constexpr const char* kRmaEraseCompleted = "Erase RMA Completed.";
inline constexpr const char* kRmaEscapePfSucceeded = "Succeeded to escape from PF.";
inline constexpr const char* kRmaEscapePfStillFailed = "The gauge is still in permanent failure.";
constexpr int kRmaEscapeWaitMs = 500;

class IRmaSink {
  public:
    virtual ~IRmaSink() = default;
    virtual void ShowStatus(const std::string& text) = 0;   // the edit of the "Mode" group
    virtual void ShowValues(const RMA_VALUES& values) = 0;  // the value cells; export becomes possible
    virtual void ClearValues() = 0;                         // after an erase; export is refused again
};

// Which way a read takes ([OPTIONS] RMA_NORMAL, FLASH_NORMAL, RMA_ADR).
enum class RmaPath { RmaAdr, FlashNormal, Boot };
struct RMA_READ_PATH {
    RmaPath path = RmaPath::Boot;
    int command = 0;  // word command of the two normal-firmware paths
};
RMA_READ_PATH RmaReadPath();

// The data-flash areas other than RMA that share a block with the RMA category ("" when none).
std::string RmaEraseConflicts(const ST_XML_FILE_TABLES& t, int firstBlock, int lastBlock);

class CRmaEngine {
  public:
    CRmaEngine(RMA_LIST list, IRmaSink& sink) : list_(std::move(list)), sink_(sink) {}
    const RMA_LIST& List() const { return list_; }
    bool HasData() const { return hasData_; }

    int ReadMode();      // OnClickedButtonReadMode
    int ReadRma();       // OnClickedButtonReadRMA
    int EraseRma();      // OnClickedButtonEraseRMA
    int EscapeFromPF();  // OnClickedButtonEscapeFromPF
    int ExportRma();     // OnClickedButtonExportRMA

  private:
    bool ReadGroups(class CPortSession& session, const RMA_READ_PATH& path, RMA_BYTES& bytes);
    bool ReadFirstFormatWords(CPortSession& session, int command, RMA_BYTES& bytes);
    bool ReadSecondFormatWords(CPortSession& session, const RMA_READ_PATH& path, RMA_BYTES& bytes);
    bool ReadPages(RMA_BYTES& bytes);
    int EraseBlocks();
    std::string ExportFile(platform::CsvFileWriter& file, const RMA_EXPORT_FILE& kind);

    RMA_LIST list_;
    IRmaSink& sink_;
    RMA_VALUES values_;
    bool hasData_ = false;
};
