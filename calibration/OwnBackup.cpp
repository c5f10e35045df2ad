#include "calibration/OwnBackup.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "app/TVK_RAZA2App.h"
#include "definitions/ParamLayout.h"
#include "definitions/XmlFile.h"
#include "link/GaugeProtocol.h"
#include "link/PortSession.h"
#include "link/Serial.h"
#include "link/UnitIdentity.h"
#include "platform/Clock.h"
#include "platform/Ui.h"

namespace {

constexpr int kPiece = 160;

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
        case SAMPLE_EXIT_KEPT_FILE:
            return std::string("A backup of Own data that no Finish has written back is kept (") +
                   kOwnBackupFile + "); nothing was erased";
        case SAMPLE_EXIT_BLANK:
            return "The Own area reads erased (all 0xFF, or only calibration results and references "
                   "written): it holds none of the unit's other data and is not backed up; nothing was "
                   "erased";
        case SAMPLE_EXIT_OTHER_UNIT:
            return std::string("The gauge connected is not the unit the kept backup of Own data (") +
                   kOwnBackupFile + ") was taken from; nothing was erased";
        case SAMPLE_EXIT_OTHER_PORT:
            return std::string("The gauge connected may not be the unit the kept backup of Own data (") +
                   kOwnBackupFile + ") was taken from; nothing was erased";
        case SAMPLE_EXIT_FOLDER_HELD:
            return std::string("The backup of Own data (") + kOwnBackupFile +
                   ") is in use by another tool started from this folder; nothing was erased";
        case SAMPLE_EXIT_NO_LOCK:
            return std::string("The lock file of the backup of Own data (") + kOwnBackupLock +
                   ") cannot be opened, so the backup cannot be kept from another tool started from this "
                   "folder; nothing was erased";
        default:
            return "Unknown";
    }
}

// inFile: the backup's file holds it (else only the form does, and a box says so).
std::string LeftErased(bool inFile) {
    return std::string("The Own data area is left erased; its backup is kept (") +
           (inFile ? kOwnBackupFile : "by this form only") + ").\nFinish writes it back.";
}

bool Blank(const std::vector<uint8_t>& bytes) {
    return std::all_of(bytes.begin(), bytes.end(), [](uint8_t b) { return b == 0xFF; });
}

// Whether a parameter's bytes read after the calibration are new: not all 0xFF (never written since the
// erase); after a Finish that did not end, also not what its interrupted write left there (each byte 0xFF
// or the one it was writing).
bool Fresh(const uint8_t* current, const uint8_t* base, int size, bool afterFinish) {
    for (int i = 0; i < size; ++i)
        if (current[i] != 0xFF && !(afterFinish && current[i] == base[i])) return true;
    return false;
}

// The codes of a step refused before its erase, in the boot firmware.
bool NothingErased(int code) {
    return code == SAMPLE_EXIT_READ || code == SAMPLE_EXIT_BLANK || code == SAMPLE_EXIT_BACKUP_FILE ||
           code == SAMPLE_EXIT_OTHER_UNIT;
}

// How a backup refused on another gauge gets back to its unit.
std::string WhereItGoesBack(const std::string& port) {
    return port.empty()
               ? std::string()
               : " It is written back on " + port + ": switch the port there (Setting > Port), then Finish.";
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

namespace {
// Whole blocks of the data flash only: erasing a block must never take a neighbouring area's bytes.
bool WholeBlocks(const COwnBackup::AREA& a) {
    const long end = long(a.start) + a.size - 1;
    return a.size > 0 && DataFlashBlocks(a.start, end) && FillsWholeBlocks(a.start, end);
}
}  // namespace

// The unit check's reading: a value is known only when two reads agree, since a reply hit on the wire must
// not make the unit another.
OWN_BACKUP_ID COwnBackup::ReadIdentity() {
    OWN_BACKUP_ID id;
    id.port = Serial.currentPort;
    CPortSession session(CPortSession::IfBusy::Quiet);
    if (!session) return id;
    UNIT_IDENTITY read = unit::ReadIdentity(session);
    id.device = std::move(read.device);
    id.serial = read.serial;
    id.date = read.date;
    return id;
}

OWN_BACKUP_ID COwnBackup::Identify() {
    gaugeId_ = ReadIdentity();
    identified_ = true;
    return gaugeId_;
}

int COwnBackup::Ready_Process() {
    report_.clear();
    const AREA area = CurrentArea();
    if (!WholeBlocks(area)) return SAMPLE_EXIT_AREA;
    // The look at the folder's backup file, the backup's write and the erase it allows are one step: another
    // tool started from the same folder is refused meanwhile, and this one while another holds the lock.
    const CFolderHold hold(*this);
    if (!hold) {
        report_ = FolderHeldText();
        return noLock_ ? SAMPLE_EXIT_NO_LOCK : SAMPLE_EXIT_FOLDER_HELD;
    }
    if (FileInTheWay(&report_)) return SAMPLE_EXIT_KEPT_FILE;
    pec_ = Serial.PecSupported() != 0;  // the version is read with the port closed
    CPortSession session;
    if (!session) return SAMPLE_EXIT_PORT;
    const OWN_BACKUP_ID gauge = identified_ ? gaugeId_ : ReadIdentity();
    identified_ = false;
    // A kept backup goes back only onto its own unit: checked before anything is erased.
    if (backupValid_ && !ownfile::SameUnit(file_, uint32_t(area.start), size_t(area.size), gauge)) {
        report_ = OtherGaugeReport(gauge);
        return OtherUnitCode(area, gauge);
    }
    // The kept backup is in its file before its question and its erase, or Ready does not erase.
    if (backupValid_ && !KeepFile()) {
        report_ = TakeFileNote();
        return SAMPLE_EXIT_BACKUP_FILE;
    }
    SetStatus("Move to SMBus boot...");
    if (Flash.SetFlashUpdateMode() != INTO_FU_OK) return SAMPLE_EXIT_INTO_BOOT;
    int code = Ready(area, gauge);
    if (code == SAMPLE_EXIT_OK)
        code = LeaveBoot(true);
    else if (NothingErased(code))
        EscapeUnchanged();
    if (code != SAMPLE_EXIT_OK && erased_ && report_.empty()) report_ = LeftErased(fileNote_.empty());
    return code;
}

// A Ready refused before its erase leaves the gauge in the normal firmware, or says where it is.
void COwnBackup::EscapeUnchanged() {
    SetStatus("Escape from SMBus boot...");
    if (Flash.EscapeFlashUpdateMode()) {
        platform::Sleep(theApp.waitAfterEscape);
        return;
    }
    report_ = "The gauge stays in the SMBus boot firmware: the escape from it failed.";
}

int COwnBackup::Ready(const AREA& area, const OWN_BACKUP_ID& gauge) {
    SetStatus("Read Own data...");
    std::vector<uint8_t> read;
    if (!ReadVerified(area, read)) return SAMPLE_EXIT_READ;
    if (backupValid_) {
        // A kept backup is used only where the area is its unit's (or erased).
        if (!OwnAreaIsTheUnits(read)) return SAMPLE_EXIT_OTHER_UNIT;
    } else if (!HoldsUnitData(read)) {
        // An erased area holds none of the unit's data, nor one that holds only what a calibration writes
        // since: taking it as the backup would make an erase final.
        return SAMPLE_EXIT_BLANK;
    }
    // A set-aside copy of what the area holds is done with: this backup holds it from now on.
    GAUGE_LOOK look{.id = gauge, .calibrating = std::nullopt, .own = read};
    RetireHeld(look, area, false);
    if (!backupValid_) {
        backup_ = std::move(read);
        if (!SaveBackupFile(gauge, uint32_t(area.start))) return SAMPLE_EXIT_BACKUP_FILE;
    }
    SetStatus("Erase Own data...");
    // From the first erase on the backup is the only copy of the Own data.
    backupValid_ = true;
    erased_ = true;
    base_ = backup_;
    baseFromFinish_ = false;
    if (!EraseOwn(area)) return SAMPLE_EXIT_ERASE;
    if (calibParams_.empty()) return SAMPLE_EXIT_OK;
    merge_ = backup_;
    for (const RANGE& r : calibParams_) {
        const auto [from, to] = Within(r, area.size);
        std::fill(merge_.begin() + from, merge_.begin() + to, uint8_t{0xFF});
    }
    return WriteMerge(area);
}

int COwnBackup::Finish_Process() { return WriteBack(true); }
int COwnBackup::Restore_Process() { return WriteBack(false); }

int COwnBackup::WriteBack(bool merge) {
    report_.clear();
    const AREA area = CurrentArea();
    if (!WholeBlocks(area) || !backupValid_ || int(backup_.size()) != area.size) return SAMPLE_EXIT_AREA;
    pec_ = Serial.PecSupported() != 0;
    CPortSession session;
    if (!session) return SAMPLE_EXIT_PORT;
    // Only onto the unit the backup was taken from: its identity and port first, then its Own area.
    const OWN_BACKUP_ID gauge = ReadIdentity();
    if (!ownfile::SameUnit(file_, uint32_t(area.start), size_t(area.size), gauge)) {
        report_ = OtherGaugeReport(gauge);
        return OtherUnitCode(area, gauge);
    }
    SetStatus("Move to SMBus boot...");
    int code = Flash.SetFlashUpdateMode() == INTO_FU_OK ? Finish(area, merge) : SAMPLE_EXIT_INTO_BOOT;
    if (code == SAMPLE_EXIT_OK)
        code = LeaveBoot(false);
    else if (code == SAMPLE_EXIT_OTHER_UNIT)
        EscapeUnchanged();
    if (code == SAMPLE_EXIT_OK) {
        fileNote_.clear();  // the data are on the gauge: a file that could not be kept no longer matters
        Written();
        // Other copies of these data (one taken and cut short before its write, say) are done with too.
        GAUGE_LOOK now{.id = gauge, .calibrating = false, .own = merge_};
        RetireHeld(now, area, false);
    } else if (erased_ && report_.empty())
        report_ = LeftErased(fileNote_.empty());
    return code;
}

int COwnBackup::Finish(const AREA& area, bool merge) {
    // Read every time: a target redone after a failed Finish is in the area, not in an earlier merge; and
    // what the area holds says whose it is.
    SetStatus("Read Own data...");
    if (!ReadVerified(area, current_)) return SAMPLE_EXIT_READ;
    if (!OwnAreaIsTheUnits(current_)) return SAMPLE_EXIT_OTHER_UNIT;
    if (merge)
        Merge(area);
    else
        merge_ = backup_;
    // The erase leaves the backup as the only copy: it is in its file again if the file went. When it
    // cannot be, the write-back is still the best place for the data (the form says so).
    KeepFile();
    SetStatus("Erase Own data...");
    erased_ = true;
    // From here the area may hold part of this merge: a next Finish merges against it.
    base_ = merge_;
    baseFromFinish_ = true;
    if (!EraseOwn(area)) return SAMPLE_EXIT_ERASE;
    return WriteMerge(area);
}

// Only the calibration parameters come from the area: the unit's other bytes are the backup's, which the
// area holds too, or 0xFF where it was erased (another unit's area never gets this far).
void COwnBackup::Merge(const AREA& area) {
    merge_ = base_;
    for (const RANGE& r : calibParams_.empty() ? CalibrationRanges() : calibParams_) {
        const auto [from, to] = Within(r, area.size);
        if (Fresh(current_.data() + from, base_.data() + from, to - from, baseFromFinish_))
            std::copy(current_.begin() + from, current_.begin() + to, merge_.begin() + from);
    }
}

std::vector<COwnBackup::RANGE> COwnBackup::CalibrationRanges() {
    std::vector<RANGE> list;
    for (const OWN_PARAM& p : ownunit::Params()) {
        if (list.size() >= 256) break;
        if (p.calibration) list.push_back({.offset = p.offset, .size = p.size});
    }
    return list;
}

bool COwnBackup::OwnAreaIsTheUnits(const std::vector<uint8_t>& now) {
    const OWN_LOOK look = ownunit::Look(now, backup_, ownunit::Params());
    if (look.holds != OwnHolds::AnotherUnit) return true;
    report_ = "The gauge's Own area " + look.text +
              ".\nNothing was erased: the backup waits for its own unit (" + ownfile::Describe(file_.id) +
              ")." + WhereItGoesBack(file_.id.port);
    return false;
}

// Alike in every identifying value read and in the Own area's place, on another port: the tool cannot tell
// whether it is the unit (its Own area is not read before this refusal).
int COwnBackup::OtherUnitCode(const AREA& area, const OWN_BACKUP_ID& gauge) const {
    OWN_BACKUP_ID portless = gauge;
    portless.port.clear();
    return ownfile::SameUnit(file_, uint32_t(area.start), size_t(area.size), portless)
               ? SAMPLE_EXIT_OTHER_PORT
               : SAMPLE_EXIT_OTHER_UNIT;
}

COwnBackup::CFolderHold::CFolderHold(COwnBackup& backup) : backup_(backup), held_(true) {
    if (backup_.holds_ == 0) {
        // A lock file that cannot be opened guards nothing: going on without it is the race it prevents.
        const platform::FileLock::Take take =
            backup_.lock_.TryTake(ownfile::LockPath(), ownunit::CurrentPort());
        if (take != platform::FileLock::Take::Taken) {
            backup_.heldBy_ = backup_.lock_.Holder();
            backup_.noLock_ = take == platform::FileLock::Take::NoFile;
            held_ = false;
            return;
        }
    }
    ++backup_.holds_;
}

COwnBackup::CFolderHold::~CFolderHold() {
    if (held_ && --backup_.holds_ == 0) backup_.lock_.Release();
}

std::string COwnBackup::HeldBy() const {
    return heldBy_.empty() ? "another tool started from this folder" : "the tool on " + heldBy_;
}

std::string COwnBackup::NotHeldText() const {
    return noLock_ ? std::string("the folder's lock file (") + kOwnBackupLock + ") cannot be opened"
                   : HeldBy() + " holds the folder's backup files now";
}

std::string COwnBackup::FolderHeldText() const {
    if (noLock_)
        return std::string("Let the folder take the file ") + kOwnBackupLock +
               " (or remove what has its name), then press Ready again.";
    std::string who = HeldBy();
    who[0] = char(std::toupper(static_cast<unsigned char>(who[0])));
    return who +
           " holds it now.\nPress Ready again when that tool is done; while a backup of another unit "
           "waits to be written back, Ready erases nothing here.";
}

std::string COwnBackup::OtherGaugeReport(const OWN_BACKUP_ID& gauge) const {
    return "connected: " + ownfile::Describe(gauge) + "\nbackup: " + ownfile::Describe(file_.id) +
           "\nNothing was erased: the backup waits for its own unit." + WhereItGoesBack(file_.id.port);
}

COwnBackup::GAUGE_LOOK COwnBackup::LookAtGauge(const AREA& area) {
    GAUGE_LOOK look;
    look.id = ReadIdentity();
    if (!WholeBlocks(area)) return look;
    pec_ = Serial.PecSupported() != 0;  // the version is read with the port closed
    CPortSession session(CPortSession::IfBusy::Quiet);
    if (!session) return look;
    if (const auto word = session.ReadWord(theApp.smbusAddress, Serial.OperationStatusCmd))
        look.calibrating = (*word & 0xFF) == gauge::kCalibrationMode;
    if (Flash.SetFlashUpdateMode() != INTO_FU_OK) return look;
    if (std::vector<uint8_t> own; ReadVerified(area, own)) look.own = std::move(own);
    if (Flash.EscapeFlashUpdateMode()) platform::Sleep(theApp.waitAfterEscape);
    RetireHeld(look, area, true);
    return look;
}

// The unit's data are more than what a calibration writes: serial number, gains, check code. An area
// whose other bytes all read 0xFF was erased (and perhaps calibrated since).
bool COwnBackup::HoldsUnitData(const std::vector<uint8_t>& area) const {
    std::vector<bool> calibration(area.size(), false);
    for (const RANGE& r : calibParams_.empty() ? CalibrationRanges() : calibParams_) {
        const auto [from, to] = Within(r, int(area.size()));
        std::fill(calibration.begin() + from, calibration.begin() + to, true);
    }
    bool others = false;
    for (size_t i = 0; i < area.size(); ++i) {
        if (calibration[i]) continue;
        others = true;
        if (area[i] != 0xFF) return true;
    }
    // An area of calibration parameters only: any written byte is the unit's.
    return !others && !Blank(area);
}

bool COwnBackup::ReadOnce(const AREA& area, std::vector<uint8_t>& out) {
    out.assign(size_t(area.size), 0xFF);
    // A page whose PEC failed is read once more.
    return Flash.ReadArea({.start = area.start,
                           .buffer = out.data(),
                           .size = area.size,
                           .pec = pec_,
                           .tries = pec_ ? 2 : 1}) != 0;
}

// A reply byte hit on the wire fails its PEC, or reads differently the second time: the copy is taken only
// when two reads agree.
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

bool COwnBackup::EraseOwn(const AREA& area) { return Flash.EraseDataRange(area.start, area.end) != 0; }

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
    plan.pec = pec_;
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
    const bool calibrating = (word & 0xFF) == gauge::kCalibrationMode;
    if (calibModeWanted && !calibrating) return SAMPLE_EXIT_NOT_CALIB_MODE;
    if (!calibModeWanted && calibrating) return SAMPLE_EXIT_STILL_CALIB_MODE;
    return SAMPLE_EXIT_OK;
}
