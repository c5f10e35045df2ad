/*
 * Builds the numbered output names used when a run writes a series of files, and adds a SUM word
 * to an S-record file. The name helpers split the chosen path into stem and extension and, where
 * the name already ends in a number, read up to five hex digits as the first number;
 * NamePattern::Name then rebuilds each name from prefix, number and extension. AddSumToMotFile
 * takes the area from the file's first data record, loads the file into a 0xFF-filled image,
 * stores the word that makes that area's word sum zero, and writes the area as S2 records to a new
 * file beside the original.
 */
#include "update/fwupdate/FwFiles.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "link/SRecord.h"
#include "platform/AppFolder.h"
#include "platform/Files.h"
#include "platform/Ui.h"

namespace fwpkg {

namespace {

// The path without the extension of its file name.
std::string WithoutExtension(const std::string& path, std::string& extension) {
    // A dot before the last slash belongs to a folder name, so "/d/v1.2/out" has no extension and
    // comes back whole with extension cleared.
    const size_t slash = path.rfind('/');
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) {
        extension.clear();
        return path;
    }
    extension = path.substr(dot);
    return path.substr(0, dot);
}

// Reads leading hex digits of either case and stops at the first other character: "01aZ9" gives
// 0x1a = 26, and text with no leading digit gives 0. Callers pass at most five characters, so the
// result stays at or below 0xFFFFF.
unsigned HexPrefix(const std::string& text) {
    unsigned v = 0;
    for (char c : text) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) break;
        v = v * 16 + unsigned(d);
    }
    return v;
}

}  // namespace

std::string NamePattern::Name(unsigned number) const {
    char digits[16];
    // %05x pads to five lower-case digits and widens past them: 26 gives "0001a" and 0x123456
    // gives "123456"; 16 bytes hold any 32-bit value.
    std::snprintf(digits, sizeof digits, "%05x", number);
    return prefix + digits + extension;
}

NamePattern ReleasePattern(const std::string& chosenPath) {
    std::string extension;
    const std::string stem = WithoutExtension(chosenPath, extension);
    const size_t slash = stem.rfind('/');
    const size_t underscore = stem.rfind('_');
    // The extension found here is not used, so the pattern keeps ".bin" whatever the chosen file
    // ends in.
    NamePattern p;
    // Three cases on the file name's last underscore: none gives stem + "_" and start 0; five or
    // more characters after it read the first five as the start ("/d/out_00010" gives "/d/out_"
    // and 16); fewer than five are dropped ("/d/out_ab" gives "/d/out_" and 0). An underscore in a
    // folder name counts as none.
    if (underscore == std::string::npos || (slash != std::string::npos && underscore < slash)) {
        p.prefix = stem + "_";
    } else if (stem.size() - underscore - 1 >= 5) {
        p.prefix = stem.substr(0, underscore + 1);
        p.start = HexPrefix(stem.substr(underscore + 1, 5));
    } else {
        p.prefix = stem.substr(0, underscore) + "_";
    }
    return p;
}

NamePattern ManyFilesPattern(const std::string& chosenPath) {
    NamePattern p;
    std::string extension;
    p.prefix = WithoutExtension(chosenPath, extension) + "_";
    // "/d/a.mot" gives "/d/a_00000.mot", "/d/a_00001.mot" and so on from start 0; a path without
    // extension gets ".bin".
    p.extension = extension.empty() ? ".bin" : extension;
    return p;
}

bool PackagePattern(const std::string& packagePath, NamePattern& pattern) {
    std::string extension;
    const std::string stem = WithoutExtension(packagePath, extension);
    const std::string name(platform::FileNameOf(stem));
    // More than six characters means the five number characters plus at least two more, so the cut
    // below stays inside the file name.
    if (name.size() <= 6) {
        platform::Message("Selected file is invalid name !");
        return false;
    }
    // "/d/pkg_0001f.fw" gives prefix "/d/pkg_", start 0x1f = 31 and extension ".bin"; a non-hex
    // character among the last five ends the number there.
    pattern.prefix = stem.substr(0, stem.size() - 5);
    pattern.start = HexPrefix(stem.substr(stem.size() - 5));
    pattern.extension = ".bin";
    return true;
}

// ---- the SUM tool ---------------------------------------------------------------------------------------

namespace {

enum class SumKind { None, Firmware, Fixed };

// The kind the file's first data record gives (its start address), read with the codec.
SumKind FirstKind(const std::string& text, const FW_LAYOUT& l) {
    // Lines are taken one by one with trailing CRs removed; an unparsable line or an end record
    // (type 8 or 9) before any S1/S2 record gives None, and other types are passed over. Only the
    // first S1/S2 record decides: at or below fwEnd is Firmware, inside a present Fixed area is
    // Fixed.
    srec::Record record;
    for (size_t pos = 0; pos < text.size();) {
        size_t eol = text.find('\n', pos);
        if (eol == std::string::npos) eol = text.size();
        std::string_view line(text.data() + pos, eol - pos);
        while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        pos = eol + 1;
        if (srec::ParseRecord(line, record) != srec::Status::Ok) return SumKind::None;
        if (record.type == '8' || record.type == '9') return SumKind::None;
        if (record.type != '1' && record.type != '2') continue;
        if (record.address <= uint32_t(l.fwEnd)) return SumKind::Firmware;
        if (l.fixedStart >= 0 && record.address >= uint32_t(l.fixedStart) &&
            record.address <= uint32_t(l.fixedEnd))
            return SumKind::Fixed;
        return SumKind::None;
    }
    return SumKind::None;
}

// Little-endian 32-bit word at a; callers keep a + 3 inside the image.
uint32_t Word(const std::vector<uint8_t>& image, long a) {
    return image[size_t(a)] | image[size_t(a + 1)] << 8 | uint32_t(image[size_t(a + 2)]) << 16 |
           uint32_t(image[size_t(a + 3)]) << 24;
}

// S2 records of up to 32 bytes over [start, end], never across a break, leaving out 0xFF bytes where a
// record would start.
void AppendRecords(std::string& out, const std::vector<uint8_t>& image, long start, long end,
                   const std::vector<long>& breaks) {
    // 0xFF bytes are skipped only where a record would begin, so erased runs cost no records while
    // 0xFF inside a record is still written. A break cuts a record short: from 0x1FF0 with break
    // 0x2000 the first record holds 16 bytes and the next starts at 0x2000.
    for (long a = start; a <= end;) {
        if (image[size_t(a)] == 0xFF) {
            ++a;
            continue;
        }
        long stop = std::min(a + 32, end + 1);
        for (long b : breaks)
            if (a < b && stop > b) stop = b;
        out += srec::FormatRecord(2, uint32_t(a), &image[size_t(a)], int(stop - a)) + "\n";
        a = stop;
    }
}

bool Fail(const std::string& text) {
    platform::Message(text);
    return false;
}

}  // namespace

bool AddSumToMotFile(const std::string& path, const FW_LAYOUT& l, bool swap) {
    std::string text;
    if (!platform::ReadWholeFile(path, text)) return Fail(".mot file open error!");
    const SumKind kind = FirstKind(text, l);
    // The image starts erased, so bytes the file does not set count as 0xFF in the sum.
    std::vector<uint8_t> image(kCodeImageSize, 0xFF);
    srec::LoadOptions options;
    bool any = false;
    CLowBankMove move;
    if (kind == SumKind::Firmware && l.fwEnd >= 0) {
        options.regions.push_back({0, image.data(), size_t(l.fwEnd) + 1});
    } else if (kind == SumKind::Fixed) {
        options.regions.push_back(
            {uint32_t(l.fixedStart), &image[size_t(l.fixedStart)], size_t(l.fixedEnd - l.fixedStart + 1)});
    }
    // Called for each data record: notes that data was seen and, for firmware with swap set, moves
    // the address through CLowBankMove before it reaches the region.
    options.remap = [&](uint32_t a) -> uint32_t {
        any = true;
        if (kind != SumKind::Firmware || !swap) return a;
        return move(a);
    };
    srec::Messages m;
    m.readError = m.noEndRecord = ".mot file read error !";
    m.formatError = ".mot file error ! (format wrong)";
    m.addressError = ".mot file address error !";
    m.sumError = ".mot file error ! (sum error)";
    srec::Status status = srec::LoadText(text, srec::TextForm::Lines, options);
    // With kind None no region was given, so a file whose first data record lies in neither area
    // is reported as an address error rather than as empty.
    if (status == srec::Status::Ok && kind == SumKind::None && any) status = srec::Status::AddressError;
    if (status != srec::Status::Ok) {
        srec::ShowStatus(status, m);
        return false;
    }
    if (!any || kind == SumKind::None) return Fail("Data is empty !");

    std::string out = "S0030000FC\n";
    if (kind == SumKind::Firmware) {
        // One 4 KB range is left out of both the sum and the output: 0x0000-0x0FFF with swap,
        // 0x1000-0x1FFF without.
        const long exStart = swap ? 0 : 0x1000, exEnd = swap ? 0x0FFF : 0x1FFF;
        const long at = l.fwSum & ~3;
        if (l.fwSum < 0 || at + 4 > l.fwEnd + 1) return Fail(".mot file address error !");
        // The SUM word must still be erased in the file's data; a file that already sets it is
        // refused.
        if (Word(image, at) != 0xFFFFFFFF) return Fail("SUM area is no empty !");
        uint32_t sum = 0;
        // Only words wholly before or after the left-out range count. Counted words summing to
        // 0x00000010 give 0xFFFFFFF0, stored F0 FF FF FF, so counted words plus SUM wrap to zero.
        for (long a = 0; a + 4 <= at; a += 4)
            if (a + 3 < exStart || a > exEnd) sum += Word(image, a);
        const uint32_t v = 0u - sum;
        for (int i = 0; i < 4; ++i) image[size_t(at + i)] = uint8_t(v >> (8 * i));
        // Without swap the bytes below the left-out range go out first, then everything from its
        // end to fwEnd; no record crosses 0x2000.
        if (exStart > 0) AppendRecords(out, image, 0, exStart - 1, {0x2000});
        AppendRecords(out, image, exEnd + 1, l.fwEnd, {0x2000});
    } else {
        const long at = l.fixedSum & ~3;
        if (l.fixedSum < l.fixedStart || at + 4 > l.fixedEnd + 1) return Fail(".mot file address error !");
        uint32_t sum = 0;
        // The Fixed sum covers every word from fixedStart up to the SUM word, which is written
        // whatever the file held there, and the whole area goes back out.
        for (long a = l.fixedStart; a + 4 <= at; a += 4) sum += Word(image, a);
        const uint32_t v = 0u - sum;
        for (int i = 0; i < 4; ++i) image[size_t(at + i)] = uint8_t(v >> (8 * i));
        AppendRecords(out, image, l.fixedStart, l.fixedEnd, {});
    }
    out += "S804000000FB\n";

    const std::string name(platform::FileNameOf(path));
    // The output goes to the same folder with "@" before the file name, so "/d/fw.mot" gives
    // "/d/@fw.mot" and the input file is not rewritten.
    const std::string target = path.substr(0, path.size() - name.size()) + "@" + name;
    if (platform::WriteWholeFile(target, out) != platform::FileWrite::Written)
        return Fail(platform::FileFailureText("Write file open error !", target));
    platform::CurrentUi().MessageBox("Completed.", platform::kAppCaption, platform::Buttons::Ok,
                                     platform::Icon::Information);
    return true;
}

}  // namespace fwpkg
