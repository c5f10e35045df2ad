// The Own-data backup across restarts of the tool: its file, kept from the first erase until a Finish wrote
// it back, and what a form does with a file it finds.
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <filesystem>

#include "calibration/OwnBackup.h"
#include "calibration/OwnTexts.h"
#include "platform/Ui.h"

using owntext::Whose;

namespace {

std::string AreaText(uint32_t start, size_t size) {
    char b[64];
    std::snprintf(b, sizeof b, "Own area 0x%05X, %zu bytes", unsigned(start), size);
    return b;
}

// problem: what is wrong with a damaged file ("is damaged (checksum)"), said in the box.
std::string SetAsideAndTell(const std::string& path, const std::string& problem = {}) {
    const std::string name = ownfile::SetAside(path);
    const std::string file = kOwnBackupFile + (problem.empty() ? std::string() : ", which " + problem + ",");
    if (name.empty())
        platform::Message(file + " could not be renamed; it stays as it is.");
    else
        platform::Message(file + " was set aside as " + name + ".");
    return name;
}

}  // namespace

// What the form knows of its file changes only once the file says so.
bool COwnBackup::SaveBackupFile(const OWN_BACKUP_ID& gauge, uint32_t start) {
    const OWN_BACKUP_FILE next{
        .pending = true, .taken = int64_t(std::time(nullptr)), .id = gauge, .start = start, .data = backup_};
    if (!ownfile::Write(ownfile::Path(), next)) return false;
    file_ = next;
    fileOwned_ = true;
    asidePath_.clear();
    return true;
}

// The backup is back on the gauge: the file may be overwritten by the next Ready. A file that cannot be
// marked stays pending and this form's: the form says so, and a later form that finds it sees the gauge
// hold its data (AskAboutFile).
void COwnBackup::Written() {
    backupValid_ = false;
    baseFromFinish_ = false;
    // A set-aside file this backup came from is done with too: it is never offered again.
    if (OWN_BACKUP_FILE aside; !asidePath_.empty() &&
                               ownfile::Read(asidePath_, aside) == BackupFileRead::Ok && aside.pending &&
                               aside.data == backup_) {
        OWN_BACKUP_FILE marked = aside;
        marked.pending = false;
        WriteOver(asidePath_, aside, marked);
    }
    asidePath_.clear();
    // A file that went, or was changed, is no longer this backup's: there is nothing to mark.
    if (fileOwned_ && MarkFile() == Over::Failed) fileNote_ = kFileNotMarkedText;
}

COwnBackup::Over COwnBackup::WriteOver(const std::string& path, const OWN_BACKUP_FILE& expected,
                                       const OWN_BACKUP_FILE& next) {
    const CFolderHold hold(*this);
    if (!hold) return Over::Failed;
    if (!StillAsAsked(path, expected)) return Over::Changed;
    return ownfile::Write(path, next) ? Over::Written : Over::Failed;
}

bool COwnBackup::StillAsAsked(const std::string& path, const OWN_BACKUP_FILE& asked) {
    OWN_BACKUP_FILE have;
    return ownfile::Read(path, have) == BackupFileRead::Ok && ownfile::SameFile(have, asked);
}

COwnBackup::Over COwnBackup::MarkFile() {
    OWN_BACKUP_FILE marked = file_;
    marked.pending = false;
    const Over over = WriteOver(ownfile::Path(), file_, marked);
    if (over == Over::Written) file_ = marked;
    if (over != Over::Failed) fileOwned_ = false;
    return over;
}

std::string COwnBackup::HeldFileNote() const {
    return std::string("The backup of Own data could not be written to its file (") + kOwnBackupFile +
           " is missing or changed, and " + NotHeldText() + "): this form holds the only copy.";
}

bool COwnBackup::KeepFile() {
    const std::string path = ownfile::Path();
    if (!backupValid_) {
        // A Finish wrote the data back but could not mark the file: marked now, where it still is ours.
        if (fileOwned_ && file_.pending) MarkFile();
        return true;
    }
    OWN_BACKUP_FILE want = file_;
    want.pending = true;
    want.data = backup_;
    OWN_BACKUP_FILE have;
    if (ownfile::Read(path, have) == BackupFileRead::Ok && ownfile::SameFile(have, want)) return true;
    // Put back under the folder's lock, from a look at what is there now.
    const CFolderHold hold(*this);
    if (!hold) {
        fileNote_ = HeldFileNote();
        return false;
    }
    std::string problem;
    const BackupFileRead read = ownfile::Read(path, have, &problem);
    if (read == BackupFileRead::Ok && ownfile::SameFile(have, want)) return true;
    // Another unit's backup that took the file's place is set aside, never overwritten; so is a damaged file,
    // whose bytes may be all that is left of some unit's Own data (set aside, it is never offered back).
    const bool damaged = read == BackupFileRead::Damaged;
    const bool keep = damaged || (read == BackupFileRead::Ok && have.pending && have.data != want.data);
    if ((!keep || !SetAsideAndTell(path, damaged ? problem : std::string()).empty()) &&
        ownfile::Write(path, want)) {
        file_ = want;
        fileOwned_ = true;
        return true;
    }
    fileNote_ = kBackupNotOnDiskText;
    return false;
}

bool COwnBackup::KeepFileOrTell(const std::string& then) {
    if (KeepFile()) return true;
    platform::Message(TakeFileNote() + "\n" + then);
    return false;
}

std::string COwnBackup::OtherPortText() const {
    if (!backupValid_) return {};
    const std::string& port = file_.id.port;
    return ownunit::OtherPortText(port, "the Own data of the gauge on " + port + " wait for Finish");
}

std::string COwnBackup::TakeFileNote() {
    std::string note;
    note.swap(fileNote_);
    return note;
}

bool COwnBackup::FileInTheWay(std::string* why) const {
    OWN_BACKUP_FILE f;
    const BackupFileRead r = ownfile::Read(ownfile::Path(), f);
    if (r == BackupFileRead::Missing || (r == BackupFileRead::Ok && !f.pending)) return false;
    // This backup's own file (kept: KeepFile puts it back; or one a Finish could not mark) is not in its way.
    if (fileOwned_ && (backupValid_ || (r == BackupFileRead::Ok && ownfile::SameFile(f, file_))))
        return false;
    if (why != nullptr)
        *why = r == BackupFileRead::Damaged
                   ? std::string("It cannot be read; Ready erases nothing while it stays.")
                   : "It holds the Own data of " + Whose(f) + "; Ready erases nothing here until they are " +
                         "written back" + (f.id.port.empty() ? "" : " on " + f.id.port) + ".";
    return true;
}

void COwnBackup::Adopt(const OWN_BACKUP_FILE& file) {
    file_ = file;
    backup_ = file.data;
    base_ = backup_;
    baseFromFinish_ = false;
    backupValid_ = true;
    fileOwned_ = true;
    erased_ = true;  // as far as anyone knows: the guards hold until it is written back
}

bool COwnBackup::DiscardBackup() {
    const CFolderHold hold(*this);
    if (!hold) {
        fileNote_ = HeldFileNote();
        return false;
    }
    if (backupValid_ && !KeepFile()) return false;
    if (fileOwned_ && file_.pending) SetAsideLookedAt(&file_);
    backupValid_ = false;
    baseFromFinish_ = false;
    fileOwned_ = false;
    asidePath_.clear();
    return true;
}

COwnBackup::KeptFile COwnBackup::AskSetAside(const std::string& problem) {
    const std::string text = std::string("The backup of Own data (") + kOwnBackupFile + ") " + problem +
                             ".\nIt is not used.\n\nDo you set it aside ?\n(Yes: it is renamed, not deleted. "
                             "No: it stays, and Ready waits until it is set aside.)";
    if (platform::Ask(text) != platform::Answer::Yes) return KeptFile::Refused;
    return SetAsideLookedAt(nullptr).empty() ? KeptFile::Refused : KeptFile::SetAside;
}

std::string COwnBackup::SetAsideLookedAt(const OWN_BACKUP_FILE* expected) {
    const CFolderHold hold(*this);
    OWN_BACKUP_FILE have;
    const BackupFileRead read = ownfile::Read(ownfile::Path(), have);
    const bool same = expected != nullptr ? read == BackupFileRead::Ok && ownfile::SameFile(have, *expected)
                                          : read == BackupFileRead::Damaged;
    if (hold && same) return SetAsideAndTell(ownfile::Path());
    platform::Message(std::string(kOwnBackupFile) + " is not set aside: " +
                      (hold ? std::string("it changed since it was looked at") : NotHeldText()) +
                      ". It stays as it is.");
    return {};
}

COwnBackup::KeptFile COwnBackup::OfferKeptFile() {
    choice_ = AskAboutFile();
    if (choice_ == KeptFile::None && !backupValid_ && !fileOwned_) choice_ = OfferAsideFile();
    return choice_;
}

bool COwnBackup::TakeAsAsked(const std::string& path, const OWN_BACKUP_FILE& asked, const std::string& port,
                             const OWN_BACKUP_FILE* inTheWay) {
    const std::string main = ownfile::Path();
    const bool aside = path != main;
    OWN_BACKUP_FILE next = asked;
    next.id.port = port;
    const CFolderHold hold(*this);
    std::string why;
    if (!hold)
        why = NotHeldText();
    else if (!StillAsAsked(path, asked))
        why =
            "it changed since the question was asked (another tool started from this folder may have "
            "written it back, moved it or set it aside meanwhile)";
    // Another unit's backup waiting there, or the kept one of this form, goes aside for its unit first.
    else if (aside && (FileInTheWay() || (backupValid_ && fileOwned_)) &&
             (inTheWay == nullptr || SetAsideLookedAt(inTheWay).empty()))
        why = std::string(kOwnBackupFile) + " waits for another unit";
    // In the backup file first, as any backup being written back: a restore cut short is found there.
    else if ((aside || !ownfile::SameFile(next, asked)) && !ownfile::Write(main, next))
        why = std::string(kOwnBackupFile) + " could not be written";
    if (!why.empty()) {
        platform::Message(std::filesystem::path(path).filename().string() + " is not used: " + why +
                          ". It stays as it is, and nothing is written back.");
        return false;
    }
    Adopt(next);
    asidePath_ = aside ? path : std::string();
    return true;
}

COwnBackup::KeptFile COwnBackup::AskAboutFile() {
    if (fileOwned_) return KeptFile::None;
    const std::string path = ownfile::Path();
    OWN_BACKUP_FILE f;
    std::string why;
    const BackupFileRead read = ownfile::Read(path, f, &why);
    if (read == BackupFileRead::Missing || (read == BackupFileRead::Ok && !f.pending)) return KeptFile::None;
    if (read == BackupFileRead::Damaged) return AskSetAside(why);
    const AREA area = CurrentArea();
    // What the gauge is and what its Own area holds now, before anything is offered for it.
    const GAUGE_LOOK gauge = LookAtGauge(area);
    // The gauge holds the file's Own data already: the file is marked written back, or Ready waits for it.
    if (gauge.mainHeld) return gauge.mainMarked ? KeptFile::None : KeptFile::Refused;
    COPY found{.kind = COPY::Kind::Found, .path = path, .file = f, .match = Match::Other, .own = {}};
    const bool mayBe = MayBeTheGauges(found, gauge, area);
    // A gauge that holds the file's unit data is that unit: no other copy can be its own.
    if (found.match == Match::Unit && !mayBe) return AskFoundFile(f, gauge, found.own);
    const std::vector<COPY> copies =
        CopiesFor(mayBe ? std::optional<COPY>(found) : std::nullopt, PendingAside(), gauge, area);
    if (copies.empty()) return RefuseFoundFile(f, gauge, found.own, area);
    if (!NeedChoice(copies))
        return copies.front().kind == COPY::Kind::Found ? AskFoundFile(f, gauge, found.own)
                                                        : OfferAside(copies.front(), gauge, &f);
    const std::optional<size_t> taken = ChooseCopy(copies, gauge);
    if (!taken) return KeptFile::Declined;
    return TakeCopy(copies[*taken], gauge, &f) ? KeptFile::Restore : KeptFile::Declined;
}

// Never set aside while another gauge is connected: it may be the only copy of its unit's data.
COwnBackup::KeptFile COwnBackup::RefuseFoundFile(const OWN_BACKUP_FILE& f, const GAUGE_LOOK& gauge,
                                                 const OWN_LOOK& own, const AREA& area) {
    const uint32_t start = uint32_t(std::max(area.start, 0));
    const bool sameGauge = ownfile::SameUnit(f, start, size_t(area.size), gauge.id);
    platform::Message(
        std::string("The backup of Own data (") + kOwnBackupFile + ") " +
        (sameGauge && own.holds == OwnHolds::AnotherUnit
             ? "was taken from another unit than the one connected"
             : "belongs to another gauge or Own area") +
        ":\nfile: " + ownfile::Describe(f.id) + ", " + AreaText(f.start, f.data.size()) +
        "\nconnected: " + ownfile::Describe(gauge.id) + ", " + AreaText(start, size_t(area.size)) + "\n\n" +
        owntext::WaitsText(f, gauge.id, own, owntext::ToldApart(f, gauge.id, own, start, size_t(area.size))));
    return KeptFile::Refused;
}

COwnBackup::KeptFile COwnBackup::AskFoundFile(const OWN_BACKUP_FILE& f, const GAUGE_LOOK& gauge,
                                              const OWN_LOOK& own) {
    const std::string path = ownfile::Path();
    const std::string text =
        std::string("A backup of Own data that no Finish has written back was found (") + kOwnBackupFile +
        "):\nfile: the Own data of " + Whose(f) + ", " + AreaText(f.start, f.data.size()) + ".\n" +
        owntext::GaugeAgainstCopy(gauge.id, f, own) +
        "\n\nYes: write the backup back to the gauge now.\n"
        "No: set the file aside (renamed, not deleted); the next Ready backs the Own area up afresh.\n"
        "Cancel: keep it, and continue the calibration with it as the backup.";
    switch (platform::Ask(text, "Confirmation", platform::Buttons::YesNoCancel, platform::Icon::Warning)) {
        case platform::Answer::Yes:
            return TakeAsAsked(path, f, f.id.port) ? KeptFile::Restore : KeptFile::Declined;
        case platform::Answer::No:
            return SetAsideLookedAt(&f).empty() ? KeptFile::Refused : KeptFile::SetAside;
        default:
            if (!TakeAsAsked(path, f, f.id.port)) return KeptFile::Declined;
            platform::Message(kRedoTargetsText);
            return KeptFile::Keep;
    }
}
