#pragma once
// CBMRView's logic: the read by Read Word (ReadProcess_RW) or Variable Length Read (ReadProcess_VLR), the
// completion that orders and counts the records, the erase, the CSV export and the dump analysis. The read
// and the erase's device part run on the view's worker thread; the view polls Progress() and shows the
// result after Complete(), and hears of an erase's end through its sink.
#include <array>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "history/bmr/BmrRing.h"
#include "platform/Ui.h"

inline constexpr const char* kBmrTitle = "BMR";
inline constexpr const char* kBmrEraseQuestion = "Do you erase the BMR data ?";
inline constexpr const char* kBmrInfoFailure = "Failed to read BMR using block number !";
constexpr int kBmrPollLimit = 100;  // erase status polls 100 ms apart: about 10 s

enum EN_BMR_PROTOCOL { BMR_PROTOCOL_RW = 0, BMR_PROTOCOL_VLR = 1 };
enum EN_BMR_EXIT {
    BMR_EXIT_COMPLETE = 0,
    BMR_EXIT_NOT_RUN = 1,  // ended before the thread part (the user was told)
    BMR_EXIT_OFFSET_ITEM1 = 2,
    BMR_EXIT_OFFSET_ITEM2 = 3,
    BMR_EXIT_READ_ITEM1 = 4,
    BMR_EXIT_READ_ITEM2 = 5,
    BMR_EXIT_BOOT = 6,
};
// The text of label 1796 for a thread's exit code.
const char* BmrExitText(int code);

// One ring as read.
struct BMR_RING_DATA {
    std::vector<uint8_t> buffer;  // the area's bytes, 0xFF where nothing was read
    BMR_INFO info;
    int start = kBmrNothing;
    int size = 0;
    int count = 0;  // records
};

// ST_BMR_DATA: what the thread part reads.
struct ST_BMR_DATA {
    int start[2] = {kBmrNothing, kBmrNothing};
    int size[2] = {0, 0};
    int commandSet = 0;
    int dataCmd[2] = {0xE8, 0xE8};
};

class IBmrSink {
  public:
    virtual ~IBmrSink() = default;
    // An erase ended and its box was shown (the view's thread); erased: the rings and the view are cleared.
    virtual void EraseEnded(bool erased) = 0;
};

class CBmrEngine {
  public:
    explicit CBmrEngine(BMR_DEF def, IBmrSink* sink = nullptr);
    const BMR_DEF& Def() const { return def_; }
    const BMR_RING_DATA& Ring(int item) const { return rings_[size_t(item)]; }
    int Progress() const { return progress_.load(); }
    std::string Status() const;

    // The pre-thread steps and the thread part on the calling thread (the view's worker). The exit code.
    int Read(EN_BMR_PROTOCOL protocol);
    // The completion on the interface thread: order a whole-area read, count the records.
    void Complete(int exitCode);
    // The erase in three parts: the question (the view's thread; false when not wanted), the device part
    // (the view's worker, polling for up to about ten seconds; 1 when erased, the port closed on return)
    // and its end (the view's thread: the box, the status, the sink).
    bool AskErase();
    int EraseProcess();
    void EraseEnded(int code);
    int Erase();  // the three parts on the calling thread (headless callers): 1 when erased
    int Export();
    int AnalyzeBrowse();
    void Clear();  // EraseData: both buffers 0xFF, counts 0

    // The graph's values of an Item1 field over every record, with min and max.
    struct GRAPH {
        std::vector<int64_t> values;
        int64_t min = 0, max = 0;
    };
    GRAPH GraphOf(int field) const;

  private:
    bool Prepare(EN_BMR_PROTOCOL protocol, class CPortSession& session, ST_BMR_DATA& data);
    bool ReadInfo(CPortSession& session, ST_BMR_DATA& data);
    int ReadProcess_RW(CPortSession& session, const ST_BMR_DATA& data);
    int ReadRingWords(CPortSession& session, const ST_BMR_DATA& data, int item);
    int ReadProcess_VLR(const ST_BMR_DATA& data);
    void SetStatus(const std::string& text);
    bool WriteFiles(const std::string& base);
    bool EraseFromNormalFirmware();
    bool EraseReport(const std::string& text, platform::Icon icon = platform::Icon::Warning);  // false

    BMR_DEF def_;
    IBmrSink* sink_ = nullptr;
    std::string eraseText_;  // the erase's box, shown once the port is closed
    platform::Icon eraseIcon_ = platform::Icon::Warning;
    std::array<BMR_RING_DATA, 2> rings_;
    bool wholeArea_ = false;
    std::atomic<int> progress_{0};
    mutable std::mutex statusMutex_;  // the worker writes the status text, the view reads it
    std::string status_ = "Wait operation...";
};
