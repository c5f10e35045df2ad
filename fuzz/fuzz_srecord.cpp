// The S-record reader and loader on arbitrary text: both text forms, a remap that moves records around,
// and the write-record builder on whatever the text left in the images.
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "link/SRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    static std::vector<uint8_t> code(0x20000), flash(0x1000);
    static std::vector<srec::ST_WRITE_RECORD> records(srec::WRITE_RECORD_MAX);
    std::fill(code.begin(), code.end(), 0xFF);
    std::fill(flash.begin(), flash.end(), 0xFF);

    srec::LoadOptions options;
    options.regions = {{0, code.data(), code.size()}, {0xF1000, flash.data(), flash.size()}};
    srec::LoadText(text, srec::TextForm::Lines, options);
    // The dual-bank swap of the first two 4 KB blocks.
    options.remap = [](uint32_t a) { return a < 0x1000 ? a + 0x1000 : a < 0x2000 ? a - 0x1000 : a; };
    srec::LoadText(text, srec::TextForm::Pieces, options);

    int count = 0;
    srec::BuildWriteRecords(code.data(), code.size(), 0, records.data(), int(records.size()), count);
    srec::BuildWriteRecords(flash.data(), flash.size(), 0xF1000, records.data(), int(records.size()), count);
    for (int i = 0; i < count; ++i)
        if (records[size_t(i)].length == 0 || records[size_t(i)].length > srec::WRITE_RECORD_BYTES)
            __builtin_trap();

    srec::Record record;
    if (srec::ParseRecord(text, record) == srec::Status::Ok && (record.type == '1' || record.type == '2')) {
        // What was read writes back to a line that reads the same.
        const std::string line =
            srec::FormatRecord(record.type - '0', record.address, record.data, record.length);
        srec::Record again;
        if (srec::ParseRecord(line, again) != srec::Status::Ok || again.length != record.length ||
            again.address != record.address || !again.checksumOk)
            __builtin_trap();
    }
    return 0;
}
