/*
 * Turns S-record files into a firmware update package and reads packages back. LoadFile fills the
 * code and data images (0xFF where nothing loads) and notes which areas got data, SetSums writes
 * each area's SUM word, MakeRecord turns the images into fixed-size records scrambled with the key
 * row (key record, erase records, data records) and fills the header, and WritePackage writes
 * both. The other way, ReadFile reads and checks the records and MakeBinary unscrambles them into
 * the images and checks the sums. Images, loaded flags, records, header, key and version numbers
 * are shared state, so each step works on what the one before left.
 */
#include "update/fwupdate/FwPackage.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "definitions/XmlFile.h"
#include "link/GaugeProtocol.h"
#include "link/SRecord.h"
#include "platform/Files.h"
#include "platform/Numbers.h"
#include "platform/Profile.h"
#include "platform/Ui.h"

namespace fwpkg {

namespace {

// Fields in headers, records and images are little-endian: Put32 of 0x12345678 stores 78 56 34 12.
void Put16(uint8_t* p, uint32_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    Put16(p, v);
    Put16(p + 2, v >> 16);
}
uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return Get16(p) | uint32_t(Get16(p + 2)) << 16; }

// A negative start marks an absent area, so no address is ever in it.
bool InRange(long a, int start, int end) { return start >= 0 && a >= start && a <= end; }

std::string Numbered(const char* text, int n) {
    return std::string(text) + " (Record " + std::to_string(n) + ")";
}

}  // namespace

// ---- layout, options, header ----------------------------------------------------------------------------

FW_LAYOUT LayoutFromStore() {
    // Areas the store marks absent keep FW_LAYOUT's own start and end; code below treats a
    // negative start as absent.
    FW_LAYOUT l;
    l.fwStart = XmlFile.FW.start;
    l.fwEnd = XmlFile.FW.end;
    l.fwStartBlock = XmlFile.FW.startBlock;
    l.fwBlockNum = XmlFile.FW.blockNum;
    const ST_MEM_AREA_INFO& fixed = XmlFile.MemArea[AREA_FIXED];
    const ST_MEM_AREA_INFO& q7v = XmlFile.MemArea[AREA_Q7V];
    const ST_MEM_AREA_INFO& flex = XmlFile.MemArea[AREA_FLEXIBLE];
    if (fixed.present) l.fixedStart = fixed.start, l.fixedEnd = fixed.end;
    // Q7V is used only when the current information asks for it and the area is present.
    l.q7vFlag = XmlFile.curInfo.Q7V != 0 && q7v.present;
    if (q7v.present) l.q7vStart = q7v.start, l.q7vEnd = q7v.end;
    if (flex.present) l.flexStart = flex.start, l.flexEnd = flex.end;
    l.fwSum = XmlFile.Adr_Info.FW_SUM;
    l.fixedSum = XmlFile.Adr_Info.Fixed_SUM;
    l.q7vSum = XmlFile.Adr_Info.Q7V_SUM;
    l.fwVer = XmlFile.Adr_Info.FW_Ver;
    l.dataVer = XmlFile.Adr_Info.Data_Ver;
    // The last erasable block is 127 when Memory is 5 and 63 otherwise; MakeRecord walks blocks up
    // to it.
    l.lastBlock = XmlFile.curInfo.Memory == 5 ? 127 : 63;
    // The compare is bounded by the field's size, so it never reads past Customer; the field must
    // hold exactly "KVR".
    l.kvr = std::strncmp(XmlFile.curInfo.Customer, "KVR", sizeof XmlFile.curInfo.Customer) == 0;
    return l;
}

FW_OPTIONS ReadFwOptions(const std::string& iniPath) {
    FW_OPTIONS o;
    // Read as hex with default "16", so a missing key gives 0x16; only the low byte is kept.
    const std::string adr = platform::GetProfileString(iniPath, "COMMON", "SLAVE_ADR_FWUP", "16", 16);
    o.slaveAddress = adr.empty() ? 0x16 : platform::ParseInt(adr, 16) & 0xFF;
    auto flag = [&](const char* key) {
        // A flag is on only when its value read as hex equals 1.
        return platform::GetProfileInt(iniPath, "FWUPDATE", key, "0", 16) == 1;
    };
    o.addSumSwap = flag("ADDSUM_SWAP");
    o.supportFlex = flag("SUPPORT_FLEX");
    o.versionCtrl = flag("VERSION_CTRL");
    return o;
}

std::array<uint8_t, kHeaderBytes> HeaderBytes(const FW_HEADER& h) {
    // Bytes after the sum at offset 24 stay zero; ParseHeader reads the same offsets back.
    std::array<uint8_t, kHeaderBytes> b{};
    std::memcpy(b.data(), h.signature, 4);
    Put16(&b[4], h.headerVersion);
    Put16(&b[6], h.packageVersion);
    Put16(&b[8], h.venderId);
    Put16(&b[10], h.batteryTypeId);
    Put16(&b[12], h.firmwareVersion);
    Put16(&b[14], h.dataTableVersion);
    Put32(&b[16], h.offset);
    Put32(&b[20], h.size);
    b[24] = h.sum;
    return b;
}

FW_HEADER ParseHeader(const uint8_t* b) {
    FW_HEADER h;
    std::memcpy(h.signature, b, 4);
    h.headerVersion = Get16(b + 4);
    h.packageVersion = Get16(b + 6);
    h.venderId = Get16(b + 8);
    h.batteryTypeId = Get16(b + 10);
    h.firmwareVersion = Get16(b + 12);
    h.dataTableVersion = Get16(b + 14);
    h.offset = Get32(b + 16);
    h.size = Get32(b + 20);
    h.sum = b[24];
    return h;
}

const char* AreaName(FwArea area) {
    switch (area) {
        case FwArea::Firmware:
            return "F/W";
        case FwArea::Fixed:
            return "Fixed data";
        case FwArea::Q7V:
            return "Q7V data";
        case FwArea::Flexible:
            return "Flexible data";
        case FwArea::None:
            break;
    }
    return "";
}

const char* WriteExitText(WriteExit exit) {
    switch (exit) {
        case WriteExit::CannotCreate:
            return "Failed to open file !";
        case WriteExit::HeaderFailed:
            return "Failed to write Header !";
        case WriteExit::DataFailed:
            return "Failed to write Data !";
        case WriteExit::Written:
            break;
    }
    return "";
}

// Adds every byte but the last and returns the byte that brings the total to zero mod 256: a sum
// of 0x37 gives 0xC9, a sum of 0 gives 0.
uint8_t RecordChecksum(const Record& r) {
    uint8_t sum = 0;
    for (int i = 0; i < kRecordBytes - 1; ++i) sum = uint8_t(sum + r[size_t(i)]);
    return uint8_t(0x100 - sum);
}

// ---- the package --------------------------------------------------------------------------------------

CFwPackage::CFwPackage(FW_LAYOUT layout, FW_OPTIONS options)
    : code(kCodeImageSize, 0xFF), data(kDataImageSize, 0xFF), layout_(layout), options_(options) {}

void CFwPackage::ResetImages() {
    std::fill(code.begin(), code.end(), 0xFF);
    std::fill(data.begin(), data.end(), 0xFF);
    // Clearing the flags with the images keeps SetSums and MakeRecord from acting on areas of an
    // earlier load.
    loaded = {};
}

const uint8_t* CFwPackage::KeyRow() const { return gauge::FwKeyRow(layout_.kvr, key); }

FwArea CFwPackage::AreaOf(uint32_t a) const {
    const FW_LAYOUT& l = layout_;
    // Q7V is tested first, so where an enabled Q7V area overlaps firmware or Fixed, the address
    // belongs to Q7V.
    if (l.q7vFlag && InRange(a, l.q7vStart, l.q7vEnd)) return FwArea::Q7V;
    if (InRange(a, l.fwStart, l.fwEnd)) return FwArea::Firmware;
    if (InRange(a, l.fixedStart, l.fixedEnd)) return FwArea::Fixed;
    if (InRange(a, l.flexStart, l.flexEnd)) return FwArea::Flexible;
    return FwArea::None;
}

FwArea CFwPackage::AreaOfRecord(const Record& r) const {
    const uint32_t field = RecordAddress(r);
    // Record 0 is the key record and has no area. Fields below kDataEraseField are code block
    // numbers, fields up to kLastEraseField are data blocks counted from kDataImageStart, and
    // larger fields are addresses.
    if (RecordNumber(r) == 0) return FwArea::None;
    if (field < kDataEraseField) return AreaOf(field * kBlockBytes);
    if (field <= kLastEraseField) return AreaOf(kDataImageStart + (field - kDataEraseField) * kBlockBytes);
    return AreaOf(field);
}

// ---- loading S-record files ---------------------------------------------------------------------------

bool CFwPackage::LoadFile(const std::vector<std::string>& paths) {
    // One to ten files are taken, and all load into the same freshly erased images.
    if (paths.empty() || paths.size() > 10) {
        platform::Message("No file name !");
        return false;
    }
    ResetImages();
    const FW_LAYOUT& l = layout_;
    CLowBankMove move;
    constexpr uint32_t kRefused = CLowBankMove::kRefused;
    srec::LoadOptions options;
    // One region per area: a record that starts in an area and runs past its end is refused.
    auto region = [&](int start, int end, std::vector<uint8_t>& image, uint32_t base) {
        // An area gets a region only when present, not empty and ending inside its image; data
        // addresses are made relative to kDataImageStart.
        if (start >= int(base) && end >= start && uint32_t(end) - base < image.size())
            options.regions.push_back(
                {uint32_t(start), image.data() + (start - base), size_t(end - start + 1)});
    };
    region(l.fwStart, l.fwEnd, code, 0);
    region(l.fixedStart, l.fixedEnd, code, 0);
    if (l.q7vFlag) region(l.q7vStart, l.q7vEnd, code, 0);
    if (options_.supportFlex) region(l.flexStart, l.flexEnd, data, kDataImageStart);
    options.remap = [&](uint32_t a) -> uint32_t {
        // Every address up to fwEnd, also below fwStart, counts as firmware and passes through
        // CLowBankMove; other areas keep their addresses, and anything outside the enabled areas
        // is refused.
        if (a <= uint32_t(l.fwEnd)) {
            loaded.firmware = true;
            return move(a);
        }
        if (InRange(a, l.fixedStart, l.fixedEnd)) return loaded.fixed = true, a;
        if (l.q7vFlag && InRange(a, l.q7vStart, l.q7vEnd)) return loaded.q7v = true, a;
        if (options_.supportFlex && InRange(a, l.flexStart, l.flexEnd)) return loaded.flexible = true, a;
        return kRefused;
    };
    for (const std::string& path : paths) {
        srec::Messages m;
        m.openError = "File [" + path + "] can't open !";
        m.readError = m.noEndRecord = ".mot file read error !";
        m.formatError = ".mot file error ! (format wrong)";
        m.addressError = ".mot file address error !";
        m.sumError = ".mot file error ! (sum error)";
        // The first failing file stops the load with its message, leaving the images partly filled
        // and SetSums not run.
        const srec::Status status = srec::LoadFile(path, options);
        if (status != srec::Status::Ok) {
            srec::ShowStatus(status, m);
            return false;
        }
    }
    SetSums();
    return true;
}

uint32_t CFwPackage::WordSum(int start, int endExclusive) const {
    uint32_t sum = 0;
    // A word is added only when it ends by endExclusive and inside the image: WordSum(0x100,
    // 0x10A) adds the words at 0x100 and 0x104 and leaves 0x108-0x109 out.
    for (long a = start; a + 4 <= endExclusive && a + 4 <= long(code.size()); a += 4)
        sum += Get32(&code[size_t(a)]);
    return sum;
}

void CFwPackage::SetSum(int start, int end, int sumAddress) {
    if (start < 0 || sumAddress < start || sumAddress + 4 > int(code.size())) return;
    const int at = sumAddress & ~3;
    // The stored word is the negated sum of the words before it, so WordSum(start, at + 4) becomes
    // zero, which CheckSum tests; the sum stops at the area's end when the SUM address lies past
    // it.
    Put32(&code[size_t(at)], 0u - WordSum(start, std::min(at, end + 1)));
}

void CFwPackage::SetSums() {
    const FW_LAYOUT& l = layout_;
    if (loaded.firmware) SetSum(l.fwStart, l.fwEnd, l.fwSum);
    if (loaded.fixed) {
        // With version control the data version is set to 1 before the Fixed sum so the sum covers
        // it; Flexible data gets no SUM word.
        if (options_.versionCtrl && l.dataVer >= 0 && l.fixedStart + l.dataVer + 2 <= l.fixedEnd + 1)
            Put16(&code[size_t(l.fixedStart + l.dataVer)], 1);
        SetSum(l.fixedStart, l.fixedEnd, l.fixedSum);
    }
    if (loaded.q7v) SetSum(l.q7vStart, l.q7vEnd, l.q7vSum);
}

// ---- building the records ---------------------------------------------------------------------------------

void CFwPackage::AddRecord(uint32_t address, const uint8_t* payload, int length) {
    Record r;
    r.fill(0);
    // The record number is the count before this record, so the key record is 0; the last-number
    // field in bytes 0-1 and the checksum in byte 31 are set by MakeRecord once all records exist.
    // All kPayloadBytes are copied whatever the length, so callers pass a full buffer.
    Put16(&r[2], uint32_t(records.size()));
    r[4] = uint8_t(address);
    r[5] = uint8_t(address >> 8);
    r[6] = uint8_t(address >> 16);
    r[7] = uint8_t(length);
    std::memcpy(&r[8], payload, kPayloadBytes);
    records.push_back(r);
}

bool CFwPackage::AddDataRecords(const uint8_t* image, uint32_t base, int start, int end) {
    // An absent area, one below the image base or an empty one adds nothing and still succeeds.
    if (start < int(base) || end < start) return true;
    const uint8_t* row = KeyRow();
    for (int a = start; a <= end;) {
        const int left = end - a + 1;
        const uint8_t* p = image + (a - int(base));
        const int probe = std::min(4, left);
        // Four bytes left at 0xFF are skipped at a time: with 0xFF at 0x2000-0x2007 the next
        // record starts at 0x2008 and takes up to kDataMax bytes.
        if (std::all_of(p, p + probe, [](uint8_t b) { return b == 0xFF; })) {
            a += probe;
            continue;
        }
        // Reaching kRecordMax returns false so MakeRecord can drop the whole package.
        if (int(records.size()) >= kRecordMax) return false;
        const int n = std::min(kDataMax, left);
        uint8_t payload[kPayloadBytes];
        std::fill(payload, payload + kPayloadBytes, 0xFF);
        // Only the n data bytes are scrambled; the padding after them stays plain 0xFF.
        for (int i = 0; i < n; ++i) payload[i] = uint8_t(p[i] ^ row[i]);
        AddRecord(uint32_t(a), payload, n);
        a += n;
    }
    return true;
}

bool CFwPackage::MakeRecord() {
    // The key is kept to 0-15 before its row is fetched and before it goes into record 0's address
    // field.
    key &= 0x0F;
    records.clear();
    const FW_LAYOUT& l = layout_;
    const uint8_t* row = KeyRow();
    uint8_t payload[kPayloadBytes];
    std::fill(payload, payload + kPayloadBytes, 0xFF);
    const uint8_t* fixed = l.fixedStart >= 0 ? &code[size_t(l.fixedStart)] : nullptr;
    // Record 0 carries the key in its address field and 16 bytes: the first 16 Fixed bytes
    // scrambled with the row, or the row itself when there is no Fixed area or its first byte is
    // 0xFF.
    for (int i = 0; i < 16; ++i)
        payload[i] = fixed == nullptr || fixed[0] == 0xFF ? row[i] : uint8_t(fixed[i] ^ row[i]);
    AddRecord(uint32_t(key), payload, 16);

    auto erase = [&](uint32_t field, uint32_t address) {
        uint8_t p[kPayloadBytes];
        std::fill(p, p + kPayloadBytes, 0xFF);
        // An erase record carries its block's address scrambled with the row and a length of 3;
        // CheckRecord unscrambles the same three bytes.
        for (int i = 0; i < 4; ++i) p[i] = uint8_t((address >> (8 * i)) ^ row[i]);
        AddRecord(field, p, 3);
    };
    auto blockIn = [](int b, int start, int end) {
        return start >= 0 && b >= start / int(kBlockBytes) && b <= end / int(kBlockBytes);
    };
    // A block from fwStartBlock to lastBlock is erased when it holds loaded firmware or overlaps a
    // loaded Fixed or enabled Q7V area; loaded Flexible data erases both data blocks.
    for (int b = l.fwStartBlock; b <= l.lastBlock; ++b) {
        const bool fw = loaded.firmware && b >= l.fwStartBlock && b < l.fwStartBlock + l.fwBlockNum;
        const bool fx = loaded.fixed && blockIn(b, l.fixedStart, l.fixedEnd);
        const bool q7 = l.q7vFlag && loaded.q7v && blockIn(b, l.q7vStart, l.q7vEnd);
        if (fw || fx || q7) erase(uint32_t(b), uint32_t(b) * kBlockBytes);
    }
    if (options_.supportFlex && loaded.flexible)
        for (uint32_t n = 0; n < 2; ++n) erase(kDataEraseField + n, kDataImageStart + n * kBlockBytes);

    // Data records follow all erase records in the order firmware, Q7V, Fixed, Flexible; once one
    // call hits the limit the rest are not made.
    bool fits = AddDataRecords(code.data(), 0, l.fwStart, l.fwEnd);
    if (fits && l.q7vFlag) fits = AddDataRecords(code.data(), 0, l.q7vStart, l.q7vEnd);
    if (fits) fits = AddDataRecords(code.data(), 0, l.fixedStart, l.fixedEnd);
    if (fits && options_.supportFlex)
        fits = AddDataRecords(data.data(), kDataImageStart, l.flexStart, l.flexEnd);
    if (!fits) {
        // A package cut at the limit would leave the gauge's areas erased and half written.
        records.clear();
        platform::Message("It detects maximum record size !");
        return false;
    }
    // The last number and checksum go in only now, since the count is known at the end and the
    // checksum must cover it.
    for (Record& r : records) {
        Put16(&r[0], uint32_t(records.size() - 1));
        r[31] = RecordChecksum(r);
    }
    MakeHeader();
    return true;
}

void CFwPackage::MakeHeader() {
    header = FW_HEADER{};
    // Major goes in the high byte and minor in the low: 1 and 2 give 0x0102.
    header.packageVersion = uint16_t((major & 0xFF) << 8 | (minor & 0xFF));
    // The four IDs are the first four 16-bit words of the Fixed area; without it they stay as
    // FW_HEADER{} left them.
    if (layout_.fixedStart >= 0 && layout_.fixedStart + 8 <= int(code.size())) {
        const uint8_t* f = &code[size_t(layout_.fixedStart)];
        header.venderId = Get16(f);
        header.batteryTypeId = Get16(f + 2);
        header.firmwareVersion = Get16(f + 4);
        header.dataTableVersion = Get16(f + 6);
    }
    // size counts record bytes only, not the header.
    header.size = uint32_t(records.size() * kRecordBytes);
}

WriteExit CFwPackage::WritePackage(const std::string& path) const {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return WriteExit::CannotCreate;
    const auto head = HeaderBytes(header);
    if (std::fwrite(head.data(), 1, head.size(), f) != head.size()) {
        std::fclose(f);
        platform::RemoveHalfWritten(path);
        return WriteExit::HeaderFailed;
    }
    bool ok = true;
    // After the first short write ok is false and the && skips further writes.
    for (const Record& r : records) ok = ok && std::fwrite(r.data(), 1, r.size(), f) == r.size();
    // A close that fails may have lost the buffered records.
    if (std::fclose(f) != 0) ok = false;
    if (ok) return WriteExit::Written;
    platform::RemoveHalfWritten(path);  // a package cut short must never be sent later
    return WriteExit::DataFailed;
}

// ---- version steps between files ------------------------------------------------------------------------

void CFwPackage::StepRelease() {
    // The key cycles, 15 to 0, even when there is no version word to step.
    key = (key + 1) % 16;
    const FW_LAYOUT& l = layout_;
    if (l.fixedStart < 0 || l.fwVer < 0 || l.fixedStart + l.fwVer + 4 > l.fixedEnd + 1) return;
    uint8_t* word = &code[size_t(l.fixedStart + l.fwVer)];
    // Adding 0x10001 raises both 16-bit halves by one: 0x00020003 becomes 0x00030004. The Fixed
    // sum is redone, but records change only when MakeRecord runs again.
    Put32(word, Get32(word) + 0x10001);
    SetSum(l.fixedStart, l.fixedEnd, l.fixedSum);
}

void CFwPackage::StepMany() {
    // Without version control a many-files step is a release step; with it the 16-bit data version
    // rises by one, 0xFFFF wrapping to 0.
    if (!options_.versionCtrl) return StepRelease();
    key = (key + 1) % 16;
    const FW_LAYOUT& l = layout_;
    if (l.fixedStart < 0 || l.dataVer < 0 || l.fixedStart + l.dataVer + 2 > l.fixedEnd + 1) return;
    uint8_t* word = &code[size_t(l.fixedStart + l.dataVer)];
    Put16(word, uint32_t(Get16(word) + 1));
    SetSum(l.fixedStart, l.fixedEnd, l.fixedSum);
}

// ---- reading and checking a package ---------------------------------------------------------------------

bool CFwPackage::CheckRecord(const Record& r, int n, int last, std::string& problem) const {
    // Each record's number must equal its position, and every later record must name the same last
    // number as record 0.
    if (RecordNumber(r) != n) return problem = Numbered("Record order is wrong !", n), false;
    if (n > 0 && RecordLast(r) != last)
        return problem = Numbered("Detect different record number !", n), false;
    const int length = RecordLength(r);
    if (length > kDataMax && n > 0) return problem = Numbered("Data length is wrong !", n), false;
    const uint32_t field = RecordAddress(r);
    // Bits 8-23 of the key record's address field must be zero and its key byte at most kKeyMax.
    if (n == 0) {
        // The key record names the scramble row; it is no erase record.
        if (field & 0xFFFF00 || r[4] > kKeyMax) return problem = Numbered("Key number is wrong !", n), false;
    } else if (field <= kLastEraseField) {
        const uint8_t* row = KeyRow();
        uint32_t got = 0;
        // The three unscrambled payload bytes must give back the block address the field implies.
        for (int i = 0; i < 3; ++i) got |= uint32_t(r[size_t(8 + i)] ^ row[i]) << (8 * i);
        const uint32_t want = field < kDataEraseField ? field * kBlockBytes : (field + 0x2C4) * kBlockBytes;
        if (got != (want & 0xFFFFFF)) return problem = Numbered("Data wrong !", n), false;
    } else {
        const FwArea area = AreaOf(field);
        // A data record needs a length, and its first and last byte must fall in the same area.
        const bool fits = area != FwArea::None && length > 0 && AreaOf(field + uint32_t(length) - 1) == area;
        if (!fits) return problem = Numbered("Address is wrong !", n), false;
    }
    uint8_t sum = 0;
    // With the checksum byte included, all bytes must add to zero mod 256.
    for (uint8_t b : r) sum = uint8_t(sum + b);
    if (sum != 0) return problem = Numbered("SUM error !", n), false;
    return true;
}

bool CFwPackage::ReadFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) {
        platform::Message("File [" + path + "] cann't open !");
        return false;
    }
    records.clear();
    uint8_t head[kHeaderBytes];
    if (std::fread(head, 1, sizeof head, f) != sizeof head) {
        std::fclose(f);
        platform::Message("File read error !");
        return false;
    }
    header = ParseHeader(head);
    std::string problem;
    int last = -1;
    Record r;
    // Records are read one at a time until end of file; a short final read or a record past
    // kRecordMax ends the read with an error.
    for (size_t got; (got = std::fread(r.data(), 1, r.size(), f)) > 0;) {
        const int n = int(records.size());
        if (got != r.size())
            problem = "File size error !";
        else if (n >= kRecordMax)
            problem = "Too many records ! (more than 4096)";
        if (!problem.empty()) break;
        // Key and last number come from record 0 before it is checked, so CheckRecord and KeyRow
        // use them for every record, this one included.
        if (n == 0) key = r[4] & 0x0F, last = RecordLast(r);
        if (!CheckRecord(r, n, last, problem)) break;
        records.push_back(r);
    }
    std::fclose(f);
    // The count must match record 0's last number: last 9 needs exactly ten records, and a file
    // with only a header fails.
    if (problem.empty() && (records.empty() || int(records.size()) - 1 != last))
        problem = "Record number error !";
    if (!problem.empty()) {
        // Any problem leaves no records, so a partly read package cannot be turned into images.
        records.clear();
        platform::Message(problem);
        return false;
    }
    return true;
}

bool CFwPackage::CheckSum(int start, int sumAddress, const char* message) const {
    if (start < 0 || sumAddress < start) return true;
    // The words from start through the SUM word must total zero, as SetSum made them; absent areas
    // pass.
    if (WordSum(start, (sumAddress & ~3) + 4) == 0) return true;
    platform::Message(message);
    return false;
}

bool CFwPackage::MakeBinary() {
    ResetImages();
    // Unpacked the same way MakeHeader packs them.
    major = header.packageVersion >> 8;
    minor = header.packageVersion & 0xFF;
    const uint8_t* row = KeyRow();
    for (size_t n = 1; n < records.size(); ++n) {
        const Record& r = records[n];
        const uint32_t a = RecordAddress(r);
        const int length = std::min(RecordLength(r), kDataMax);
        uint8_t* to = nullptr;
        // The loop skips record 0; fields below 0x1000 or not fitting either image copy nothing,
        // and lengths above kDataMax are cut to it.
        if (a >= 0x1000 && a + uint32_t(length) <= kCodeImageSize)
            to = &code[a];
        else if (a >= kDataImageStart && a + uint32_t(length) <= kDataImageStart + kDataImageSize)
            to = &data[a - kDataImageStart];
        if (to == nullptr) continue;
        for (int i = 0; i < length; ++i) to[i] = uint8_t(r[size_t(8 + i)] ^ row[i]);
        // Only the area of a record's first address sets a loaded flag.
        switch (AreaOf(a)) {
            case FwArea::Firmware:
                loaded.firmware = true;
                break;
            case FwArea::Fixed:
                loaded.fixed = true;
                break;
            case FwArea::Q7V:
                loaded.q7v = true;
                break;
            case FwArea::Flexible:
                loaded.flexible = true;
                break;
            case FwArea::None:
                break;
        }
    }
    const FW_LAYOUT& l = layout_;
    // Sums are checked for firmware, Q7V when enabled, then Fixed; the && stops at the first
    // failure so one message is shown. Flexible data is not checked.
    return CheckSum(l.fwStart, l.fwSum, "F/W block SUM error !") &&
           (!l.q7vFlag || CheckSum(l.q7vStart, l.q7vSum, "Q7V/K-Tide data block SUM error !")) &&
           CheckSum(l.fixedStart, l.fixedSum, "Fixed data block SUM error !");
}

std::string CFwPackage::HeaderText() const {
    const FW_HEADER& h = header;
    // snprintf cuts the text to the 640-byte buffer if the fields ever run longer.
    char text[640];
    std::snprintf(
        text, sizeof text,
        "The file has no problem.\n\n<Header information>\nSignature\t\t = %c%c%c%c\nHeaderVersion\t = "
        "%d (0x%04X)\nPackageVersion\t = %d (0x%04X)\nVenderID\t\t = %d (0x%04X)\nBatteryTypeID\t = %d "
        "(0x%04X)\nFirmwareVersion\t = %d (0x%04X)\nDataTableVersion\t = %d "
        "(0x%04X)\n\n[Firmware]\nOffset\t\t "
        "= %d (0x%04X)\nSize\t\t = %d (0x%04X)\nSUM\t\t = %d",
        h.signature[0], h.signature[1], h.signature[2], h.signature[3], h.headerVersion, h.headerVersion,
        h.packageVersion, h.packageVersion, h.venderId, h.venderId, h.batteryTypeId, h.batteryTypeId,
        h.firmwareVersion, h.firmwareVersion, h.dataTableVersion, h.dataTableVersion, int(h.offset),
        unsigned(h.offset), int(h.size), unsigned(h.size), h.sum);
    return text;
}

}  // namespace fwpkg
