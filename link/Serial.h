#pragma once
// CSerial: the SMBus link. Every transaction of every function goes through the one process-wide
// instance Serial, which drives the board library (PakLink() unless a board is given).
//
// One device operation at a time: an operation takes the link as a lease (TryLease) for its whole bracket
// from OpenComPort to CloseComPort. While a lease is held, calls from other threads do not disturb the
// holder: their transactions fail with LinkFailure(LINK_ERR_BUSY), OpenComPort and ChangeI2cClock return
// FALSE (no box), CloseComPort, PecControl and JudgePECCommSupport do nothing, UpdateCOMPort tells the user
// the link is busy. When nobody holds a lease, every call behaves as it always did. Releasing the outermost
// lease closes the port if the holder left it open. Device operations hold the link through a CPortSession
// (link/PortSession.h), which takes the lease, opens the port and closes it on every way out.
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "link/Board.h"
#include "link/LinkSettings.h"

// Kind of a read transaction.
enum READ_CTRL {
    READ_QUICK_COMMAND = 0,
    READ_RECEIVE_BYTE = 1,
    READ_BYTE = 2,
    READ_WORD = 3,
    READ_BLOCK = 4,
};

// Kind of a write transaction.
enum WRITE_CTRL {
    WRITE_QUICK_COMMAND = 0,
    WRITE_SEND_BYTE = 1,
    WRITE_BYTE = 2,
    WRITE_WORD = 3,
    WRITE_BLOCK = 4,
    WRITE_PROCESS_CALL = 5,
};

enum CLOCK_CONFIG {
    CLOCK_BOARD_DEFAULT = 0,
    CLOCK_100KHZ = 1,
};

constexpr int PORT_NAME_SIZE =
    10;  // names hold at most 9 characters; longer ones found by a search are skipped
constexpr int PORT_LIST_MAX = 16;
constexpr int PORTS_PER_SEARCH = 10;
constexpr int COMMON_CMD_UNSET = 0x7FFFFFFF;

// Texts of the link.
inline constexpr const char* kNoBoardMessage =
    "There is no communication board.\nPlease select \"Setting\" menu, and do the port settings.";
inline constexpr const char* kPortOpenFailure = "COM Port Open failure.";
inline constexpr const char* kNoPecMessage =
    "The connected communication board is not supported communication with PEC.\nTherefore, this "
    "communication "
    "is executed without PEC.";
inline constexpr const char* kLinkBusyMessage =
    "Another operation is using the communication board.\nPlease wait until it ends.";
inline constexpr const char* kAardvarkPort = "COMxx";

struct ST_PORT_INFO {
    char name[PORT_NAME_SIZE];
    int versionChecked;  // 1 once JudgePECCommSupport read this board's version
    int pecSupported;    // 1 when this board can talk with PEC
};

class CSerial;

// The link held for one device operation. Empty (false) when another operation holds it. Movable, so a view
// can take it and hand it to the worker thread that runs the operation (the worker calls Adopt()).
class CLinkLease {
  public:
    CLinkLease() = default;
    CLinkLease(CLinkLease&& other) noexcept;
    CLinkLease& operator=(CLinkLease&& other) noexcept;
    CLinkLease(const CLinkLease&) = delete;
    CLinkLease& operator=(const CLinkLease&) = delete;
    ~CLinkLease() { Release(); }

    explicit operator bool() const { return serial_ != nullptr; }
    // Ends the lease now (closing a port the holder left open); an inner lease only lets go of its view.
    void Release();
    // Makes the calling thread the holder.
    void Adopt();

  private:
    friend class CSerial;
    CLinkLease(CSerial* serial, bool outer) : serial_(serial), outer_(outer) {}
    CSerial* serial_ = nullptr;
    bool outer_ = false;  // false: taken again by the thread that already holds the link
};

class CSerial {
  public:
    explicit CSerial(CBoard& board, LINK_SETTINGS settings = {});
    ~CSerial();
    CSerial(const CSerial&) = delete;
    CSerial& operator=(const CSerial&) = delete;

    // Discovery and port.
    void UpdateCOMPort();
    int OpenComPort();
    int CloseComPort();

    // One transaction; address in the 8-bit form (0x16). The status receives the board status word; the
    // result is FALSE when it has LINK_STATUS_FAIL. data and status must not be null; for READ_BLOCK
    // neither may length. READ_BLOCK: data is a byte buffer of at least SMBUS_BLOCK_MAX bytes; it receives
    // the data bytes (no SMBus count byte), length their number, and every byte after them is zeroed
    // (all of it, with length 0, on failure). Other kinds receive the value in *data (0 on failure).
    int ReadCom(READ_CTRL kind, long address, long command, long* data, long* length, long* status);
    int ReadCom(READ_CTRL kind, long address, long command, uint8_t* data, long* length, long* status);
    // WRITE_BLOCK: data is the block as text, two hexadecimal digits per byte (the caller formats "%02X"),
    // and length the number of bytes; a text with fewer digits or a non-hexadecimal digit is refused
    // (FALSE, status LinkFailure(LINK_ERR_BAD_ARG), nothing sent). Other kinds take the value in *data.
    int WriteCom(WRITE_CTRL kind, long address, long command, long* data, long length, long* status);
    int WriteCom(WRITE_CTRL kind, long address, long command, const char* hexText, long length, long* status);
    // A block write of raw bytes (formats the text itself).
    int WriteBlockBytes(long address, long command, const uint8_t* bytes, int length, long* status);

    // Boot-mode page transfers (the board's FlashRead_M, FlashRead_2, FlashWrite_M); same rules.
    int PageReadRequest(long address, int length, bool pec, long* status);
    int PageReadData(uint8_t* buffer, int length, bool pec, long* status);
    int PageWrite(long address, const uint8_t* data, int length, bool pec, long* status);

    // 0 when the PEC was not switched (port closed, link held elsewhere, board refused).
    int PecControl(int on);
    int ChangeI2cClock(CLOCK_CONFIG config);
    int GetCommVer(const char* port, char* text, int size);
    void JudgePECCommSupport();
    // The PEC capability check before a transfer that the user asked to run with PEC: TRUE when it may use
    // PEC. Reads the board version once per port (progress is called first, may be empty); otherwise tells
    // the user the transfer runs without PEC and returns FALSE (the caller clears its PEC check box).
    // Run it before opening the port: the version cannot be read while the port is open.
    int CheckPecCapability(const std::function<void()>& progress = {});
    // The same check without the box, for a transfer that uses PEC whenever the board can.
    int PecSupported(const std::function<void()>& progress = {});

    // The link lease. TryLease: an empty lease when another thread holds the link, or when a caller
    // without a lease has the port open. The holder's thread may take it again (an inner lease), except
    // from inside one of its own boxes (CLinkBoxScope).
    CLinkLease TryLease();
    // TryLease that tells the user (kLinkBusyMessage) when it comes back empty.
    CLinkLease TryLeaseOrTell();
    bool Leased() const;

    // The application's options the link works with; the application sets them when they change.
    LINK_SETTINGS settings;

    // Data model (read directly by the port dialog and the functions; written only by the link and
    // SetCommonCmd).
    char currentPort[PORT_NAME_SIZE] = {};
    char portList[PORT_LIST_MAX][PORT_NAME_SIZE] = {};
    int portCount = 0;
    int portOpen = 0;
    ST_PORT_INFO portInfo[PORT_LIST_MAX] = {};
    int currentRecord = -1;
    int ExtraFuncCmd = COMMON_CMD_UNSET;
    int OperationStatusCmd = COMMON_CMD_UNSET;
    int SealCmd = COMMON_CMD_UNSET;
    int PfCmd = COMMON_CMD_UNSET;

  private:
    friend class CLinkLease;
    friend class CLinkBoxScope;
    using Lock = std::unique_lock<std::mutex>;

    void Search();        // steps (a)-(c) and the records; caller holds the mutex
    bool MayUse() const;  // caller holds the mutex
    int OpenLocked();     // no box
    void ReleaseLease();
    void AdoptLease();
    void AddPorts(const std::vector<std::string>& found);
    void Tell(const char* text);  // a plain box inside a CLinkBoxScope
    int SendBlock(long address, long command, const uint8_t* bytes, int length, long* status);
    // Runs one board call for a holder or a caller without lease; false (status BUSY) otherwise.
    template <class Call>
    int Transaction(long* status, Call call);

    CBoard& board_;
    mutable std::mutex mutex_;  // held during each board call and lease change, never during a box
    std::thread::id holder_;    // no thread: nobody holds the link
    int boxDepth_ = 0;          // boxes the holder's own thread shows (CLinkBoxScope)
    unsigned generation_ = 0;   // counts changes of the holder
};

// A message box that the lease holder's own thread shows in the middle of its operation. A box runs an
// event loop on that thread, so a timer may tick inside it; that tick is not part of the operation. While
// the scope lives, the holder's thread gets no new lease (TryLease comes back empty, so the tick is
// skipped) and its transactions, opens and closes are refused as another thread's would be. Without a
// lease on the calling thread the scope does nothing. The link's own boxes use it; a function that shows
// a box while it holds the link should too:  { CLinkBoxScope box; platform::Ask(...); }
class CLinkBoxScope {
  public:
    CLinkBoxScope();  // on Serial (nothing when it is not built)
    explicit CLinkBoxScope(CSerial& serial);
    ~CLinkBoxScope();
    CLinkBoxScope(const CLinkBoxScope&) = delete;
    CLinkBoxScope& operator=(const CLinkBoxScope&) = delete;

  private:
    void Enter(CSerial& serial);
    CSerial* serial_ = nullptr;  // set while the scope counts in the holder's boxes
    unsigned generation_ = 0;
};

// PEC capability from a board version text: 1 for a KBX-4410 from V2.62 or a QPL9HM4412W5112xKx from Ver0.15;
// a version without a blank after it counts as 1.0 and 0.01 respectively.
int JudgePecVersionText(std::string_view text);

// The process-wide link, built with the application's options (its search reads the ini file they name).
extern CSerial& Serial;
void CreateSerialObject(CBoard* board = nullptr, const LINK_SETTINGS& settings = {});  // nullptr: PakLink()

// The maker command codes of the current destination into Serial: the definition's own code where it gives
// one, else the destination's row of Flash.commandTable.
void SetCommonCmd();
void DestroySerialObject();
bool SerialObjectAlive();
