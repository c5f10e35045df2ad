/*
 * Funnels every board access through one CSerial. A lease names the thread that holds the link, a
 * box depth marks that thread as inside a message box, and a generation counter lets box scopes
 * tell whether the lease changed under them. Each transaction runs under mutex_ through
 * Transaction, which refuses a caller that may not use the link or a closed port before calling
 * the board, and turns the board status word into 1 or 0. Construction and UpdateCOMPort fill the
 * port list from the board's searches and the profile, and PEC support of the current port is
 * judged once from the board's version text. Messages are shown only after mutex_ is released,
 * since Tell locks it again through CLinkBoxScope.
 */
#include "link/Serial.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "link/BoardArgs.h"
#include "link/PakLink.h"
#include "platform/Numbers.h"
#include "platform/ProcessObject.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace {

// Status words made in this file; each carries LINK_STATUS_FAIL with its reason.
constexpr uint32_t kBusy = LINK_STATUS_FAIL | LINK_ERR_BUSY;
constexpr uint32_t kNotOpen = LINK_STATUS_FAIL | LINK_ERR_NOT_OPEN;
constexpr uint32_t kBadArg = LINK_STATUS_FAIL | LINK_ERR_BAD_ARG;

// Board search keys that must not be searched a second time through the DEVICE option.
constexpr const char* kFixedKeys[] = {"KBX-4410", "QPL9HM4412W51126KD", "23E"};
// Searched on every search, after the KBX-4410 one. It is also listed in kFixedKeys, so a DEVICE
// option naming it does not search it again.
constexpr const char* kSecondSearchKey = "23E";

// snprintf cuts an over-long source and always ends dest with a terminator.
void CopyName(char (&dest)[PORT_NAME_SIZE], const char* src) { std::snprintf(dest, sizeof dest, "%s", src); }

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Lease

CLinkLease::CLinkLease(CLinkLease&& other) noexcept : serial_(other.serial_), outer_(other.outer_) {
    // Only serial_ is cleared, so a moved-from lease releases nothing.
    other.serial_ = nullptr;
}

CLinkLease& CLinkLease::operator=(CLinkLease&& other) noexcept {
    if (this != &other) {
        // Ends this lease first, so moving onto a held lease does not leak it.
        Release();
        serial_ = other.serial_;
        outer_ = other.outer_;
        other.serial_ = nullptr;
    }
    return *this;
}

void CLinkLease::Release() {
    // Only an outer lease, the one that set holder_, frees the link; an inner lease taken on the
    // holder's own thread leaves it held.
    if (serial_ != nullptr && outer_) serial_->ReleaseLease();
    serial_ = nullptr;
}

void CLinkLease::Adopt() {
    // Hands an outer lease to the calling thread, which then holds the link.
    if (serial_ != nullptr && outer_) serial_->AdoptLease();
}

CLinkLease CSerial::TryLease() {
    std::lock_guard lock(mutex_);
    const auto me = std::this_thread::get_id();
    // Inside the holder's own box only a timer's tick can ask: it is not part of the operation.
    if (holder_ == me) return boxDepth_ == 0 ? CLinkLease(this, false) : CLinkLease();
    // Another holder, or a caller without a lease in the middle of its open ... close bracket.
    if (holder_ != std::thread::id() || portOpen != 0) return CLinkLease();
    // Takes the free link: this thread becomes the holder and the generation moves on, so box
    // scopes of an earlier lease do not count against this one.
    holder_ = me;
    ++generation_;
    return CLinkLease(this, true);
}

CLinkLease CSerial::TryLeaseOrTell() {
    CLinkLease lease = TryLease();
    if (!lease) Tell(kLinkBusyMessage);
    return lease;
}

bool CSerial::Leased() const {
    std::lock_guard lock(mutex_);
    return holder_ != std::thread::id();
}

void CSerial::ReleaseLease() {
    std::lock_guard lock(mutex_);
    // The port closes with the lease, under mutex_, so the next holder starts with it closed.
    if (portOpen != 0) {
        board_.CloseSerial();
        portOpen = 0;
    }
    holder_ = std::thread::id();
    // A box scope still open on the old holder's thread no longer counts, because the generation
    // check in its destructor sees the change.
    boxDepth_ = 0;
    ++generation_;
}

void CSerial::AdoptLease() {
    std::lock_guard lock(mutex_);
    // The new holder starts outside any box, and the generation change voids the old thread's box
    // scopes.
    holder_ = std::this_thread::get_id();
    boxDepth_ = 0;
    ++generation_;
}

bool CSerial::MayUse() const {
    // The caller holds mutex_. Use is allowed when the link is free, or when this thread holds it
    // and shows no box; a timer tick on the holder's own thread during a message box is refused.
    return holder_ == std::thread::id() || (holder_ == std::this_thread::get_id() && boxDepth_ == 0);
}

void CSerial::Tell(const char* text) {
    // While the box is up, the holding thread counts as inside it, so its own timers cannot use
    // the link.
    CLinkBoxScope box(*this);
    platform::Message(text);
}

CLinkBoxScope::CLinkBoxScope() {
    // The default scope does nothing when the process-wide Serial is not alive.
    if (SerialObjectAlive()) Enter(Serial);
}

CLinkBoxScope::CLinkBoxScope(CSerial& serial) { Enter(serial); }

void CLinkBoxScope::Enter(CSerial& serial) {
    std::lock_guard lock(serial.mutex_);
    // Only the holder's thread counts boxes; for any other thread the scope does nothing.
    if (serial.holder_ != std::this_thread::get_id()) return;
    ++serial.boxDepth_;
    serial_ = &serial;
    generation_ = serial.generation_;
}

CLinkBoxScope::~CLinkBoxScope() {
    if (serial_ == nullptr) return;
    std::lock_guard lock(serial_->mutex_);
    // A lease that ended or changed hands meanwhile started counting afresh.
    if (serial_->generation_ == generation_ && serial_->boxDepth_ > 0) --serial_->boxDepth_;
}

template <class Call>
int CSerial::Transaction(long* status, Call call) {
    uint32_t st;
    {
        // mutex_ is held through the whole board call, so transactions of different threads never
        // overlap.
        std::lock_guard lock(mutex_);
        // A refused caller gets kBusy even when the port is closed; kNotOpen is reported only to a
        // caller that may use the link.
        if (!MayUse())
            st = kBusy;
        else if (portOpen == 0)
            st = kNotOpen;
        else
            st = call();
    }
    *status = static_cast<long>(st);
    // Returns 1 for success and 0 for failure, with the status word stored either way.
    return LinkFailed(st) ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------------------
// Construction and discovery

CSerial::CSerial(CBoard& board, LINK_SETTINGS linkSettings)
    : settings(std::move(linkSettings)), board_(board) {
    // With the aardvark setting, the fixed port is taken without any search.
    if (settings.aardvark != 0) {
        CopyName(currentPort, kAardvarkPort);
        CopyName(portList[0], kAardvarkPort);
        portCount = 1;
        return;
    }
    // A PORT option names the port outright: no search runs, and portInfo gets only its name.
    std::string port = platform::GetProfileString(settings.iniPath, "COMMON", "PORT", "", PORT_NAME_SIZE - 1);
    if (!port.empty()) {
        CopyName(currentPort, port.c_str());
        CopyName(portList[0], port.c_str());
        portCount = 1;
        currentRecord = 0;
        CopyName(portInfo[0].name, port.c_str());
        return;
    }
    {
        // Search expects mutex_ to be held.
        std::lock_guard lock(mutex_);
        Search();
    }
    // Told outside the lock, because Tell takes mutex_ again through CLinkBoxScope.
    if (portCount == 0) Tell(kNoBoardMessage);
}

CSerial::~CSerial() {
    // Closes directly through the board; no lease check applies here.
    if (portOpen != 0) board_.CloseSerial();
}

void CSerial::AddPorts(const std::vector<std::string>& found) {
    // taken counts every name considered, kept or skipped, so at most PORTS_PER_SEARCH names of
    // one search are looked at.
    int taken = 0;
    for (const std::string& name : found) {
        if (taken == PORTS_PER_SEARCH || portCount == PORT_LIST_MAX) break;
        ++taken;
        // A cut name would open another port; such names cannot be kept.
        if (name.empty() || name.size() >= size_t(PORT_NAME_SIZE)) continue;
        bool listed = false;  // one board answering two search keys is still one port
        for (int i = 0; i < portCount && !listed; ++i) listed = name == portList[i];
        if (listed) continue;
        CopyName(portList[portCount++], name.c_str());
    }
}

void CSerial::Search() {
    std::vector<std::string> found;
    // The search order sets the portList order and so the port chosen as current: the KBX-4410
    // search first, then kSecondSearchKey, then a DEVICE option that is not one of kFixedKeys.
    board_.SearchPorts_4410(found);
    AddPorts(found);
    found.clear();
    board_.SearchPorts(kSecondSearchKey, found);
    AddPorts(found);
    std::string device = platform::GetProfileString(settings.iniPath, "COMMON", "DEVICE", "", 63);
    bool fixed = false;
    for (const char* key : kFixedKeys) fixed = fixed || device == key;
    if (!device.empty() && !fixed) {
        found.clear();
        board_.SearchPorts(device, found);
        AddPorts(found);
    }
    if (portCount == 0) {
        // No current port; the caller shows the message once the mutex is free.
        currentPort[0] = '\0';
        return;
    }
    // The first port found becomes current.
    currentRecord = 0;
    CopyName(currentPort, portList[0]);
    for (int i = 0; i < portCount; ++i) {
        CopyName(portInfo[i].name, portList[i]);
        // The flags are cleared so that PEC support is judged again for each listed port.
        portInfo[i].versionChecked = 0;
        portInfo[i].pecSupported = 0;
    }
}

void CSerial::UpdateCOMPort() {
    bool searched = false;
    {
        std::lock_guard lock(mutex_);
        if (MayUse()) {
            // The old name is copied before Search rewrites portList and currentPort.
            const std::string before(currentPort, strnlen(currentPort, sizeof currentPort));
            std::memset(portList, 0, sizeof portList);
            std::memset(portInfo, 0, sizeof portInfo);
            portCount = 0;
            // Stays -1 only when the search finds nothing.
            currentRecord = -1;
            Search();
            // A search that finds the current port again leaves the tool on its unit; only a port that
            // is gone gives way to the first board found.
            for (int i = 0; i < portCount; ++i)
                if (before == portList[i]) {
                    // For example, an old port "b" and a new list {"a", "b"} keep "b" with
                    // currentRecord 1. If "b" is gone, Search has already chosen portList[0] with
                    // currentRecord 0.
                    CopyName(currentPort, portList[i]);
                    currentRecord = i;
                }
            searched = true;
        }
    }
    // A refused caller gets the busy message and no search, and the port list is left as it was.
    if (!searched)
        Tell(kLinkBusyMessage);
    else if (portCount == 0)
        Tell(kNoBoardMessage);
}

// ---------------------------------------------------------------------------------------------------------
// Port

int CSerial::OpenLocked() {
    // An already open port counts as opened without calling the board again.
    if (portOpen != 0) return 1;
    // With no current port (no board found), this fails without a board call.
    if (currentPort[0] == '\0') return 0;
    int result = board_.OpenSerial(currentPort);
    // Any nonzero board result marks the port open and is returned as is.
    if (result != 0) portOpen = 1;
    return result;
}

int CSerial::OpenComPort() {
    int result;
    {
        std::lock_guard lock(mutex_);
        // A refused caller gets 0 without the port-open failure message.
        if (!MayUse()) return 0;
        result = OpenLocked();
    }
    if (result == 0 && settings.mailPresent == 0) Tell(kPortOpenFailure);
    return result;
}

int CSerial::CloseComPort() {
    std::lock_guard lock(mutex_);
    // A refused caller leaves the port as it is; the result is 1 either way.
    if (MayUse() && portOpen != 0) {
        board_.CloseSerial();
        portOpen = 0;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------------------
// Transactions

int CSerial::ReadCom(READ_CTRL kind, long address, long command, long* data, long* length, long* status) {
    // For READ_BLOCK, data is taken as a byte buffer of at least SMBUS_BLOCK_MAX bytes, since the
    // block overload clears the buffer up to that size.
    if (kind == READ_BLOCK)
        return ReadCom(kind, address, command, reinterpret_cast<uint8_t*>(data), length, status);
    // Null pointers fail without writing status.
    if (data == nullptr || status == nullptr) return 0;
    *data = 0;
    switch (kind) {
        case READ_QUICK_COMMAND:
            return Transaction(status, [&] { return board_.QuickCommand(address); });
        case READ_RECEIVE_BYTE:
            return Transaction(status, [&] { return board_.ReceiveByte(address, data); });
        case READ_BYTE:
            return Transaction(status, [&] { return board_.ReadByte(address, command, data); });
        case READ_WORD:
            return Transaction(status, [&] { return board_.ReadWord(address, command, data); });
        // Any other kind fails as a bad argument without touching the board.
        default:
            *status = static_cast<long>(kBadArg);
            return 0;
    }
}

int CSerial::ReadCom(READ_CTRL kind, long address, long command, uint8_t* data, long* length, long* status) {
    if (data == nullptr || status == nullptr || length == nullptr) return 0;
    if (kind != READ_BLOCK) {  // a byte buffer takes no value
        *status = static_cast<long>(kBadArg);
        return 0;
    }
    long count = 0;
    int ok = Transaction(status, [&] { return board_.ReadBlock(address, command, data, &count); });
    // A failed or negative count reads as 0, and a larger one is cut to SMBUS_BLOCK_MAX, so length
    // never exceeds the buffer size.
    if (!ok || count < 0) count = 0;
    if (count > SMBUS_BLOCK_MAX) count = SMBUS_BLOCK_MAX;
    // Whatever was not received reads as zero, never as the bytes of an earlier answer.
    std::memset(data + count, 0, size_t(SMBUS_BLOCK_MAX - count));
    *length = count;
    return ok;
}

int CSerial::WriteCom(WRITE_CTRL kind, long address, long command, long* data, long length, long* status) {
    // For WRITE_BLOCK, data is taken as hexadecimal text of the block.
    if (kind == WRITE_BLOCK)
        return WriteCom(kind, address, command, reinterpret_cast<const char*>(data), length, status);
    if (data == nullptr || status == nullptr) return 0;
    const long value = *data;
    switch (kind) {
        case WRITE_QUICK_COMMAND:
            // The quick command ignores command and value.
            return Transaction(status, [&] { return board_.QuickCommand(address); });
        case WRITE_SEND_BYTE:
            return Transaction(status, [&] { return board_.SendByte(address, value); });
        case WRITE_BYTE:
            return Transaction(status, [&] { return board_.WriteByte(address, command, value); });
        case WRITE_WORD:
            return Transaction(status, [&] { return board_.WriteWord(address, command, value); });
        case WRITE_PROCESS_CALL:
            return Transaction(status, [&] { return board_.ProcessCall(address, command, value); });
        default:
            *status = static_cast<long>(kBadArg);
            return 0;
    }
}

int CSerial::WriteCom(WRITE_CTRL kind, long address, long command, const char* hexText, long length,
                      long* status) {
    if (hexText == nullptr || status == nullptr) return 0;
    std::vector<uint8_t> bytes;
    // A kind other than WRITE_BLOCK, or a text that DecodeBlockText rejects, fails as a bad
    // argument.
    if (kind != WRITE_BLOCK || !board::DecodeBlockText(hexText, length, bytes)) {
        *status = static_cast<long>(kBadArg);
        return 0;
    }
    return SendBlock(address, command, bytes.data(), int(bytes.size()), status);
}

int CSerial::WriteBlockBytes(long address, long command, const uint8_t* bytes, int length, long* status) {
    // A null buffer is accepted only for an empty block.
    if ((bytes == nullptr && length > 0) || status == nullptr) return 0;
    // This range keeps the text buffer in SendBlock large enough.
    if (length < 0 || length > SMBUS_BLOCK_MAX) {
        *status = static_cast<long>(kBadArg);
        return 0;
    }
    return SendBlock(address, command, bytes, length, status);
}

// The board takes the block as upper-case text, whatever case the caller wrote.
int CSerial::SendBlock(long address, long command, const uint8_t* bytes, int length, long* status) {
    static const char kDigits[] = "0123456789ABCDEF";
    char text[2 * SMBUS_BLOCK_MAX + 1];
    for (int i = 0; i < length; ++i) {
        text[2 * i] = kDigits[bytes[i] >> 4];
        text[2 * i + 1] = kDigits[bytes[i] & 0xF];
    }
    text[2 * length] = '\0';
    // length is the byte count; text holds twice as many digits plus a terminator.
    return Transaction(status, [&] { return board_.WriteBlock(address, command, text, length); });
}

int CSerial::PageReadRequest(long address, int length, bool pec, long* status) {
    if (status == nullptr) return 0;
    return Transaction(status, [&] { return board_.FlashRead_M(address, length, pec); });
}

int CSerial::PageReadData(uint8_t* buffer, int length, bool pec, long* status) {
    if (buffer == nullptr || status == nullptr) return 0;
    int ok = Transaction(status, [&] { return board_.FlashRead_2(buffer, length, pec); });
    // On failure the buffer is zeroed, so a caller never reads bytes of an earlier page.
    if (!ok && length > 0) std::memset(buffer, 0, size_t(length));
    return ok;
}

int CSerial::PageWrite(long address, const uint8_t* data, int length, bool pec, long* status) {
    if (data == nullptr || status == nullptr) return 0;
    return Transaction(status, [&] { return board_.FlashWrite_M(address, data, length, pec); });
}

// ---------------------------------------------------------------------------------------------------------
// Board settings

int CSerial::PecControl(int on) {
    std::lock_guard lock(mutex_);
    // Not switched (port closed, the link held elsewhere, the board refused): the caller must know.
    if (!MayUse() || portOpen == 0) return 0;
    // Any value other than 1 switches PEC off; a board refusal returns 0.
    return board_.SetPECEnable(on == 1 ? '1' : '0') ? 1 : 0;
}

int CSerial::ChangeI2cClock(CLOCK_CONFIG config) {
    bool openedHere = false;
    int result = 1;
    {
        std::lock_guard lock(mutex_);
        if (!MayUse()) return 0;
        if (portOpen == 0) {
            // A closed port is opened for the setting and closed again below, so the port state
            // ends as it was.
            result = OpenLocked();
            openedHere = result != 0;
        }
        if (result != 0) {
            // Any config other than these two sends nothing and still succeeds.
            if (config == CLOCK_BOARD_DEFAULT) {
                board_.SetClock();
            } else if (config == CLOCK_100KHZ) {
                static const uint8_t kSetClock100kHz[] = {0x02, 'S', 'P', '0', '5', 0x03};
                // This frame goes out byte for byte through OutPortB.
                board_.OutPortB(kSetClock100kHz, sizeof kSetClock100kHz);
            }
            if (openedHere) {
                board_.CloseSerial();
                portOpen = 0;
            }
        }
    }
    if (result == 0 && settings.mailPresent == 0) Tell(kPortOpenFailure);
    // Success gives 1, whatever nonzero value OpenLocked returned.
    return openedHere ? 1 : result;
}

int CSerial::GetCommVer(const char* port, char* text, int size) {
    if (port == nullptr || text == nullptr || size <= 0) return 0;
    std::lock_guard lock(mutex_);
    // The version can only be read while the port is closed.
    if (!MayUse() || portOpen != 0) return 0;
    // Reached only with the port closed; any nonzero board result gives 1.
    return board_.GetBoardVersion(port, text, size) != 0 ? 1 : 0;
}

int JudgePecVersionText(std::string_view text) {
    // The number after the marker up to the next blank; fallback when either is missing.
    auto versionAfter = [&](std::string_view marker, size_t from, double fallback) {
        size_t at = from <= text.size() ? text.find(marker, from) : std::string_view::npos;
        if (at == std::string_view::npos) return fallback;
        size_t start = at + marker.size();
        size_t blank = text.find(' ', start);
        if (blank == std::string_view::npos) return fallback;
        return platform::ParseDouble(text.substr(start, blank - start));
    };
    // For example, with "KBX-4410 V2.70 ..." the "V" search starts at 9 and finds the V there. It
    // reads "2.70" up to the blank, and 2.70 >= 2.62 gives 1. A missing marker or blank gives the
    // fallback, 1.0 or 0.01, both below their limits, so the result is 0.
    if (text.find("KBX-4410") != std::string_view::npos) return versionAfter("V", 9, 1.0) >= 2.62 ? 1 : 0;
    if (text.find("QPL9HM4412W5112xKx") != std::string_view::npos)
        return versionAfter("Ver", 19, 0.01) >= 0.15 ? 1 : 0;
    // Any other text means no PEC support.
    return 0;
}

void CSerial::JudgePECCommSupport() {
    std::lock_guard lock(mutex_);
    if (!MayUse() || portCount < 1) return;
    int index = -1;
    for (int i = 0; i < portCount && index < 0; ++i)
        if (std::strcmp(portInfo[i].name, currentPort) == 0) index = i;
    if (index < 0) return;
    // currentRecord follows the current port's entry.
    currentRecord = index;
    ST_PORT_INFO& record = portInfo[index];
    record.versionChecked = 0;
    record.pecSupported = 0;
    // With the port open, the version cannot be read. The flags stay cleared, so the next
    // PecSupported call judges again.
    if (portOpen != 0) return;
    char text[64] = {};
    // size - 1 keeps the zeroed last byte as a terminator, whatever the board writes.
    if (board_.GetBoardVersion(currentPort, text, sizeof text - 1) == 0) return;
    record.versionChecked = 1;
    record.pecSupported = JudgePecVersionText(std::string_view(text, strnlen(text, sizeof text)));
}

int CSerial::PecSupported(const std::function<void()>& progress) {
    auto findRecord = [this]() -> ST_PORT_INFO* {
        for (int i = 0; i < portCount; ++i)
            if (std::strcmp(portInfo[i].name, currentPort) == 0) return &portInfo[i];
        return nullptr;
    };
    ST_PORT_INFO* record = findRecord();
    // Only an entry not yet checked triggers the version read, after progress runs; a current port
    // missing from portInfo gives 0.
    if (record != nullptr && record->versionChecked == 0) {
        if (progress) progress();
        // JudgePECCommSupport takes mutex_ itself, and record points into the portInfo array, so
        // the check below sees the updated flags.
        JudgePECCommSupport();
    }
    return record != nullptr && record->pecSupported == 1 ? 1 : 0;
}

int CSerial::CheckPecCapability(const std::function<void()>& progress) {
    if (PecSupported(progress)) return 1;
    Tell(kNoPecMessage);
    return 0;
}

// ---------------------------------------------------------------------------------------------------------
// The process-wide object

namespace {
platform::ProcessObject<CSerial> g_serial;
}

CSerial& Serial = g_serial.Get();

void CreateSerialObject(CBoard* board, const LINK_SETTINGS& settings) {
    // Without a board of its own, the object talks to the process-wide PakLink library.
    g_serial.Construct(board != nullptr ? *board : PakLink(), settings);
}

void DestroySerialObject() { g_serial.Destroy(); }

bool SerialObjectAlive() { return g_serial.Alive(); }
