#include "calibration/OwnBackup.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "app/TVK_RAZA2App.h"
#include "definitions/XmlFile.h"
#include "link/PortSession.h"
#include "link/Serial.h"
#include "platform/AppFolder.h"
#include "platform/Clock.h"

namespace {

constexpr int kPiece = 160;
constexpr int kBlock = 0x400;
constexpr uint8_t kCalibrationMode = 0x20;

std::string ExitText(int code, bool finish) {
    switch (code) {
        case SAMPLE_EXIT_PORT:
            return "Failed to open com port";
        case SAMPLE_EXIT_INTO_BOOT:
            return "Failed to move SMBus boot";
        case SAMPLE_EXIT_READ:
            return "Failed to read Own data";
        case SAMPLE_EXIT_ERASE:
            return "Failed to erase Own data";
        case SAMPLE_EXIT_WRITE:
            return finish ? "Failed to write Own data" : "Unknown";
        case SAMPLE_EXIT_ESCAPE:
            return "Failed to escape from SMBus boot";
        case SAMPLE_EXIT_NOT_CALIB_MODE:
            return finish ? "Unknown" : "Failed to move Init Calib mode";
        case SAMPLE_EXIT_STILL_CALIB_MODE:
            return finish ? "Failed to escape from Init Calib mode" : "Unknown";
        case SAMPLE_EXIT_STATUS:
            return "Failed to read OperationStatus";
        case SAMPLE_EXIT_BACKUP_FILE:
            return std::string("Failed to save the backup of Own data (") + kOwnBackupFile +
                   "); nothing was erased";
        case SAMPLE_EXIT_RESTART:
            return "Failed to write ExtraFunction";
        case SAMPLE_EXIT_AREA:
            return "The Own area of the configuration does not fill whole data-flash blocks; nothing was "
                   "erased";
        default:
            return "Unknown";
    }
}

// A parameter's bytes, clamped to the area.
std::pair<int, int> Within(const COwnBackup::RANGE& r, int size) {
    const int from = std::clamp(r.offset, 0, size);
    return {from, std::clamp(r.offset + r.size, from, size)};
}

}  // namespace

std::string ReadyExitText(int code) { return ExitText(code, false); }
std::string FinishExitText(int code) { return ExitText(code, true); }

COwnBackup::AREA COwnBackup::CurrentArea() {
    const ST_MEM_AREA_INFO& a = XmlFile.MemArea[AREA_OWN];
    if (a.present != 1 || a.size <= 0) return {};
    return {
        .start = a.start, .end = a.end, .size = a.size, .firstParam = a.firstParam, .paramNum = a.paramNum};
}

void COwnBackup::SetStatus(const std::string& text) {
    std::lock_guard lock(statusMutex_);
    status_ = text;
}

std::string COwnBackup::Status() const {
    std::lock_guard lock(statusMutex_);
    return status_;
}

void COwnBackup::DiscardBackup() {
    backupValid_ = false;
    mergeValid_ = false;
}

namespace {
// Whole blocks of the data flash only: erasing a block must never take a neighbouring area's bytes.
bool WholeBlocks(const COwnBackup::AREA& a) {
    const int first = a.start - int(DATAFLASH_START);
    return a.size > 0 && first >= 0 && first % kBlock == 0 && a.size % kBlock == 0 &&
           first + a.size <= DATAFLASH_SIZE;
}
}  // namespace

int COwnBackup::Ready_Process() {
    report_.clear();
    const AREA area = CurrentArea();
    if (!WholeBlocks(area)) return SAMPLE_EXIT_AREA;
    CPortSession session;
    if (!session) return SAMPLE_EXIT_PORT;
    SetStatus("Move to SMBus boot...");
    int code = Flash.SetFlashUpdateMode() == INTO_FU_OK ? Ready(area) : SAMPLE_EXIT_INTO_BOOT;
    if (code == SAMPLE_EXIT_OK) code = LeaveBoot(true);
    if (code != SAMPLE_EXIT_OK && erased_)
        report_ = std::string("The Own data area is left erased; its backup is kept (") + kOwnBackupFile +
                  ").\nFinish writes it back.";
    return code;
}

int COwnBackup::Ready(const AREA& area) {
    if (!backupValid_) {
        SetStatus("Read Own data...");
        if (!ReadVerified(area, backup_)) return SAMPLE_EXIT_READ;
        if (!SaveBackupFile()) return SAMPLE_EXIT_BACKUP_FILE;
    }
    SetStatus("Erase Own data...");
    // From the first erase on the backup is the only copy of the Own data.
    backupValid_ = true;
    erased_ = true;
    mergeValid_ = false;
    if (!EraseOwn(area)) return SAMPLE_EXIT_ERASE;
    if (calibParams_.empty()) return SAMPLE_EXIT_OK;
    merge_ = backup_;
    for (const RANGE& r : calibParams_) {
        const auto [from, to] = Within(r, area.size);
        std::fill(merge_.begin() + from, merge_.begin() + to, uint8_t{0xFF});
    }
    return WriteMerge(area);
}

int COwnBackup::Finish_Process() {
    report_.clear();
    const AREA area = CurrentArea();
    if (!WholeBlocks(area) || !backupValid_ || int(backup_.size()) != area.size) return SAMPLE_EXIT_AREA;
    CPortSession session;
    if (!session) return SAMPLE_EXIT_PORT;
    SetStatus("Move to SMBus boot...");
    int code = Flash.SetFlashUpdateMode() == INTO_FU_OK ? Finish(area) : SAMPLE_EXIT_INTO_BOOT;
    if (code == SAMPLE_EXIT_OK) code = LeaveBoot(false);
    if (code == SAMPLE_EXIT_OK) {
        backupValid_ = false;
        mergeValid_ = false;
    } else if (erased_ && report_.empty()) {
        report_ = std::string("The Own data area is left erased; its backup is kept (") + kOwnBackupFile +
                  ").\nFinish writes it back.";
    }
    return code;
}

int COwnBackup::Finish(const AREA& area) {
    if (!mergeValid_) {
        SetStatus("Read Own data...");
        if (!ReadVerified(area, current_)) return SAMPLE_EXIT_READ;
        Merge(area);
        mergeValid_ = true;
    }
    SetStatus("Erase Own data...");
    erased_ = true;
    if (!EraseOwn(area)) return SAMPLE_EXIT_ERASE;
    return WriteMerge(area);
}

void COwnBackup::Merge(const AREA& area) {
    // Bytes no parameter covers keep the backup's.
    merge_ = backup_;
    if (!calibParams_.empty()) {
        for (const RANGE& r : calibParams_) {
            const auto [from, to] = Within(r, area.size);
            const bool blank = std::all_of(current_.begin() + from, current_.begin() + to,
                                           [](uint8_t b) { return b == 0xFF; });
            if (!blank) std::copy(current_.begin() + from, current_.begin() + to, merge_.begin() + from);
        }
        return;
    }
    int offset = 0;
    for (int i = 0; i < area.paramNum && offset < area.size; ++i) {
        const ST_MEM_XML_TBL& p = XmlFile.MemParam[area.firstParam + i];
        const int size = std::min(std::atoi(p.Byte), area.size - offset);
        if (size <= 0) continue;
        const auto from = current_.begin() + offset;
        const bool blank = std::all_of(from, from + size, [](uint8_t b) { return b == 0xFF; });
        if (std::strcmp(p.Name, "Reserved") != 0 && !blank)
            std::copy(from, from + size, merge_.begin() + offset);
        offset += size;
    }
}

bool COwnBackup::ReadOnce(const AREA& area, std::vector<uint8_t>& out) {
    out.assign(size_t(area.size), 0xFF);
    for (int off = 0; off < area.size; off += kPiece) {
        const int n = std::min(kPiece, area.size - off);
        if (!Flash.PageReadBinary(area.start + off, out.data() + off, uint8_t(n))) return false;
    }
    return true;
}

// A reply byte hit on the wire reads differently the second time: the copy is taken only when two reads
// agree.
bool COwnBackup::ReadVerified(const AREA& area, std::vector<uint8_t>& out) {
    std::vector<uint8_t> first, second;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (ReadOnce(area, first) && ReadOnce(area, second) && first == second) {
            out = std::move(first);
            return true;
        }
    }
    return false;
}

bool COwnBackup::EraseOwn(const AREA& area) {
    const int first = (area.start - int(DATAFLASH_START)) / kBlock;
    const int last = (area.end - int(DATAFLASH_START)) / kBlock;
    for (int b = first; b <= last; ++b)
        if (!Flash.BlockErase_DF(uint8_t(b))) return false;
    return true;
}

int COwnBackup::WriteMerge(const AREA& area) {
    std::vector<ST_WRITE_RECORD> records;
    for (int off = 0; off < area.size; off += kPiece) {
        ST_WRITE_RECORD r{};
        r.address = area.start + off;
        r.length = uint8_t(std::min(kPiece, area.size - off));
        std::memcpy(r.data, merge_.data() + off, r.length);
        records.push_back(r);
    }
    WRITE_PLAN plan;
    plan.records = records.data();
    plan.count = int(records.size());
    const WRITE_RESULT result = Flash.WriteAndVerify(plan, progress);
    if (result.code == THREAD_EXIT_SUCCESS) {
        erased_ = false;
        return SAMPLE_EXIT_OK;
    }
    report_ = AreaLeftText("the Own data", result.left) + "\nIts backup is kept: Finish writes it again.";
    return SAMPLE_EXIT_WRITE;
}

int COwnBackup::LeaveBoot(bool calibModeWanted) {
    SetStatus("Escape from SMBus boot...");
    if (!Flash.EscapeFlashUpdateMode()) return SAMPLE_EXIT_ESCAPE;
    platform::Sleep(theApp.waitAfterEscape);
    if (!calibModeWanted && restart && !restart()) return SAMPLE_EXIT_RESTART;
    SetStatus("Check operation mode...");
    long word = 0, length = 0, status = 0;
    if (!Serial.ReadCom(READ_WORD, theApp.smbusAddress, Serial.OperationStatusCmd, &word, &length, &status))
        return SAMPLE_EXIT_STATUS;
    const bool calibrating = (word & 0xFF) == kCalibrationMode;
    if (calibModeWanted && !calibrating) return SAMPLE_EXIT_NOT_CALIB_MODE;
    if (!calibModeWanted && calibrating) return SAMPLE_EXIT_STILL_CALIB_MODE;
    return SAMPLE_EXIT_OK;
}

bool COwnBackup::SaveBackupFile() const {
    std::ofstream out(platform::AppFolder() + "/" + kOwnBackupFile, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(backup_.data()), std::streamsize(backup_.size()));
    out.close();
    return bool(out);
}
