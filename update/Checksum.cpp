/*
 * Works out checksums of S-record images and rebuilds them into one enciphered file.
 * CChecksumCalc::ReadMotFile loads the files into code-flash and data-flash images that start
 * filled with 0xFF. While loading, an accept callback passes each code byte through ClassifyByte,
 * which tracks which single area the load touches. ChecksumRanges then maps that area kind to the
 * ranges that CalcChecksum_Adding, Crc8 or Crc16 run over, and ResultText picks one by
 * checksumKind. CFileEncryptor loads plain files into its own images; EncryptText writes the
 * non-0xFF bytes back out as S2 records, and MakeEncryptedFile enciphers and saves them.
 */
#include "update/Checksum.h"

#include <cstdio>
#include <cstring>

#include "definitions/XmlFile.h"
#include "link/SRecord.h"
#include "platform/AppFolder.h"
#include "platform/Files.h"
#include "platform/Ui.h"

namespace update {

// The crc argument lets one call carry on from another, which is how OverRanges chains several
// ranges into a single value.
uint8_t Crc8(const uint8_t* bytes, size_t count, uint8_t crc) {
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b) crc = uint8_t(crc & 0x80 ? (crc << 1) ^ 0x07 : crc << 1);
    }
    return crc;
}

uint16_t Crc16(const uint8_t* bytes, size_t count, uint16_t crc) {
    for (size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int b = 0; b < 8; ++b) crc = uint16_t(crc & 1 ? (crc >> 1) ^ 0xA001 : crc >> 1);
    }
    return crc;
}

uint16_t WordSum(const uint8_t* image, size_t size, long lo, long hi, uint16_t sum) {
    // An absent or empty range leaves the sum unchanged.
    if (lo < 0 || hi < lo) return sum;
    const long words = (hi - lo + 1) / 2;
    // Example: lo 0x1001, hi 0x1004 gives words = 2 and a starting at 0x1000, so bytes 0x1000 to
    // 0x1003 are summed and 0x1004 is not. The loop also stops before a word would pass the
    // image's end.
    for (long i = 0, a = lo & ~1L; i < words && size_t(a) + 1 < size; ++i, a += 2)
        sum = uint16_t(sum + (image[a] | image[a + 1] << 8));
    return sum;
}

int ClassifyByte(int kind, uint32_t address, const UPDATE_GEOMETRY& g) {
    const long a = long(address);
    int next = kind;
    if (g.dest == 1) {
        const long top = g.q7v ? long(g.q7vArea.end) : long(g.fixed.end);
        // Bytes outside start_1..top leave the kind unchanged, so they never cause a mix.
        if (a < g.fwUpdate.start_1 || a > top) return kind;
        if (a >= g.fixed.start && a <= g.fixed.end)
            next = kind == KIND_Q7V || kind == KIND_FIXED_Q7V ? KIND_FIXED_Q7V : KIND_FIXED;
        else if (g.q7v && a >= g.q7vArea.start)
            next = kind == KIND_FIXED || kind == KIND_FIXED_Q7V ? KIND_FIXED_Q7V : KIND_Q7V;
        else if (a >= g.fw.start && a <= g.fw.end)
            next = KIND_FW;
        else
            next = KIND_OTHER;
    } else {
        // For other destinations, only fw.start..fixed.end is classified: Fixed from fixed.start
        // upward, firmware below it.
        if (a < g.fw.start || a > g.fixed.end) return kind;
        next = a >= g.fixed.start ? KIND_FIXED : KIND_FW;
    }
    // Fixed and Q7V together are one kind; any other change of kind mixes areas.
    if (kind != KIND_NONE && next != kind && next != KIND_FIXED_Q7V) return -1;
    return next;
}

std::vector<RANGE> ChecksumRanges(int kind, const UPDATE_GEOMETRY& g) {
    const bool d1 = g.dest == 1;
    // For destination 1, the ends come from the address info's sum-end addresses. Otherwise
    // firmware ends one byte before Fixed.
    const RANGE fw = {g.fw.start, d1 ? long(g.adr.Calc_SUM_END_ADR_FW) : long(g.fixed.start) - 1};
    const RANGE fixed = {g.fixed.start, d1 ? long(g.adr.Calc_SUM_END_ADR_Fixed) : long(g.fixed.end)};
    // For destination 1, Q7V ends one byte before Q7V_SUM.
    const RANGE q7v = {g.q7vArea.start, d1 ? long(g.adr.Q7V_SUM) - 1 : long(g.q7vArea.end)};
    switch (kind) {
        case KIND_FW:
            return {fw};
        case KIND_FIXED:
            return {fixed};
        case KIND_Q7V:
            return {q7v};
        case KIND_FIXED_Q7V:
            return {fixed, q7v};
        case KIND_OTHER:
            return {{g.fwUpdate.start_1, g.fwUpdate.end_1},
                    {g.fwUpdate.start_2, long(g.adr.Calc_SUM_END_ADR_FWUP)}};
        default:
            // KIND_NONE gets no ranges, so every checksum comes out 0.
            return {};
    }
}

bool ResolveNames(const std::string& list, const std::string& folder, std::vector<std::string>& paths,
                  size_t maxNames) {
    paths.clear();
    // One name more than allowed is asked for, so a list that is too long shows up as size >
    // maxNames.
    const std::vector<std::string> names = srec::SplitNames(list, maxNames + 1);
    if (names.size() > maxNames) return false;
    for (const std::string& name : names)
        paths.push_back(
            name.find('/') != std::string::npos || folder.empty() ? name : platform::JoinPath(folder, name));
    return true;
}

namespace {

srec::Messages CalcMessages() {
    srec::Messages m;
    m.openError = "file open error !";
    return m;
}

srec::LoadOptions ImageOptions(std::vector<uint8_t>& code, std::vector<uint8_t>& data) {
    srec::LoadOptions options;
    // The regions point into the vectors' buffers, so the vectors must not be resized while the
    // options are in use.
    options.regions = {{0, code.data(), code.size()}, {DATAFLASH_START, data.data(), data.size()}};
    return options;
}

// Loads the files one by one; the first failure is shown and ends the load.
bool LoadAll(const std::vector<std::string>& paths, srec::LoadOptions& options, const srec::Messages& m) {
    for (const std::string& path : paths) {
        const srec::Status status = srec::LoadFile(path, options);
        if (status != srec::Status::Ok) {
            platform::Message(srec::MessageFor(status, m));
            return false;
        }
    }
    return true;
}

}  // namespace

// Both images start fully erased (0xFF) and are sized to the code-flash and data-flash sizes.
CChecksumCalc::CChecksumCalc() : g_code_rom(CODEROM_SIZE, 0xFF), g_data_flash(DATAFLASH_SIZE, 0xFF) {}

bool CChecksumCalc::ReadMotFile(const std::vector<std::string>& paths, const UPDATE_GEOMETRY& g) {
    // kind and loaded are reset before anything can fail, so a failed load leaves loaded false and
    // areaKind KIND_NONE.
    geometry_ = g;
    areaKind = KIND_NONE;
    loaded = false;
    std::fill(g_code_rom.begin(), g_code_rom.end(), 0xFF);
    std::fill(g_data_flash.begin(), g_data_flash.end(), 0xFF);
    srec::Messages m = CalcMessages();
    m.refused = kMultipleAreaMessage;
    int kind = KIND_NONE;
    srec::LoadOptions options = ImageOptions(g_code_rom, g_data_flash);
    // Enciphered input is deciphered with the data key; a nonzero result from Decript means
    // success.
    options.decipher = [](const std::string& cipher, std::string& plain) {
        return XmlFile.Decript(cipher, EN_DECRYPT_DATA, plain) != 0;
    };
    options.accept = [&](uint32_t address, const uint8_t*, int length) {
        // Data-flash bytes are not classified, so a load holding only data flash keeps KIND_NONE.
        if (address >= uint32_t(CODEROM_SIZE)) return true;
        for (int i = 0; i < length; ++i) {
            // kind is captured by reference, so the area seen carries across records and across
            // files; one mixed byte rejects the whole load.
            kind = ClassifyByte(kind, address + uint32_t(i), g);
            if (kind < 0) return false;
        }
        return true;
    };
    if (paths.empty()) {
        platform::Message(m.openError);
        return false;
    }
    if (!LoadAll(paths, options, m)) return false;
    // The kind is stored only after every file has loaded.
    areaKind = kind;
    loaded = true;
    return true;
}

uint16_t CChecksumCalc::CalcChecksum_Adding() const {
    uint16_t sum = 0;
    // The running sum is passed from one range to the next, so Fixed plus Q7V gives one combined
    // sum.
    for (const RANGE& r : ChecksumRanges(areaKind, geometry_))
        sum = WordSum(g_code_rom.data(), g_code_rom.size(), r.lo, r.hi, sum);
    return sum;
}

namespace {
template <class T, class F>
T OverRanges(const std::vector<RANGE>& ranges, const std::vector<uint8_t>& image, F step) {
    T value = 0;
    for (const RANGE& r : ranges)
        if (r.lo >= 0 && r.hi >= r.lo && size_t(r.hi) < image.size())
            value = step(image.data() + r.lo, size_t(r.hi - r.lo + 1), value);
    return value;
}
}  // namespace

uint8_t CChecksumCalc::CalcChecksum_Crc8() const {
    return OverRanges<uint8_t>(ChecksumRanges(areaKind, geometry_), g_code_rom, Crc8);
}

uint16_t CChecksumCalc::CalcChecksum_Crc16() const {
    return OverRanges<uint16_t>(ChecksumRanges(areaKind, geometry_), g_code_rom, Crc16);
}

std::string CChecksumCalc::ResultText() const {
    if (!loaded) return "";  // a data-flash-only image has no range to sum: it shows 0
    // Any checksumKind other than CRC8 or CRC16 falls back to the adding sum.
    unsigned value = checksumKind == CHECKSUM_CRC8    ? CalcChecksum_Crc8()
                     : checksumKind == CHECKSUM_CRC16 ? CalcChecksum_Crc16()
                                                      : CalcChecksum_Adding();
    char text[16];
    // Example: a CRC-8 of 0x5A is shown as "0x005A".
    std::snprintf(text, sizeof text, "0x%04X", value);
    return text;
}

CFileEncryptor::CFileEncryptor() : code(CODEROM_SIZE, 0xFF), data(DATAFLASH_SIZE, 0xFF) {}

bool CFileEncryptor::ReadMotFileForEncrypt(const std::vector<std::string>& paths) {
    std::fill(code.begin(), code.end(), 0xFF);
    std::fill(data.begin(), data.end(), 0xFF);
    const srec::Messages m = CalcMessages();
    if (paths.empty()) {
        platform::Message(m.openError);
        return false;
    }
    srec::LoadOptions options = ImageOptions(code, data);
    options.linesOnly = true;  // plain files only
    return LoadAll(paths, options, m);
}

namespace {
// Records of up to 32 bytes that never run past the next of the given limits.
void AppendImage(std::string& out, const std::vector<uint8_t>& image, uint32_t base,
                 std::initializer_list<uint32_t> limits) {
    // Bytes equal to 0xFF are treated as blank: they are never written, and a record stops at the
    // first one.
    for (size_t i = 0; i < image.size();) {
        if (image[i] == 0xFF) {
            ++i;
            continue;
        }
        size_t end = std::min(image.size(), i + 32);
        for (uint32_t limit : limits)
            if (base + i < limit && base + end > limit) end = limit - base;
        for (size_t j = i + 1; j < end; ++j)
            if (image[j] == 0xFF) end = j;  // a record ends where the data does
        const std::string line =
            srec::FormatRecord(2, base + uint32_t(i), image.data() + i, int(end - i), true);
        out += line;
        out += '\n';
        i = end;
    }
}
}  // namespace

std::string CFileEncryptor::EncryptText() const {
    std::string body;
    AppendImage(body, code, 0, {0x1000, 0x2000, uint32_t(CODEROM_SIZE)});
    AppendImage(body, data, DATAFLASH_START, {DATAFLASH_START + DATAFLASH_SIZE});
    if (body.empty()) return "";
    // The body is wrapped between a fixed S0 header record and an S8 end record.
    return "S0030000FC\n" + body + "S804000000FB\n";
}

std::string CFileEncryptor::MakeEncryptedFile(const std::string& folder) {
    const std::string text = EncryptText();
    // An empty image gives a message and writes no file.
    if (text.empty()) return "The selected files hold no data; no encrypted file was made.";
    std::string cipher;
    if (XmlFile.Encript(text, cipher) == 0) return "Failed to make encrypted file!";
    const std::string path =
        platform::JoinPath(folder.empty() ? platform::AppFolder() : folder, kEncryptedName);
    if (platform::WriteWholeFile(path, cipher) != platform::FileWrite::Written)
        return platform::FileFailureText("Failed to make encrypted file!", path);
    return "Succeeded to make encrypted file.";
}

}  // namespace update
