/*
 * Parses, formats and loads Motorola S-records, and cuts flash images into page write records. A
 * load runs LoadFile, then LoadText, HandleRecord, ParseRecord and PlaceRecord. A file is either
 * read as lines or joined, deciphered and cut into pieces at each 'S'. Each record is parsed into
 * one reused Record, and each data record is remapped, bounds-checked against the caller's
 * regions, offered to the accept hook, checksum-checked and copied. The first non-Ok status stops
 * the load, and bytes already copied stay in the regions.
 */
#include "link/SRecord.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/Ui.h"

namespace srec {

namespace {

// -1 for a character that is no hexadecimal digit.
constexpr int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// Reads the two hex digits at pos; returns false past the end or on a non-digit, leaving value
// untouched.
bool ReadByte(std::string_view text, size_t pos, uint8_t& value) {
    if (pos + 2 > text.size()) return false;
    int hi = HexValue(text[pos]);
    int lo = HexValue(text[pos + 1]);
    if (hi < 0 || lo < 0) return false;
    value = static_cast<uint8_t>(hi << 4 | lo);
    return true;
}

bool IsTrailingBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

int AddressBytes(int type) {
    switch (type) {
        case 2:
        case 8:
            return 3;
        case 3:
        case 7:
            return 4;
        default:
            return 2;
    }
}

// The first region holding address wins. Comparing address - start with size avoids overflowing
// start + size at the top of the address space.
const Region* FindRegion(const std::vector<Region>& regions, uint32_t address) {
    for (const Region& r : regions)
        if (address >= r.start && address - r.start < r.size) return &r;
    return nullptr;
}

bool IsErasedWord(const uint8_t* p) { return (p[0] & p[1] & p[2] & p[3]) == 0xFF; }

}  // namespace

const std::string& MessageFor(Status status, const Messages& messages) {
    // Static, so the reference returned for Ok outlives the call.
    static const std::string none;
    switch (status) {
        case Status::OpenError:
            return messages.openError;
        case Status::ReadError:
            return messages.readError;
        case Status::NoEndRecord:
            return messages.noEndRecord.empty() ? messages.readError : messages.noEndRecord;
        case Status::FormatError:
            return messages.formatError;
        case Status::AddressError:
            return messages.addressError;
        case Status::SumError:
            return messages.sumError;
        case Status::TooManyRecords:
            return messages.tooManyRecords;
        case Status::Refused:
            return messages.refused;
        case Status::Ok:
            break;
    }
    return none;
}

void ShowStatus(Status status, const Messages& messages) {
    if (status == Status::Ok) return;
    // The box scope marks the message box for a thread that holds the link, so a timer tick
    // meanwhile gets no lease.
    CLinkBoxScope box;  // a loader may hold the link
    platform::Message(MessageFor(status, messages));
}

uint8_t Checksum(const uint8_t* bytes, size_t count) {
    unsigned sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    // Only the low byte of the inverted sum is kept: for example, 0x04+0x12+0x34+0xAB = 0xF5 gives
    // 0x0A.
    return static_cast<uint8_t>(~sum);
}

Status ParseRecord(std::string_view text, Record& record, Tail tail) {
    if (text.size() < 2) return Status::FormatError;
    record.type = text[1];
    record.length = 0;
    record.address = 0;
    record.checksumOk = false;
    // Header and end records return Ok with no further check of their text.
    if (record.type == '0' || record.type == '8' || record.type == '9') return Status::Ok;
    if (record.type != '1' && record.type != '2') return Status::FormatError;

    const int addressBytes = record.type == '1' ? 2 : 3;
    uint8_t count = 0;
    // count must cover at least the address and the checksum: 3 for S1, 4 for S2.
    if (!ReadByte(text, 2, count) || count < addressBytes + 1) return Status::FormatError;
    // count bytes follow the count: address, data, checksum.
    const size_t end = 4 + 2 * size_t(count);
    if (text.size() < end) return Status::FormatError;
    for (size_t i = end; tail == Tail::Blanks && i < text.size(); ++i)
        if (!IsTrailingBlank(text[i])) return Status::FormatError;

    unsigned sum = count;
    size_t pos = 4;
    for (int i = 0; i < addressBytes; ++i, pos += 2) {
        uint8_t b;
        if (!ReadByte(text, pos, b)) return Status::FormatError;
        record.address = record.address << 8 | b;
        sum += b;
    }
    // For example, "S1041234AB0A" has count 4, address 0x1234, length 4-2-1 = 1 and data AB; the
    // sum 0xF5 inverts to 0x0A, so checksumOk is true.
    record.length = count - addressBytes - 1;
    for (int i = 0; i < record.length; ++i, pos += 2) {
        if (!ReadByte(text, pos, record.data[i])) return Status::FormatError;
        sum += record.data[i];
    }
    uint8_t checksum;
    if (!ReadByte(text, pos, checksum)) return Status::FormatError;
    // A wrong checksum still returns Ok; the caller checks checksumOk after the address.
    record.checksumOk = static_cast<uint8_t>(~sum) == checksum;
    return Status::Ok;
}

std::string FormatRecord(int type, uint32_t address, const uint8_t* data, int length, bool upperCase) {
    const int addressBytes = AddressBytes(type);
    if (length < 0) length = 0;
    // Caps length so the count byte stays within 255: at most 252 data bytes with a 16-bit address
    // and 250 with a 32-bit one. bytes[256] then holds the count, address, data and checksum.
    if (length > 255 - addressBytes - 1) length = 255 - addressBytes - 1;
    uint8_t bytes[256];
    int n = 0;
    bytes[n++] = static_cast<uint8_t>(addressBytes + length + 1);
    for (int i = addressBytes - 1; i >= 0; --i) bytes[n++] = static_cast<uint8_t>(address >> (8 * i));
    if (length > 0) std::memcpy(bytes + n, data, size_t(length));
    n += length;
    bytes[n] = Checksum(bytes, size_t(n));
    ++n;

    static const char upper[] = "0123456789ABCDEF";
    static const char lower[] = "0123456789abcdef";
    const char* digits = upperCase ? upper : lower;
    std::string line;
    line.reserve(2 + 2 * size_t(n));
    line += 'S';
    line += static_cast<char>('0' + (type & 0xF));
    for (int i = 0; i < n; ++i) {
        line += digits[bytes[i] >> 4];
        line += digits[bytes[i] & 0xF];
    }
    return line;
}

void AppendDataLines(std::string& out, uint32_t address, const uint8_t* data, size_t length,
                     const LineOptions& options) {
    int type = options.type;
    // Automatic type: S1 when the last address fits in 16 bits, otherwise S2. For example, 16
    // bytes at 0xFFF0 end at 0xFFFF and give S1, while 17 bytes give S2.
    if (type != 1 && type != 2) type = (length == 0 || address + length - 1 <= 0xFFFF) ? 1 : 2;
    int perLine = options.bytesPerLine;
    if (perLine < 1) perLine = 1;
    // 250 is the most FormatRecord takes for any address width, so no line is cut short.
    if (perLine > 250) perLine = 250;
    for (size_t done = 0; done < length;) {
        int n = static_cast<int>(std::min<size_t>(size_t(perLine), length - done));
        out += FormatRecord(type, address + static_cast<uint32_t>(done), data + done, n, options.upperCase);
        out += options.lineEnd;
        done += size_t(n);
    }
}

namespace {

// Places one parsed data record; the address check comes before the checksum check.
Status PlaceRecord(const Record& record, const LoadOptions& options) {
    uint32_t address = options.remap ? options.remap(record.address) : record.address;
    const Region* region = FindRegion(options.regions, address);
    // For example, a region at 0x8000 of 0x100 bytes has 8 bytes left at 0x80F8, so a 16-byte
    // record there is an address error.
    if (region == nullptr || size_t(record.length) > region->size - (address - region->start))
        return Status::AddressError;
    // The hook sees the record before its checksum is judged, so it may be called for a record
    // that then fails as SumError.
    if (options.accept && !options.accept(address, record.data, record.length)) return Status::Refused;
    if (!record.checksumOk) return Status::SumError;
    if (record.length > 0)
        std::memcpy(region->bytes + (address - region->start), record.data, size_t(record.length));
    return Status::Ok;
}

// Handles one record text; sets ended at an S8/S9 record.
Status HandleRecord(std::string_view text, const LoadOptions& options, Record& record, bool& ended) {
    // Uses Tail::Blanks, so anything other than blanks after the checksum fails; record is
    // overwritten on each call.
    Status status = ParseRecord(text, record);
    if (status != Status::Ok) return status;
    if (record.type == '8' || record.type == '9') {
        ended = true;
        return Status::Ok;
    }
    if (record.type == '0') return Status::Ok;
    return PlaceRecord(record, options);
}

}  // namespace

Status LoadText(std::string_view text, TextForm form, const LoadOptions& options) {
    Record record;
    bool ended = false;
    if (form == TextForm::Lines) {
        size_t pos = 0;
        // Stops at the first end record, and text after it is not read. A final line end leaves
        // pos at the end, so no empty record follows it.
        while (pos < text.size() && !ended) {
            size_t eol = text.find('\n', pos);
            size_t next = eol == std::string_view::npos ? text.size() : eol + 1;
            std::string_view line = text.substr(pos, next - pos);
            while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
            Status status = HandleRecord(line, options, record, ended);
            if (status != Status::Ok) return status;
            pos = next;
        }
        return ended ? Status::Ok : Status::NoEndRecord;
    }
    // Text before the first 'S' is skipped. Each piece runs up to the next 'S', which no hex digit
    // can be.
    size_t pos = text.find('S');
    while (pos != std::string_view::npos && !ended) {
        size_t next = text.find('S', pos + 1);
        std::string_view piece = text.substr(pos, next == std::string_view::npos ? text.npos : next - pos);
        Status status = HandleRecord(piece, options, record, ended);
        if (status != Status::Ok) return status;
        pos = next;
    }
    return Status::Ok;
}

Status LoadFile(const std::string& path, const LoadOptions& options) {
    // A folder opens as a stream but reading it throws.
    std::error_code ec;
    // The error_code overload does not throw; a missing path or a non-file is an open error.
    if (!std::filesystem::is_regular_file(path, ec)) return Status::OpenError;
    std::ifstream file(path, std::ios::binary);
    if (!file) return Status::OpenError;
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (file.bad()) return Status::ReadError;
    if (options.linesOnly || platform::ExtensionOf(path) != "vqf")
        return LoadText(text, TextForm::Lines, options);

    std::string joined;
    joined.reserve(text.size());
    for (char c : text)
        if (c != '\r' && c != '\n') joined += c;
    std::string plain;
    // A missing decipher hook also fails as a read error.
    if (!options.decipher || !options.decipher(joined, plain)) return Status::ReadError;
    return LoadText(plain, TextForm::Pieces, options);
}

std::vector<std::string> SplitNames(std::string_view names, size_t maxNames) {
    std::vector<std::string> out;
    size_t pos = 0;
    // maxNames limits the names kept. For example, "a,,b," gives {"a", "b"}, and an empty string
    // gives none.
    while (pos <= names.size() && out.size() < maxNames) {
        size_t comma = names.find(',', pos);
        if (comma == std::string_view::npos) comma = names.size();
        if (comma > pos) out.emplace_back(names.substr(pos, comma - pos));
        pos = comma + 1;
    }
    return out;
}

bool BuildWriteRecords(const uint8_t* image, size_t size, uint32_t base, ST_WRITE_RECORD* records,
                       int capacity, int& count) {
    if (size % 4 != 0) return false;
    // Remembered so that a failed append leaves count as it came in.
    const int entry = count;
    size_t offset = 0;
    while (offset < size) {
        // Erased words are never written, so the image splits into runs of written words.
        if (IsErasedWord(image + offset)) {
            offset += 4;
            continue;
        }
        if (count >= capacity) {
            // Records already filled past entry stay in the array but are not counted.
            count = entry;
            return false;
        }
        ST_WRITE_RECORD& rec = records[count++];
        rec.address = static_cast<int>(base + offset);
        size_t length = 0;
        // At least the current, non-erased word is taken. The run then stops at 160 bytes, the
        // image end, a 1 KB boundary or an erased word. For example, base 0x3F8 with written words
        // throughout gives an 8-byte record at 0x3F8, and the next record starts at 0x400.
        do {
            std::memcpy(rec.data + length, image + offset, 4);
            length += 4;
            offset += 4;
        } while (offset < size && length < size_t(WRITE_RECORD_BYTES) &&
                 (base + offset) % WRITE_BLOCK_BYTES != 0 && !IsErasedWord(image + offset));
        rec.length = static_cast<uint8_t>(length);
    }
    return true;
}

}  // namespace srec
