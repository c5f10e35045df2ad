/*
 * Runs the board interface on one i2c-dev adapter. OpenSerial turns a COMI2C<N> port into a
 * descriptor and caches the adapter's functionality bits. Every SMBus request is first checked
 * against its functionality bit, then goes through Select. Select binds the descriptor to the
 * target's 7-bit address and sets its PEC state only when either changes. Blocks the kernel will
 * not carry, and the boot firmware's page transfers, are built as raw I2C messages by the framing
 * functions, which add their own PEC. Each failure comes back as a link status, with errno values
 * mapped by LinkStatusFromErrno.
 */
#include "link/board/LinuxBoard.h"

#include <linux/i2c.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>

#include "link/BoardArgs.h"
#include "link/BootProtocol.h"
#include "link/board/PageFraming.h"

namespace {

constexpr const char* kPortPrefix = "COMI2C";
constexpr int kMaxAdapter = 999;      // "COMI2C999" is the longest name that fits the link's char[10]
constexpr size_t kSearchRoom = 10;    // names one search may return
constexpr int kSmbusBlockLimit = 32;  // I2C_SMBUS_BLOCK_MAX of the kernel's SMBus calls

uint32_t Bad() { return LinkFailure(LINK_ERR_BAD_ARG); }
uint32_t Unsupported() { return LinkFailure(LINK_ERR_BUS); }
// Clears the read bit to give the 8-bit address the PEC is computed over; 0x17 gives 0x16.
uint8_t Addr8(long address) { return static_cast<uint8_t>(address & 0xFE); }
// Addresses come in 8-bit form, with bit 0 as the read bit. Callers shift right by one, so 0x16
// becomes the 7-bit address 0x0B.
bool ValidAddress(long address) { return address >= 0 && address <= 0xFF; }
bool ValidCommand(long command) { return command >= 0 && command <= 0xFF; }

}  // namespace

// Several errno values share one status: ENXIO and EREMOTEIO both map to NACK, and EINVAL and
// EMSGSIZE both map to a bad argument. Any value not listed becomes a bus error.
uint32_t LinkStatusFromErrno(int err) {
    switch (err) {
        case ENXIO:
        case EREMOTEIO:
            return LinkFailure(LINK_ERR_NACK);
        case ETIMEDOUT:
            return LinkFailure(LINK_ERR_TIMEOUT);
        case EBADMSG:
            return LinkFailure(LINK_ERR_PEC, true);
        case EPROTO:
            return LinkFailure(LINK_ERR_SHORT);
        case EINVAL:
        case EMSGSIZE:
            return LinkFailure(LINK_ERR_BAD_ARG);
        case EOPNOTSUPP:
            return Unsupported();  // the adapter cannot make that transfer
        case EBADF:
            return LinkFailure(LINK_ERR_NOT_OPEN);
        default:
            return LinkFailure(LINK_ERR_BUS);  // EIO, EAGAIN (arbitration lost), EBUSY, ...
    }
}

CLinuxBoard::CLinuxBoard(std::unique_ptr<i2cdev::IDevice> device) : dev_(std::move(device)) {}

// Closing here releases the descriptor even when the caller never called CloseSerial.
CLinuxBoard::~CLinuxBoard() { CloseSerial(); }

std::string CLinuxBoard::PortName(int adapter) { return kPortPrefix + std::to_string(adapter); }

// Accepts only the prefix followed by decimal digits, up to 999. COMI2C7 gives 7; COMI2C, COMI2C7x
// and COMI2C1000 give -1. The digit check also rejects COMI2C-1, whose sign from_chars would
// accept.
int CLinuxBoard::AdapterOf(const std::string& port) {
    const size_t prefix = std::strlen(kPortPrefix);
    if (port.size() <= prefix || port.compare(0, prefix, kPortPrefix) != 0) return -1;
    int n = -1;
    const char* first = port.data() + prefix;
    const char* last = port.data() + port.size();
    if (*first < '0' || *first > '9') return -1;
    auto [p, err] = std::from_chars(first, last, n);
    if (err != std::errc() || p != last || n > kMaxAdapter) return -1;
    return n;
}

std::string CLinuxBoard::VersionText(bool pecCapable) {
    // "Ver" with a version from 0.15 up, followed by a blank, is what the link takes as PEC-capable.
    return std::string("QPL9HM4412W5112xKx Linux i2c-dev ") + (pecCapable ? "Ver1.00 " : "Ver0.01 ");
}

// The older search adds no ports, so adapters are listed only under the I2C key.
void CLinuxBoard::SearchPorts_4410(std::vector<std::string>&) {}

// Stops after kSearchRoom names, or at the first adapter above kMaxAdapter. Since Adapters is
// ascending, every adapter after that one would be too large as well.
void CLinuxBoard::SearchPorts(const std::string& key, std::vector<std::string>& ports) {
    if (!board::SameKey(key, kSearchKey)) return;
    size_t found = 0;
    for (int n : dev_->Adapters()) {
        if (n > kMaxAdapter || found == kSearchRoom) break;
        ports.push_back(PortName(n));
        ++found;
    }
}

int CLinuxBoard::OpenSerial(const std::string& port) {
    // Closing first means a failed open leaves the board closed, not still on the previous port.
    CloseSerial();
    const int adapter = AdapterOf(port);
    if (adapter < 0) return 0;
    const int fd = dev_->Open(adapter);
    if (fd < 0) return 0;
    unsigned long funcs = 0;
    // A descriptor whose functionality cannot be read is closed again, not kept with no bits, and
    // the open reports 0.
    if (dev_->Functionality(fd, funcs) < 0) {
        dev_->Close(fd);
        return 0;
    }
    fd_ = fd;
    funcs_ = funcs;
    return 1;
}

void CLinuxBoard::CloseSerial() {
    // Clearing slave_ and pecApplied_ makes the first Select on the next descriptor set both
    // again.
    if (fd_ >= 0) dev_->Close(fd_);
    fd_ = -1;
    funcs_ = 0;
    slave_ = -1;
    pecApplied_ = -1;
}

// Succeeds whenever a port is open, because the clock itself cannot be changed here.
uint32_t CLinuxBoard::SetClock() { return IsOpen() ? LINK_STATUS_OK : LinkFailure(LINK_ERR_NOT_OPEN); }

int CLinuxBoard::OutPortB(const uint8_t* bytes, int length) {
    // The only board command the tool sends is the 100 kHz clock; the kernel owns the clock.
    return (IsOpen() && bytes != nullptr && length > 0) ? length : 0;
}

// Applied to the descriptor at the next transfer (Select).
bool CLinuxBoard::SetPECEnable(char onOff) {
    // Any value other than '1' turns PEC off. The descriptor only changes at the next Select that
    // asks for PEC.
    pec_ = onOff == '1';
    return true;
}

// slave_ and pecApplied_ mirror what the descriptor holds, so each ioctl runs only on a change. If
// an ioctl fails, the cache stays as it was and the next call tries again.
uint32_t CLinuxBoard::Select(long address, bool smbusPec) {
    if (!IsOpen()) return LinkFailure(LINK_ERR_NOT_OPEN);
    if (!ValidAddress(address)) return Bad();
    const int addr7 = static_cast<int>(address >> 1);
    if (slave_ != addr7) {
        if (int r = dev_->SetSlave(fd_, addr7); r < 0) return LinkStatusFromErrno(-r);
        slave_ = addr7;
    }
    if (smbusPec) {
        // An adapter without PEC would send the transfer unprotected and report success: refuse instead.
        if (pec_ && !Has(I2C_FUNC_SMBUS_PEC)) return LinkFailure(LINK_ERR_PEC, true);
        // pecApplied_ stores 1 or 0, so the -1 left by CloseSerial never matches and forces the
        // first set.
        const int wanted = pec_ ? 1 : 0;
        if (pecApplied_ != wanted) {
            if (int r = dev_->SetPec(fd_, pec_); r < 0) return LinkStatusFromErrno(-r);
            pecApplied_ = wanted;
        }
    }
    return LINK_STATUS_OK;
}

uint32_t CLinuxBoard::Smbus(long address, uint8_t readWrite, uint8_t command, uint32_t size,
                            i2c_smbus_data* data) {
    if (!IsOpen()) return LinkFailure(LINK_ERR_NOT_OPEN);
    // Without its functionality bit the kernel would refuse the call (EOPNOTSUPP): it is never sent.
    if (!Has(i2cdev::FunctionOf(readWrite, size))) return Unsupported();
    // A quick command carries no data, so it asks for no PEC and leaves the descriptor's PEC state
    // as it was.
    if (uint32_t st = Select(address, size != I2C_SMBUS_QUICK); LinkFailed(st)) return st;
    const int r = dev_->Smbus(fd_, readWrite, command, size, data);
    return r < 0 ? LinkStatusFromErrno(-r) : LINK_STATUS_OK;
}

// Raw transfers do not go through Select. The 7-bit address is put into every message, and any PEC
// is already in the bytes built by the framing functions.
uint32_t CLinuxBoard::Raw(long address, std::vector<i2cdev::Message>& messages) {
    if (!IsOpen()) return LinkFailure(LINK_ERR_NOT_OPEN);
    if (!ValidAddress(address)) return Bad();
    if (!Has(I2C_FUNC_I2C)) return Unsupported();
    for (auto& m : messages) m.addr7 = static_cast<uint16_t>(address >> 1);
    const int r = dev_->Transfer(fd_, messages);
    return r < 0 ? LinkStatusFromErrno(-r) : LINK_STATUS_OK;
}

// Writes the command, then reads the count, the data and an optional PEC in one combined transfer.
// With expected -1 the read is sized for SMBUS_BLOCK_MAX data bytes. With expected 32 and PEC it
// reads 1 + 32 + 1 = 34 bytes, and DecodeBlockRead then checks the count and the PEC.
uint32_t CLinuxBoard::RawBlockRead(long address, uint8_t command, bool pec, int expected,
                                   std::vector<uint8_t>& data) {
    std::vector<i2cdev::Message> messages(2);
    messages[0].bytes = {command};
    messages[1].read = true;
    messages[1].bytes.resize(framing::BlockReadLength(expected < 0 ? SMBUS_BLOCK_MAX : expected, pec));
    if (uint32_t st = Raw(address, messages); LinkFailed(st)) return st;
    return framing::DecodeBlockRead(Addr8(address), command, messages[1].bytes, pec, expected, data);
}

uint32_t CLinuxBoard::QuickCommand(long address) {
    return Smbus(address, I2C_SMBUS_WRITE, 0, I2C_SMBUS_QUICK, nullptr);
}

uint32_t CLinuxBoard::ReadValue(long address, long command, uint32_t size, long* value) {
    if (value == nullptr || !ValidCommand(command)) return Bad();
    i2c_smbus_data d{};
    const uint32_t st = Smbus(address, I2C_SMBUS_READ, static_cast<uint8_t>(command), size, &d);
    // A word read fills d.word; byte and receive-byte reads fill d.byte.
    if (!LinkFailed(st)) *value = size == I2C_SMBUS_WORD_DATA ? d.word : d.byte;
    return st;
}

uint32_t CLinuxBoard::ReceiveByte(long address, long* value) {
    return ReadValue(address, 0, I2C_SMBUS_BYTE, value);
}

uint32_t CLinuxBoard::ReadByte(long address, long command, long* value) {
    return ReadValue(address, command, I2C_SMBUS_BYTE_DATA, value);
}

uint32_t CLinuxBoard::ReadWord(long address, long command, long* value) {
    return ReadValue(address, command, I2C_SMBUS_WORD_DATA, value);
}

uint32_t CLinuxBoard::ReadBlock(long address, long command, uint8_t* bytes, long* count) {
    if (bytes == nullptr || count == nullptr || !ValidCommand(command)) return Bad();
    *count = 0;
    if (!IsOpen()) return LinkFailure(LINK_ERR_NOT_OPEN);
    const auto cmd = static_cast<uint8_t>(command);
    uint32_t st = Unsupported();
    if (Has(I2C_FUNC_SMBUS_READ_BLOCK_DATA)) {
        i2c_smbus_data d{};
        st = Smbus(address, I2C_SMBUS_READ, cmd, I2C_SMBUS_BLOCK_DATA, &d);
        if (!LinkFailed(st)) {
            // Clamping the count to kSmbusBlockLimit keeps the copy inside the block the union
            // holds.
            const int n = std::min<int>(d.block[0], kSmbusBlockLimit);
            std::memcpy(bytes, d.block + 1, static_cast<size_t>(n));
            *count = n;
            return st;
        }
        // The kernel refuses counts of 0 and beyond 32 (EPROTO): such blocks are read as plain I2C below,
        // and an adapter without plain I2C cannot carry them at all.
        if ((st & 0xFF) != LINK_ERR_SHORT) return st;
        st = Unsupported();
    }
    if (!Has(I2C_FUNC_I2C)) return st;
    std::vector<uint8_t> data;
    // pec_, as set by SetPECEnable, decides whether the raw reply must end in a PEC byte. -1
    // accepts whatever count the reply carries.
    st = RawBlockRead(address, cmd, pec_, -1, data);
    if (!LinkFailed(st)) {
        // std::copy, not memcpy: an empty block has no buffer (data() may be null).
        std::copy(data.begin(), data.end(), bytes);
        *count = static_cast<long>(data.size());
    }
    return st;
}

// The value goes on the wire as the command byte of a send-byte call.
uint32_t CLinuxBoard::SendByte(long address, long value) {
    if (!board::FitsByte(value)) return Bad();
    return Smbus(address, I2C_SMBUS_WRITE, static_cast<uint8_t>(value), I2C_SMBUS_BYTE, nullptr);
}

uint32_t CLinuxBoard::WriteByte(long address, long command, long value) {
    if (!ValidCommand(command) || !board::FitsByte(value)) return Bad();
    i2c_smbus_data d{};
    d.byte = static_cast<uint8_t>(value);
    return Smbus(address, I2C_SMBUS_WRITE, static_cast<uint8_t>(command), I2C_SMBUS_BYTE_DATA, &d);
}

uint32_t CLinuxBoard::WriteWord(long address, long command, long value) {
    if (!ValidCommand(command) || !board::FitsWord(value)) return Bad();
    i2c_smbus_data d{};
    d.word = static_cast<uint16_t>(value);
    return Smbus(address, I2C_SMBUS_WRITE, static_cast<uint8_t>(command), I2C_SMBUS_WORD_DATA, &d);
}

uint32_t CLinuxBoard::ProcessCall(long address, long command, long value) {
    if (!ValidCommand(command) || !board::FitsWord(value)) return Bad();
    i2c_smbus_data d{};
    d.word = static_cast<uint16_t>(value);
    return Smbus(address, I2C_SMBUS_WRITE, static_cast<uint8_t>(command), I2C_SMBUS_PROC_CALL, &d);
}

uint32_t CLinuxBoard::SmbusBlockWrite(long address, uint8_t command, const std::vector<uint8_t>& bytes) {
    i2c_smbus_data d{};
    // block[0] holds the count. Both paths in WriteBlock that call this limit the bytes to
    // kSmbusBlockLimit, so they fit after it.
    d.block[0] = static_cast<uint8_t>(bytes.size());
    std::copy(bytes.begin(), bytes.end(), d.block + 1);
    return Smbus(address, I2C_SMBUS_WRITE, command, I2C_SMBUS_BLOCK_DATA, &d);
}

// Picks a path by adapter bits and block size. With both plain I2C and SMBus block write, 10 bytes
// go as an SMBus block, while 0 or 40 bytes go as one raw message.
uint32_t CLinuxBoard::WriteBlock(long address, long command, const char* hexText, long count) {
    std::vector<uint8_t> bytes;
    if (!ValidCommand(command) || !board::DecodeBlockText(hexText, count, bytes)) return Bad();
    if (!IsOpen()) return LinkFailure(LINK_ERR_NOT_OPEN);
    const auto cmd = static_cast<uint8_t>(command);
    // Empty blocks (the boot probe) and long ones go as plain I2C where the adapter can.
    if (!Has(I2C_FUNC_I2C)) {
        // Without plain I2C, a block over 32 bytes has no path at all.
        if (bytes.size() > kSmbusBlockLimit) return Unsupported();
        // The SMBus block write does not promise a count of 0 (drivers may raise it and send a byte
        // nobody asked for); a byte write of 0 puts the same bytes, PEC included, on the wire.
        if (bytes.empty()) return WriteByte(address, command, 0);
        return SmbusBlockWrite(address, cmd, bytes);
    }
    if (Has(I2C_FUNC_SMBUS_WRITE_BLOCK_DATA) && !bytes.empty() && bytes.size() <= kSmbusBlockLimit)
        return SmbusBlockWrite(address, cmd, bytes);
    std::vector<i2cdev::Message> messages(1);
    // EncodeBlockWrite puts the command and count in front and adds the PEC itself when pec_ is
    // on.
    messages[0].bytes = framing::EncodeBlockWrite(Addr8(address), cmd, bytes, pec_);
    return Raw(address, messages);
}

// Opens the adapter only to read its functionality, then closes it again, leaving any open port as
// it is. An adapter missing from the list gives 0, the same as a name that is not ours.
int CLinuxBoard::GetBoardVersion(const std::string& port, char* text, int size) {
    if (text == nullptr || size < 1) return 0;
    const int adapter = AdapterOf(port);
    if (adapter < 0) return 0;
    const auto adapters = dev_->Adapters();
    if (std::find(adapters.begin(), adapters.end(), adapter) == adapters.end()) return 0;
    const int fd = dev_->Open(adapter);
    if (fd < 0) return 0;
    unsigned long funcs = 0;
    const int r = dev_->Functionality(fd, funcs);
    dev_->Close(fd);
    if (r < 0) return 0;
    return board::CopyText(VersionText((funcs & I2C_FUNC_SMBUS_PEC) != 0), text, size);
}

uint32_t CLinuxBoard::FlashRead_M(long address, int length, bool pec) {
    // Only sends the page request, as one block write to the boot address; FlashRead_2 reads the
    // page data.
    if (!board::FitsFlashAddress(address) || !framing::ValidPageLength(length)) return Bad();
    std::vector<i2cdev::Message> messages(1);
    messages[0].bytes = framing::PageRequestMessage(static_cast<uint32_t>(address), length, pec);
    return Raw(boot::kBootAddress, messages);
}

// The decoded block must hold exactly length bytes, because DecodeBlockRead checks the expected
// count. On failure the whole buffer is zeroed, so leftover content is never taken as page data.
uint32_t CLinuxBoard::FlashRead_2(uint8_t* buffer, int length, bool pec) {
    if (buffer == nullptr || !framing::ValidPageLength(length)) return Bad();
    std::vector<uint8_t> data;
    const uint32_t st = RawBlockRead(boot::kBootAddress, boot::kCmdPageData, pec, length, data);
    if (LinkFailed(st))
        std::memset(buffer, 0, static_cast<size_t>(length));
    else
        std::copy(data.begin(), data.end(), buffer);
    return st;
}

uint32_t CLinuxBoard::FlashWrite_M(long address, const uint8_t* data, int length, bool pec) {
    // The page goes to the boot address as one raw block write. PageWriteMessage puts the flash
    // address, length and data inside it.
    if (!board::FitsFlashAddress(address) || data == nullptr || !framing::ValidPageLength(length))
        return Bad();
    std::vector<i2cdev::Message> messages(1);
    messages[0].bytes =
        framing::PageWriteMessage(static_cast<uint32_t>(address), {data, static_cast<size_t>(length)}, pec);
    return Raw(boot::kBootAddress, messages);
}
