#pragma once
// CMemTransfers: the shown area to and from the gauge: the boot-firmware read and the normal-firmware
// read, the write plan with its SUM word and its checks, the write itself, and the progress dialog that
// follows the worker. The buttons that start them and what the view does afterwards are the editor's.
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "link/Flash.h"
#include "link/Serial.h"
#include "link/UnitIdentity.h"
#include "memory/MemGrid.h"
#include "platform/Ui.h"
#include "platform/Worker.h"

// Progress dialog timers.
enum MEM_TIMER { MEM_TIMER_READ = 0, MEM_TIMER_WRITE = 1 };

// Progress of the editor's transfer, written by the worker and polled by the progress dialog every 100 ms.
// The counters keep their last values between transfers.
struct MEM_TRANSFER_PROGRESS {
    std::atomic<int> readArea{DISP_MEM_NONE};  // DISP_MEM of the running read
    std::atomic<int> writeArea{0};             // DISP_MEM of the running write
    std::atomic<int> totalSize{0};             // bytes of the current area
    READ_PROGRESS read;                        // the area reader's: bytesDone is the bytes read so far
    WRITE_PROGRESS write;                      // the page writer's: bytesWritten is the bytes written so far
};

// What a finished transfer leaves for the report beside its exit code.
struct MEM_TRANSFER_REPORT {
    AreaLeft left = AreaLeft::Unchanged;  // what a write left in its area
    std::string eraseWhy;                 // why the erase failed
    bool escapeFailed = false;            // leaving the boot firmware failed (after an earlier failure too)
};

// Progress dialog state.
struct MEM_PROGRESS {
    std::string text;
    int pos = 0;
    bool buttonShown = false;  // the user closes the dialog with it (after a failure)
    bool closed = false;
    int timer = -1;  // running timer, -1 none
};

// A transfer's plan, made on the interface thread before the worker starts.
struct MEM_WRITE_PLAN {
    int area = 0;
    int first = 0;               // first flash address
    int length = 0;              // bytes written and verified
    std::vector<uint8_t> bytes;  // the area's bytes (gauge order), length of the area
    bool sum = false;            // write the SUM word afterwards
    int sumAddress = 0;
    uint32_t sumValue = 0;
    // The pages as the flash engine writes them: a last page of a length that is no multiple of 4 is
    // padded with 0xFF to whole words.
    std::vector<ST_WRITE_RECORD> pages;
    ST_WRITE_RECORD sumPage{};
    int pauseBeforeLastMs = 0;  // a last page shorter than 64 bytes waits 20 ms
};

class CMemTransfers : public CMemGrids {
  public:
    using CMemGrids::CMemGrids;
    ~CMemTransfers() override;

    int ReadFromMCU(int mask, uint8_t* dest);
    // On a read's open port, before the boot firmware: the unit the bytes read next come from.
    void LookAtUnit(CPortSession& session);
    // An area's bytes in the image are the gauge's now: read, from the unit of the last look.
    void MarkReadFromGauge(int area);
    int ReadFixedData(int offset);
    int ReadFlexibleData(int offset);
    int ReadOwnData(int offset);
    long MakeSum();     // the Fixed area's SUM word
    long MakeSumQ7V();  // the Q7V area's
    long MakeSumOf(int area) const;
    // XOR of the area's words through its SUM word (the SUM word as written); 0xFFFFFFFF for an area
    // without one.
    long MakeXorAdjustmentValue(int area) const;
    // The SUM line carries the XOR word (the variant's device rule).
    bool XorSumLine() const;
    // The SUM word, and the XOR word where the line carries it, little-endian into out; their byte count.
    int SumWords(int area, uint8_t out[8]) const;
    int CheckBitParameter();
    // The reserved-bit question of a write or an export; false when the user declines.
    bool ReservedBitsAccepted();
    void OnTimer(int id);
    // The worker bodies (the thread procedures call them).
    int RunReadProcess();
    int RunReadProcessNormal();
    int RunWriteProcess();
    // The SUM word of the dual-bank destination lies inside the area (writes and S-record exports).
    bool CheckSumAddress(int area, std::string& problem) const;
    // Checks made before anything is erased: the SUM word's place and the flash blocks the erase takes.
    bool CheckWritePlan(int area, std::string& problem) const;
    bool MakeWritePlan(int area, MEM_WRITE_PLAN& plan, std::string& problem);
    int TargetMask() const;
    // On the port session's open port: switches PEC off and enters the boot firmware. 0 on success, else
    // the failing step: 2 PEC, 3 boot firmware (1, the port, is the session's).
    int EnterBootBracket();
    // Normal-firmware word reads of one area's command into dest.
    int ReadWordsNormal(int area, int command, int start, uint8_t* dest, int length);

    // Runs the progress dialog modally until progress.closed; the default polls with platform::Sleep.
    virtual void RunProgress();

    std::vector<std::string> reservedBitNames;
    int readMode = 0;
    int transferMask = 0;
    platform::Worker worker;
    CLinkLease transferLease;
    MEM_PROGRESS progress;
    MEM_TRANSFER_PROGRESS transfer;
    MEM_TRANSFER_REPORT report;
    MEM_WRITE_PLAN writePlan;
    int lastExitCode = -1;
    UNIT_LOOK unitSeen;  // the last look at the gauge (a read's, a write's check)

  protected:
    // Leaves the boot firmware when AUTO_ESCAPE asks for it; a failed escape is the exit code only when
    // nothing failed before it, else it is added to the report.
    int LeaveBoot(int code);
    int EraseArea(const MEM_DOC_AREA& a);
    const char* ReadProgressFormat() const;                   // "Read data at %s area !" or the variant's
    const char* FailCause(int exitCode, bool reading) const;  // MemFailCause, or the variant's own words
    bool NeverReadAccepted();  // asks before an area that holds nothing read is written; false: stop
    // Looks at the gauge before the shown area is written: asks when it is not the unit the area was read
    // from, refuses when it cannot be told; false: stop.
    bool UnitAccepted();
    // The box after a failed write: the cause and what the area was left holding.
    std::string WriteFailureText() const;
    // Takes the link lease, runs body in the worker behind the progress dialog and returns its exit code;
    // -1 when the link was busy or the worker did not start.
    int RunTransfer(int timer, int (CMemTransfers::*body)());
    int SumArea(int rule) const;    // the area of a MEM_SUM_RULE, -1 without
    int SumLength(int area) const;  // bytes from the area start to its SUM word
    std::string AreaListText(int mask) const;
    // After a write that reached the area of the unit it was read from: the unit as it tells itself now.
    int LookAfterWrite(CPortSession& session, int code);

    UNIT_LOOK transferLook_;  // the unit of the running read
    UNIT_CHECK writeCheck_;   // the look before the running write
};

// A plain box shown while the calling thread may hold the link lease (a logger tick inside it is skipped).
void MemLinkBox(const std::string& text, platform::Icon icon = platform::Icon::None);

// The failure cause of a THREAD_EXIT code in the progress dialog.
const char* MemFailCause(int exitCode);
