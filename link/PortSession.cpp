/*
 * Gives one operation a scoped hold on Serial. The constructor takes a lease and then opens the
 * port. The destructor closes only a port this session opened, and the lease member ends on its
 * own. The typed helpers each run one ReadCom or WriteCom transaction through Done, which stores
 * the board status word so that Status() reports the latest one.
 */
#include "link/PortSession.h"

CPortSession::CPortSession(IfBusy ifBusy) : CPortSession(Serial, ifBusy) {}

CPortSession::CPortSession(CSerial& serial, IfBusy ifBusy) : serial_(&serial) {
    lease_ = ifBusy == IfBusy::Tell ? serial.TryLeaseOrTell() : serial.TryLease();
    // No lease: state_ keeps its default Busy and nothing is opened.
    if (!lease_) return;
    // Read before opening, since OpenComPort also returns success for a port that is already open.
    const bool wasOpen = serial.portOpen != 0;
    if (!serial.OpenComPort()) {
        state_ = State::OpenFailed;
        return;
    }
    // Only the opener closes, so an inner session leaves an outer session's port open.
    opened_ = !wasOpen;
    state_ = State::Open;
}

CPortSession::CPortSession(CPortSession&& other) noexcept
    : serial_(other.serial_),
      lease_(std::move(other.lease_)),
      state_(other.state_),
      opened_(other.opened_),
      status_(other.status_) {
    // The source no longer closes anything, and its lease was moved out, so only this session ends
    // it.
    other.state_ = State::Closed;
    other.opened_ = false;
}

CPortSession::~CPortSession() { Close(); }  // the lease, if this session took it, ends after

void CPortSession::Close() {
    if (opened_) serial_->CloseComPort();
    opened_ = false;
    if (state_ == State::Open) state_ = State::Closed;
}

// Callers run the transaction first: the order in which a call evaluates its arguments is unspecified.
bool CPortSession::Done(int ok, long status) {
    status_ = uint32_t(status);
    return ok == 1;
}

std::optional<long> CPortSession::Read(READ_CTRL kind, long address, long command) {
    long value = 0, length = 0, status = 0;
    const int ok = serial_->ReadCom(kind, address, command, &value, &length, &status);
    if (!Done(ok, status)) return std::nullopt;
    return value;
}

std::optional<uint16_t> CPortSession::ReadWord(long address, long command) {
    std::optional<long> value = Read(READ_WORD, address, command);
    if (!value) return std::nullopt;
    // READ_WORD fills a long; the low 16 bits are the word.
    return uint16_t(*value & 0xFFFF);
}

std::optional<uint8_t> CPortSession::ReadByte(long address, long command) {
    std::optional<long> value = Read(READ_BYTE, address, command);
    if (!value) return std::nullopt;
    return uint8_t(*value & 0xFF);
}

std::optional<std::vector<uint8_t>> CPortSession::ReadBlock(long address, long command) {
    uint8_t buffer[SMBUS_BLOCK_MAX];
    long length = 0, status = 0;
    const int ok = serial_->ReadCom(READ_BLOCK, address, command, buffer, &length, &status);
    if (!Done(ok, status)) return std::nullopt;
    // ReadCom clamps length to 0..SMBUS_BLOCK_MAX, so the copy stays inside buffer.
    return std::vector<uint8_t>(buffer, buffer + length);
}

bool CPortSession::Write(WRITE_CTRL kind, long address, long command, long value) {
    long status = 0;
    const int ok = serial_->WriteCom(kind, address, command, &value, 1, &status);
    return Done(ok, status);
}

bool CPortSession::WriteWord(long address, long command, uint16_t value) {
    return Write(WRITE_WORD, address, command, value);
}

bool CPortSession::WriteByte(long address, long command, uint8_t value) {
    return Write(WRITE_BYTE, address, command, value);
}

bool CPortSession::SendByte(long address, uint8_t value) { return Write(WRITE_SEND_BYTE, address, 0, value); }

bool CPortSession::WriteBlock(long address, long command, std::span<const uint8_t> bytes) {
    long status = 0;
    const int ok = serial_->WriteBlockBytes(address, command, bytes.data(), int(bytes.size()), &status);
    return Done(ok, status);
}
