// The CSV records every comma-separated file of the tool is read through: any text reads without a fault,
// a record never has zero fields, and the records re-written field by field (the tool's own quoting, or
// every field quoted as a spreadsheet saves) read back as the same fields.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Csv.h"

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

std::string Written(const std::vector<platform::CsvRecord>& records, bool quoteAll) {
    std::string text;
    for (const platform::CsvRecord& r : records) {
        for (size_t k = 0; k < r.fields.size(); ++k) {
            if (k > 0) text += ',';
            text += quoteAll ? platform::CsvQuoted(r.fields[k]) : platform::CsvField(r.fields[k]);
        }
        text += quoteAll ? "\r\n" : "\n";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::vector<platform::CsvRecord> records = platform::CsvRecords(text);
    for (const platform::CsvRecord& r : records) Check(!r.fields.empty());
    for (bool quoteAll : {false, true}) {
        const std::vector<platform::CsvRecord> again = platform::CsvRecords(Written(records, quoteAll));
        // A record of one empty field is an empty line either way; a leading byte-order mark is gone.
        if (!records.empty() && records[0].fields[0].rfind("\xEF\xBB\xBF", 0) == 0) continue;
        Check(again.size() == records.size());
        for (size_t i = 0; i < records.size() && i < again.size(); ++i)
            Check(again[i].fields == records[i].fields);
    }
    return 0;
}
