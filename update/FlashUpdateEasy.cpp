/*
 * Easy flash update: gathers every .mot, .srec and .vqf file of one folder and checks each against
 * the device geometry. It merges them into one code image and one data image, refusing any byte
 * written twice. While merging, it notes an erase bit for each area a byte falls in. The run then
 * erases only those areas, in the kEraseRows order. FindFiles must come first, since it loads
 * geometry_, which CheckFiles, MergeFile, ReadMot and Erase all read.
 */
#include "update/FlashUpdateEasy.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/SRecord.h"
#include "platform/AppFolder.h"
#include "platform/Profile.h"
#include "platform/Text.h"
#include "platform/Ui.h"

namespace {

// Inclusive on both ends. An absent or zero-size area contains nothing.
bool In(const ST_MEM_AREA_INFO& a, uint32_t address) {
    return a.present && a.size > 0 && long(address) >= a.start && long(address) <= a.end;
}

// The names of the regular files of folder whose extension is ext in any letter case (the folder
// search always matched so), sorted.
std::vector<std::string> FilesWith(const std::string& folder, const char* ext) {
    // An unreadable folder yields an empty list rather than an error. Entries whose kind cannot be
    // read are skipped.
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        std::error_code kind;
        if (!entry.is_regular_file(kind)) continue;
        const std::string name = entry.path().filename().string();
        if (platform::LowerText(platform::ExtensionOf(name)) == ext) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    return found;
}

// One row per erase bit, in the order the run erases: the area, its bar after it and its name.
struct ERASE_ROW {
    int bit;
    int bar;
    const char* name;
};
// bar is where the erase bar stands once that area is erased. The areas not set are skipped
// without moving the bar.
constexpr ERASE_ROW kEraseRows[] = {
    {.bit = ERASE_BIT_FW, .bar = 50, .name = "firmware"},
    {.bit = ERASE_BIT_FIXED, .bar = 60, .name = "Fixed data"},
    {.bit = ERASE_BIT_Q7V, .bar = 70, .name = "Q7V data"},
    {.bit = ERASE_BIT_FLEXIBLE, .bar = 80, .name = "Flexible data"},
    {.bit = ERASE_BIT_OWN, .bar = 85, .name = "Calibration data"},
    {.bit = ERASE_BIT_EXTRA, .bar = 90, .name = "Extra data"},
    {.bit = ERASE_BIT_EXTRA2, .bar = 95, .name = "Extra 2 data"},
};

}  // namespace

// A data flash address can carry several bits when areas overlap. A code address gets one bit,
// tried in the order Fixed, Q7V, Extra, Extra 2, else firmware. Code addresses outside firmware
// start through Fixed end, and outside the second firmware range when present, get 0.
int EraseBitsOf(uint32_t address, const update::UPDATE_GEOMETRY& g) {
    if (address >= DATAFLASH_START) {
        int bits = 0;
        if (In(g.flexible, address)) bits |= ERASE_BIT_FLEXIBLE;
        if (In(g.own, address)) bits |= ERASE_BIT_OWN;
        if (In(g.extra, address)) bits |= ERASE_BIT_EXTRA;
        if (In(g.extra2, address)) bits |= ERASE_BIT_EXTRA2;
        return bits;
    }
    const long a = long(address);
    const bool classified =
        (a >= g.fw.start && a <= g.fixed.end) || (g.SecondRange() && a >= g.fw.start && a <= g.fw.end_2);
    if (!classified) return 0;
    if (In(g.fixed, address)) return ERASE_BIT_FIXED;
    if (g.q7v && In(g.q7vArea, address)) return ERASE_BIT_Q7V;
    if (In(g.extra, address)) return ERASE_BIT_EXTRA;
    if (In(g.extra2, address)) return ERASE_BIT_EXTRA2;
    return ERASE_BIT_FW;
}

// Backslashes become slashes. A value starting with '/' is used as is, other values are taken
// inside the application folder, and an empty value gives UpdateFiles there.
std::string EasyUpdateFolder() {
    // The limit is the option's; the default stays whole in an application folder of any depth (a byte
    // limit would cut a folder named in Japanese at 86 characters).
    const std::string fallback = platform::PathIn("UpdateFiles");
    std::string folder = platform::GetProfileString(theApp.iniPath, "OPTIONS", "EASY_FU_DIR", "", 259);
    std::replace(folder.begin(), folder.end(), '\\', '/');
    if (folder.empty()) return fallback;
    return folder[0] == '/' ? folder : platform::PathIn(folder);
}

CFlashUpdateEasyEngine::CFlashUpdateEasyEngine(IImageUpdateSink* sink)
    : CImageUpdateEngine(sink),
      folder(EasyUpdateFolder()),
      instruction(
          "Make sure to place all the files of the data you would like to update\n(e.g. Firmware, Fixed "
          "data, Calibration data) in the \"UpdateFiles\".") {}

// Files are listed .mot first, then .srec, then .vqf, each group sorted. More than kFileMax names
// is refused after the list is cut, leaving paths empty.
bool CFlashUpdateEasyEngine::FindFiles() {
    geometry_ = update::GeometryFromStore();
    paths.clear();
    names.clear();
    for (const char* ext : {"mot", "srec", "vqf"})
        for (const std::string& name : FilesWith(folder, ext)) names.push_back(name);
    if (names.empty()) {
        platform::Message("There is not any file !");
        return false;
    }
    if (names.size() > kFileMax) {
        names.resize(kFileMax);
        platform::Message("Too many files !");
        return false;
    }
    for (const std::string& name : names) paths.push_back(platform::JoinPath(folder, name));
    return true;
}

// The bool is returned as 1 or 0. Unlike the area check of the flash update, this passes true to
// the scan and checks against the whole image rule.
int CFlashUpdateEasyEngine::PreAddressCheck(const std::string& path, bool encrypted) {
    std::vector<update::SPAN> spans;
    return update::ScanFile(path, encrypted, true, spans) == update::ScanResult::Ok &&
           update::PassesImageRule(spans, geometry_);
}

// Stops at the first missing or misplaced file, naming it in a box.
bool CFlashUpdateEasyEngine::CheckFiles() {
    for (size_t i = 0; i < paths.size(); ++i) {
        const bool encrypted = platform::ExtensionOf(names[i]) == "vqf";
        std::error_code ec;
        if (!std::filesystem::is_regular_file(paths[i], ec)) {
            platform::Message("File [" + names[i] + "] doesn't exist !");
            return false;
        }
        if (!PreAddressCheck(paths[i], encrypted)) {
            platform::Message("File [" + names[i] + "] is wrong ! (address, etc.)");
            return false;
        }
    }
    return true;
}

// One file into the images. A byte may only land where the image is still erased, and it marks the
// area it lies in for the erase.
bool CFlashUpdateEasyEngine::MergeFile(const std::string& path, const std::string& name) {
    srec::Messages m;
    m.openError = "File [" + name + "] doesn't exist !";
    m.readError = m.noEndRecord = "File [" + name + "] doesn't read !";
    srec::LoadOptions options;
    // Code bytes land at their own address; data flash bytes land at their offset from
    // DATAFLASH_START.
    options.regions = {{0, code.data(), code.size()}, {DATAFLASH_START, data.data(), data.size()}};
    options.decipher = [](const std::string& cipher, std::string& plain) {
        return XmlFile.Decript(cipher, EN_DECRYPT_DATA, plain) != 0;
    };
    char refused[96] = "";
    // Every byte must still read 0xFF in the image, so the same address in two files, or twice in
    // one, is refused with its address, such as 0x1F000. Accepted bytes add their areas' bits.
    options.accept = [&](uint32_t address, const uint8_t*, int length) {
        for (int i = 0; i < length; ++i) {
            const uint32_t at = address + uint32_t(i);
            const uint8_t& image = at >= DATAFLASH_START ? data[at - DATAFLASH_START] : code[at];
            if (image != 0xFF) {
                std::snprintf(refused, sizeof refused, "Data of Address 0x%05X is overlapping !",
                              unsigned(at));
                return false;
            }
            eraseBits |= EraseBitsOf(at, geometry_);
        }
        return true;
    };
    const srec::Status status = srec::LoadFile(path, options);
    if (status == srec::Status::Ok) return true;
    // A refusal shows the overlap text built above. Other failures use the messages set in m.
    platform::Message(status == srec::Status::Refused ? std::string(refused) : srec::MessageFor(status, m));
    return false;
}

// Stops at the first file that fails to merge. The coverage check runs only on a full merge. Any
// failure clears both images and the bits and returns 0, so nothing is left half-built for a later
// run.
int CFlashUpdateEasyEngine::ReadMot() {
    ClearImages();
    eraseBits = 0;
    bool merged = true;
    for (size_t i = 0; i < paths.size() && merged; ++i) merged = MergeFile(paths[i], names[i]);
    // A byte in no area the update erases could not be programmed.
    const std::optional<uint32_t> outside =
        merged ? FirstUncoveredByte(code.data(), code.size(), data.data(), data.size(),
                                    [this](uint32_t at) { return EraseBitsOf(at, geometry_) != 0; })
               : std::nullopt;
    if (outside) platform::Message(OutsideEraseText(*outside));
    if (!merged || outside) {
        ClearImages();
        eraseBits = 0;
        return 0;
    }
    return SetBinaryData(srec::Messages{}.tooManyRecords) ? 1 : 0;
}

// The bar is reset only after the files pass, so a refused run leaves the previous bar showing.
void CFlashUpdateEasyEngine::OnBnClickedButtonExec() {
    if (Busy()) return;
    if (!FindFiles() || !CheckFiles()) return;
    bar = 0;
    barRed = false;
    if (!ReadMot()) return;
    StartRun();
}

// The areas of the erase bits in their fixed order; a failure skips the rest.
int CFlashUpdateEasyEngine::Erase() {
    const update::UPDATE_GEOMETRY& g = geometry_;
    auto either = [](const ST_MEM_AREA_INFO& a) {
        return a.start >= long(DATAFLASH_START) ? Flash.EraseDataRange(a.start, a.end)
                                                : Flash.EraseCodeRange(a.start, a.end);
    };
    for (const ERASE_ROW& row : kEraseRows) {
        if ((eraseBits & row.bit) == 0) continue;
        bool ok = false;
        switch (row.bit) {
            case ERASE_BIT_FW:
                ok = Flash.EraseCodeRange(g.fw.start, g.fw.end) &&
                     (!g.SecondRange() || Flash.EraseCodeRange(g.fw.start_2, g.fw.end_2));
                break;
            case ERASE_BIT_FIXED:
                ok = Flash.EraseCodeRange(g.fixed.start, g.fixed.end);
                break;
            case ERASE_BIT_Q7V:
                ok = Flash.EraseCodeRange(g.q7vArea.start, g.q7vArea.end);
                break;
            case ERASE_BIT_FLEXIBLE:
                ok = Flash.EraseDataRange(g.flexible.start, g.flexible.end);
                break;
            case ERASE_BIT_OWN:
                ok = Flash.EraseDataRange(g.own.start, g.own.end);
                break;
            case ERASE_BIT_EXTRA:
                ok = either(g.extra);
                break;
            default:
                ok = either(g.extra2);
                break;
        }
        if (!ok) return THREAD_EXIT_ERASE;
        eraseBar = row.bar;
    }
    eraseBar = 100;
    return THREAD_EXIT_SUCCESS;
}

// With firmware, Fixed and Calibration set, this gives "the firmware, Fixed data and Calibration
// data". With no bit set, it is just "the ".
std::string CFlashUpdateEasyEngine::AreaNames() const {
    std::vector<std::string> parts;
    for (const ERASE_ROW& row : kEraseRows)
        if ((eraseBits & row.bit) != 0) parts.push_back(row.name);
    std::string text = "the ";
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i == 0 ? "" : i + 1 == parts.size() ? " and " : ", ") + parts[i];
    return text;
}
