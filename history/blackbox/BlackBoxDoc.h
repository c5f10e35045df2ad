#pragma once
// CBlackBoxDoc: the black-box reader. It reads the packets from the gauge's RAM or data flash, removes the
// gauge-side scrambling, keeps the decoded packets the screen shows, exports and imports them, and writes
// the raw packets of both sources for analysis. It reports what to show through IBlackBoxSink; the view
// paints it. Every read and import fills a scratch buffer and replaces the shown one only when it
// succeeded.
#include <string>
#include <vector>

#include "history/blackbox/BbData.h"
#include "history/blackbox/BbFiles.h"

inline constexpr const char* kBlackBoxTitle = "BlackBox";
inline constexpr const char* kBbCheckOk = "OK";
inline constexpr const char* kBbCheckInvalid = "Invalid";
inline constexpr const char* kBbCheckNotChecked = "Not checked";  // imported data: no check word came with it

enum DUMP_DATA { DUMP_RAM = 0, DUMP_DATA_FLASH = 1 };

// What the screen shows, computed from the decoded packets.
struct BbScreen {
    std::string ppid, manufacturerData, currentPacket, interval, check;
    std::vector<std::vector<std::string>> events;  // [event][row - 1]
    std::vector<std::string> lifetimeValues;       // one per shown lifetime item
};

class IBlackBoxSink {
  public:
    virtual ~IBlackBoxSink() = default;
    virtual void Show(const BbScreen& screen) = 0;
};

// The codes as the user typed them: empty texts count as 0.
struct BbCodes {
    bool enabled = true;
    std::string code1, code2;
};

class CBlackBoxDoc {
  public:
    // Layout from the current configuration's version and the definition's black-box tables.
    CBlackBoxDoc();
    const char* Title() const { return kBlackBoxTitle; }

    void SetSink(IBlackBoxSink* sink) { sink_ = sink; }
    const bb::Layout& Layout() const { return layout_; }
    bool LayoutUsable() const { return layoutProblem_.empty(); }
    const std::string& LayoutProblem() const { return layoutProblem_; }
    const std::vector<std::string>& FaultNames() const { return faultNames_; }
    bool DataPresent() const { return dataPresent_; }
    const bb::Packets& Decoded() const { return decoded_; }

    // The buttons: 1 when the command did what it was asked.
    int Read(DUMP_DATA source, const BbCodes& decrypt);  // RAM, DataFlash
    int Analyze();                                       // Read and Export
    int Export(const BbCodes& encrypt);                  // asks for the file
    int ExportTo(const std::string& path, const BbCodes& encrypt);
    int Import(const BbCodes& decrypt);  // asks for the file
    int ImportFrom(const std::string& path, const BbCodes& decrypt);

    BbScreen Screen(bool imported) const;
    static uint8_t Code(const std::string& text);  // hexadecimal, cut to 8 bits

  private:
    bool GetBbData(DUMP_DATA source, bb::Packets& raw);
    void Commit(const bb::Packets& decoded, bool imported);

    bb::Layout layout_;
    std::string layoutProblem_;
    std::vector<std::string> faultNames_;
    bb::Packets decoded_;
    bool dataPresent_ = false;
    bool imported_ = false;
    IBlackBoxSink* sink_ = nullptr;
};
