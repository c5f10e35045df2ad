/*
 * Multiplexes one SMBus link over several board drivers. Searches record which driver reported
 * each port name in owners_; OpenSerial closes any open port, opens the requested one through its
 * owner or through the first driver that accepts it, and keeps that driver in open_. Every
 * transfer is then forwarded to open_, and kNotOpen or 0 or false is returned while no port is
 * open. mutex_ guards drivers_, owners_ and open_ in every public call, so calls from different
 * threads run one at a time.
 */
#include "link/PakLink.h"

#include <algorithm>

namespace {
// The failure code every forwarded call returns while no port is open.
constexpr uint32_t kNotOpen = LINK_STATUS_FAIL | LINK_ERR_NOT_OPEN;
}

void CPakLink::AddDriver(std::shared_ptr<CBoard> driver) {
    // A null driver is ignored, so each entry in drivers_ can be dereferenced.
    if (!driver) return;
    std::lock_guard lock(mutex_);
    drivers_.push_back(std::move(driver));
}

void CPakLink::ClearDrivers() {
    std::lock_guard lock(mutex_);
    // The open port is closed before its driver is dropped, and the port-to-driver map goes with
    // the drivers.
    if (open_) open_->CloseSerial();
    open_.reset();
    owners_.clear();
    drivers_.clear();
}

size_t CPakLink::DriverCount() const {
    std::lock_guard lock(mutex_);
    return drivers_.size();
}

template <class Search>
void CPakLink::SearchAll(std::vector<std::string>& ports, Search search) {
    std::lock_guard lock(mutex_);
    for (const auto& driver : drivers_) {
        std::vector<std::string> found;
        // Drivers are searched in the order they were added. When two drivers report the same
        // name, the later one becomes its owner, and the name is appended to ports once per
        // driver.
        search(*driver, found);
        for (const std::string& name : found) {
            auto it = std::find_if(owners_.begin(), owners_.end(),
                                   [&](const PortOwner& o) { return o.port == name; });
            if (it == owners_.end())
                owners_.push_back({name, driver});
            else
                it->driver = driver;
            ports.push_back(name);
        }
    }
}

void CPakLink::SearchPorts_4410(std::vector<std::string>& ports) {
    SearchAll(ports, [](CBoard& b, std::vector<std::string>& found) { b.SearchPorts_4410(found); });
}

void CPakLink::SearchPorts(const std::string& key, std::vector<std::string>& ports) {
    SearchAll(ports, [&key](CBoard& b, std::vector<std::string>& found) { b.SearchPorts(key, found); });
}

// Does not lock; callers hold mutex_.
std::shared_ptr<CBoard> CPakLink::OwnerOf(const std::string& port) const {
    for (const PortOwner& o : owners_)
        if (o.port == port) return o.driver;
    return nullptr;
}

int CPakLink::OpenSerial(const std::string& port) {
    std::lock_guard lock(mutex_);
    if (open_) {
        open_->CloseSerial();
        open_.reset();
    }
    // A nonzero result means the port opened; only then does the driver become open_.
    if (auto owner = OwnerOf(port)) {
        int result = owner->OpenSerial(port);
        if (result != 0) open_ = owner;
        return result;
    }
    // A name no search reported (typed by the user or kept in the options): the first driver that knows it.
    for (const auto& driver : drivers_) {
        int result = driver->OpenSerial(port);
        if (result != 0) {
            open_ = driver;
            owners_.push_back({port, driver});
            return result;
        }
    }
    return 0;
}

void CPakLink::CloseSerial() {
    std::lock_guard lock(mutex_);
    if (open_) open_->CloseSerial();
    open_.reset();
}

int CPakLink::GetBoardVersion(const std::string& port, char* text, int size) {
    std::lock_guard lock(mutex_);
    if (auto owner = OwnerOf(port)) return owner->GetBoardVersion(port, text, size);
    for (const auto& driver : drivers_)
        if (driver->GetBoardVersion(port, text, size) != 0) return 1;
    return 0;
}

// Every other call goes to the driver of the open port.
#define TVK_FORWARD(failure, call) \
    std::lock_guard lock(mutex_);  \
    if (!open_) return failure;    \
    return open_->call

// TVK_FORWARD locks, returns the given failure while no port is open, and otherwise returns the
// open driver's result.
uint32_t CPakLink::SetClock() { TVK_FORWARD(kNotOpen, SetClock()); }
int CPakLink::OutPortB(const uint8_t* bytes, int length) { TVK_FORWARD(0, OutPortB(bytes, length)); }
bool CPakLink::SetPECEnable(char onOff) { TVK_FORWARD(false, SetPECEnable(onOff)); }
uint32_t CPakLink::QuickCommand(long address) { TVK_FORWARD(kNotOpen, QuickCommand(address)); }
uint32_t CPakLink::ReceiveByte(long address, long* value) {
    TVK_FORWARD(kNotOpen, ReceiveByte(address, value));
}
uint32_t CPakLink::ReadByte(long address, long command, long* value) {
    TVK_FORWARD(kNotOpen, ReadByte(address, command, value));
}
uint32_t CPakLink::ReadWord(long address, long command, long* value) {
    TVK_FORWARD(kNotOpen, ReadWord(address, command, value));
}
uint32_t CPakLink::ReadBlock(long address, long command, uint8_t* bytes, long* count) {
    TVK_FORWARD(kNotOpen, ReadBlock(address, command, bytes, count));
}
uint32_t CPakLink::SendByte(long address, long value) { TVK_FORWARD(kNotOpen, SendByte(address, value)); }
uint32_t CPakLink::WriteByte(long address, long command, long value) {
    TVK_FORWARD(kNotOpen, WriteByte(address, command, value));
}
uint32_t CPakLink::WriteWord(long address, long command, long value) {
    TVK_FORWARD(kNotOpen, WriteWord(address, command, value));
}
uint32_t CPakLink::ProcessCall(long address, long command, long value) {
    TVK_FORWARD(kNotOpen, ProcessCall(address, command, value));
}
uint32_t CPakLink::WriteBlock(long address, long command, const char* hexText, long count) {
    TVK_FORWARD(kNotOpen, WriteBlock(address, command, hexText, count));
}
uint32_t CPakLink::FlashRead_M(long address, int length, bool pec) {
    TVK_FORWARD(kNotOpen, FlashRead_M(address, length, pec));
}
uint32_t CPakLink::FlashRead_2(uint8_t* buffer, int length, bool pec) {
    TVK_FORWARD(kNotOpen, FlashRead_2(buffer, length, pec));
}
uint32_t CPakLink::FlashWrite_M(long address, const uint8_t* data, int length, bool pec) {
    TVK_FORWARD(kNotOpen, FlashWrite_M(address, data, length, pec));
}
#undef TVK_FORWARD

// A single link for the program, built on first call.
CPakLink& PakLink() {
    static CPakLink link;
    return link;
}
