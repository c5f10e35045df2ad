// The initial image of a fresh simulated gauge: an S-record file (simimage writes one from a memory
// definition's defaults) read with the tool's own codec into both flash images.
#include <algorithm>

#include "link/SRecord.h"
#include "sim/SimGauge.h"

namespace sim {

bool CSimGauge::LoadImageFile(const std::string& path, std::string& problem) {
    // Read into erased copies first, so a file that fails half-way leaves the flash as it was.
    std::vector<uint8_t> code(kCodeFlashSize, 0xFF), data(kDataFlashSize, 0xFF);
    srec::LoadOptions options;
    options.regions = {{0, code.data(), code.size()}, {kDataFlashStart, data.data(), data.size()}};
    srec::Messages messages;
    messages.openError = "cannot be opened";
    messages.readError = "cannot be read";
    messages.noEndRecord = "ends without an end record (S8 or S9)";
    messages.formatError = "is not an S-record file (format wrong)";
    messages.addressError = "holds bytes outside the code and data flash";
    messages.sumError = "is damaged (record checksum)";
    const srec::Status status = srec::LoadFile(path, options);
    if (status != srec::Status::Ok) {
        problem = srec::MessageFor(status, messages);
        return false;
    }
    std::lock_guard lock(mutex_);
    core_.code = std::move(code);
    core_.data = std::move(data);
    core_.Restart();
    return true;
}

}  // namespace sim
