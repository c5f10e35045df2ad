#pragma once
// CPortSession: one device operation's hold on the link, from the lease to the closed port.
//
//     CPortSession session;                      // lease (the user is told when busy), port opened
//     if (session.Busy()) return 0;              // another operation holds the link: already told
//     if (!session) { Tell("COM Port can't open."); return 0; }   // the function's own text
//     std::optional<uint16_t> word = session.ReadWord(Serial.settings.smbusAddress, cmd);
//     if (!word) ...                             // session.Status() holds the board status word
//     // every return closes the port this session opened and ends the lease it took
//
// A session made on a thread that already holds the link (an outer session, a worker that adopted the
// lease) works inside that lease; one that finds the port already open leaves it open for its opener. A
// timer's tick uses IfBusy::Quiet: a link held by another operation (or by its own thread's box, see
// CLinkBoxScope) is skipped without a word. Opening goes through CSerial::OpenComPort, which tells the user
// kPortOpenFailure itself (unless the mail library is present); the caller adds its own text.
//
// The typed helpers run one transaction each; a read gives no value when the transaction failed, never a
// value of an earlier one. Status() is the board status word of the last transaction of this session.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "link/Serial.h"

class CPortSession {
  public:
    // What happens when another operation holds the link.
    enum class IfBusy {
        Tell,   // a user's operation: the user reads kLinkBusyMessage
        Quiet,  // a timer's tick: skipped silently
    };
    enum class State {
        Open,        // the port is open for this session
        Busy,        // another operation holds the link; nothing was opened
        OpenFailed,  // the lease is held but the port did not open
        Closed,      // closed early by Close()
    };

    explicit CPortSession(IfBusy ifBusy = IfBusy::Tell);  // on Serial
    CPortSession(CSerial& serial, IfBusy ifBusy);
    ~CPortSession();
    CPortSession(CPortSession&& other) noexcept;
    CPortSession& operator=(CPortSession&&) = delete;
    CPortSession(const CPortSession&) = delete;
    CPortSession& operator=(const CPortSession&) = delete;

    explicit operator bool() const { return state_ == State::Open; }
    State GetState() const { return state_; }
    bool Busy() const { return state_ == State::Busy; }
    bool OpenFailed() const { return state_ == State::OpenFailed; }

    // Closes the port now if this session opened it; the lease stays until the session ends.
    void Close();

    std::optional<uint16_t> ReadWord(long address, long command);
    std::optional<uint8_t> ReadByte(long address, long command);
    // The data bytes of an SMBus block read (no count byte); it may be empty.
    std::optional<std::vector<uint8_t>> ReadBlock(long address, long command);
    bool WriteWord(long address, long command, uint16_t value);
    bool WriteByte(long address, long command, uint8_t value);
    bool WriteBlock(long address, long command, std::span<const uint8_t> bytes);
    bool SendByte(long address, uint8_t value);

    uint32_t Status() const { return status_; }

  private:
    std::optional<long> Read(READ_CTRL kind, long address, long command);
    bool Write(WRITE_CTRL kind, long address, long command, long value);
    bool Done(int ok, long status);

    CSerial* serial_;
    CLinkLease lease_;
    State state_ = State::Busy;
    bool opened_ = false;  // this session opened the port (an inner one may find it open)
    uint32_t status_ = LINK_STATUS_OK;
};
